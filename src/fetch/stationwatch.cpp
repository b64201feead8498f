#include "stationwatch.h"

#include "stations.h"

#include <QTimer>

StationWatch::StationWatch(FetchSettings settings, WatchIntervals intervals, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_intervals(intervals)
{
    setObjectName(QStringLiteral("StationWatch"));
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("watchTimer"));
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &StationWatch::runDue);
    for (int station = 0; station < Stations; ++station) {
        for (StationFile file : {StationFile::Report, StationFile::Forecast}) {
            Watched &w = file == StationFile::Report ? m_reports[station] : m_forecasts[station];
            w.schedule = WatchSchedule(m_intervals);
            w.fetch = new StationFetch(m_settings, this);
            w.fetch->setObjectName(QStringLiteral("watchFetch"));
            connect(w.fetch, &StationFetch::received, this,
                    [this, station, file](const FetchedFile &f) { onReceived(station, file, f); });
            connect(w.fetch, &StationFetch::notModified, this,
                    [this, station, file] { onNotModified(station, file); });
            connect(w.fetch, &StationFetch::failed, this,
                    [this, station, file](const FetchFailure &f) { onFailed(station, file, f); });
        }
    }
}

StationWatch::~StationWatch() = default;

void StationWatch::start()
{
    m_running = true;
    const QDateTime now = m_settings.clockUtc();
    for (int station = 0; station < Stations; ++station) {
        m_reports[station].schedule.begin(now);
        // The cycle fetches each forecast after its report at Start.
        m_forecasts[station].nextAsk = now.addSecs(m_intervals.forecastSecs);
        m_forecasts[station].failures = 0;
    }
    armTimer();
}

void StationWatch::stop()
{
    m_running = false;
    m_timer->stop();
    for (int station = 0; station < Stations; ++station) {
        m_reports[station].fetch->stop();
        m_forecasts[station].fetch->stop();
    }
}

bool StationWatch::isFetching() const
{
    for (int station = 0; station < Stations; ++station) {
        if (m_reports[station].fetch->isActive() || m_forecasts[station].fetch->isActive())
            return true;
    }
    return false;
}

void StationWatch::reportSeen(int station, const FetchedFile &file)
{
    if (station < 0 || station >= Stations)
        return;
    Watched &w = m_reports[station];
    if (!file.lastModified.isEmpty())
        w.lastModified = file.lastModified;
    w.lastText = file.text;
    w.schedule.reportSeen(file.observedUtc, m_settings.clockUtc());
    armTimer();
}

void StationWatch::forecastSeen(int station, const FetchedFile &file)
{
    if (station < 0 || station >= Stations)
        return;
    Watched &w = m_forecasts[station];
    if (!file.lastModified.isEmpty())
        w.lastModified = file.lastModified;
    w.lastText = file.text;
    w.failures = 0;
    w.nextAsk = m_settings.clockUtc().addSecs(m_intervals.forecastSecs);
    armTimer();
}

QDateTime StationWatch::nextAskUtc() const
{
    QDateTime next;
    for (int station = 0; station < Stations; ++station) {
        for (const QDateTime &t : {m_reports[station].schedule.nextAskUtc(), m_forecasts[station].nextAsk}) {
            if (t.isValid() && (!next.isValid() || t < next))
                next = t;
        }
    }
    return next;
}

void StationWatch::runDue()
{
    if (!m_running)
        return;
    const QDateTime now = m_settings.clockUtc();
    for (int station = 0; station < Stations; ++station) {
        if (!m_reports[station].fetch->isActive() && m_reports[station].schedule.nextAskUtc() <= now)
            ask(station, StationFile::Report);
        if (!m_forecasts[station].fetch->isActive() && m_forecasts[station].nextAsk <= now)
            ask(station, StationFile::Forecast);
    }
    armTimer();
}

void StationWatch::ask(int station, StationFile file)
{
    Watched &w = file == StationFile::Report ? m_reports[station] : m_forecasts[station];
    StationFetch::Request request;
    request.file = file;
    request.code = stationCode(station);
    // One try: the schedule, not the retry timer, decides when to ask again.
    request.maxRetries = 0;
    request.ifModifiedSince = w.lastModified;
    request.identify = true;
    w.fetch->start(request);
}

void StationWatch::onReceived(int station, StationFile file, const FetchedFile &fetched)
{
    const QDateTime now = m_settings.clockUtc();
    Watched &w = file == StationFile::Report ? m_reports[station] : m_forecasts[station];
    // A server that ignores If-Modified-Since sends the same file again: it
    // adds nothing, as a 304 does.
    const bool same = fetched.text == w.lastText;
    if (!fetched.lastModified.isEmpty())
        w.lastModified = fetched.lastModified;
    w.lastText = fetched.text;
    emit answered(station, file);
    if (file == StationFile::Report) {
        if (same)
            w.schedule.unchanged(now);
        else
            w.schedule.reportSeen(fetched.observedUtc, now);
        if (!same)
            emit reportFound(station, fetched);
    } else {
        w.failures = 0;
        w.nextAsk = now.addSecs(m_intervals.forecastSecs);
        if (!same)
            emit forecastFound(station, fetched);
    }
    armTimer();
}

void StationWatch::onNotModified(int station, StationFile file)
{
    const QDateTime now = m_settings.clockUtc();
    if (file == StationFile::Report) {
        m_reports[station].schedule.unchanged(now);
    } else {
        m_forecasts[station].failures = 0;
        m_forecasts[station].nextAsk = now.addSecs(m_intervals.forecastSecs);
    }
    emit answered(station, file);
    armTimer();
}

void StationWatch::onFailed(int station, StationFile file, const FetchFailure &failure)
{
    const QDateTime now = m_settings.clockUtc();
    int inARow = 0;
    if (file == StationFile::Report) {
        m_reports[station].schedule.failed(now, failure.retryAfterSecs);
        inARow = m_reports[station].schedule.failuresInARow();
    } else {
        Watched &w = m_forecasts[station];
        if (failure.kind == FetchFailure::Kind::NotFound) {
            // No forecast is no failure: asked again at the usual pace.
            w.failures = 0;
            w.nextAsk = now.addSecs(m_intervals.forecastSecs);
            emit forecastMissing(station);
            armTimer();
            return;
        }
        inARow = ++w.failures;
        qint64 wait = m_intervals.forecastSecs;
        if (failure.retryAfterSecs >= 0) {
            wait = qBound(wait, failure.retryAfterSecs, qint64(24 * 3600));
        } else {
            for (int i = 0; i < inARow && wait < m_intervals.longestBackoffSecs; ++i)
                wait *= 2;
            wait = qMin(wait, m_intervals.longestBackoffSecs);
        }
        w.nextAsk = now.addSecs(wait);
    }
    // The sign tells the tries made, and that the watch asks again.
    FetchFailure told = failure;
    told.retries = inARow - 1;
    told.retried = true;
    emit failed(station, file, told, inARow >= m_intervals.signAfterFailures);
    armTimer();
}

void StationWatch::armTimer()
{
    if (!m_running)
        return;
    const QDateTime next = nextAskUtc();
    // Never longer than a minute: a clock that jumps (a suspended laptop)
    // is read again soon.
    const qint64 ms = next.isValid() ? m_settings.clockUtc().msecsTo(next) : 60000;
    m_timer->start(int(qBound(qint64(1000), ms, qint64(60000))));
}
