#include "tafdecode.h"

#include "civilcalendar.h"
#include "frenchreading.h"
#include "legaltime.h"
#include "metargroups.h"
#include "numberreading.h"

#include <QVarLengthArray>

#include <span>

using namespace Qt::Literals::StringLiterals;
using GroupReading::allDigits;
using GroupReading::digitsValue;

namespace {

// A forecast's dozen times are reckoned in whole numbers of days.
using CivilCalendar::Civil;
using CivilCalendar::civilFromDays;
using CivilCalendar::daysFromCivil;

int daysInMonth(int year, int month)
{
    static constexpr int MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return MonthDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Seconds since the epoch of a UTC time, and its day, hour and minute.
qint64 secondsOf(const QDateTime &utc)
{
    return utc.toMSecsSinceEpoch() / 1000;
}

qint64 dayNumber(qint64 seconds)
{
    return seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
}

// The issue time, converted once: every time of the forecast is read near it.
struct Issue
{
    bool valid = false;
    int year = 0;
    int month = 0;
    qint64 seconds = 0;

    explicit Issue(const QDateTime &issued)
    {
        if (!issued.isValid())
            return;
        valid = true;
        seconds = secondsOf(issued);
        const Civil c = civilFromDays(dayNumber(seconds));
        year = c.year;
        month = c.month;
    }
};

// A day, hour and minute of the forecast: of the months around the issue,
// the one whose day lies nearest to it ("01" read on 30 November is 1
// December). Days 01–31, hours 00–24 (24 is the day's end), minutes 00–59;
// anything else, or a day no month around the issue has, is no time.
QDateTime nearIssue(int day, int hour, int minute, const Issue &issue)
{
    if (!issue.valid || day < 1 || day > 31 || hour < 0 || hour > 24 || minute < 0 || minute > 59
        || (hour == 24 && minute != 0))
        return {};
    const qint64 offset = hour * 3600 + minute * 60;
    // Months are 28 days or more apart: a day of the issue's own month less
    // than 14 days from it is the nearest, without looking at the others.
    if (day <= daysInMonth(issue.year, issue.month)) {
        const qint64 same = daysFromCivil(issue.year, issue.month, day) * 86400 + offset;
        if (qAbs(same - issue.seconds) < 14 * 86400)
            return QDateTime::fromSecsSinceEpoch(same, Qt::UTC);
    }
    bool found = false;
    qint64 best = 0;
    qint64 bestDistance = 0;
    for (int shift = -1; shift <= 1; ++shift) {
        int y = issue.year;
        int m = issue.month + shift;
        if (m == 0) {
            m = 12;
            --y;
        } else if (m == 13) {
            m = 1;
            ++y;
        }
        if (y < 1 || y > 9999 || day > daysInMonth(y, m))
            continue;
        const qint64 candidate = daysFromCivil(y, m, day) * 86400 + offset;
        const qint64 distance = qAbs(candidate - issue.seconds);
        if (!found || distance < bestDistance) {
            found = true;
            best = candidate;
            bestDistance = distance;
        }
    }
    if (!found)
        return {};
    return QDateTime::fromSecsSinceEpoch(best, Qt::UTC);
}

// "1215/1218": from day 12 15 h to day 12 18 h; none when either time is
// impossible or the period ends before it begins.
std::optional<std::pair<QDateTime, QDateTime>> period(QStringView t, const Issue &issue)
{
    if (t.size() != 9 || t[4] != u'/' || !allDigits(t.first(4)) || !allDigits(t.sliced(5)))
        return std::nullopt;
    const QDateTime from = nearIssue(digitsValue(t.first(2)), digitsValue(t.sliced(2, 2)), 0, issue);
    const QDateTime to = nearIssue(digitsValue(t.sliced(5, 2)), digitsValue(t.sliced(7, 2)), 0, issue);
    if (!from.isValid() || !to.isValid() || to <= from)
        return std::nullopt;
    return std::pair{from, to};
}

// A text written on the stack and made a QString once: a period's text is
// some twenty pieces.
class Line
{
public:
    Line &operator+=(QStringView text)
    {
        m_text.append(text.utf16(), text.size());
        return *this;
    }
    Line &operator+=(char16_t c)
    {
        m_text.append(c);
        return *this;
    }
    Line &append(QStringView text) { return *this += text; }
    QString toString() const { return QString(reinterpret_cast<const QChar *>(m_text.constData()), m_text.size()); }

private:
    QVarLengthArray<char16_t, 256> m_text;
};

// "15 h", "14 h 30".
void appendHour(Line &out, qint64 seconds)
{
    const qint64 inDay = seconds - dayNumber(seconds) * 86400;
    NumberReading::appendWholeNumber(out, inDay / 3600);
    out += u" h";
    if (const qint64 minute = inDay % 3600 / 60; minute != 0) {
        out += u' ';
        NumberReading::appendWholeNumber(out, minute, 2);
    }
}

void appendDay(Line &out, qint64 seconds)
{
    NumberReading::appendWholeNumber(out, civilFromDays(dayNumber(seconds)).day);
}

void appendSpan(Line &out, const QDateTime &fromUtc, const QDateTime &toUtc, qint64 issueDay)
{
    const qint64 from = secondsOf(fromUtc);
    const qint64 to = secondsOf(toUtc);
    const qint64 fromDay = dayNumber(from);
    const qint64 toDay = dayNumber(to);
    // Within one day (24 h being that day's end), the day is said only when
    // it is not the issue's.
    const bool endOfDay = toDay == fromDay + 1 && to == toDay * 86400;
    if (toDay == fromDay || endOfDay) {
        if (fromDay != issueDay) {
            out += u"le ";
            appendDay(out, from);
            out += u' ';
        }
        out += u"de ";
        appendHour(out, from);
        out += u" à ";
        if (endOfDay)
            out += u"24 h";
        else
            appendHour(out, to);
        out += u" UTC";
        return;
    }
    out += u"du ";
    appendDay(out, from);
    out += u" à ";
    appendHour(out, from);
    out += u" au ";
    appendDay(out, to);
    out += u" à ";
    appendHour(out, to);
    out += u" UTC";
}

struct Conditions
{
    std::optional<int> visibilityMetres;
    std::optional<int> cloudBaseFeet;
    std::optional<int> ceilingFeet;
};

Conditions conditionsOf(const TafPeriod &p)
{
    return {p.own.visibilityMetres, p.own.cloudBaseFeet, p.own.ceilingFeet};
}

// A change laid over what was in force: what it gives replaces, the rest stays.
Conditions overlay(Conditions base, const TafPeriod &change)
{
    if (change.own.visibilityMetres)
        base.visibilityMetres = change.own.visibilityMetres;
    if (change.own.clouds) {
        base.cloudBaseFeet = change.own.cloudBaseFeet;
        base.ceilingFeet = change.own.ceilingFeet;
    }
    return base;
}

// What may be in force at one moment: one set of conditions, or several
// while BECMG periods run (the old and the new are both possible).
using Possible = QVarLengthArray<Conditions, 4>;

bool isSegment(const TafPeriod &p)
{
    return p.kind == TafPeriod::Kind::Base || p.kind == TafPeriod::Kind::From;
}

// What the base says at `t`: the last FM segment begun (or the base), with
// the changes that became since it began. Only the first `count` periods
// count: a change is laid over the base as the groups before it leave it.
Possible possibleAt(const QList<TafPeriod> &periods, qsizetype count, const QDateTime &t)
{
    constexpr qsizetype MostPossible = 16;
    qsizetype segment = -1;
    for (qsizetype i = 0; i < count; ++i) {
        if (isSegment(periods[i]) && periods[i].fromUtc <= t)
            segment = i;
    }
    Possible possible;
    if (segment < 0)
        return possible;
    possible.append(conditionsOf(periods[segment]));
    for (qsizetype i = segment + 1; i < count; ++i) {
        const TafPeriod &p = periods[i];
        if (p.kind == TafPeriod::Kind::From)
            break;
        if (p.kind != TafPeriod::Kind::Becoming || p.fromUtc > t)
            continue;
        if (p.toUtc <= t) {
            for (Conditions &c : possible)
                c = overlay(c, p);
        } else {
            // "BECMG 0306/0308 9999": until 08 h the fog may still be there.
            const qsizetype before = possible.size();
            for (qsizetype k = 0; k < before && possible.size() < MostPossible; ++k)
                possible.append(overlay(possible[k], p));
        }
    }
    return possible;
}

struct State
{
    ColourState colour = ColourState::None;
    FlightCategory category = FlightCategory::None;

    void take(const Conditions &c)
    {
        colour = worseState(colour, colourStateOf(c.visibilityMetres, c.cloudBaseFeet));
        category = worseCategory(category, flightCategoryOf(c.visibilityMetres, c.ceilingFeet));
    }
    void take(const State &s)
    {
        colour = worseState(colour, s.colour);
        category = worseCategory(category, s.category);
    }
};

bool readable(const TafForecast &taf)
{
    return taf.valid && !taf.nil && !taf.cancelled;
}

// The worst in force at `utc`: every possible base, and the TEMPO and PROB
// periods running then, each laid over what is in force at `utc`, not at its
// start: in "FM122015 CAVOK TEMPO 1220/1224 3SM BR" the 3 SM of 22 h come
// under CAVOK, not under the OVC006 that held until 20:15.
State stateAt(const TafForecast &taf, const QDateTime &utc)
{
    State s;
    if (!readable(taf) || utc < taf.validFromUtc || utc >= taf.validToUtc)
        return s;
    const Possible base = possibleAt(taf.periods, taf.periods.size(), utc);
    for (const Conditions &c : base)
        s.take(c);
    for (const TafPeriod &p : taf.periods) {
        if (!p.temporary && p.kind != TafPeriod::Kind::Probability)
            continue;
        if (p.fromUtc > utc || utc >= p.toUtc)
            continue;
        for (const Conditions &c : base)
            s.take(overlay(c, p));
        if (base.isEmpty())
            s.take(overlay({}, p));
    }
    return s;
}

// The worst in force at any moment of [fromUtc, toUtc): the state changes
// only where a period begins or ends, so look there.
State worstBetween(const TafForecast &taf, const QDateTime &fromUtc, const QDateTime &toUtc)
{
    State s = stateAt(taf, fromUtc);
    const auto look = [&](const QDateTime &t) {
        if (t > fromUtc && t < toUtc)
            s.take(stateAt(taf, t));
    };
    look(taf.validFromUtc);
    for (const TafPeriod &p : taf.periods) {
        look(p.fromUtc);
        look(p.toUtc);
    }
    return s;
}

// "TX12/1214Z": maximum 12 °C on the 12th at 14 h; "TNM02/1306Z".
QString temperatureText(QStringView g, const Issue &issue)
{
    const bool max = g.startsWith(u"TX");
    QStringView degrees = g.sliced(2, g.indexOf(u'/') - 2);
    const bool minus = degrees.startsWith(u'M');
    if (minus)
        degrees = degrees.sliced(1);
    const int value = digitsValue(degrees);
    const QStringView when = g.sliced(g.indexOf(u'/') + 1, 4);
    const QDateTime at = nearIssue(digitsValue(when.first(2)), digitsValue(when.sliced(2)), 0, issue);
    Line text;
    text += max ? u"maximum " : u"minimum ";
    NumberReading::appendWholeNumber(text, minus ? -value : value);
    text += u" °C le ";
    if (at.isValid()) {
        appendDay(text, secondsOf(at));
        text += u" à ";
        appendHour(text, secondsOf(at));
    } else {
        text += u"? à ?";
    }
    text += u" UTC";
    return text.toString();
}

// The period's text, written at once: its time, its kind, its words and its state.
void describe(TafPeriod &p, qint64 issueDay, QStringView words)
{
    Line out;
    switch (p.kind) {
    case TafPeriod::Kind::Base:
        out += u"prévision ";
        appendSpan(out, p.fromUtc, p.toUtc, issueDay);
        break;
    case TafPeriod::Kind::From: {
        const qint64 from = secondsOf(p.fromUtc);
        out += u"à partir ";
        if (dayNumber(from) == issueDay) {
            out += u"de ";
        } else {
            out += u"du ";
            appendDay(out, from);
            out += u" à ";
        }
        appendHour(out, from);
        out += u" UTC";
        break;
    }
    case TafPeriod::Kind::Becoming:
        appendSpan(out, p.fromUtc, p.toUtc, issueDay);
        out += u", évolution";
        break;
    case TafPeriod::Kind::Temporary:
        appendSpan(out, p.fromUtc, p.toUtc, issueDay);
        out += p.intermittent ? u", par intermittence" : u", temporairement";
        break;
    case TafPeriod::Kind::Probability:
        appendSpan(out, p.fromUtc, p.toUtc, issueDay);
        out += u", probabilité ";
        NumberReading::appendWholeNumber(out, p.probability);
        out += u" %";
        if (p.temporary)
            out += p.intermittent ? u", par intermittence" : u", temporairement";
        break;
    }
    if (!words.isEmpty()) {
        out += u" : ";
        out += words;
    }
    const bool colour = p.colourState != ColourState::None;
    const bool category = p.flightCategory != FlightCategory::None;
    if (colour || category) {
        out += u" (";
        if (colour)
            out += colourStateName(p.colourState);
        if (colour && category)
            out += u", ";
        if (category)
            out += flightCategoryName(p.flightCategory);
        out += u')';
    }
    p.text = out.toString();
}

QString issueReason(QStringView what, QStringView group)
{
    return u"prévision illisible : %1 %2 impossible"_s.arg(what, group);
}

} // namespace

TafForecast decodeTaf(const QString &text, QDate referenceDate)
{
    TafForecast taf;
    const MetarGroups typed(text);
    const auto &g = typed.groups;
    // A real forecast holds a few dozen groups and a dozen periods; a longer
    // text is no forecast, and reading all of it would cost time that grows
    // with the square of its periods.
    constexpr qsizetype MostGroups = 400;
    const qsizetype count = qMin(g.size(), MostGroups);
    taf.groups.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        taf.groups.append({g[i].text.toString(), true});
    if (g.size() > MostGroups)
        taf.unreadGroups.append(u"…"_s);

    const auto refuse = [&taf](const QString &reason) -> TafForecast {
        taf.valid = false;
        taf.unreadable = reason;
        taf.periods.clear();
        return taf;
    };

    qsizetype i = 0;
    for (; i < count && (g[i].kind == GroupKind::ReportWord || g[i].kind == GroupKind::Amended
                         || g[i].kind == GroupKind::Corrected);
         ++i) {
        if (g[i].kind == GroupKind::Amended)
            taf.amended = true;
        else if (g[i].kind == GroupKind::Corrected)
            taf.corrected = true;
    }
    if (i >= count || g[i].kind != GroupKind::Station)
        return refuse(u"prévision illisible : pas d'indicatif de station"_s);
    taf.station = g[i++].text.toString();

    // "121100Z": the day is the last such day on or before the fetch.
    if (i >= count || g[i].text.size() != 7 || !g[i].text.endsWith(u'Z') || !allDigits(g[i].text.first(6)))
        return refuse(u"prévision illisible : pas d'heure d'émission"_s);
    {
        const QStringView issue = g[i].text;
        const int hour = digitsValue(issue.sliced(2, 2));
        const int minute = digitsValue(issue.sliced(4, 2));
        const QDate issueDate = LegalTime::lastOccurrence(digitsValue(issue.first(2)), referenceDate);
        if (!issueDate.isValid() || hour > 23 || minute > 59)
            return refuse(issueReason(u"heure d'émission", issue));
        taf.issuedUtc = QDateTime(issueDate, QTime(hour, minute), Qt::UTC);
        ++i;
    }
    if (i < count && g[i].kind == GroupKind::Nil) {
        taf.nil = true;
        taf.valid = true;
        return taf;
    }
    if (i >= count || g[i].kind != GroupKind::Validity)
        return refuse(u"prévision illisible : pas de validité"_s);
    {
        // Validity starts within a day after the issue or six hours before
        // it (an amendment), and runs no more than 30 hours.
        const auto validity = period(g[i].text, Issue(taf.issuedUtc));
        if (!validity || validity->first.secsTo(validity->second) > 30 * 3600
            || taf.issuedUtc.secsTo(validity->first) > 24 * 3600
            || validity->first.secsTo(taf.issuedUtc) > 6 * 3600)
            return refuse(issueReason(u"validité", g[i].text));
        taf.validFromUtc = validity->first;
        taf.validToUtc = validity->second;
        ++i;
    }
    taf.valid = true;
    const Issue issue(taf.issuedUtc);
    if (i < count && g[i].kind == GroupKind::Cancelled) {
        taf.cancelled = true;
        return taf;
    }

    // Each read period's condition groups, as indices into the typed groups:
    // one list for all, each period its stretch of it.
    QVarLengthArray<qsizetype, 128> ownIndexes;
    QVarLengthArray<std::pair<qsizetype, qsizetype>, 16> ownStretches;
    const auto unread = [&taf](qsizetype index) { taf.groups[index].read = false; };
    TafPeriod current;
    current.kind = TafPeriod::Kind::Base;
    current.fromUtc = taf.validFromUtc;
    current.toUtc = taf.validToUtc;
    QVarLengthArray<qsizetype, 32> currentGroups;
    QVarLengthArray<qsizetype, 4> changeWords;  // the change's own words and times, underlined with it if it is not read
    bool currentRead = true;
    constexpr qsizetype MostPeriods = 40;
    const auto close = [&] {
        bool keep = currentRead;
        // A change group without its period is not read.
        if (!isSegment(current) && !current.fromUtc.isValid())
            keep = false;
        if (keep && taf.periods.size() >= MostPeriods)
            keep = false;
        if (keep) {
            taf.periods.append(std::move(current));
            ownStretches.append({ownIndexes.size(), ownIndexes.size() + currentGroups.size()});
            ownIndexes.append(currentGroups.constData(), currentGroups.size());
        } else {
            for (qsizetype k : changeWords)
                unread(k);
            for (qsizetype k : currentGroups)
                unread(k);
        }
        current = TafPeriod{};
        currentGroups.clear();
        changeWords.clear();
        currentRead = true;
    };
    // Clips a change's period to the validity; false when nothing is left.
    const auto within = [&taf](QDateTime &from, QDateTime &to) {
        from = qMax(from, taf.validFromUtc);
        to = qMin(to, taf.validToUtc);
        return from < to;
    };

    for (; i < count; ++i) {
        const MetarGroup &group = g[i];
        switch (group.kind) {
        case GroupKind::From:
        case GroupKind::FromWord: {
            close();
            current.kind = TafPeriod::Kind::From;
            changeWords.append(i);
            // "FM130800", also "FM 130800".
            QStringView when = group.kind == GroupKind::From ? group.text.sliced(2) : QStringView();
            if (group.kind == GroupKind::FromWord && i + 1 < count && g[i + 1].kind == GroupKind::ChangeTime) {
                when = g[++i].text;
                changeWords.append(i);
            }
            QDateTime from;
            if (when.size() == 6)
                from = nearIssue(digitsValue(when.first(2)), digitsValue(when.sliced(2, 2)),
                                 digitsValue(when.sliced(4)), issue);
            currentRead = from.isValid() && from >= taf.validFromUtc && from < taf.validToUtc;
            current.fromUtc = from;
            current.toUtc = taf.validToUtc;
            continue;
        }
        case GroupKind::Temporary:
        case GroupKind::Intermittent:
            // "PROB40 TEMPO": one period.
            if (current.kind == TafPeriod::Kind::Probability && currentGroups.isEmpty() && !current.temporary
                && !current.fromUtc.isValid() && changeWords.size() == 1) {
                current.temporary = true;
                current.intermittent = group.kind == GroupKind::Intermittent;
                changeWords.append(i);
                continue;
            }
            close();
            current.kind = TafPeriod::Kind::Temporary;
            current.temporary = true;
            current.intermittent = group.kind == GroupKind::Intermittent;
            changeWords.append(i);
            continue;
        case GroupKind::Becoming:
            close();
            current.kind = TafPeriod::Kind::Becoming;
            changeWords.append(i);
            continue;
        case GroupKind::Probability:
            close();
            current.kind = TafPeriod::Kind::Probability;
            current.probability = digitsValue(group.text.sliced(4));
            // Only 30 and 40 are forecast probabilities.
            currentRead = current.probability == 30 || current.probability == 40;
            changeWords.append(i);
            continue;
        case GroupKind::Validity:
            if (!isSegment(current) && !current.fromUtc.isValid() && currentGroups.isEmpty()) {
                changeWords.append(i);
                if (auto span = period(group.text, issue); span && within(span->first, span->second)) {
                    current.fromUtc = span->first;
                    current.toUtc = span->second;
                } else {
                    currentRead = false;
                    // Still marks the period as given, so the change is underlined, not dropped twice.
                    current.fromUtc = taf.validFromUtc;
                }
                continue;
            }
            break;
        case GroupKind::ForecastTemperature:
            taf.temperatures.append(temperatureText(group.text, issue));
            continue;
        default:
            break;
        }
        currentGroups.append(i);
    }
    close();

    // Each FM segment ends where the next begins.
    for (qsizetype k = 0; k < taf.periods.size(); ++k) {
        if (!isSegment(taf.periods[k]))
            continue;
        for (qsizetype n = k + 1; n < taf.periods.size(); ++n) {
            if (taf.periods[n].kind == TafPeriod::Kind::From) {
                taf.periods[k].toUtc = taf.periods[n].fromUtc;
                break;
            }
        }
    }

    const qint64 issueDay = dayNumber(issue.seconds);
    QString words;
    for (qsizetype k = 0; k < taf.periods.size(); ++k) {
        TafPeriod &p = taf.periods[k];
        QVarLengthArray<MetarGroup, 16> own;
        const auto [begin, end] = ownStretches[k];
        const std::span<const qsizetype> ownGroups(ownIndexes.constData() + begin, ownIndexes.constData() + end);
        p.groups.reserve(end - begin);
        for (qsizetype index : ownGroups) {
            own.append(g[index]);
            p.groups.append(taf.groups[index].text);  // shared, not copied again
        }
        const MetarGroup *first = own.constData();
        const MetarGroup *last = first + own.size();
        QStringList notRead;
        words.resize(0);
        FrenchReading::appendWords(words, u", ", first, last, &notRead);
        const ObservationFacts f = conditionFacts(first, last);
        p.own = {f.visibilityMetres, f.cloudBaseFeet, f.ceilingFeet, givesClouds(first, last)};
        for (qsizetype index : ownGroups) {
            if (notRead.contains(g[index].text))
                unread(index);
        }
        taf.unreadGroups.append(notRead);

        State s;
        Conditions c;
        if (isSegment(p)) {
            c = conditionsOf(p);
            s.take(c);
        } else {
            // Over what may be in force as the change begins, the earlier
            // changes that became included.
            const Possible before = possibleAt(taf.periods, k, p.fromUtc);
            for (const Conditions &b : before)
                s.take(overlay(b, p));
            // The conditions the period leaves in force: over the first possible one.
            c = overlay(before.isEmpty() ? Conditions{} : before.first(), p);
            if (before.isEmpty())
                s.take(c);
        }
        p.visibilityMetres = c.visibilityMetres;
        p.cloudBaseFeet = c.cloudBaseFeet;
        p.ceilingFeet = c.ceilingFeet;
        p.colourState = s.colour;
        p.flightCategory = s.category;
        describe(p, issueDay, words);
    }
    for (const TafGroup &group : std::as_const(taf.groups)) {
        if (!group.read && !taf.unreadGroups.contains(group.text))
            taf.unreadGroups.append(group.text);
    }
    return taf;
}

ColourState tafStateAt(const TafForecast &taf, const QDateTime &utc)
{
    return stateAt(taf, utc).colour;
}

ColourState tafWorstStateBetween(const TafForecast &taf, const QDateTime &fromUtc, const QDateTime &toUtc)
{
    return worstBetween(taf, fromUtc, toUtc).colour;
}

QList<TafHour> tafHours(const TafForecast &taf, const QDateTime &fromUtc, int hours)
{
    QList<TafHour> line;
    line.reserve(qMax(hours, 0));
    for (int h = 0; h < hours; ++h) {
        const QDateTime start = fromUtc.addSecs(3600LL * h);
        const State s = worstBetween(taf, start, start.addSecs(3600));
        line.append({start, s.colour, s.category});
    }
    return line;
}

QList<ColourState> tafHourStates(const TafForecast &taf, const QDateTime &fromUtc, int hours)
{
    QList<ColourState> states;
    for (const TafHour &h : tafHours(taf, fromUtc, hours))
        states.append(h.colourState);
    return states;
}

int tafValidityHours(const TafForecast &taf)
{
    if (!readable(taf))
        return 0;
    const qint64 seconds = taf.validFromUtc.secsTo(taf.validToUtc);
    return int((seconds + 3599) / 3600);
}
