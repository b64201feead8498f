#include "watchschedule.h"

#include <QHash>

namespace {

// Reports kept to learn a station's interval and grid from.
constexpr int Remembered = 12;

qint64 epochSecs(const QDateTime &t)
{
    return t.toSecsSinceEpoch();
}

} // namespace

WatchSchedule::WatchSchedule(WatchIntervals intervals)
    : m_intervals(intervals)
{
}

WatchSchedule::Grid WatchSchedule::grid() const
{
    // Each gap between consecutive reports, rounded to 5 minutes and from
    // 20 minutes to 3 hours, is a candidate interval; the one that puts the
    // most reports on one grid wins, the longer on a tie. "1100 1117 1130
    // 1200" gives 30 (three on :00/:30), not the special report's 15; an
    // hourly station at :50 gives 60.
    QList<qint64> candidates{m_intervals.routineSecs};
    for (qsizetype i = 1; i < m_observed.size(); ++i) {
        const qint64 gap = m_observed[i - 1].secsTo(m_observed[i]);
        const qint64 rounded = (gap + 150) / 300 * 300;
        if (rounded >= 20 * 60 && rounded <= 3 * 3600 && !candidates.contains(rounded))
            candidates.append(rounded);
    }
    Grid best{m_intervals.routineSecs, -1};
    int bestCount = 0;
    for (qint64 interval : candidates) {
        // The offset most of the reports share within the interval, a
        // minute either way; the latest report's own when none does.
        QHash<qint64, int> offsets;
        for (const QDateTime &t : m_observed)
            ++offsets[epochSecs(t) % interval / 60];
        qint64 offset = m_observed.isEmpty() ? -1 : epochSecs(m_observed.last()) % interval / 60;
        int count = 0;
        for (auto it = offsets.cbegin(); it != offsets.cend(); ++it) {
            const int near = it.value() + offsets.value(it.key() - 1) + offsets.value(it.key() + 1);
            if (near > count) {
                offset = it.key();
                count = near;
            }
        }
        if (count > bestCount || (count == bestCount && count >= 2 && interval > best.intervalSecs)) {
            best = Grid{interval, offset * 60};
            bestCount = count;
        }
    }
    // One report alone tells no interval: the usual one, on its own time.
    if (bestCount < 2)
        best.intervalSecs = m_intervals.routineSecs;
    if (!m_observed.isEmpty() && (bestCount < 2 || best.offsetSecs < 0))
        best.offsetSecs = epochSecs(m_observed.last()) % best.intervalSecs / 60 * 60;
    return best;
}

qint64 WatchSchedule::routineSecs() const
{
    return grid().intervalSecs;
}

QDateTime WatchSchedule::dueUtc() const
{
    if (m_observed.isEmpty())
        return {};
    const Grid g = grid();
    const qint64 last = epochSecs(m_observed.last());
    qint64 due = last - (last % g.intervalSecs) + g.offsetSecs;
    while (due <= last)
        due += g.intervalSecs;
    return QDateTime::fromSecsSinceEpoch(due, Qt::UTC);
}

qint64 WatchSchedule::normalWaitSecs(const QDateTime &nowUtc) const
{
    const QDateTime due = dueUtc();
    if (!due.isValid())
        return m_intervals.closeSecs;
    const qint64 since = due.secsTo(nowUtc);
    if (since < m_intervals.afterDueSecs)
        return qMin(m_intervals.wideSecs, nowUtc.secsTo(due) + m_intervals.afterDueSecs);
    if (since < m_intervals.closeForSecs)
        return m_intervals.closeSecs;
    return m_intervals.wideSecs;
}

void WatchSchedule::begin(const QDateTime &nowUtc)
{
    m_failures = 0;
    m_failureWait = 0;
    m_nextAsk = nowUtc.addSecs(normalWaitSecs(nowUtc));
}

void WatchSchedule::reportSeen(const QDateTime &observedUtc, const QDateTime &nowUtc)
{
    m_failures = 0;
    m_failureWait = 0;
    if (observedUtc.isValid() && (m_observed.isEmpty() || m_observed.last() < observedUtc)) {
        m_observed.append(observedUtc.toUTC());
        if (m_observed.size() > Remembered)
            m_observed.removeFirst();
    }
    m_nextAsk = nowUtc.addSecs(normalWaitSecs(nowUtc));
}

void WatchSchedule::unchanged(const QDateTime &nowUtc)
{
    m_failures = 0;
    m_failureWait = 0;
    m_nextAsk = nowUtc.addSecs(normalWaitSecs(nowUtc));
}

void WatchSchedule::failed(const QDateTime &nowUtc, qint64 retryAfterSecs)
{
    ++m_failures;
    const qint64 normal = normalWaitSecs(nowUtc);
    qint64 wait = normal;
    if (retryAfterSecs >= 0) {
        // The server said how long; never sooner than the schedule would
        // ask, and a day at most, so that a wrong header never stops the watch.
        wait = qBound(normal, retryAfterSecs, qint64(24 * 3600));
    } else {
        // Each failure in a row doubles the wait before it: 2, 4, 8, 16,
        // then 30 minutes after failures from a minute after the due time.
        wait = qMin(qMax(normal, m_failureWait) * 2, qMax(normal, m_intervals.longestBackoffSecs));
    }
    m_failureWait = wait;
    m_nextAsk = nowUtc.addSecs(qMax<qint64>(wait, 1));
}
