#include "boardsummary.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace BoardSummary {

namespace {

// Worst first; no state at all after every state.
int order(ColourState state)
{
    return state == ColourState::None ? 100 : colourStateRank(state);
}

bool isTrendKeyword(const QString &group)
{
    return group == u"BECMG" || group == u"TEMPO" || group == u"NOSIG";
}

} // namespace

QString visibilityText(const std::optional<int> &metres)
{
    if (!metres)
        return u"—"_s;
    if (*metres >= 9999)
        return u"10 km ou plus"_s;
    if (*metres < 1000)
        return u"%1 m"_s.arg(*metres);
    if (*metres < 5000)
        return u"%1,%2 km"_s.arg(*metres / 1000).arg((*metres % 1000) / 100);
    return u"%1 km"_s.arg(*metres / 1000);
}

PeriodTime periodTime(const TafPeriod &period, const QDateTime &nowUtc)
{
    if (period.toUtc.isValid() && period.toUtc <= nowUtc)
        return PeriodTime::Finished;
    if (period.fromUtc.isValid() && period.fromUtc > nowUtc)
        return PeriodTime::Coming;
    return PeriodTime::Current;
}

QString periodTimeText(const TafPeriod &period, const QDateTime &nowUtc)
{
    switch (periodTime(period, nowUtc)) {
    case PeriodTime::Finished: return QString();
    case PeriodTime::Current: return u"en cours"_s;
    case PeriodTime::Coming: break;
    }
    const qint64 minutes = (nowUtc.secsTo(period.fromUtc) + 59) / 60;
    if (minutes < 60)
        return u"dans %1 min"_s.arg(minutes);
    if (minutes % 60 == 0)
        return u"dans %1 h"_s.arg(minutes / 60);
    return u"dans %1"_s.arg(hourText(int(minutes / 60), int(minutes % 60)));
}

TrendDirection trendOf(const QString &reportLine, const ObservationFacts &facts)
{
    static const QRegularExpression timeGroup(u"^(FM|TL|AT)\\d{4}$"_s);
    QStringList groups;
    for (QString g : reportLine.split(u' ', Qt::SkipEmptyParts)) {
        while (g.endsWith(u'='))  // "NOSIG=" ends a bulletin's report
            g.chop(1);
        if (!g.isEmpty())
            groups.append(g);
    }
    const qsizetype remarks = groups.indexOf(u"RMK"_s);
    if (remarks >= 0)
        groups.resize(remarks);
    qsizetype i = 0;
    while (i < groups.size() && !isTrendKeyword(groups[i]))
        ++i;
    if (i == groups.size())
        return TrendDirection::None;
    const ColourState now = facts.colourState;
    TrendDirection direction = TrendDirection::Steady;
    while (i < groups.size()) {
        const QString keyword = groups[i++];
        QStringList own;
        while (i < groups.size() && !isTrendKeyword(groups[i])) {
            const QString &g = groups[i++];
            if (!timeGroup.match(g).hasMatch())
                own.append(g);
        }
        if (keyword == u"NOSIG" || own.isEmpty() || now == ColourState::None)
            continue;
        // What the group leaves unsaid stays as the report has it.
        const ObservationFacts f = conditionFacts(own);
        const std::optional<int> visibility = f.visibilityMetres ? f.visibilityMetres : facts.visibilityMetres;
        const std::optional<int> base = givesClouds(own) ? f.cloudBaseFeet : facts.cloudBaseFeet;
        const ColourState then = colourStateOf(visibility, base);
        if (then == ColourState::None)
            continue;
        if (isWorse(then, now))
            return TrendDirection::Worse;
        if (isWorse(now, then))
            direction = TrendDirection::Better;
    }
    return direction;
}

QString arrow(TrendDirection trend)
{
    switch (trend) {
    case TrendDirection::None: return QString();
    case TrendDirection::Better: return u"↗"_s;
    case TrendDirection::Steady: return u"→"_s;
    case TrendDirection::Worse: return u"↘"_s;
    }
    return QString();
}

QString trendWords(TrendDirection trend)
{
    switch (trend) {
    case TrendDirection::None: return QString();
    case TrendDirection::Better: return u"s'améliore"_s;
    case TrendDirection::Steady: return u"stable"_s;
    case TrendDirection::Worse: return u"se dégrade"_s;
    }
    return QString();
}

QList<SummaryRow> rows(const StationBoard &board)
{
    const QDateTime now = board.nowUtc().toUTC();
    const QDateTime horizon = now.addSecs(3600LL * StationBoard::ForecastAlertHours);
    QList<SummaryRow> out;
    for (int station = 0; station < board.count(); ++station) {
        const StationCard &c = board.card(station);
        SummaryRow r;
        r.station = station;
        r.code = c.code;
        r.name = c.name;
        r.freshness = board.freshness(station);
        r.age = board.ageText(station);
        if (r.age.isEmpty() || r.freshness == Freshness::Unpublished)
            r.age = StationBoard::freshnessText(r.freshness);
        if (c.observation) {
            r.state = c.facts.colourState;
            r.category = c.facts.flightCategory;
            r.visibility = visibilityText(c.facts.visibilityMetres);
            r.ceiling = c.facts.ceilingFeet ? u"%1 ft"_s.arg(*c.facts.ceilingFeet) : u"aucun"_s;
            r.trend = trendOf(c.observation->reportLine, c.facts);
        } else {
            r.visibility = r.ceiling = u"—"_s;
        }
        r.comingText = u"—"_s;
        if (c.forecast && board.forecastAge(station) != ForecastAge::Expired) {
            r.coming = tafWorstStateBetween(*c.forecast, now, horizon);
            if (r.coming != ColourState::None) {
                r.comingUtc = firstMomentOf(*c.forecast, r.coming, now, horizon);
                const QDateTime at = r.comingUtc.isValid() ? r.comingUtc.toUTC() : now;
                r.comingText = u"%1 à %2"_s.arg(colourStateName(r.coming), hourText(at.time().hour()));
            }
        }
        out.append(r);
    }
    std::stable_sort(out.begin(), out.end(), [](const SummaryRow &a, const SummaryRow &b) {
        if (order(a.state) != order(b.state))
            return order(a.state) < order(b.state);
        // A station that never published anything says least of all.
        if ((a.freshness == Freshness::Unpublished) != (b.freshness == Freshness::Unpublished))
            return b.freshness == Freshness::Unpublished;
        return order(a.coming) < order(b.coming);
    });
    return out;
}

QStringList lines(const QList<SummaryRow> &rows)
{
    QStringList out;
    for (const SummaryRow &r : rows) {
        QStringList parts{r.code + u' ' + r.name};
        if (r.state != ColourState::None)
            parts.append(colourStateName(r.state));
        if (r.category != FlightCategory::None)
            parts.append(flightCategoryName(r.category));
        parts.append(r.age);
        if (r.state != ColourState::None || r.visibility != u"—") {
            parts.append(u"visibilité "_s + r.visibility);
            parts.append(u"plafond "_s + r.ceiling);
        }
        if (r.trend != TrendDirection::None)
            parts.append(u"tendance "_s + arrow(r.trend));
        if (r.coming != ColourState::None)
            parts.append(u"prévu "_s + r.comingText);
        out.append(parts.join(u" · "_s));
    }
    return out;
}

QString cutLongGroups(QStringView text, qsizetype limit)
{
    QString out;
    out.reserve(qMin(text.size(), qsizetype(64 * 1024)));
    qsizetype run = 0;  // characters of the group under way
    bool cut = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSpace()) {
            run = 0;
            cut = false;
            out.append(c);
            continue;
        }
        if (cut)
            continue;
        // A pair of surrogates is one character: never split between them.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (run == limit) {
            out.append(u'…');
            cut = true;
            if (pair)
                ++i;
            continue;
        }
        out.append(c);
        if (pair)
            out.append(text[++i]);
        ++run;
    }
    return out;
}

} // namespace BoardSummary
