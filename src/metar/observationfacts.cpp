/*
 * Turns a report's typed groups into ObservationFacts and a French trend. ConditionReader reads
 * one group at a time into the facts it holds, keeping the first visibility and the lowest layers;
 * observationFacts runs it over the body only, derives the colour state and flight category from
 * what it found, then hands the groups after the body to trendText. trendText cuts those into
 * changes at each change word, and changeText reads each change's conditions with a fresh reader,
 * falling back on the body's visibility and clouds for the colour state. The QStringList entry
 * points join their groups and retype them without a station head.
 */
#include "observationfacts.h"

#include "frenchreading.h"
#include "metargroups.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using GroupReading::allDigits;
using GroupReading::digitsValue;

namespace {

// One group of conditions, read into the facts; false when no rule reads it.
struct ConditionReader
{
    ObservationFacts &facts;
    bool visibilitySeen = false;
    int wholeMiles = 0;  // the "1" of "1 1/2SM"

    bool read(const MetarGroup &g)
    {
        const QStringView t = g.text;
        // Taken and cleared before the switch, so a whole number of miles adds only to the very
        // next group: "1 1/2SM" gives 1.5 miles, while a "1" followed by a cloud group is dropped.
        const int whole = wholeMiles;
        wholeMiles = 0;
        switch (g.kind) {
        case GroupKind::ReportWord:
        case GroupKind::Auto:
        case GroupKind::Corrected:
        case GroupKind::Amended:
        case GroupKind::Nil:
        case GroupKind::Station:
        case GroupKind::Time:
        case GroupKind::MinimumVisibility:  // the lowest in one direction, not the visibility
        case GroupKind::RunwayRange:
        case GroupKind::RunwayState:
        case GroupKind::RecentWeather:
        case GroupKind::NotObserved:
        case GroupKind::NoCloud:
        case GroupKind::NoWeather:
        case GroupKind::WindShear:
            // Groups acknowledged but adding nothing to the facts; returning true keeps them out
            // of the unread list.
            return true;
        case GroupKind::Wind: {
            const GroupReading::Wind w = GroupReading::wind(t);
            WindFacts read;
            read.reported = true;
            if (w.measured) {
                read.variable = w.variable;
                read.direction = w.direction;
                read.speedKt = w.speedKt;
                read.gustKt = w.gustKt;
            }
            // A new wind group replaces the whole wind but keeps a sector already read; "/////KT"
            // leaves only reported set.
            read.sectorFrom = facts.wind.sectorFrom;
            read.sectorTo = facts.wind.sectorTo;
            facts.wind = read;
            return true;
        }
        case GroupKind::WindSector:
            // Three digits on each side of the V: "180V240" gives 180 and 240.
            facts.wind.sectorFrom = digitsValue(t.first(3));
            facts.wind.sectorTo = digitsValue(t.sliced(4));
            return true;
        case GroupKind::Cavok:
            // CAVOK counts as 10 km, the same value 9999 gives.
            setVisibility(10000);
            return true;
        case GroupKind::Visibility:
            // Only the first four characters are read, so "9999NDV" also gives 10000 metres.
            if (allDigits(t.first(4))) {
                const int metres = digitsValue(t.first(4));
                setVisibility(metres == 9999 ? 10000 : metres);
            }
            return true;
        case GroupKind::WholeMiles:
            wholeMiles = digitsValue(t);
            return true;
        case GroupKind::Miles:
            // Whole miles are added only to a fraction such as "1/2SM", not to a whole value such
            // as "10SM".
            if (const auto miles = GroupReading::statuteMiles(t))
                setVisibility(GroupReading::milesToMetres(*miles + (t.contains(u'/') ? whole : 0)));
            return true;
        case GroupKind::Weather:
            facts.presentWeather.append(t.toString());
            return true;
        case GroupKind::Cloud:
        case GroupKind::VerticalVisibility: {
            const GroupReading::Layer layer = GroupReading::layer(t);
            // Keeps the lowest qualifying layer across all cloud groups, so the lower of two
            // layers wins whatever their order.
            if (layer.counts() && (!facts.cloudBaseFeet || *layer.feet < *facts.cloudBaseFeet))
                facts.cloudBaseFeet = layer.feet;
            if (layer.ceiling() && (!facts.ceilingFeet || *layer.feet < *facts.ceilingFeet))
                facts.ceilingFeet = layer.feet;
            return true;
        }
        case GroupKind::Temperatures: {
            const qsizetype slash = t.indexOf(u'/');
            // Both halves go through signedTemperature: "M02/M05" gives -2 and -5.
            facts.temperature = GroupReading::signedTemperature(t.first(slash));
            facts.dewPoint = GroupReading::signedTemperature(t.sliced(slash + 1));
            return true;
        }
        case GroupKind::Pressure: {
            const int value = digitsValue(t.sliced(1));
            // An A group is in hundredths of inches of mercury: A2992 gives 29.92 × 33.8639 ≈
            // 1013.2, rounded to 1013 hPa.
            facts.qnhHpa = t[0] == u'Q' ? value : int(std::lround(value / 100.0 * 33.8639));
            return true;
        }
        case GroupKind::Colour:
            if (facts.reportedColour.isEmpty())
                facts.reportedColour = t.toString();
            return true;
        case GroupKind::Unknown:
        case GroupKind::Cancelled:
        case GroupKind::Validity:
        case GroupKind::ForecastTemperature:
        case GroupKind::Becoming:
        case GroupKind::Temporary:
        case GroupKind::Intermittent:
        case GroupKind::NoSignificantChange:
        case GroupKind::Probability:
        case GroupKind::From:
        case GroupKind::FromWord:
        case GroupKind::ChangeTime:
        case GroupKind::Until:
        case GroupKind::At:
        case GroupKind::Remark:
            // Change, validity and remark words are not conditions; returning false sends them to
            // the unread list.
            return false;
        }
        return false;
    }

    void setVisibility(int metres)
    {
        // The first visibility read wins: a later CAVOK or miles group does not replace it.
        if (visibilitySeen)
            return;
        visibilitySeen = true;
        facts.visibilityMetres = metres;
    }
};

void readConditions(const MetarGroup *first, const MetarGroup *last, ObservationFacts &facts)
{
    ConditionReader reader{facts};
    for (const MetarGroup *g = first; g < last; ++g) {
        // Each group no rule reads is kept as written, in order.
        if (!reader.read(*g))
            facts.unreadGroups.append(g->text.toString());
    }
}

// "13 h 00 UTC" after a blank, appended.
void appendTime(QString &out, QStringView hhmm)
{
    // Takes four digits hhmm: "1300" gives "13 h 00 UTC".
    out += hhmm.first(2);
    out += u" h ";
    out += hhmm.sliced(2, 2);
    out += u" UTC";
}

// One change of a report's trend: its kind, times and conditions, and the
// colour state they would give over the body's.
QString changeText(const QString &kind, const MetarGroup *first, const MetarGroup *last,
                   const ObservationFacts &main, QStringList &unread)
{
    QString text = kind;
    QVarLengthArray<MetarGroup, 16> conditions;
    for (const MetarGroup *g = first; g < last; ++g) {
        // "FM1300", also a TAF's "FM130800": the hour and minutes are the last four digits.
        const QStringView hhmm = g->text.size() >= 6 ? g->text.last(4) : QStringView();
        if (g->kind == GroupKind::From) {
            text += u" à partir de ";
            appendTime(text, hhmm);
        } else if (g->kind == GroupKind::Until) {
            text += u" jusqu'à ";
            appendTime(text, hhmm);
        } else if (g->kind == GroupKind::At) {
            text += u" à ";
            appendTime(text, hhmm);
        } else if (g->kind == GroupKind::Validity) {  // "INTER 1300/1500"
            text += u" de ";
            appendTime(text, g->text.first(4));
            text += u" à ";
            appendTime(text, g->text.sliced(5));
        } else {
            // Every other group, a colour included, is a condition of the change.
            conditions.append(*g);
        }
    }
    const MetarGroup *cFirst = conditions.constData();
    const MetarGroup *cLast = cFirst + conditions.size();
    // A fresh reader, so the change's first visibility and lowest layers are its own, not the
    // body's.
    ObservationFacts own;
    ConditionReader reader{own};
    for (const MetarGroup *g = cFirst; g < cLast; ++g)
        reader.read(*g);
    QString words;
    FrenchReading::appendWords(words, u", ", cFirst, cLast, &unread);

    // A change without a visibility keeps the body's; clouds come from the change only when it
    // speaks of them, so "BECMG NSC" gives no base rather than the body's.
    const std::optional<int> visibility = own.visibilityMetres ? own.visibilityMetres : main.visibilityMetres;
    const std::optional<int> base = givesClouds(cFirst, cLast) ? own.cloudBaseFeet : main.cloudBaseFeet;
    // A military trend names its colour itself ("BECMG WHT").
    const QString state = own.reportedColour.isEmpty() ? colourStateName(colourStateOf(visibility, base)) : QString();

    // The result reads as kind, times, then ": " with the conditions and " (état …)" with the
    // state, e.g. "évolution à partir de 13 h 00 UTC : …".
    if (!words.isEmpty())
        text += u" : "_s + words;
    if (!state.isEmpty())
        text += u" (état "_s + state + u')';
    return text;
}

// The trend after a report's body: "NOSIG", "TEMPO 4000 -RA", "BECMG FM1300 …",
// "PROB30 TEMPO …", a military colour ("WHT BECMG BLU"); remarks are left out.
QString trendText(const MetarGroups &groups, const ObservationFacts &main, QStringList &unread)
{
    // The changes joined by " ; " as they come: a lone NOSIG costs no allocation.
    QString changes;
    const auto add = [&changes](const QString &change) {
        if (changes.isEmpty())
            changes = change;
        else
            changes += u" ; "_s + change;
    };
    QString kind;
    qsizetype from = -1;  // the first group of the open change
    // Closes the open change at the exclusive index end and adds its text; does nothing when no
    // change is open.
    const auto flush = [&](qsizetype end) {
        if (from >= 0)
            add(changeText(kind, groups.groups.constData() + from, groups.groups.constData() + end, main,
                                      unread));
        from = -1;
    };
    qsizetype i = groups.bodyEnd;
    // The colour state the body ends with is the report's own, not a change.
    if (i < groups.groups.size() && groups.groups[i].kind == GroupKind::Colour)
        ++i;
    for (; i < groups.groups.size(); ++i) {
        const MetarGroup &g = groups.groups[i];
        // Remarks end the trend; nothing after RMK is read or listed as unread.
        if (g.kind == GroupKind::Remark)
            break;
        switch (g.kind) {
        case GroupKind::NoSignificantChange:
            flush(i);
            add(u"pas d'évolution significative prévue"_s);
            continue;
        case GroupKind::Becoming:
        case GroupKind::Temporary:
        case GroupKind::Intermittent: {
            const QString word = g.kind == GroupKind::Becoming ? u"évolution"_s
                : g.kind == GroupKind::Temporary               ? u"temporairement"_s
                                                               : u"par intermittence"_s;
            // "PROB30 TEMPO" keeps its probability.
            if (from == i && kind.startsWith(u"probabilité")) {
                // "PROB30 TEMPO" becomes "probabilité 30 %, temporairement", and the change now
                // starts after TEMPO.
                kind += u", "_s + word;
                from = i + 1;
            } else {
                flush(i);
                kind = word;
                from = i + 1;
            }
            continue;
        }
        case GroupKind::Probability:
            flush(i);
            // "PROB30" gives "probabilité 30 %".
            kind = u"probabilité "_s + g.text.sliced(4).toString() + u" %"_s;
            from = i + 1;
            continue;
        case GroupKind::From:
        case GroupKind::Until:
        case GroupKind::At:
            if (from < 0) {  // "FM1300 …" without a change word is a change all the same
                kind = u"évolution"_s;
                // The time group itself opens the change, so changeText reads it as the change's
                // time.
                from = i;
            }
            continue;
        default:
            // Inside an open change a group is left for changeText; outside one it is unread.
            if (from < 0)
                unread.append(g.text.toString());
            continue;
        }
    }
    // i is now at RMK or past the last group, which closes the last change there.
    flush(i);
    return changes;
}

} // namespace

ObservationFacts observationFacts(const MetarGroups &groups)
{
    ObservationFacts facts;
    const MetarGroup *first = groups.groups.constData();
    // Only the groups before the first trend or remark word are read as the observation.
    readConditions(first, first + groups.bodyEnd, facts);
    facts.colourState = colourStateOf(facts.visibilityMetres, facts.cloudBaseFeet);
    facts.flightCategory = flightCategoryOf(facts.visibilityMetres, facts.ceilingFeet);
    if (groups.bodyEnd < groups.groups.size()) {
        const MetarGroup &end = groups.groups[groups.bodyEnd];
        // A colour ending the body counts only when the body carries none of its own.
        if (end.kind == GroupKind::Colour && facts.reportedColour.isEmpty())
            facts.reportedColour = end.text.toString();
        // Trend groups no rule reads join the body's unread groups in the same list.
        facts.trend = trendText(groups, facts, facts.unreadGroups);
    }
    return facts;
}

ObservationFacts observationFacts(QStringView reportLine)
{
    return observationFacts(MetarGroups(reportLine));
}

QString bodyReading(QStringView reportLine)
{
    return FrenchReading::bodyText(MetarGroups(reportLine));
}

int knotsToKmh(int knots)
{
    // 10 kt gives 18.52, rounded to 19 km/h.
    return int(std::lround(knots * 1.852));
}

int feetToMetres(int feet)
{
    return int(std::lround(feet * 0.3048));
}

ObservationFacts conditionFacts(const MetarGroup *first, const MetarGroup *last)
{
    ObservationFacts facts;
    // Unlike observationFacts, no colour state, flight category or trend is derived here.
    readConditions(first, last, facts);
    return facts;
}

bool givesClouds(const MetarGroup *first, const MetarGroup *last)
{
    for (const MetarGroup *g = first; g < last; ++g) {
        // NSC and CAVOK count too: they speak of the clouds without giving a layer.
        if (g->kind == GroupKind::Cloud || g->kind == GroupKind::VerticalVisibility || g->kind == GroupKind::NoCloud
            || g->kind == GroupKind::Cavok)
            return true;
    }
    return false;
}

namespace {

// A list of groups as one text, and read as a change group's conditions.
QString joined(const QStringList &groups)
{
    return groups.join(u' ');
}

} // namespace

ObservationFacts conditionFacts(const QStringList &groups)
{
    const QString text = joined(groups);
    // Typed without a head, so a first group such as "SHRA" is weather, not a station; text is
    // declared first because the groups are views into it.
    const MetarGroups typed(text, false);
    return conditionFacts(typed.groups.cbegin(), typed.groups.cend());
}

QStringList conditionWords(const QStringList &groups)
{
    const QString text = joined(groups);
    const MetarGroups typed(text, false);
    return FrenchReading::words(typed.groups.cbegin(), typed.groups.cend());
}

bool givesClouds(const QStringList &groups)
{
    const QString text = joined(groups);
    const MetarGroups typed(text, false);
    return givesClouds(typed.groups.cbegin(), typed.groups.cend());
}
