/*
 * Cuts a METAR, SPECI or TAF text into groups and gives each a kind by its shape alone, then reads
 * values out of typed groups. The MetarGroups constructor walks the characters once, cutting
 * pieces at each space and groups at each blank, and passes every group to kindOf(). kindOf()
 * tries only the shapes the group's first or last character allows. A second pass then retypes
 * groups that only a neighbour explains: the station, whole miles, wind-shear runways and an "FM"
 * change time. Last, bodyEnd is set at the first trend, remark or colour group. The GroupReading
 * functions turn groups into wind, cloud, mile and temperature values.
 */
#include "metargroups.h"

#include <cmath>

using GroupReading::allDigits;
using GroupReading::digitsValue;

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A character's place in a short group, inline: the library's search is
// made for long texts and costs more than the loop on three or four.
inline qsizetype indexOfChar(QStringView t, char16_t c)
{
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == c)
            return i;
    }
    return -1;
}

// Only ASCII capitals and digits pass: a lowercase or accented letter fails, so a station must be
// written in capitals.
bool isUpperOrDigit(QChar c)
{
    return (c >= u'A' && c <= u'Z') || isDigit(c);
}

bool isBlank(QChar c)
{
    // The six ASCII blanks. Any other control character is no blank, and the constructor keeps it
    // inside a group.
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

// Inline comparisons: a report is many short groups, and the library's
// general ones cost a call each.
template <std::size_t N>
inline bool same(QStringView t, const char16_t (&literal)[N])
{
    // N counts the literal's terminating zero, so u"KT" has N = 3 and matches two characters.
    if (t.size() != qsizetype(N - 1))
        return false;
    for (std::size_t i = 0; i + 1 < N; ++i) {
        if (t[qsizetype(i)].unicode() != literal[i])
            return false;
    }
    return true;
}

template <std::size_t N>
inline bool begins(QStringView t, const char16_t (&literal)[N])
{
    return t.size() >= qsizetype(N - 1) && same(t.first(N - 1), literal);
}

template <std::size_t N>
inline bool ends(QStringView t, const char16_t (&literal)[N])
{
    return t.size() >= qsizetype(N - 1) && same(t.last(N - 1), literal);
}

// Two letters as one number, for switch tables: 'R','A' → 0x5241.
constexpr unsigned pair(char16_t a, char16_t b)
{
    // Each letter keeps its full 16 bits, the first in the high half: 'R','A' gives 0x00520041, so
    // two different pairs never give the same number.
    return (unsigned(a) << 16) | b;
}

unsigned pairAt(QStringView t, qsizetype i)
{
    return pair(t[i].unicode(), t[i + 1].unicode());
}

bool isDescriptor(unsigned p)
{
    // The eight descriptors; isWeather() accepts one only as a group's first pair.
    switch (p) {
    case pair('M', 'I'): case pair('B', 'C'): case pair('P', 'R'): case pair('D', 'R'):
    case pair('B', 'L'): case pair('S', 'H'): case pair('T', 'S'): case pair('F', 'Z'):
        return true;
    default:
        return false;
    }
}

bool isPhenomenon(unsigned p)
{
    switch (p) {
    case pair('D', 'Z'): case pair('R', 'A'): case pair('S', 'N'): case pair('S', 'G'): case pair('I', 'C'):
    case pair('P', 'L'): case pair('G', 'R'): case pair('G', 'S'): case pair('U', 'P'): case pair('B', 'R'):
    case pair('F', 'G'): case pair('F', 'U'): case pair('V', 'A'): case pair('D', 'U'): case pair('S', 'A'):
    case pair('H', 'Z'): case pair('P', 'Y'): case pair('P', 'O'): case pair('S', 'Q'): case pair('F', 'C'):
    case pair('S', 'S'): case pair('D', 'S'):
        return true;
    default:
        return false;
    }
}

// "-SHRA", "+TSRA", "VCFG", "BR", "FZFG", "TS", "VCSH": an intensity or the
// vicinity, at most one descriptor, then phenomena two letters each; a
// descriptor may stand alone ("TS", "VCSH").
bool isWeather(QStringView t)
{
    // A sign is removed first; "VC" is removed only when no sign was.
    if (t.startsWith(u'-') || t.startsWith(u'+'))
        t = t.sliced(1);
    else if (begins(t, u"VC"))
        t = t.sliced(2);
    // What is left is whole pairs, at most six. A lone "-" or "VC" leaves nothing and fails.
    if (t.isEmpty() || t.size() % 2 != 0 || t.size() > 12)
        return false;
    qsizetype i = 0;
    // "SHRA": SH is taken as the descriptor and RA checked as a phenomenon. "TS" sets i to 2, the
    // loop never runs, and it passes.
    if (isDescriptor(pairAt(t, 0)))
        i = 2;
    for (; i < t.size(); i += 2) {
        if (!isPhenomenon(pairAt(t, i)))
            return false;
    }
    return true;
}

bool isCompassPoint(QStringView t)
{
    return same(t, u"N") || same(t, u"NE") || same(t, u"E") || same(t, u"SE") || same(t, u"S") || same(t, u"SW")
        || same(t, u"W") || same(t, u"NW");
}

// "BLU", "WHT", "BLACKYLO2", "GRN+".
bool isColour(QStringView t)
{
    // "BLACKYLO2" becomes "YLO2" and "GRN+" becomes "GRN" before the comparison.
    if (begins(t, u"BLACK"))
        t = t.sliced(5);
    if (t.endsWith(u'+'))
        t.chop(1);
    return same(t, u"BLU") || same(t, u"WHT") || same(t, u"GRN") || same(t, u"YLO") || same(t, u"YLO1")
        || same(t, u"YLO2") || same(t, u"AMB") || same(t, u"RED");
}

bool isWind(QStringView t)
{
    // A unit is required. "/////KT" is wind not measured.
    if (ends(t, u"KT"))
        t.chop(2);
    else if (ends(t, u"MPS"))
        t.chop(3);
    else
        return false;
    if (same(t, u"/////"))
        return true;
    // Three direction characters and at least two speed digits, so "24010" is the shortest.
    if (t.size() < 5)
        return false;
    const QStringView direction = t.first(3);
    if (!same(direction, u"VRB") && !allDigits(direction))
        return false;
    QStringView speed = t.sliced(3);
    // "15G25" splits into speed "15" and gust "25"; a gust needs two or three digits.
    if (const qsizetype g = indexOfChar(speed, u'G'); g >= 0) {
        const QStringView gust = speed.sliced(g + 1);
        speed = speed.first(g);
        if (gust.size() < 2 || gust.size() > 3 || !allDigits(gust))
            return false;
    }
    return speed.size() >= 2 && speed.size() <= 3 && allDigits(speed);
}

bool isCloud(QStringView t)
{
    // "VV003" or "VV///": exactly five characters.
    if (begins(t, u"VV"))
        return t.size() == 5 && (same(t.sliced(2), u"///") || allDigits(t.sliced(2)));
    // Three letters of amount and three of height, then an optional type: "BKN030CB", "SCT025///".
    if (t.size() < 6)
        return false;
    const QStringView amount = t.first(3);
    if (!same(amount, u"FEW") && !same(amount, u"SCT") && !same(amount, u"BKN") && !same(amount, u"OVC")
        && !same(amount, u"///"))
        return false;
    const QStringView height = t.sliced(3, 3);
    if (!allDigits(height) && !same(height, u"///"))
        return false;
    const QStringView type = t.sliced(6);
    return type.isEmpty() || same(type, u"CB") || same(type, u"TCU") || same(type, u"///");
}

bool isMiles(QStringView t)
{
    return GroupReading::statuteMiles(t).has_value();
}

// "R26/0800U", "R08L/P2000N", "R27/M0050", "R26/0600V1200D", "R04/2000V3000FT".
bool isRunwayRange(QStringView value)
{
    // Takes an optional P or M and four digits off the front of v; false leaves the group untyped
    // as a range.
    const auto distance = [](QStringView &v) {
        if (v.startsWith(u'P') || v.startsWith(u'M'))
            v = v.sliced(1);
        if (v.size() < 4 || !allDigits(v.first(4)))
            return false;
        v = v.sliced(4);
        return true;
    };
    if (!distance(value))
        return false;
    // "0600V1200": a second distance after V.
    if (value.startsWith(u'V')) {
        value = value.sliced(1);
        if (!distance(value))
            return false;
    }
    if (value.startsWith(u"FT"))
        value = value.sliced(2);
    if (value.startsWith(u'/'))  // "R26/0800/U" is also written
        value = value.sliced(1);
    // The trend letter (U, D or N) is optional.
    return value.isEmpty() || same(value, u"U") || same(value, u"D") || same(value, u"N");
}

// The part of a runway group before its slash: "R26", "R08L".
bool isRunwayName(QStringView t)
{
    if (!t.startsWith(u'R'))
        return false;
    t = t.sliced(1);
    // "R" alone is a name, so "R/SNOCLO" is read as a runway state.
    if (same(t, u"") )
        return true;  // "R/SNOCLO"
    // "R08L": a side letter is dropped, and two digits must remain.
    if (t.size() == 3 && (t[2] == u'L' || t[2] == u'C' || t[2] == u'R'))
        t.chop(1);
    return t.size() == 2 && allDigits(t);
}

GroupKind runwayKind(QStringView t)
{
    const qsizetype slash = t.indexOf(u'/');
    if (slash < 1 || !isRunwayName(t.first(slash)))
        return GroupKind::Unknown;
    // A slash at index 1 ("R/...") never gives a range, only a state. Any other named runway whose
    // value fails the range shape is also a state.
    return isRunwayRange(t.sliced(slash + 1)) && slash > 1 ? GroupKind::RunwayRange : GroupKind::RunwayState;
}

bool isTemperatures(QStringView t)
{
    // Counts the slashes: a second one rejects the group.
    qsizetype slash = -1;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == u'/') {
            if (slash >= 0)
                return false;  // one slash only
            slash = i;
        }
    }
    // No slash, or a slash first, is no temperature group.
    if (slash <= 0)
        return false;
    const QStringView dew = t.sliced(slash + 1);
    // The air part needs two digits, with M for minus: "12/08", "M02/M05" and "12/" pass.
    return GroupReading::signedTemperature(t.first(slash))
        && (dew.isEmpty() || same(dew, u"//") || GroupReading::signedTemperature(dew));
}

// "TX12/1214Z", "TNM02/1306Z".
bool isForecastTemperature(QStringView t)
{
    if (!begins(t, u"TX") && !begins(t, u"TN"))
        return false;
    t = t.sliced(2);
    if (t.startsWith(u'M'))
        t = t.sliced(1);
    // After the sign: two digits, a slash, four digits and Z, as in "12/1214Z".
    return t.size() == 8 && allDigits(t.first(2)) && t[2] == u'/' && allDigits(t.sliced(3, 4)) && t[7] == u'Z';
}

// A time word with four or six digits: "FM1300", "FM130800", "TL1500".
bool isTimeWord(QStringView t, QStringView word)
{
    // The word is two letters: the digits are read from index 2 on.
    return t.startsWith(word) && (t.size() == 6 || t.size() == 8) && allDigits(t.sliced(2));
}

GroupKind kindOf(QStringView t)
{
    const qsizetype n = t.size();
    if (n == 0)
        return GroupKind::Unknown;
    const QChar first = t[0];
    const QChar last = t[n - 1];
    // Each shape is tried only where its first or last character allows it:
    // most groups are typed after a test or two.
    if (isDigit(first)) {
        // "9999", "0800".
        if (n == 4 && allDigits(t))
            return GroupKind::Visibility;
        // "131230Z": day, hour, minute.
        if (n == 7 && last == u'Z' && allDigits(t.first(6)))
            return GroupKind::Time;
        // "240V300".
        if (n == 7 && t[3] == u'V' && allDigits(t.first(3)) && allDigits(t.sliced(4)))
            return GroupKind::WindSector;
        // "1312/1418": a TAF's validity.
        if (n == 9 && t[4] == u'/' && allDigits(t.first(4)) && allDigits(t.sliced(5)))
            return GroupKind::Validity;
        // "9999NDV" is a visibility; "4000SW" a minimum visibility toward a compass point.
        if (n > 4 && allDigits(t.first(4))) {
            const QStringView rest = t.sliced(4);
            if (same(rest, u"NDV"))
                return GroupKind::Visibility;
            if (isCompassPoint(rest))
                return GroupKind::MinimumVisibility;
        }
        if ((last == u'T' || last == u'S') && isWind(t))
            return GroupKind::Wind;
        // "1/2SM", "10SM".
        if (last == u'M' && isMiles(t))
            return GroupKind::Miles;
        // "12/08": a slash at index 2.
        if (n >= 3 && t[2] == u'/' && isTemperatures(t))
            return GroupKind::Temperatures;
        return GroupKind::Unknown;
    }
    // Groups that begin with a slash: weather not observed, visibility, wind or cloud not measured
    // ("/////KT", "///015").
    if (first == u'/') {
        if (same(t, u"//"))
            return GroupKind::NotObserved;
        if (same(t, u"////"))  // visibility not measured
            return GroupKind::Visibility;
        if ((last == u'T' || last == u'S') && isWind(t))
            return GroupKind::Wind;
        if (isCloud(t))
            return GroupKind::Cloud;
        return GroupKind::Unknown;
    }
    if (first == u'+' || first == u'-')
        return isWeather(t) ? GroupKind::Weather : GroupKind::Unknown;
    // "VRB03KT" is the shortest wind with letters first.
    if ((last == u'T' || last == u'S') && n >= 7 && isWind(t))
        return GroupKind::Wind;
    // A V-first cloud is "VV..." only. "VCSH" is too short to reach isCloud(), and "VCTSRA" fails
    // on its amount and falls to the weather test.
    if (n >= 5 && (first == u'F' || first == u'S' || first == u'B' || first == u'O' || first == u'V') && isCloud(t))
        return first == u'V' ? GroupKind::VerticalVisibility : GroupKind::Cloud;
    // Odd lengths skip the pair test: "BECMG", "TEMPO" and "NOSIG" go to the switch. "FM" and "WS"
    // are even but fail the pair tables.
    if (n % 2 == 0 && isWeather(t))
        return GroupKind::Weather;
    if (last == u'M' && isMiles(t))
        return GroupKind::Miles;
    // "M02/M05": a slash at index 3.
    if (first == u'M' && n >= 4 && t[3] == u'/' && isTemperatures(t))
        return GroupKind::Temperatures;
    switch (first.unicode()) {
    case u'A':
        if (same(t, u"AUTO"))
            return GroupKind::Auto;
        if (same(t, u"AMD"))
            return GroupKind::Amended;
        if (same(t, u"AMB"))
            return GroupKind::Colour;
        // "A2992": a pressure in inches.
        if (n == 5 && allDigits(t.sliced(1)))
            return GroupKind::Pressure;
        if (isTimeWord(t, u"AT"))
            return GroupKind::At;
        break;
    case u'B':
        if (same(t, u"BECMG"))
            return GroupKind::Becoming;
        break;
    case u'C':
        if (same(t, u"CAVOK"))
            return GroupKind::Cavok;
        // "COR", or "CC" with any capital letter, such as "CCA".
        if (same(t, u"COR") || (n == 3 && t[1] == u'C' && t[2] >= u'A' && t[2] <= u'Z'))
            return GroupKind::Corrected;
        if (same(t, u"CLR"))
            return GroupKind::NoCloud;
        if (same(t, u"CNL"))
            return GroupKind::Cancelled;
        break;
    case u'F':
        if (same(t, u"FM"))
            return GroupKind::FromWord;
        if (isTimeWord(t, u"FM"))
            return GroupKind::From;
        break;
    case u'I':
        if (same(t, u"INTER"))
            return GroupKind::Intermittent;
        break;
    case u'M':
        if (same(t, u"METAR"))
            return GroupKind::ReportWord;
        break;
    case u'N':
        if (same(t, u"NSC") || same(t, u"NCD"))
            return GroupKind::NoCloud;
        if (same(t, u"NSW"))
            return GroupKind::NoWeather;
        if (same(t, u"NOSIG"))
            return GroupKind::NoSignificantChange;
        if (same(t, u"NIL"))
            return GroupKind::Nil;
        break;
    case u'P':
        // "PROB30".
        if (n == 6 && begins(t, u"PROB") && allDigits(t.sliced(4)))
            return GroupKind::Probability;
        break;
    case u'Q':
        if (n == 5 && allDigits(t.sliced(1)))
            return GroupKind::Pressure;
        break;
    case u'R':
        if (same(t, u"RMK"))
            return GroupKind::Remark;
        // "RERA", "RETS": RE followed by a weather shape.
        if (begins(t, u"RE") && isWeather(t.sliced(2)))
            return GroupKind::RecentWeather;
        if (n > 3 && t.contains(u'/'))
            return runwayKind(t);
        break;
    case u'S':
        if (same(t, u"SKC"))
            return GroupKind::NoCloud;
        if (same(t, u"SPECI"))
            return GroupKind::ReportWord;
        break;
    case u'T':
        if (same(t, u"TEMPO"))
            return GroupKind::Temporary;
        if (same(t, u"TAF"))
            return GroupKind::ReportWord;
        if (isTimeWord(t, u"TL"))
            return GroupKind::Until;
        if (isForecastTemperature(t))
            return GroupKind::ForecastTemperature;
        break;
    case u'W':
        if (same(t, u"WS"))
            return GroupKind::WindShear;
        break;
    default:
        break;
    }
    // Any group still untyped is tried last as a colour state.
    if (isColour(t))
        return GroupKind::Colour;
    return GroupKind::Unknown;
}

bool isHeaderWord(GroupKind kind)
{
    return kind == GroupKind::ReportWord || kind == GroupKind::Corrected || kind == GroupKind::Amended;
}

// "LFSN", "KJFK", "EG2X": four letters or digits, a letter first.
bool isStationName(QStringView t)
{
    // One capital letter, then three capitals or digits.
    return t.size() == 4 && t[0] >= u'A' && t[0] <= u'Z' && isUpperOrDigit(t[1]) && isUpperOrDigit(t[2])
        && isUpperOrDigit(t[3]);
}

} // namespace

bool isBodyEnd(GroupKind kind)
{
    switch (kind) {
    case GroupKind::Becoming:
    case GroupKind::Temporary:
    case GroupKind::Intermittent:
    case GroupKind::NoSignificantChange:
    case GroupKind::Probability:
    case GroupKind::From:
    case GroupKind::FromWord:
    case GroupKind::Until:
    case GroupKind::At:
    case GroupKind::Remark:
    case GroupKind::Colour:
        return true;
    default:
        return false;
    }
}

MetarGroups::MetarGroups(QStringView text, bool headed)
{
    // One walk over the characters gives both cuts. Most characters are no
    // blank at all, and say so with one comparison.
    qsizetype pieceStart = 0;
    qsizetype groupStart = -1;
    const qsizetype size = text.size();
    const char16_t *data = text.utf16();
    // Trailing '=' are removed, and a group of '=' alone is dropped.
    const auto endGroup = [&](qsizetype end) {
        QStringView g = text.sliced(groupStart, end - groupStart);
        while (g.endsWith(u'='))
            g.chop(1);
        if (!g.isEmpty())
            groups.append({g, kindOf(g)});
        groupStart = -1;
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        // Most characters are above space and only start or extend a group.
        if (c > u' ') {
            if (groupStart < 0)
                groupStart = i;
            continue;
        }
        // Pieces are cut at spaces only: two spaces make an empty piece, and a tab cuts none. "A
        // B" gives pieces "A", "", "B" but groups "A", "B".
        if (c == u' ') {
            pieces.append(text.sliced(pieceStart, i - pieceStart));
            pieceStart = i + 1;
        }
        if (groupStart >= 0 && isBlank(QChar(c)))
            endGroup(i);
        else if (groupStart < 0 && !isBlank(QChar(c)))
            groupStart = i;  // a control character is no blank: it belongs to a group
    }
    // The last piece is added even when it is empty, as after a trailing space.
    pieces.append(text.sliced(pieceStart));
    if (groupStart >= 0)
        endGroup(size);

    // The station is the first group after the header words; then what only
    // a neighbour tells: "1 1/2SM", "WS R27", "WS ALL RWY", "FM 130800".
    qsizetype i = 0;
    // Leading report words, corrections and amendments ("METAR COR") are passed over.
    while (i < groups.size() && isHeaderWord(groups[i].kind))
        ++i;
    // Only a headed text gets a station, and only when the group after those words has a station's
    // shape.
    if (headed && i < groups.size() && isStationName(groups[i].text))
        groups[i].kind = GroupKind::Station;
    for (qsizetype k = 0; k < groups.size(); ++k) {
        MetarGroup &g = groups[k];
        const MetarGroup *next = k + 1 < groups.size() ? &groups[k + 1] : nullptr;
        // "1" before "1/2SM": kindOf() leaves "1" Unknown, and only its fractional neighbour marks
        // it as whole miles.
        if (g.text.size() <= 2 && allDigits(g.text) && next && next->kind == GroupKind::Miles
            && next->text.contains(u'/')) {
            g.kind = GroupKind::WholeMiles;
        } else if (g.kind == GroupKind::WindShear) {
            // Up to two following groups that name runways join the wind shear: "WS R27", "WS ALL
            // RWY". The first other group stops it.
            for (qsizetype w = k + 1; w < groups.size() && w <= k + 2; ++w) {
                const QStringView t = groups[w].text;
                const bool runway = same(t, u"ALL") || same(t, u"RWY") || (begins(t, u"RWY") && allDigits(t.sliced(3)))
                    || isRunwayName(t);
                if (!runway)
                    break;
                groups[w].kind = GroupKind::WindShear;
            }
        } else if (g.kind == GroupKind::FromWord && next && next->text.size() == 6 && allDigits(next->text)) {
            groups[k + 1].kind = GroupKind::ChangeTime;
        }
    }

    // With no body-ending group, the body runs to the last group.
    bodyEnd = groups.size();
    // A headed text never ends its body at index 0.
    for (qsizetype k = headed ? 1 : 0; k < groups.size(); ++k) {
        if (isBodyEnd(groups[k].kind)) {
            bodyEnd = k;
            break;
        }
    }
}

namespace GroupReading {

bool allDigits(QStringView t)
{
    // An empty view is not digits, so callers' optional parts fail when absent.
    if (t.isEmpty())
        return false;
    for (const QChar c : t) {
        // A character below '0' wraps round to a large unsigned value, so one test covers both
        // bounds.
        if (unsigned(c.unicode()) - u'0' > 9u)  // one comparison: below '0' wraps round
            return false;
    }
    return true;
}

int digitsValue(QStringView t)
{
    // Stops before an int could overflow: "1234567890" reaches 123456789 after nine digits, which
    // is at least Ceiling / 10, and returns Ceiling. It reads no signs and assumes digits that
    // callers have checked.
    constexpr int Ceiling = 1'000'000'000;
    int value = 0;
    for (QChar c : t) {
        if (value >= Ceiling / 10)
            return Ceiling;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

Wind wind(QStringView t)
{
    // Without KT or MPS nothing is chopped and the rest is still read. Under five characters, or
    // "/////", the wind stays unmeasured.
    Wind w;
    if (ends(t, u"KT")) {
        t.chop(2);
    } else if (ends(t, u"MPS")) {
        t.chop(3);
        w.metresPerSecond = true;
    }
    if (t.size() < 5 || same(t, u"/////"))
        return w;
    const QStringView direction = t.first(3);
    QStringView speed = t.sliced(3);
    QStringView gust;
    if (const qsizetype g = indexOfChar(speed, u'G'); g >= 0) {
        gust = speed.sliced(g + 1);
        speed = speed.first(g);
    }
    // Metres per second become knots, rounded: 10 MPS gives 19.43844, so 19 kt.
    const auto knots = [&w](int value) {
        return w.metresPerSecond ? int(std::lround(value * 1.943844)) : value;
    };
    w.measured = true;
    w.variable = same(direction, u"VRB");
    // VRB or non-digits leave the direction empty.
    if (!w.variable && allDigits(direction))
        w.direction = digitsValue(direction);
    if (allDigits(speed)) {
        w.speed = digitsValue(speed);
        w.speedKt = knots(*w.speed);
    }
    if (allDigits(gust)) {
        w.gust = digitsValue(gust);
        w.gustKt = knots(*w.gust);
    }
    return w;
}

bool Layer::counts() const
{
    // FEW and unknown amounts do not count, nor does a layer without a height.
    return feet && !same(amount, u"FEW") && !same(amount, u"///");
}

bool Layer::ceiling() const
{
    // Only broken, overcast or vertical visibility with a height make a ceiling.
    return feet && (same(amount, u"BKN") || same(amount, u"OVC") || same(amount, u"VV"));
}

Layer layer(QStringView t)
{
    Layer l;
    QStringView height;
    if (begins(t, u"VV")) {
        l.amount = t.first(2);
        // At most three height characters after VV, fewer if the group is shorter.
        height = t.sliced(2, qMin<qsizetype>(3, t.size() - 2));
    } else if (t.size() >= 6) {
        l.amount = t.first(3);
        height = t.sliced(3, 3);
        l.type = t.sliced(6);
    }
    // Hundreds of feet: "030" gives 3000. "///" or a short height leaves feet empty.
    if (height.size() == 3 && allDigits(height))
        l.feet = digitsValue(height) * 100;
    return l;
}

std::optional<double> statuteMiles(QStringView t)
{
    // Reads "10SM", "1/2SM", "M1/4SM", "P6SM". A whole part written as its own group is not added
    // here.
    constexpr double MostMiles = 100;
    if (!ends(t, u"SM"))
        return std::nullopt;
    t.chop(2);
    // The M or P bound is dropped, so "M1/4SM" reads 0.25 and "P6SM" reads 6.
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
        // A zero denominator is refused before dividing.
        if (!allDigits(numerator) || !allDigits(denominator) || digitsValue(denominator) == 0)
            return std::nullopt;
        miles = double(digitsValue(numerator)) / digitsValue(denominator);
    }
    // Over 100 miles is refused.
    if (miles > MostMiles)
        return std::nullopt;
    return miles;
}

int milesToMetres(double miles)
{
    // Statute miles to metres, rounded: 0.5 gives 804.672, so 805.
    return int(std::lround(miles * 1609.344));
}

std::optional<int> signedTemperature(QStringView t)
{
    const bool minus = t.startsWith(u'M');
    const QStringView digits = minus ? t.sliced(1) : t;
    // Exactly two digits after an optional M: "M05" gives -5 and "5" gives nothing.
    if (digits.size() != 2 || !allDigits(digits))
        return std::nullopt;
    return minus ? -digitsValue(digits) : digitsValue(digits);
}

} // namespace GroupReading
