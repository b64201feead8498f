#include "frenchreading.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using GroupReading::allDigits;
using GroupReading::digitsValue;

namespace {

// A noun of the weather table with what its adjectives agree with.
struct Noun
{
    char16_t code[3];
    const char16_t *words;
    bool feminine;
    bool plural;
};

constexpr Noun Phenomena[] = {
    {u"DZ", u"bruine", true, false},
    {u"RA", u"pluie", true, false},
    {u"SN", u"neige", true, false},
    {u"SG", u"neige en grains", true, false},
    {u"IC", u"cristaux de glace", false, true},
    {u"PL", u"granules de glace", false, true},
    {u"GR", u"grêle", true, false},
    {u"GS", u"grésil", false, false},
    {u"UP", u"précipitations inconnues", true, true},
    {u"BR", u"brume", true, false},
    {u"FG", u"brouillard", false, false},
    {u"FU", u"fumée", true, false},
    {u"VA", u"cendres volcaniques", true, true},
    {u"DU", u"poussière généralisée", true, false},
    {u"SA", u"sable", false, false},
    {u"HZ", u"brume sèche", true, false},
    {u"PY", u"embruns", false, true},
    {u"PO", u"tourbillons de poussière ou de sable", false, true},
    {u"SQ", u"grains", false, true},
    {u"FC", u"nuage en entonnoir", false, false},
    {u"SS", u"tempête de sable", true, false},
    {u"DS", u"tempête de poussière", true, false},
};

const Noun *phenomenon(QStringView code)
{
    for (const Noun &n : Phenomena) {
        if (code == QStringView(n.code, 2))
            return &n;
    }
    return nullptr;
}

// An adjective agreeing with its noun: ("fort", "forte", "forts", "fortes").
struct Adjective
{
    const char16_t *masculine;
    const char16_t *feminine;
    const char16_t *masculinePlural;
    const char16_t *femininePlural;

    QString agreeing(bool feminine, bool plural) const
    {
        return QString::fromUtf16(plural ? (feminine ? femininePlural : masculinePlural)
                                         : (feminine ? this->feminine : masculine));
    }
};

constexpr Adjective Light = {u"faible", u"faible", u"faibles", u"faibles"};
constexpr Adjective Heavy = {u"fort", u"forte", u"forts", u"fortes"};
constexpr Adjective Recent = {u"récent", u"récente", u"récents", u"récentes"};
constexpr Adjective Freezing = {u"verglaçant", u"verglaçante", u"verglaçants", u"verglaçantes"};
constexpr Adjective Icing = {u"givrant", u"givrante", u"givrants", u"givrantes"};
constexpr Adjective Partial = {u"partiel", u"partielle", u"partiels", u"partielles"};
constexpr Adjective Drifting = {u"chassé près du sol", u"chassée près du sol", u"chassés près du sol",
                                u"chassées près du sol"};
constexpr Adjective Blowing = {u"soulevé par le vent", u"soulevée par le vent", u"soulevés par le vent",
                               u"soulevées par le vent"};

struct Phrase
{
    QString words;
    bool feminine = false;
    bool plural = false;
};

void addAdjective(Phrase &p, const Adjective &a)
{
    p.words += u' ' + a.agreeing(p.feminine, p.plural);
}

// "DZ", "RASN", "SHRAGS" without the descriptor: "pluie et neige".
std::optional<Phrase> phenomena(QStringView codes)
{
    Phrase p;
    QStringList names;
    bool allFeminine = true;
    for (qsizetype i = 0; i + 1 < codes.size(); i += 2) {
        const Noun *n = phenomenon(codes.sliced(i, 2));
        if (!n)
            return std::nullopt;
        names.append(QString::fromUtf16(n->words));
        allFeminine = allFeminine && n->feminine;
        p.plural = n->plural;
        p.feminine = n->feminine;
    }
    if (names.size() > 1) {
        p.plural = true;
        p.feminine = allFeminine;
        p.words = QStringList(names.mid(0, names.size() - 1)).join(u", "_s) + u" et "_s + names.last();
    } else if (!names.isEmpty()) {
        p.words = names.first();
    }
    return p;
}

QString metresText(int metres)
{
    return QString::number(metres) + u" m"_s;
}

QString compassWords(QStringView point)
{
    static constexpr std::pair<const char16_t *, const char16_t *> Points[] = {
        {u"N", u"le nord"},   {u"NE", u"le nord-est"}, {u"E", u"l'est"},     {u"SE", u"le sud-est"},
        {u"S", u"le sud"},    {u"SW", u"le sud-ouest"}, {u"W", u"l'ouest"}, {u"NW", u"le nord-ouest"}};
    for (const auto &[code, words] : Points) {
        if (point == QStringView(code))
            return QString::fromUtf16(words);
    }
    return point.toString();
}

int knotsToKmh(int knots)
{
    return int(std::lround(knots * 1.852));
}

QString speedText(int speed, int knots, bool metresPerSecond)
{
    if (metresPerSecond)
        return u"%1 m/s (%2 km/h)"_s.arg(speed).arg(int(std::lround(speed * 3.6)));
    return u"%1 kt (%2 km/h)"_s.arg(knots).arg(knotsToKmh(knots));
}

QString windWords(QStringView t)
{
    const GroupReading::Wind w = GroupReading::wind(t);
    if (!w.measured || !w.speed)
        return u"vent non mesuré"_s;
    if (*w.speed == 0 && !w.gust)
        return u"vent calme"_s;
    QString text = u"vent "_s;
    if (w.variable)
        text += u"de direction variable"_s;
    else if (w.direction)
        text += u"%1°"_s.arg(*w.direction, 3, 10, QChar(u'0'));
    else
        text += u"de direction inconnue"_s;
    text += u' ' + speedText(*w.speed, *w.speedKt, w.metresPerSecond);
    if (w.gust)
        text += u", rafales "_s + speedText(*w.gust, *w.gustKt, w.metresPerSecond);
    return text;
}

// "1 1/2" and "SM": the miles as written, with "plus de"/"moins de" for P and M.
QString milesWords(QStringView whole, QStringView t)
{
    QString bound;
    QStringView m = t.chopped(2);
    if (m.startsWith(u'P')) {
        bound = u"plus de "_s;
        m = m.sliced(1);
    } else if (m.startsWith(u'M')) {
        bound = u"moins de "_s;
        m = m.sliced(1);
    }
    double miles = GroupReading::statuteMiles(t).value_or(0);
    if (!whole.isEmpty())
        miles += digitsValue(whole);
    const QString written = whole.isEmpty() ? m.toString() : whole.toString() + u' ' + m.toString();
    // Miles past 10 km are said as they are: "15SM" is 24 km.
    const int metres = GroupReading::milesToMetres(miles);
    return u"visibilité %1%2 SM (%1%3)"_s.arg(bound, written,
                                              metres >= 9999 ? u"%1 km"_s.arg(std::lround(metres / 1000.0))
                                                             : FrenchReading::visibilityDistance(metres));
}

QString runwayRangeWords(QStringView t)
{
    const qsizetype slash = t.indexOf(u'/');
    const QStringView runway = t.sliced(1, slash - 1);
    QStringView value = t.sliced(slash + 1);
    const bool feet = value.contains(u"FT");
    const auto distance = [&value, feet] {
        QString bound;
        if (value.startsWith(u'P')) {
            bound = u"plus de "_s;
            value = value.sliced(1);
        } else if (value.startsWith(u'M')) {
            bound = u"moins de "_s;
            value = value.sliced(1);
        }
        const int number = digitsValue(value.first(4));
        value = value.sliced(4);
        return bound + (feet ? FrenchReading::feetWithMetres(number) : metresText(number));
    };
    QString text = u"portée visuelle de piste %1 : "_s.arg(runway);
    const QString first = distance();
    if (value.startsWith(u'V')) {
        value = value.sliced(1);
        text += u"de %1 à %2"_s.arg(first, distance());
    } else {
        text += first;
    }
    if (value.startsWith(u"FT"))
        value = value.sliced(2);
    if (value.startsWith(u'/'))
        value = value.sliced(1);
    if (value == u"U")
        text += u", en hausse"_s;
    else if (value == u"D")
        text += u", en baisse"_s;
    else if (value == u"N")
        text += u", sans changement"_s;
    return text;
}

QString runwayStateWords(QStringView t)
{
    if (t == u"R/SNOCLO")
        return u"aérodrome fermé par la neige"_s;
    const qsizetype slash = t.indexOf(u'/');
    const QStringView runway = t.sliced(1, slash - 1);
    const QStringView state = t.sliced(slash + 1);
    if (state == u"CLRD//" || state.startsWith(u"CLRD"))
        return u"piste %1 dégagée"_s.arg(runway);
    return u"état de la piste %1 signalé (%2)"_s.arg(runway, state);
}

QString cloudWords(QStringView t)
{
    const GroupReading::Layer l = GroupReading::layer(t);
    if (l.amount == u"VV") {
        return l.feet ? u"ciel invisible, visibilité verticale "_s + FrenchReading::feetWithMetres(*l.feet)
                      : u"ciel invisible, visibilité verticale non mesurée"_s;
    }
    QString text = l.amount == u"FEW"   ? u"quelques nuages"_s
        : l.amount == u"SCT"            ? u"nuages épars"_s
        : l.amount == u"BKN"            ? u"nuages fragmentés"_s
        : l.amount == u"OVC"            ? u"ciel couvert"_s
                                        : u"nuages en quantité non observée"_s;
    if (l.type == u"CB")
        text += u" de cumulonimbus"_s;
    else if (l.type == u"TCU")
        text += u" de cumulus bourgeonnants"_s;
    text += l.feet ? u" à "_s + FrenchReading::feetWithMetres(*l.feet) : u" à hauteur inconnue"_s;
    if (l.type == u"///")
        text += u" (type non observé)"_s;
    return text;
}

QString temperatureWords(QStringView t)
{
    const qsizetype slash = t.indexOf(u'/');
    const auto air = GroupReading::signedTemperature(t.first(slash));
    const auto dew = GroupReading::signedTemperature(t.sliced(slash + 1));
    QString text = u"température %1 °C"_s.arg(air.value_or(0));
    if (dew)
        text += u", point de rosée %1 °C"_s.arg(*dew);
    return text;
}

QString pressureWords(QStringView t)
{
    const int value = digitsValue(t.sliced(1));
    if (t[0] == u'Q')
        return u"QNH %1 hPa"_s.arg(value);
    return u"QNH %1,%2 inHg (%3 hPa)"_s.arg(value / 100)
        .arg(value % 100, 2, 10, QChar(u'0'))
        .arg(int(std::lround(value / 100.0 * 33.8639)));
}

QString windShearWords(const MetarGroup *&g, const MetarGroup *last)
{
    QStringList runways;
    bool all = false;
    for (++g; g < last && g->kind == GroupKind::WindShear && g->text != u"WS"; ++g) {
        if (g->text == u"ALL")
            all = true;
        else if (g->text.startsWith(u"RWY") && g->text.size() > 3)
            runways.append(g->text.sliced(3).toString());
        else if (g->text.startsWith(u'R') && g->text != u"RWY")
            runways.append(g->text.sliced(1).toString());
    }
    --g;
    if (all)
        return u"cisaillement de vent sur toutes les pistes"_s;
    if (runways.isEmpty())
        return u"cisaillement de vent"_s;
    return u"cisaillement de vent piste "_s + runways.join(u", "_s);
}

} // namespace

namespace FrenchReading {

QString weather(QStringView code)
{
    if (code == u"//")
        return u"temps présent non observé"_s;
    bool recent = false;
    if (code.startsWith(u"RE")) {
        recent = true;
        code = code.sliced(2);
    }
    const Adjective *intensity = nullptr;
    bool vicinity = false;
    if (code.startsWith(u'-')) {
        intensity = &Light;
        code = code.sliced(1);
    } else if (code.startsWith(u'+')) {
        intensity = &Heavy;
        code = code.sliced(1);
    } else if (code.startsWith(u"VC")) {
        vicinity = true;
        code = code.sliced(2);
    }
    QStringView descriptor;
    if (code.size() >= 2) {
        static constexpr std::array<QStringView, 8> Descriptors = {u"MI", u"BC", u"PR", u"DR",
                                                                   u"BL", u"SH", u"TS", u"FZ"};
        for (QStringView d : Descriptors) {
            if (code.first(2) == d) {
                descriptor = d;
                code = code.sliced(2);
                break;
            }
        }
    }
    const std::optional<Phrase> chain = phenomena(code);
    if (!chain || (chain->words.isEmpty() && descriptor.isEmpty()))
        return code.toString();

    // A tornado is the heavy funnel cloud.
    if (intensity == &Heavy && descriptor.isEmpty() && code == u"FC")
        return recent ? u"tornade ou trombe récente"_s : u"tornade ou trombe"_s;

    Phrase p = *chain;
    // The noun that an intensity qualifies: the precipitation of a
    // thunderstorm ("orage avec pluie forte"), the showers themselves.
    if (descriptor == u"SH") {
        p.words = chain->words.isEmpty() ? u"averses"_s : u"averses de "_s + chain->words;
        p.feminine = true;
        p.plural = true;
    } else if (descriptor == u"TS") {
        if (chain->words.isEmpty()) {
            p = {u"orage"_s, false, false};
        } else {
            p.words = u"orage avec "_s + chain->words;
        }
    } else if (descriptor == u"FZ") {
        if (chain->words.isEmpty())
            p = {u"phénomène givrant"_s, false, false};
        else
            addAdjective(p, code == u"FG" ? Icing : Freezing);
    } else if (descriptor == u"MI") {
        p.words += u" en couche mince"_s;
    } else if (descriptor == u"BC") {
        p.words = u"bancs de "_s + chain->words;
        p.feminine = false;
        p.plural = true;
    } else if (descriptor == u"PR") {
        addAdjective(p, Partial);
    } else if (descriptor == u"DR") {
        addAdjective(p, Drifting);
    } else if (descriptor == u"BL") {
        addAdjective(p, Blowing);
    }
    if (intensity)
        addAdjective(p, *intensity);
    if (vicinity)
        p.words += u" au voisinage"_s;
    if (recent)
        addAdjective(p, Recent);
    return p.words;
}

QString feetWithMetres(int feet)
{
    const int metres = int(std::lround(feet * 0.3048 / 10.0)) * 10;
    return u"%1 ft (%2 m)"_s.arg(feet).arg(metres);
}

QString visibilityDistance(int metres)
{
    if (metres >= 9999)
        return u"10 km ou plus"_s;
    if (metres < 5000)
        return metresText(metres);
    const int tenths = int(std::lround(metres / 100.0));
    return tenths % 10 == 0 ? u"%1 km"_s.arg(tenths / 10) : u"%1,%2 km"_s.arg(tenths / 10).arg(tenths % 10);
}

QStringList words(const MetarGroup *first, const MetarGroup *last, QStringList *unread)
{
    QStringList parts;
    QStringView whole;  // the "1" of "1 1/2SM"
    bool visibilitySeen = false;
    for (const MetarGroup *g = first; g < last; ++g) {
        const QStringView t = g->text;
        switch (g->kind) {
        case GroupKind::ReportWord:
        case GroupKind::Station:
        case GroupKind::Time:
        case GroupKind::Validity:
        case GroupKind::Amended:
        case GroupKind::Cancelled:
        case GroupKind::ForecastTemperature:
        case GroupKind::ChangeTime:
        case GroupKind::FromWord:
            break;
        case GroupKind::Auto:
            parts.append(u"observation automatique"_s);
            break;
        case GroupKind::Corrected:
            parts.append(u"message corrigé"_s);
            break;
        case GroupKind::Nil:
            parts.append(u"pas de message"_s);
            break;
        case GroupKind::Wind:
            parts.append(windWords(t));
            break;
        case GroupKind::WindSector:
            parts.append(u"direction variable de %1° à %2°"_s.arg(t.first(3), t.sliced(4)));
            break;
        case GroupKind::Cavok:
            parts.append(u"CAVOK : visibilité 10 km ou plus, pas de nuage significatif, pas de temps significatif"_s);
            break;
        case GroupKind::Visibility:
            if (!allDigits(t.first(4))) {
                parts.append(u"visibilité non mesurée"_s);
            } else if (visibilitySeen && t.size() == 4) {
                // "1400 1000": the second is the lowest visibility, its direction not given.
                parts.append(u"visibilité minimale "_s + visibilityDistance(digitsValue(t)));
            } else {
                QString v = u"visibilité "_s + visibilityDistance(digitsValue(t.first(4)));
                if (t.size() > 4)  // NDV
                    v += u" (pas de variation selon la direction signalée)"_s;
                parts.append(v);
            }
            break;
        case GroupKind::MinimumVisibility:
            parts.append(u"visibilité minimale %1 vers %2"_s.arg(visibilityDistance(digitsValue(t.first(4))),
                                                                 compassWords(t.sliced(4))));
            break;
        case GroupKind::WholeMiles:
            whole = t;
            continue;
        case GroupKind::Miles:
            parts.append(milesWords(whole, t));
            break;
        case GroupKind::RunwayRange:
            parts.append(runwayRangeWords(t));
            break;
        case GroupKind::RunwayState:
            parts.append(runwayStateWords(t));
            break;
        case GroupKind::Weather:
        case GroupKind::RecentWeather:
        case GroupKind::NotObserved:
            parts.append(weather(t));
            break;
        case GroupKind::Cloud:
        case GroupKind::VerticalVisibility:
            parts.append(cloudWords(t));
            break;
        case GroupKind::NoCloud:
            parts.append(t == u"NSC"   ? u"pas de nuage significatif"_s
                         : t == u"NCD" ? u"aucun nuage détecté"_s
                         : t == u"SKC" ? u"ciel clair"_s
                                       : u"aucun nuage sous 12000 ft (3660 m)"_s);
            break;
        case GroupKind::NoWeather:
            parts.append(u"fin du temps significatif"_s);
            break;
        case GroupKind::Temperatures:
            parts.append(temperatureWords(t));
            break;
        case GroupKind::Pressure:
            parts.append(pressureWords(t));
            break;
        case GroupKind::WindShear:
            parts.append(windShearWords(g, last));
            break;
        case GroupKind::Colour:
            parts.append(u"état "_s + t.toString());
            break;
        case GroupKind::Unknown:
        case GroupKind::Becoming:
        case GroupKind::Temporary:
        case GroupKind::Intermittent:
        case GroupKind::NoSignificantChange:
        case GroupKind::Probability:
        case GroupKind::From:
        case GroupKind::Until:
        case GroupKind::At:
        case GroupKind::Remark:
            if (unread)
                unread->append(t.toString());
            break;
        }
        whole = {};
        visibilitySeen = visibilitySeen || g->kind == GroupKind::Visibility || g->kind == GroupKind::Miles
            || g->kind == GroupKind::Cavok;
    }
    return parts;
}

QString bodyText(const MetarGroups &groups)
{
    const MetarGroup *first = groups.groups.constData();
    return words(first, first + groups.bodyEnd).join(u", "_s);
}

} // namespace FrenchReading
