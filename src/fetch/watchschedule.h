#pragma once

#include <QDateTime>
#include <QList>

// The intervals of the watch, in seconds; tests and the simulated day give
// their own.
struct WatchIntervals
{
    qint64 routineSecs = 30 * 60;       // a station's reports, until it has shown its own
    qint64 afterDueSecs = 60;           // the first ask, this long after a report is due
    qint64 closeSecs = 60;              // then every minute…
    qint64 closeForSecs = 12 * 60;      // …for this long after it was due,
    qint64 wideSecs = 10 * 60;          // then, and between reports, every 10 minutes
    qint64 forecastSecs = 15 * 60;      // a station's forecast
    qint64 longestBackoffSecs = 30 * 60;  // the longest wait after failures
    int signAfterFailures = 3;          // failures in a row before the station's sign shows
};

// When one station's report file is next asked for. Pure: every call is told
// the time.
//
// The next report is due one routine interval after the last one, on the
// station's own grid (reports at :00 and :30 are due at :00 and :30 whatever
// special report came between). From one minute after it is due until a new
// report comes the file is asked for every minute; after 12 minutes without
// one, every 10 minutes, as it is between reports, which also catches the
// special reports. A failure doubles the wait, up to 30 minutes; a server that
// says how long to wait (Retry-After) is waited for.
class WatchSchedule
{
public:
    explicit WatchSchedule(WatchIntervals intervals = {});

    // A report observed at `observedUtc` was seen at `nowUtc`: new or not,
    // it is what the next one is due from.
    void reportSeen(const QDateTime &observedUtc, const QDateTime &nowUtc);
    // An ask that brought nothing new (304, the same report again).
    void unchanged(const QDateTime &nowUtc);
    // An ask that failed; `retryAfterSecs` what the server asked for (-1: nothing).
    void failed(const QDateTime &nowUtc, qint64 retryAfterSecs = -1);
    // Asks from `nowUtc` on, for a watch just started.
    void begin(const QDateTime &nowUtc);

    QDateTime nextAskUtc() const { return m_nextAsk; }
    // When the next report is due; invalid before the first report.
    QDateTime dueUtc() const;
    // The routine interval learnt from the reports seen.
    qint64 routineSecs() const;
    int failuresInARow() const { return m_failures; }

private:
    struct Grid
    {
        qint64 intervalSecs = 0;
        qint64 offsetSecs = 0;  // from midnight UTC, within the interval
    };
    Grid grid() const;
    qint64 normalWaitSecs(const QDateTime &nowUtc) const;

    WatchIntervals m_intervals;
    QList<QDateTime> m_observed;  // the last reports' times, oldest first
    QDateTime m_nextAsk;
    int m_failures = 0;
    qint64 m_failureWait = 0;  // the wait after the last failure
};
