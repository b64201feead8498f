#include "tafdecode.h"

#include "legaltime.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

bool allDigits(QStringView t)
{
    if (t.isEmpty())
        return false;
    for (QChar c : t) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// A day and hour of the forecast, counted from its issue: a day smaller than
// the issue's by much is in the next month. Hour 24 is the next day's 00.
QDateTime atDayHour(int day, int hour, int minute, const QDateTime &issued)
{
    if (!issued.isValid() || day < 1 || day > 31 || hour > 24 || minute > 59)
        return {};
    QDate month(issued.date().year(), issued.date().month(), 1);
    if (day < issued.date().day() - 15)
        month = month.addMonths(1);
    if (day > month.daysInMonth())
        return {};
    QDateTime t(QDate(month.year(), month.month(), day), QTime(0, 0), Qt::UTC);
    return t.addSecs(hour * 3600 + minute * 60);
}

// "1215/1218": from day 12 15 h to day 12 18 h.
std::optional<std::pair<QDateTime, QDateTime>> period(QStringView t, const QDateTime &issued)
{
    if (t.size() != 9 || t[4] != u'/' || !allDigits(t.first(4)) || !allDigits(t.sliced(5)))
        return std::nullopt;
    const QDateTime from = atDayHour(t.first(2).toInt(), t.sliced(2, 2).toInt(), 0, issued);
    QDateTime to = atDayHour(t.sliced(5, 2).toInt(), t.sliced(7, 2).toInt(), 0, issued);
    if (!from.isValid() || !to.isValid())
        return std::nullopt;
    if (to < from)  // a period across the end of a month the issue did not reach
        to = to.addMonths(1);
    return std::pair{from, to};
}

QString hourText(const QDateTime &t)
{
    return t.time().minute() == 0 ? u"%1 h"_s.arg(t.time().hour())
                                   : u"%1 h %2"_s.arg(t.time().hour()).arg(t.time().minute(), 2, 10, QChar(u'0'));
}

QString spanText(const QDateTime &from, const QDateTime &to, const QDate &issueDay)
{
    // Within one day (24 h being that day's end), the day is said only when
    // it is not the issue's.
    const bool oneDay = to.date() == from.date() || (to.date() == from.date().addDays(1) && to.time() == QTime(0, 0));
    if (oneDay) {
        const QString hours = u"de %1 à %2 UTC"_s.arg(hourText(from), to.date() != from.date() ? u"24 h"_s : hourText(to));
        return from.date() == issueDay ? hours : u"le %1 %2"_s.arg(from.date().day()).arg(hours);
    }
    return u"du %1 à %2 au %3 à %4 UTC"_s.arg(QString::number(from.date().day()), hourText(from),
                                              QString::number(to.date().day()), hourText(to));
}

struct Conditions
{
    std::optional<int> visibilityMetres;
    std::optional<int> cloudBaseFeet;
    std::optional<int> ceilingFeet;
};

Conditions conditionsOf(const QStringList &groups)
{
    const ObservationFacts f = conditionFacts(groups);
    return {f.visibilityMetres, f.cloudBaseFeet, f.ceilingFeet};
}

// A change laid over what was in force: what it gives replaces, the rest stays.
Conditions overlay(Conditions base, const QStringList &groups)
{
    const ObservationFacts f = conditionFacts(groups);
    if (f.visibilityMetres)
        base.visibilityMetres = f.visibilityMetres;
    if (givesClouds(groups)) {
        base.cloudBaseFeet = f.cloudBaseFeet;
        base.ceilingFeet = f.ceilingFeet;
    }
    return base;
}

// What the base says at `t`: the last FM segment begun (or the base), with
// the changes that became since it began. Only the first `count` periods
// count: a change is laid over the base as the groups before it leave it.
Conditions baseAt(const QList<TafPeriod> &periods, qsizetype count, const QDateTime &t)
{
    qsizetype segment = -1;
    for (qsizetype i = 0; i < count; ++i) {
        const TafPeriod &p = periods[i];
        if ((p.kind == TafPeriod::Kind::Base || p.kind == TafPeriod::Kind::From) && p.fromUtc <= t)
            segment = i;
    }
    if (segment < 0)
        return {};
    Conditions c = conditionsOf(periods[segment].groups);
    for (qsizetype i = segment + 1; i < count; ++i) {
        const TafPeriod &p = periods[i];
        if (p.kind == TafPeriod::Kind::From)
            break;
        if (p.kind == TafPeriod::Kind::Becoming && p.fromUtc <= t)
            c = overlay(c, p.groups);
    }
    return c;
}

bool isTemperatureGroup(const QString &g)
{
    static const QRegularExpression Pattern(u"^T[XN]M?\\d{2}/\\d{4}Z$"_s);
    return Pattern.match(g).hasMatch();
}

QString temperatureText(const QString &g, const QDateTime &issued)
{
    const bool max = g.startsWith(u"TX");
    const qsizetype slash = g.indexOf(u'/');
    QString degrees = g.mid(2, slash - 2);
    const bool minus = degrees.startsWith(u'M');
    const int value = degrees.remove(u'M').toInt();
    const QDateTime at = atDayHour(g.mid(slash + 1, 2).toInt(), g.mid(slash + 3, 2).toInt(), 0, issued);
    return u"%1 %2 °C le %3 à %4 UTC"_s.arg(max ? u"maximum"_s : u"minimum"_s)
        .arg(minus ? -value : value)
        .arg(at.isValid() ? QString::number(at.date().day()) : u"?"_s, at.isValid() ? hourText(at) : u"?"_s);
}

void describe(TafPeriod &p, const QDate &issueDay)
{
    QString head;
    switch (p.kind) {
    case TafPeriod::Kind::Base:
        head = u"prévision "_s + spanText(p.fromUtc, p.toUtc, issueDay);
        break;
    case TafPeriod::Kind::From:
        head = p.fromUtc.date() == issueDay ? u"à partir de %1 UTC"_s.arg(hourText(p.fromUtc))
                                            : u"à partir du %1 à %2 UTC"_s.arg(p.fromUtc.date().day()).arg(hourText(p.fromUtc));
        break;
    case TafPeriod::Kind::Becoming:
        head = spanText(p.fromUtc, p.toUtc, issueDay) + u", évolution"_s;
        break;
    case TafPeriod::Kind::Temporary:
        head = spanText(p.fromUtc, p.toUtc, issueDay) + u", temporairement"_s;
        break;
    case TafPeriod::Kind::Probability:
        head = spanText(p.fromUtc, p.toUtc, issueDay) + u", probabilité %1 %"_s.arg(p.probability)
            + (p.temporary ? u", temporairement"_s : QString());
        break;
    }
    const QStringList words = conditionWords(p.groups);
    p.text = head + u" : "_s + (words.isEmpty() ? u"sans précision"_s : words.join(u", "_s));
    QStringList state;
    if (p.colourState != ColourState::None)
        state.append(colourStateName(p.colourState));
    if (p.flightCategory != FlightCategory::None)
        state.append(flightCategoryName(p.flightCategory));
    if (!state.isEmpty())
        p.text += u" ("_s + state.join(u", "_s) + u')';
}

} // namespace

TafForecast decodeTaf(const QString &text, QDate referenceDate)
{
    TafForecast taf;
    // A real forecast holds a few dozen groups and a dozen periods; a longer
    // text is no forecast, and reading all of it would cost time that grows
    // with the square of its periods.
    constexpr qsizetype MostGroups = 400;
    QStringList tokens;
    for (QString t : text.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts)) {
        while (t.endsWith(u'='))
            t.chop(1);
        if (!t.isEmpty())
            tokens.append(t);
        if (tokens.size() > MostGroups) {
            taf.unreadGroups.append(u"…"_s);
            tokens.removeLast();
            break;
        }
    }
    qsizetype i = 0;
    if (i < tokens.size() && tokens[i] == u"TAF")
        ++i;
    for (; i < tokens.size() && (tokens[i] == u"AMD" || tokens[i] == u"COR"); ++i)
        (tokens[i] == u"AMD" ? taf.amended : taf.corrected) = true;
    if (i < tokens.size() && tokens[i] == u"TAF")  // "TAF AMD" and "AMD TAF" both occur
        ++i;
    if (i >= tokens.size() || tokens[i].size() != 4)
        return taf;
    taf.station = tokens[i++];
    if (i >= tokens.size())
        return taf;
    const QString issue = tokens[i];
    if (issue.size() != 7 || !issue.endsWith(u'Z') || !allDigits(QStringView(issue).first(6)))
        return taf;
    ++i;
    const QDate issueDate = LegalTime::lastOccurrence(issue.first(2).toInt(), referenceDate);
    if (!issueDate.isValid())
        return taf;
    taf.issuedUtc = QDateTime(issueDate, QTime(0, 0), Qt::UTC)
                        .addSecs(issue.sliced(2, 2).toInt() * 3600 + issue.sliced(4, 2).toInt() * 60);
    if (i < tokens.size() && tokens[i] == u"NIL") {
        taf.nil = true;
        taf.valid = true;
        return taf;
    }
    const auto validity = i < tokens.size() ? period(tokens[i], taf.issuedUtc) : std::nullopt;
    if (!validity)
        return taf;
    ++i;
    taf.validFromUtc = validity->first;
    taf.validToUtc = validity->second;
    taf.valid = true;
    if (i < tokens.size() && tokens[i] == u"CNL") {
        taf.cancelled = true;
        return taf;
    }

    TafPeriod current;
    current.kind = TafPeriod::Kind::Base;
    current.fromUtc = taf.validFromUtc;
    current.toUtc = taf.validToUtc;
    constexpr qsizetype MostPeriods = 40;
    const auto close = [&taf, &current] {
        if (taf.periods.size() < MostPeriods)
            taf.periods.append(current);
        else
            taf.unreadGroups.append(current.groups);
        current = TafPeriod{};
    };
    for (; i < tokens.size(); ++i) {
        const QString &g = tokens[i];
        if (g.size() == 8 && g.startsWith(u"FM") && allDigits(QStringView(g).sliced(2))) {
            const QDateTime from = atDayHour(g.sliced(2, 2).toInt(), g.sliced(4, 2).toInt(), g.sliced(6, 2).toInt(),
                                             taf.issuedUtc);
            close();
            current.kind = TafPeriod::Kind::From;
            current.fromUtc = from.isValid() ? from : taf.validFromUtc;
            current.toUtc = taf.validToUtc;
            continue;
        }
        const bool probability = g.size() == 6 && g.startsWith(u"PROB") && allDigits(QStringView(g).sliced(4));
        if (g == u"BECMG" || g == u"TEMPO" || g == u"INTER" || probability) {
            // "PROB40 TEMPO": one period.
            if (g == u"TEMPO" && current.kind == TafPeriod::Kind::Probability && current.groups.isEmpty()
                && !current.fromUtc.isValid()) {
                current.temporary = true;
                continue;
            }
            close();
            if (probability) {
                current.kind = TafPeriod::Kind::Probability;
                current.probability = g.sliced(4).toInt();
            } else {
                current.kind = g == u"BECMG" ? TafPeriod::Kind::Becoming : TafPeriod::Kind::Temporary;
                current.temporary = g != u"BECMG";
            }
            continue;
        }
        if (current.kind != TafPeriod::Kind::Base && current.kind != TafPeriod::Kind::From
            && !current.fromUtc.isValid()) {
            if (const auto span = period(g, taf.issuedUtc)) {
                current.fromUtc = span->first;
                current.toUtc = span->second;
                continue;
            }
        }
        if (isTemperatureGroup(g)) {
            taf.temperatures.append(temperatureText(g, taf.issuedUtc));
            continue;
        }
        current.groups.append(g);
    }
    close();

    // A change group without its period keeps the validity.
    for (TafPeriod &p : taf.periods) {
        if (!p.fromUtc.isValid()) {
            p.fromUtc = taf.validFromUtc;
            p.toUtc = taf.validToUtc;
        }
    }
    // Each FM segment ends where the next begins.
    for (qsizetype k = 0; k < taf.periods.size(); ++k) {
        if (taf.periods[k].kind != TafPeriod::Kind::Base && taf.periods[k].kind != TafPeriod::Kind::From)
            continue;
        for (qsizetype n = k + 1; n < taf.periods.size(); ++n) {
            if (taf.periods[n].kind == TafPeriod::Kind::From) {
                taf.periods[k].toUtc = taf.periods[n].fromUtc;
                break;
            }
        }
    }

    for (qsizetype k = 0; k < taf.periods.size(); ++k) {
        TafPeriod &p = taf.periods[k];
        Conditions c;
        if (p.kind == TafPeriod::Kind::Base || p.kind == TafPeriod::Kind::From) {
            c = conditionsOf(p.groups);
        } else {
            // The base in force as the change begins, the earlier changes that became included.
            c = overlay(baseAt(taf.periods, k, p.fromUtc), p.groups);
        }
        p.visibilityMetres = c.visibilityMetres;
        p.cloudBaseFeet = c.cloudBaseFeet;
        p.ceilingFeet = c.ceilingFeet;
        p.colourState = colourStateOf(c.visibilityMetres, c.cloudBaseFeet);
        p.flightCategory = flightCategoryOf(c.visibilityMetres, c.ceilingFeet);
        describe(p, taf.issuedUtc.date());
        const ObservationFacts f = conditionFacts(p.groups);
        for (const QString &u : f.unreadGroups) {
            if (u != u"NSW")
                taf.unreadGroups.append(u);
        }
    }
    return taf;
}

ColourState tafStateAt(const TafForecast &taf, const QDateTime &utc)
{
    if (!taf.valid || taf.nil || taf.cancelled || utc < taf.validFromUtc || utc >= taf.validToUtc)
        return ColourState::None;
    const Conditions base = baseAt(taf.periods, taf.periods.size(), utc);
    ColourState worst = colourStateOf(base.visibilityMetres, base.cloudBaseFeet);
    for (const TafPeriod &p : taf.periods) {
        if (!p.temporary && p.kind != TafPeriod::Kind::Probability)
            continue;
        if (p.fromUtc > utc || utc >= p.toUtc || p.colourState == ColourState::None)
            continue;
        if (worst == ColourState::None || colourStateRank(p.colourState) < colourStateRank(worst))
            worst = p.colourState;
    }
    return worst;
}

ColourState tafWorstStateBetween(const TafForecast &taf, const QDateTime &fromUtc, const QDateTime &toUtc)
{
    // The state changes only where a period begins or ends: look there.
    QList<QDateTime> moments = {fromUtc};
    for (const TafPeriod &p : taf.periods) {
        for (const QDateTime &t : {p.fromUtc, p.toUtc}) {
            if (t > fromUtc && t < toUtc)
                moments.append(t);
        }
    }
    if (taf.validFromUtc > fromUtc && taf.validFromUtc < toUtc)
        moments.append(taf.validFromUtc);
    ColourState worst = ColourState::None;
    for (const QDateTime &t : moments) {
        const ColourState s = tafStateAt(taf, t);
        if (s != ColourState::None && (worst == ColourState::None || colourStateRank(s) < colourStateRank(worst)))
            worst = s;
    }
    return worst;
}

QList<ColourState> tafHourStates(const TafForecast &taf, const QDateTime &fromUtc, int hours)
{
    QList<ColourState> states;
    for (int h = 0; h < hours; ++h)
        states.append(tafWorstStateBetween(taf, fromUtc.addSecs(3600LL * h), fromUtc.addSecs(3600LL * (h + 1))));
    return states;
}
