#include "watchschedule.h"

#include <QHash>

#include <algorithm>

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

qint64 WatchSchedule::routineSecs() const
{
    // The most common gap between consecutive reports, rounded to 5
    // minutes, from 20 minutes to 3 hours: "1100 1117 1130 1200" gives 30,
    // the special report's 17 and 13 minutes being the rarer gaps.
    QHash<qint64, int> counts;
    for (qsizetype i = 1; i < m_observed.size(); ++i) {
        const qint64 gap = m_observed[i - 1].secsTo(m_observed[i]);
        const qint64 rounded = (gap + 150) / 300 * 300;
        if (rounded >= 20 * 60 && rounded <= 3 * 3600)
            ++counts[rounded];
    }
    qint64 best = m_intervals.routineSecs;
    int bestCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount || (it.value() == bestCount && it.key() < best)) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

QDateTime WatchSchedule::dueUtc() const
{
    if (m_observed.isEmpty())
        return {};
    const qint64 interval = routineSecs();
    // The grid: the offset most of the recent reports share within the
    // interval (":00 and :30" for 30 minutes), the latest report's own when none does.
    QHash<qint64, int> offsets;
    for (const QDateTime &t : m_observed)
        ++offsets[epochSecs(t) % interval];
    qint64 offset = epochSecs(m_observed.last()) % interval;
    int count = offsets.value(offset);
    for (auto it = offsets.cbegin(); it != offsets.cend(); ++it) {
        if (it.value() > count) {
            offset = it.key();
            count = it.value();
        }
    }
    const qint64 last = epochSecs(m_observed.last());
    qint64 due = last - (last % interval) + offset;
    while (due <= last)
        due += interval;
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
