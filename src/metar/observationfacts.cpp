#include "observationfacts.h"

#include "decodemetar.h"

#include <QVarLengthArray>

#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Inline comparisons: the facts of a report compare many short groups, and
// the library's general ones cost a call each.
template <std::size_t N>
inline bool same(QStringView t, const char16_t (&literal)[N])
{
    if (t.size() != qsizetype(N - 1))
        return false;
    for (std::size_t i = 0; i + 1 < N; ++i) {
        if (t[qsizetype(i)].unicode() != literal[i])
            return false;
    }
    return true;
}

inline bool same(QStringView t, QStringView u)
{
    if (t.size() != u.size())
        return false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] != u[i])
            return false;
    }
    return true;
}

template <std::size_t N>
inline bool begins(QStringView t, const char16_t (&literal)[N])
{
    return t.size() >= qsizetype(N - 1) && same(t.first(N - 1), literal);
}

inline bool begins(QStringView t, QStringView u)
{
    return t.size() >= u.size() && same(t.first(u.size()), u);
}

template <std::size_t N>
inline bool ends(QStringView t, const char16_t (&literal)[N])
{
    return t.size() >= qsizetype(N - 1) && same(t.last(N - 1), literal);
}

bool allDigits(QStringView t)
{
    if (t.isEmpty())
        return false;
    for (QChar c : t) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

// The number a run of digits gives; a run longer than any group holds
// stops growing at a billion rather than overflowing.
int digitsValue(QStringView t)
{
    constexpr int Ceiling = 1'000'000'000;
    int value = 0;
    for (QChar c : t) {
        if (value >= Ceiling / 10)
            return Ceiling;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// "M05" is -5, "05" is 5; none for anything else.
std::optional<int> signedTemperature(QStringView t)
{
    const bool minus = t.startsWith(u'M');
    const QStringView digits = minus ? t.sliced(1) : t;
    if (digits.size() != 2 || !allDigits(digits))
        return std::nullopt;
    return minus ? -digitsValue(digits) : digitsValue(digits);
}

// Where the main body ends: a remark, a trend, a change group.
bool endsMainBody(QStringView t)
{
    if (same(t, u"RMK") || same(t, u"TEMPO") || same(t, u"BECMG") || same(t, u"NOSIG") || same(t, u"INTER"))
        return true;
    if (t.size() == 6 && begins(t, u"PROB") && allDigits(t.sliced(4)))
        return true;
    return t.size() == 8 && begins(t, u"FM") && allDigits(t.sliced(2));
}

constexpr std::array<QStringView, 8> Descriptors = {u"MI", u"PR", u"BC", u"DR", u"BL", u"SH", u"TS", u"FZ"};
constexpr std::array<QStringView, 22> Phenomena = {u"DZ", u"RA", u"SN", u"SG", u"IC", u"PL", u"GR", u"GS",
                                                   u"UP", u"BR", u"FG", u"FU", u"VA", u"DU", u"SA", u"HZ",
                                                   u"PO", u"SQ", u"FC", u"SS", u"DS", u"PY"};

template <std::size_t N>
bool startsWithOneOf(QStringView t, const std::array<QStringView, N> &codes)
{
    for (QStringView code : codes) {
        if (begins(t, code))
            return true;
    }
    return false;
}

// "-SHRA", "+TSRA", "VCFG", "BR", "FZFG", "TS": an intensity or proximity,
// a descriptor, then phenomena two letters each.
bool isWeather(QStringView t)
{
    if (t.startsWith(u'-') || t.startsWith(u'+'))
        t = t.sliced(1);
    else if (begins(t, u"VC"))
        t = t.sliced(2);
    bool any = false;
    if (t.size() >= 2 && startsWithOneOf(t, Descriptors)) {
        t = t.sliced(2);
        any = true;
    }
    while (t.size() >= 2 && startsWithOneOf(t, Phenomena)) {
        t = t.sliced(2);
        any = true;
    }
    return any && t.isEmpty();
}

constexpr std::array<QStringView, 8> Colours = {u"BLU", u"WHT", u"GRN", u"YLO1", u"YLO2", u"YLO", u"AMB",
                                                u"RED"};

// A colour state the report carries: "BLU", "WHT", "BLACKYLO2", "GRN+".
bool isReportedColour(QStringView t)
{
    if (begins(t, u"BLACK"))
        t = t.sliced(5);
    if (t.endsWith(u'+'))
        t.chop(1);
    for (QStringView colour : Colours) {
        if (same(t, colour))
            return true;
    }
    return false;
}

struct Layer
{
    bool counts = false;   // SCT, BKN, OVC, VV with a height
    bool ceiling = false;  // BKN, OVC, VV
    int feet = 0;
};

// "BKN012", "OVC020CB", "SCT045///", "FEW040", "BKN///", "VV002", "VV///".
std::optional<Layer> cloudLayer(QStringView t)
{
    QStringView height;
    Layer layer;
    if (begins(t, u"VV")) {
        height = t.sliced(2);
        if (height.size() != 3)
            return std::nullopt;
        layer.ceiling = true;
    } else {
        if (t.size() < 6)
            return std::nullopt;
        const QStringView amount = t.first(3);
        if (same(amount, u"BKN") || same(amount, u"OVC"))
            layer.ceiling = true;
        else if (!same(amount, u"FEW") && !same(amount, u"SCT"))
            return std::nullopt;
        height = t.sliced(3, 3);
        const QStringView type = t.sliced(6);
        if (!type.isEmpty() && !same(type, u"CB") && !same(type, u"TCU") && !same(type, u"///"))
            return std::nullopt;
        if (same(amount, u"FEW"))
            layer.ceiling = false;
        layer.counts = !same(amount, u"FEW");
    }
    if (same(height, u"///")) {
        layer.counts = false;
        layer.ceiling = false;
        return layer;
    }
    if (!allDigits(height))
        return std::nullopt;
    if (begins(t, u"VV"))
        layer.counts = true;
    layer.feet = digitsValue(height) * 100;
    return layer;
}

// "1/2SM", "10SM", "M1/4SM", "P6SM": statute miles as a number; none
// otherwise, nor past any visibility a report gives.
std::optional<double> statuteMiles(QStringView t)
{
    constexpr double MostMiles = 100;
    if (!ends(t, u"SM"))
        return std::nullopt;
    t.chop(2);
    if (t.startsWith(u'M') || t.startsWith(u'P'))
        t = t.sliced(1);
    const qsizetype slash = t.indexOf(u'/');
    double miles = 0;
    if (slash < 0) {
        if (!allDigits(t))
            return std::nullopt;
        miles = digitsValue(t);
    } else {
        const QStringView numerator = t.first(slash);
        const QStringView denominator = t.sliced(slash + 1);
        if (!allDigits(numerator) || !allDigits(denominator) || digitsValue(denominator) == 0)
            return std::nullopt;
        miles = double(digitsValue(numerator)) / digitsValue(denominator);
    }
    if (miles > MostMiles)
        return std::nullopt;
    return miles;
}

int milesToMetres(double miles)
{
    return int(std::lround(miles * 1609.344));
}

// "24010KT", "VRB02KT", "27018G32KT", "24005MPS", "/////KT".
bool readWind(QStringView t, WindFacts &wind)
{
    bool metresPerSecond = false;
    if (ends(t, u"KT")) {
        t.chop(2);
    } else if (ends(t, u"MPS")) {
        t.chop(3);
        metresPerSecond = true;
    } else {
        return false;
    }
    if (same(t, u"/////")) {
        wind = WindFacts{};
        wind.reported = true;
        return true;
    }
    if (t.size() < 5)
        return false;
    const QStringView direction = t.first(3);
    if (!same(direction, u"VRB") && !allDigits(direction))
        return false;
    QStringView rest = t.sliced(3);
    QStringView gust;
    if (const qsizetype g = rest.indexOf(u'G'); g >= 0) {
        gust = rest.sliced(g + 1);
        rest = rest.first(g);
        if (gust.size() < 2 || gust.size() > 3 || !allDigits(gust))
            return false;
    }
    if (rest.size() < 2 || rest.size() > 3 || !allDigits(rest))
        return false;
    const auto knots = [metresPerSecond](int value) {
        return metresPerSecond ? int(std::lround(value * 1.943844)) : value;
    };
    WindFacts read;
    read.reported = true;
    read.variable = same(direction, u"VRB");
    if (!read.variable)
        read.direction = digitsValue(direction);
    read.speedKt = knots(digitsValue(rest));
    if (!gust.isEmpty())
        read.gustKt = knots(digitsValue(gust));
    read.sectorFrom = wind.sectorFrom;
    read.sectorTo = wind.sectorTo;
    wind = read;
    return true;
}

bool isKnownWord(QStringView t)
{
    return same(t, u"METAR") || same(t, u"SPECI") || same(t, u"AUTO") || same(t, u"COR") || same(t, u"NIL") || same(t, u"NCD")
        || same(t, u"NSC") || same(t, u"SKC") || same(t, u"CLR") || same(t, u"//") || same(t, u"WS") || same(t, u"ALL") || same(t, u"RWY")
        || same(t, u"NSW");
}

// One group of the main body, read into the facts; false when no rule reads it.
struct BodyReader
{
    ObservationFacts &facts;
    bool visibilitySeen = false;
    bool pendingWholeMiles = false;
    int wholeMiles = 0;

    bool read(QStringView t, qsizetype index)
    {
        const bool hadWholeMiles = pendingWholeMiles;
        pendingWholeMiles = false;

        if (index == 0 && t.size() == 4 && !allDigits(t))
            return true;  // the station
        if (t.size() == 7 && t.endsWith(u'Z') && allDigits(t.first(6)))
            return true;  // day and time
        if (isKnownWord(t))
            return true;
        if (readWind(t, facts.wind))
            return true;
        if (t.size() == 7 && t[3] == u'V' && allDigits(t.first(3)) && allDigits(t.sliced(4))) {
            facts.wind.sectorFrom = digitsValue(t.first(3));
            facts.wind.sectorTo = digitsValue(t.sliced(4));
            return true;
        }
        if (same(t, u"CAVOK")) {
            setVisibility(10000);
            return true;
        }
        if (t.size() >= 4 && allDigits(t.first(4))) {
            const QStringView rest = t.sliced(4);
            if (rest.isEmpty() || same(rest, u"NDV") || isCompassPoint(rest)) {
                const int metres = digitsValue(t.first(4));
                // The first is the prevailing visibility; a second one is the
                // lowest in one direction.
                if (!same(rest, u"NDV") && !rest.isEmpty())
                    return true;
                setVisibility(metres == 9999 ? 10000 : metres);
                return true;
            }
        }
        if (t.size() == 1 && allDigits(t) && !visibilitySeen) {
            pendingWholeMiles = true;
            wholeMiles = digitsValue(t);
            return true;
        }
        if (const auto miles = statuteMiles(t)) {
            const bool fraction = t.contains(u'/');
            setVisibility(milesToMetres(*miles + (hadWholeMiles && fraction ? wholeMiles : 0)));
            return true;
        }
        if (t.startsWith(u'R') && t.size() > 3 && t.contains(u'/'))
            return true;  // runway visual range or state
        if (begins(t, u"RE") && isWeather(t.sliced(2)))
            return true;  // recent weather
        if (isWeather(t)) {
            facts.presentWeather.append(t.toString());
            return true;
        }
        if (const auto layer = cloudLayer(t)) {
            if (layer->counts && (!facts.cloudBaseFeet || layer->feet < *facts.cloudBaseFeet))
                facts.cloudBaseFeet = layer->feet;
            if (layer->ceiling && layer->counts && (!facts.ceilingFeet || layer->feet < *facts.ceilingFeet))
                facts.ceilingFeet = layer->feet;
            return true;
        }
        if (const qsizetype slash = t.indexOf(u'/'); slash > 0 && t.count(u'/') == 1) {
            const auto temperature = signedTemperature(t.first(slash));
            const QStringView dew = t.sliced(slash + 1);
            const auto dewPoint = signedTemperature(dew);
            if (temperature && (dewPoint || dew.isEmpty() || same(dew, u"//"))) {
                facts.temperature = temperature;
                facts.dewPoint = dewPoint;
                return true;
            }
        }
        if (t.size() == 5 && (t[0] == u'Q' || t[0] == u'A') && allDigits(t.sliced(1))) {
            const int value = digitsValue(t.sliced(1));
            facts.qnhHpa = t[0] == u'Q' ? value : int(std::lround(value / 100.0 * 33.8639));
            return true;
        }
        if (isReportedColour(t)) {
            if (facts.reportedColour.isEmpty())
                facts.reportedColour = t.toString();
            return true;
        }
        return false;
    }

    static bool isCompassPoint(QStringView t)
    {
        return same(t, u"N") || same(t, u"NE") || same(t, u"E") || same(t, u"SE") || same(t, u"S") || same(t, u"SW") || same(t, u"W")
            || same(t, u"NW");
    }

    void setVisibility(int metres)
    {
        if (visibilitySeen)
            return;
        visibilitySeen = true;
        facts.visibilityMetres = metres;
    }
};

QString timeText(QStringView hhmm)
{
    return u"%1 h %2 UTC"_s.arg(hhmm.first(2), hhmm.sliced(2));
}

QString windText(const WindFacts &wind)
{
    if (!wind.speedKt)
        return QString();
    QString text = u"vent "_s;
    if (wind.variable)
        text += u"variable"_s;
    else if (wind.direction)
        text += QString::number(*wind.direction) + u"°"_s;
    text += u" %1 kt (%2 km/h)"_s.arg(*wind.speedKt).arg(knotsToKmh(*wind.speedKt));
    if (wind.gustKt)
        text += u", rafales %1 kt (%2 km/h)"_s.arg(*wind.gustKt).arg(knotsToKmh(*wind.gustKt));
    return text;
}

// The decoder's own words for a change group's visibility, weather and clouds.
void changeWords(const QStringList &groups, QStringList &parts)
{
    // NSW has no word of the decoder's, and an unknown group would end its reading.
    QString conditions;
    for (const QString &g : groups) {
        if (!same(g, u"NSW"))
            conditions += u' ' + g;
    }
    const MetarReport words = DecodeMetar(u"ZZZZ 010000Z"_s + conditions, QDate(2000, 1, 1));
    if (!words.VisibilityText.isEmpty())
        parts.append(u"visibilité "_s + words.VisibilityText);
    if (!words.WeatherText.trimmed().isEmpty())
        parts.append(words.WeatherText.trimmed());
    if (groups.contains(u"NSW"_s))
        parts.append(u"fin du temps significatif"_s);
    QString clouds = words.CeilingText;
    clouds.replace(u"\r\n"_s, u" "_s);
    if (!clouds.trimmed().isEmpty())
        parts.append(clouds.trimmed());
}

// The wind of the groups, then the decoder's words for the rest.
QStringList wordsOf(const QStringList &groups, const ObservationFacts &own)
{
    QStringList parts;
    if (const QString wind = windText(own.wind); !wind.isEmpty())
        parts.append(wind);
    changeWords(groups, parts);
    return parts;
}

// One change group: its kind, times and conditions, and the colour state they
// would give.
QString changeText(QStringView kind, const QStringList &groups, const ObservationFacts &main)
{
    QStringList times;
    QStringList conditions;
    for (const QString &g : groups) {
        if (g.size() == 6 && allDigits(QStringView(g).sliced(2))) {
            const QStringView hhmm = QStringView(g).sliced(2);
            if (begins(g, u"FM"))
                times.append(u"à partir de "_s + timeText(hhmm));
            else if (begins(g, u"TL"))
                times.append(u"jusqu'à "_s + timeText(hhmm));
            else if (begins(g, u"AT"))
                times.append(u"à "_s + timeText(hhmm));
            else
                conditions.append(g);
        } else {
            conditions.append(g);
        }
    }

    const ObservationFacts own = conditionFacts(conditions);
    const QStringList parts = wordsOf(conditions, own);

    const std::optional<int> visibility = own.visibilityMetres ? own.visibilityMetres : main.visibilityMetres;
    const bool ownClouds = own.cloudBaseFeet || conditions.contains(u"NSC"_s) || conditions.contains(u"CAVOK"_s)
        || conditions.contains(u"SKC"_s) || conditions.contains(u"NCD"_s);
    const std::optional<int> base = ownClouds ? own.cloudBaseFeet : main.cloudBaseFeet;
    const QString state = colourStateName(colourStateOf(visibility, base));

    QString text = kind.toString();
    if (!times.isEmpty())
        text += u' ' + times.join(u' ');
    text += u" : "_s + (parts.isEmpty() ? u"sans précision"_s : parts.join(u", "_s));
    if (!state.isEmpty())
        text += u" (état "_s + state + u')';
    return text;
}

QString trendText(const QVarLengthArray<QStringView, 48> &groups, qsizetype from, const ObservationFacts &main)
{
    QStringList changes;
    QString kind;
    QStringList current;
    bool open = false;
    const auto flush = [&] {
        if (open)
            changes.append(changeText(kind, current, main));
        current.clear();
        open = false;
    };
    for (qsizetype i = from; i < groups.size(); ++i) {
        const QStringView g = groups[i];
        if (same(g, u"RMK"))
            break;
        if (same(g, u"NOSIG")) {
            flush();
            changes.append(u"pas d'évolution significative prévue"_s);
        } else if (same(g, u"BECMG") || same(g, u"TEMPO") || same(g, u"INTER")) {
            // "PROB30 TEMPO" keeps its probability.
            const QString word = same(g, u"BECMG") ? u"évolution"_s
                : same(g, u"TEMPO")                ? u"temporairement"_s
                                               : u"par intermittence"_s;
            if (open && current.isEmpty() && begins(kind, u"probabilité")) {
                kind += u", "_s + word;
            } else {
                flush();
                kind = word;
                open = true;
            }
        } else if (g.size() == 6 && begins(g, u"PROB") && allDigits(g.sliced(4))) {
            flush();
            kind = u"probabilité %1 %"_s.arg(g.sliced(4));
            open = true;
        } else if (open) {
            current.append(g.toString());
        }
    }
    flush();
    return changes.join(u" ; "_s);
}

} // namespace

ObservationFacts observationFacts(QStringView reportLine)
{
    ObservationFacts facts;
    QVarLengthArray<QStringView, 48> groups;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= reportLine.size(); ++i) {
        const bool blank = i == reportLine.size() || reportLine[i].isSpace();
        if (blank && start >= 0) {
            QStringView g = reportLine.sliced(start, i - start);
            while (g.endsWith(u'='))
                g.chop(1);
            if (!g.isEmpty())
                groups.append(g);
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }

    BodyReader reader{facts};
    qsizetype index = 0;
    for (; index < groups.size() && !endsMainBody(groups[index]); ++index) {
        if (!reader.read(groups[index], index))
            facts.unreadGroups.append(groups[index].toString());
    }
    facts.colourState = colourStateOf(facts.visibilityMetres, facts.cloudBaseFeet);
    facts.flightCategory = flightCategoryOf(facts.visibilityMetres, facts.ceilingFeet);
    if (index < groups.size())
        facts.trend = trendText(groups, index, facts);
    return facts;
}

ColourState colourStateOf(std::optional<int> visibilityMetres, std::optional<int> cloudBaseFeet)
{
    if (!visibilityMetres)
        return ColourState::None;
    struct Threshold
    {
        ColourState state;
        int metres;
        int feet;
    };
    static constexpr std::array<Threshold, 6> Thresholds = {{{ColourState::Blu, 8000, 2500},
                                                             {ColourState::Wht, 5000, 1500},
                                                             {ColourState::Grn, 3700, 700},
                                                             {ColourState::Ylo1, 2500, 500},
                                                             {ColourState::Ylo2, 1600, 300},
                                                             {ColourState::Amb, 800, 200}}};
    for (const Threshold &t : Thresholds) {
        if (*visibilityMetres >= t.metres && (!cloudBaseFeet || *cloudBaseFeet >= t.feet))
            return t.state;
    }
    return ColourState::Red;
}

FlightCategory flightCategoryOf(std::optional<int> visibilityMetres, std::optional<int> ceilingFeet)
{
    if (!visibilityMetres)
        return FlightCategory::None;
    const int metres = *visibilityMetres;
    const bool hasCeiling = ceilingFeet.has_value();
    const int feet = ceilingFeet.value_or(0);
    if ((hasCeiling && feet < 500) || metres < 1609)
        return FlightCategory::Lifr;
    if ((hasCeiling && feet < 1000) || metres < 4828)
        return FlightCategory::Ifr;
    if ((hasCeiling && feet <= 3000) || metres <= 8047)
        return FlightCategory::Mvfr;
    return FlightCategory::Vfr;
}

QString colourStateName(ColourState state)
{
    switch (state) {
    case ColourState::None: return QString();
    case ColourState::Blu: return u"BLU"_s;
    case ColourState::Wht: return u"WHT"_s;
    case ColourState::Grn: return u"GRN"_s;
    case ColourState::Ylo1: return u"YLO1"_s;
    case ColourState::Ylo2: return u"YLO2"_s;
    case ColourState::Amb: return u"AMB"_s;
    case ColourState::Red: return u"RED"_s;
    }
    return QString();
}

QString flightCategoryName(FlightCategory category)
{
    switch (category) {
    case FlightCategory::None: return QString();
    case FlightCategory::Vfr: return u"VFR"_s;
    case FlightCategory::Mvfr: return u"MVFR"_s;
    case FlightCategory::Ifr: return u"IFR"_s;
    case FlightCategory::Lifr: return u"LIFR"_s;
    }
    return QString();
}

int colourStateRank(ColourState state)
{
    // RED 1 (worst) … BLU 7 (best); None 0.
    switch (state) {
    case ColourState::None: return 0;
    case ColourState::Red: return 1;
    case ColourState::Amb: return 2;
    case ColourState::Ylo2: return 3;
    case ColourState::Ylo1: return 4;
    case ColourState::Grn: return 5;
    case ColourState::Wht: return 6;
    case ColourState::Blu: return 7;
    }
    return 0;
}

int knotsToKmh(int knots)
{
    return int(std::lround(knots * 1.852));
}

int feetToMetres(int feet)
{
    return int(std::lround(feet * 0.3048));
}

ObservationFacts conditionFacts(const QStringList &groups)
{
    ObservationFacts facts;
    BodyReader reader{facts};
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (!reader.read(groups[i], i + 1))
            facts.unreadGroups.append(groups[i]);
    }
    return facts;
}

QStringList conditionWords(const QStringList &groups)
{
    return wordsOf(groups, conditionFacts(groups));
}

bool givesClouds(const QStringList &groups)
{
    if (conditionFacts(groups).cloudBaseFeet)
        return true;
    for (const QString &g : groups) {
        if (same(g, u"NSC") || same(g, u"CAVOK") || same(g, u"SKC") || same(g, u"NCD") || same(g, u"CLR")
            || begins(g, u"FEW") || begins(g, u"VV"))
            return true;
    }
    return false;
}
