#include "decodemetar.h"

#include "legaltime.h"
#include "metargroups.h"
#include "numberreading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

using namespace Qt::Literals::StringLiterals;
using NumberReading::appendWholeNumber;
using NumberReading::readWholeNumber;

namespace {

// The sections of a report, in the only order the decoder walks them.
enum class Section {
    Station,      // "AEROPORT"
    Time,         // "HEURE"
    Wind,         // "VENT"
    Visibility,   // "VISIBILITE"
    RunwayRange,  // "RVR"
    Weather,      // "TEMPSPRESENT"
    Cloud,        // "NUAGE"
    Temperature,  // "TEMPERATURE"
    Pressure,     // "PRESSION"
    End,          // ""
};

// What a handler did with its token: which section reads next, and whether the
// token is handed on to that section (declined) rather than kept.
struct Step
{
    Section next;
    bool declined = false;
};

constexpr Step keep(Section next) { return {next, false}; }
constexpr Step decline(Section next) { return {next, true}; }

const QString CrLf = u"\r\n"_s;
const QString AboveTenKm = u"supérieure à 10 Km"_s;

// Characters from..to of a group, counted from 1; shorter or empty past its end.
QStringView chars(QStringView token, qsizetype from, qsizetype to)
{
    return token.mid(from - 1, to - from + 1);
}

QString dateText(QStringView day, int month, int year)
{
    QString text;
    text.reserve(10);
    text.append(day).append(u'/');
    appendWholeNumber(text, month, 2);
    text.append(u'/');
    appendWholeNumber(text, year, 4);
    return text;
}

QString dateText(int year, int month, int day)
{
    if (year < 1000 || year > 9999) {
        const char16_t digits[2] = {char16_t(u'0' + day / 10), char16_t(u'0' + day % 10)};
        return dateText(QStringView(digits, 2), month, year);
    }
    // "06/12/2026" written at once: one allocation.
    const char16_t text[10] = {char16_t(u'0' + day / 10),   char16_t(u'0' + day % 10),    u'/',
                               char16_t(u'0' + month / 10), char16_t(u'0' + month % 10), u'/',
                               char16_t(u'0' + year / 1000), char16_t(u'0' + year / 100 % 10),
                               char16_t(u'0' + year / 10 % 10), char16_t(u'0' + year % 10)};
    return QStringView(text, 10).toString();
}

QString dateText(QDate date)
{
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);  // one conversion, not three
    return dateText(year, month, day);
}

// "11:30": hours and minutes 0..99, written at once.
QString clockText(int hour, int minute)
{
    const char16_t text[5] = {char16_t(u'0' + hour / 10), char16_t(u'0' + hour % 10), u':',
                              char16_t(u'0' + minute / 10), char16_t(u'0' + minute % 10)};
    return QStringView(text, 5).toString();
}

// Inline comparisons: the decoder compares many short groups with short
// codes, and the library's general ones cost a call each.
bool same(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

bool containsCode(QStringView t, QStringView code)
{
    for (qsizetype i = 0; i + code.size() <= t.size(); ++i) {
        if (t[i] == code[0] && same(t.sliced(i, code.size()), code))
            return true;
    }
    return false;
}

bool containsChar(QStringView t, QChar c)
{
    for (const QChar x : t) {
        if (x == c)
            return true;
    }
    return false;
}

// "max 4000 mètres", written into one allocation.
QString maxMetres(QStringView number)
{
    QString text;
    text.reserve(number.size() + 11);
    text.append(u"max ").append(number).append(u" mètres");
    return text;
}

struct WeatherRow
{
    QStringView code;
    bool wholeGroup;
    QStringView phenomenon;
    QStringView heavy;
    QStringView light;
    QStringView otherwise;
};

// Tried in this order; the first row that matches decides, so "+TSRA" is rain.
constexpr std::array<WeatherRow, 12> WeatherTable = {{
    {u"SHSN", false, u" Chute de Neige", u" importante", u" faible", u" modérée"},
    {u"SN", false, u" Neige", u" importante", u" faible", u" modérée"},
    {u"SHRA", false, u" Averse", u" importante", u" faible", u" modérée"},
    {u"RA", false, u" Pluie", u" importante", u" faible", u" modérée"},
    {u"FG", false, u" Brouillard", u" important", u" faible", u" modéré"},
    {u"BR", false, u" Brume", u" importante", u" faible", u" modérée"},
    {u"GR", false, u" Grêle", u" importante", u" faible", u" modérée"},
    {u"DZ", false, u" Bruine", u" importante", u" faible", u" modérée"},
    {u"SH", false, u" Averse", u" importante", u" faible", u" modérée"},
    {u"TS", false, u" Orage", u" important", u" faible", u" modéré"},
    {u"FZ", true, u" Neige fondue", {}, {}, {}},
    {u"VV///", true, u" Brouillard", {}, {}, {}},
}};

// Whether some code of the weather table may be in `t`: every code's first
// two letters are then in it, side by side.
constexpr bool mayHoldWeatherCode(QStringView t)
{
    for (qsizetype i = 0; i + 1 < t.size(); ++i) {
        switch ((char32_t(t[i].unicode()) << 16) | t[i + 1].unicode()) {
        case (u'S' << 16) | u'H':
        case (u'S' << 16) | u'N':
        case (u'R' << 16) | u'A':
        case (u'F' << 16) | u'G':
        case (u'B' << 16) | u'R':
        case (u'G' << 16) | u'R':
        case (u'D' << 16) | u'Z':
        case (u'T' << 16) | u'S':
        case (u'F' << 16) | u'Z':
        case (u'V' << 16) | u'V':
            return true;
        default:
            break;
        }
    }
    return false;
}

static_assert(std::all_of(WeatherTable.begin(), WeatherTable.end(),
                          [](const WeatherRow &row) { return mayHoldWeatherCode(row.code); }),
              "a code of the weather table is missing from mayHoldWeatherCode()");

struct LayerWording
{
    QStringView prefix;
    QStringView wording;
};

constexpr std::array<LayerWording, 4> LayerTable = {{
    {u"OVC", u"Ciel couvert à "},
    {u"SCT", u"Nuages épars à "},
    {u"BKN", u"Nuages fragmentés à "},
    {u"FEW", u"Quelques nuages à "},
}};

bool isDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

template <std::size_t N>
bool isOneOf(QStringView text, const std::array<QStringView, N> &codes)
{
    for (const QStringView code : codes) {
        if (same(text, code))
            return true;
    }
    return false;
}

// A weather group of the standard form, named in the table or not: intensity
// or proximity, at most one descriptor, then one or more phenomena ("HZ", "-UP").
bool isStandardWeatherGroup(QStringView t)
{
    static constexpr std::array<QStringView, 8> descriptors = {
        u"MI", u"BC", u"PR", u"DR", u"BL", u"SH", u"TS", u"FZ"};
    static constexpr std::array<QStringView, 21> phenomena = {
        u"DZ", u"RA", u"SN", u"SG", u"PL", u"GR", u"GS", u"UP", u"BR", u"FG", u"FU", u"VA",
        u"DU", u"SA", u"HZ", u"PO", u"SQ", u"FC", u"SS", u"DS", u"IC"};

    qsizetype i = 0;
    if (t.startsWith(u'+') || t.startsWith(u'-'))
        i = 1;
    else if (t.startsWith(u"VC"))
        i = 2;
    if (isOneOf(t.mid(i, 2), descriptors))
        i += 2;
    if (i >= t.size() || (t.size() - i) % 2 != 0)
        return false;
    for (; i < t.size(); i += 2) {
        if (!isOneOf(t.sliced(i, 2), phenomena))
            return false;
    }
    return true;
}

// Two digits already checked as such: "06" is 6, without the locale's
// number parser that a report's time would otherwise pass through five times.
int twoDigits(QStringView t)
{
    return (t[0].unicode() - u'0') * 10 + (t[1].unicode() - u'0');
}

// A minimum visibility, optionally with its direction: "1000", "0800SW".
bool isMinimumVisibility(QStringView t)
{
    static constexpr std::array<QStringView, 9> directions = {
        u"", u"N", u"NE", u"E", u"SE", u"S", u"SW", u"W", u"NW"};
    return t.size() >= 4 && isDigits(t.first(4)) && isOneOf(t.sliced(4), directions);
}

// Metres of a height in hundreds of feet ("020" is 2000 ft), in whole hundreds
// of metres through the factor 3.29; "hauteur inconnue." when the height is
// missing ("BKN///", a bare "FEW") or out of range. A layer above the ground
// that rounds to no hundred ("VV001", 100 ft) gives its metres to the ten,
// "30 mètres", not "0 mètres" as if it lay on the ground; "000" stays 0.
void appendHeight(QString &out, QStringView hundredsOfFeet)
{
    const auto feet = NumberReading::readNumber(hundredsOfFeet);
    if (feet) {
        // nearbyint rounds an exact half to the even neighbour.
        const double hundredsOfMetres = std::nearbyint(*feet / 3.29);
        if (hundredsOfMetres >= -327 && hundredsOfMetres <= 327) {
            const int metres = hundredsOfMetres == 0 && *feet > 0 ? int(std::nearbyint(*feet * 10 / 3.29)) * 10
                                                                   : int(hundredsOfMetres) * 100;
            appendWholeNumber(out, metres);
            out.append(u" mètres.");
            return;
        }
    }
    out.append(u"hauteur inconnue.");
}

class Decoder
{
public:
    explicit Decoder(QDate referenceDate) : m_referenceDate(referenceDate) {}

    Step run(Section section, QStringView token)
    {
        switch (section) {
        case Section::Station: return station(token);
        case Section::Time: return time(token);
        case Section::Wind: return wind(token);
        case Section::Visibility: return visibility(token);
        case Section::RunwayRange: return runwayRange(token);
        case Section::Weather: return weather(token);
        case Section::Cloud: return cloud(token);
        case Section::Temperature: return temperature(token);
        case Section::Pressure: return pressure(token);
        case Section::End: break;
        }
        return keep(Section::End);
    }

    MetarReport report;

private:
    Step station(QStringView t)
    {
        report.Station = t.toString();
        return keep(Section::Time);
    }

    // "061030Z": day 06, 10:30 UTC, shown in Nancy's legal time. The day
    // alone says nothing of month and year: they are those of the last such
    // day on or before the reference date.
    Step time(QStringView t)
    {
        const QStringView dayText = chars(t, 1, 2);
        const QStringView hourText = chars(t, 3, 4);
        const QStringView minuteText = chars(t, 5, 6);
        const bool dayRead = dayText.size() == 2 && isDigits(dayText);
        const bool wellFormed = dayRead && hourText.size() == 2 && isDigits(hourText) && twoDigits(hourText) <= 23
            && minuteText.size() == 2 && isDigits(minuteText) && twoDigits(minuteText) <= 59;
        QDate date;  // the plain rule below reads it too
        if (dayRead) {
            // The usual group, by the calendar's arithmetic: the QDate way
            // converts days to and from their count some six times a report.
            LegalTime::Day reference;
            m_referenceDate.getDate(&reference.year, &reference.month, &reference.day);
            LegalTime::Day day;
            if (wellFormed && LegalTime::lastOccurrence(twoDigits(dayText), reference, day)) {
                const LegalTime::DayMoment local =
                    LegalTime::parisFromUtc({day, twoDigits(hourText), twoDigits(minuteText)});
                report.ReportTime = clockText(local.hour, local.minute);
                report.ReportDate = dateText(local.day.year, local.day.month, local.day.day);
                return keep(Section::Wind);
            }
            // A reference outside years 1..9999, or a group for the plain rule.
            date = LegalTime::lastOccurrence(twoDigits(dayText), m_referenceDate);
            if (wellFormed && date.isValid()) {
                const LegalTime::Moment local =
                    LegalTime::parisFromUtc({date, twoDigits(hourText), twoDigits(minuteText)});
                report.ReportTime = clockText(local.hour, local.minute);
                report.ReportDate = dateText(local.date);
                return keep(Section::Wind);
            }
        }

        // A group with an odd piece ("06AB30Z", "0610") keeps the plain rule:
        // two hours on, the day rolled past 22 h.
        const auto hour = readWholeNumber(chars(t, 3, 4));
        if (hour) {
            int shown = *hour + 2;
            // 2230Z is 00:30 of the next day, not "24:30".
            if (shown >= 24 && shown <= 25) {
                shown -= 24;
                if (date.isValid())
                    date = date.addDays(1);
            }
            QString time;
            time.reserve(5);
            appendWholeNumber(time, shown, 2);
            report.ReportTime = time.append(u':').append(chars(t, 5, 6));
        }

        if (date.isValid()) {
            report.ReportDate = dateText(date);
        } else {
            // An odd day text ("6", "AB") is shown as it stands, with the
            // reference month and year.
            report.ReportDate = dateText(dayText, m_referenceDate.month(), m_referenceDate.year());
        }
        return keep(Section::Wind);
    }

    Step wind(QStringView t)
    {
        if (t.size() == 7 && t[3] == u'V') {  // "180V240"
            if (const auto from = readWholeNumber(chars(t, 1, 3)))
                report.WindRangeFrom = *from;
            if (const auto to = readWholeNumber(chars(t, 5, 7)))
                report.WindRangeTo = *to;
            return keep(Section::Visibility);
        }
        if (same(chars(t, 1, 3), u"VRB")) {
            report.WindVariable = -1;
            // "VRB03KT" is kept as -3: the sign marks the variable direction.
            if (t.size() == 7) {
                if (const auto speed = readWholeNumber(chars(t, 4, 5)))
                    report.WindSpeed = qint16(-*speed);
            }
            return keep(Section::Wind);
        }
        if (containsChar(t, u'G')) {  // "24015G25KT"
            if (const auto speed = readWholeNumber(chars(t, 4, 5)))
                report.WindSpeed = *speed;
            report.WindDirection = chars(t, 1, 3).toString();
            if (const auto gust = readWholeNumber(chars(t, 7, 8)))
                report.WindGust = *gust;
            return keep(Section::Wind);
        }
        if (same(chars(t, 6, 7), u"KT")) {  // "24010KT"
            if (const auto speed = readWholeNumber(chars(t, 4, 5)))
                report.WindSpeed = *speed;
            report.WindDirection = chars(t, 1, 3).toString();
            report.WindGust = 0;
            return keep(Section::Wind);
        }
        // An automatic or corrected report says so right after the time group.
        if (same(t, u"AUTO") || same(t, u"COR"))
            return keep(Section::Wind);
        return decline(Section::Visibility);
    }

    Step visibility(QStringView t)
    {
        if (same(t, u"CAVOK")) {
            report.VisibilityText = AboveTenKm;
            return keep(Section::Temperature);
        }
        // "9999NDV": an automatic station that cannot tell direction.
        const QStringView number = t.size() >= 3 && same(t.last(3), u"NDV") ? t.chopped(3) : t;
        if (const auto metres = NumberReading::readNumber(number)) {
            report.VisibilityText = *metres >= 9999
                ? AboveTenKm
                : maxMetres(number);
            return keep(Section::RunwayRange);
        }
        if (same(t, u"////"))  // not measured
            return keep(Section::RunwayRange);
        return decline(Section::RunwayRange);
    }

    // "R24/0600", "R06L/P1500" and the minimum visibility "1000SW" are passed over.
    Step runwayRange(QStringView t)
    {
        const bool isRunwayRange = t.size() > 3 && t[0] == u'R'
            && NumberReading::isNumeric(chars(t, 2, 3));
        if (isRunwayRange || isMinimumVisibility(t))
            return keep(Section::RunwayRange);
        return decline(Section::Weather);
    }

    Step weather(QStringView t)
    {
        // Most groups here are clouds ("FEW040"): none holds the first two
        // letters of a code of the table, so the table is not searched.
        const std::span<const WeatherRow> rows =
            mayHoldWeatherCode(t) ? std::span<const WeatherRow>(WeatherTable) : std::span<const WeatherRow>();
        for (const WeatherRow &row : rows) {
            if (row.wholeGroup ? !same(t, row.code) : !containsCode(t, row.code))
                continue;
            if (report.WeatherText.isEmpty())
                report.WeatherText.reserve(64);
            report.WeatherText += row.phenomenon;
            if (!row.wholeGroup) {
                const QChar first = t.front();
                report.WeatherText += first == u'+' ? row.heavy
                    : first == u'-'                 ? row.light
                                                    : row.otherwise;
            }
            return keep(Section::Weather);
        }
        // Haze, smoke and the like have no wording but are still weather, and
        // "//" is an automatic station's "not observed".
        if (isStandardWeatherGroup(t) || same(t, u"//"))
            return keep(Section::Weather);
        return decline(Section::Cloud);
    }

    Step cloud(QStringView t)
    {
        if (same(t, u"SKC")) {
            report.CeilingText += u" Ciel clair";
            return keep(Section::Cloud);
        }
        if (same(t, u"NSC")) {
            report.CeilingText += u" Ciel dégagé";
            return keep(Section::Cloud);
        }
        const QStringView prefix = chars(t, 1, 3);
        for (const LayerWording &layer : LayerTable) {
            if (!same(prefix, layer.prefix))
                continue;
            if (report.CeilingText.isEmpty())
                report.CeilingText.reserve(128);  // a few layers, without growing
            // Anything after the height is ignored: "CB" in "BKN020CB", an end mark.
            report.CeilingText.append(layer.wording);
            appendHeight(report.CeilingText, chars(t, 4, 6));
            report.CeilingText.append(CrLf);
            return keep(Section::Cloud);
        }
        if (same(chars(t, 1, 2), u"VV") && isDigits(chars(t, 3, 5)) && chars(t, 3, 5).size() == 3) {
            report.CeilingText.append(u"Ciel invisible, visibilité verticale à ");
            appendHeight(report.CeilingText, chars(t, 3, 5));
            report.CeilingText.append(CrLf);
            return keep(Section::Cloud);
        }
        return decline(Section::Temperature);
    }

    // "08/03", "M02/M05": the dew point is not kept.
    Step temperature(QStringView t)
    {
        if (chars(t, 1, 1) == u"M") {
            if (const auto value = readWholeNumber(chars(t, 2, 3)))
                report.Temperature = qint16(-*value);
        } else if (const auto value = readWholeNumber(chars(t, 1, 2))) {
            report.Temperature = *value;
        }
        return keep(Section::Pressure);
    }

    // "Q1015", "A2992": the letter is not kept. "Q1015=" ends the report and
    // still reads as 1015.
    Step pressure(QStringView t)
    {
        QStringView digits = t.mid(1).trimmed();
        if (digits.endsWith(u'='))
            digits.chop(1);
        if (const auto value = readWholeNumber(digits))
            report.Pressure = *value;
        return keep(Section::End);
    }

    QDate m_referenceDate;
};

} // namespace

MetarReport DecodeMetar(const QString &report, QDate referenceDate)
{
    return DecodeMetar(MetarGroups(report), referenceDate);
}

MetarReport DecodeMetar(const MetarGroups &groups, QDate referenceDate)
{
    // Every blank separates: two blanks in a row leave an empty piece between
    // them. The seed's rules read pieces by position, in the sections' order.
    const auto &tokens = groups.pieces;

    Decoder decoder(referenceDate);
    Section section = Section::Station;
    qsizetype index = 0;
    while (section != Section::End) {
        const Step step = decoder.run(section, tokens[index]);
        section = step.next;
        // A declined group goes back to the next section; the first two
        // handlers always keep theirs, so the index never drops below 1.
        if (step.declined && index > 0)
            --index;

        // The end mark "=" closes the report; an empty group (two blanks in a
        // row) has no last character and closes it too.
        const QStringView current = tokens[index];
        if (current.isEmpty() || current.back() == u'=')
            break;
        if (++index >= tokens.size())
            break;
    }
    return std::move(decoder.report);
}
