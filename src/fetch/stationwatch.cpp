/*
 * Keeps a list of stations and, while running, asks each one for its report and its forecast when
 * they are due, using one StationFetch per file. A single-shot timer wakes runDue at the earliest
 * due moment, and that moment is read again at least once a minute. Due files join a waiting queue
 * without duplicates, and startAsks starts them either all at once or one per spacing interval.
 * Each fetch makes one try. Its answer, 304 or failure comes back through onReceived,
 * onNotModified or onFailed, which move the report's WatchSchedule or the forecast's own nextAsk
 * and back-off, keep the Last-Modified for the next conditional request, and re-arm the timer.
 * Stations are looked up again by code on every answer, so the list can change while fetches are
 * in flight.
 */
#include "stationwatch.h"

#include "stations.h"

#include <QTimer>

#include <utility>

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
    m_spacing = new QTimer(this);
    m_spacing->setObjectName(QStringLiteral("watchSpacing"));
    m_spacing->setSingleShot(true);
    m_spacing->setTimerType(Qt::PreciseTimer);
    // With zero spacing, startAsks drains the whole queue in one pass; setStartSpacing changes
    // this.
    m_spacing->setInterval(0);
    connect(m_spacing, &QTimer::timeout, this, &StationWatch::startAsks);
    // The armTimer call inside setStations does nothing until start() sets m_running.
    setStations({stationCode(0), stationCode(1), stationCode(2)});
}

StationWatch::~StationWatch() = default;

void StationWatch::keepDate(Watched &w, QByteArrayView lastModified)
{
    // The server's Last-Modified is kept only as a date, written again in
    // the fixed form: "Sat, 12 Dec 2026 10:55:00 GMT\nX-Other: 1" would
    // otherwise write a line of the server's into the next request. A value
    // that is no date drops the one kept (it was another file's): the next
    // request goes out unconditional. No header at all keeps it.
    if (!lastModified.isEmpty())
        w.lastModified = fixedHttpDate(lastModified);
}

StationWatch::Station StationWatch::makeStation(const QString &code)
{
    Station station;
    station.code = code;
    for (StationFile file : {StationFile::Report, StationFile::Forecast}) {
        Watched &w = file == StationFile::Report ? station.report : station.forecast;
        w.schedule = WatchSchedule(m_intervals);
        w.fetch = new StationFetch(m_settings, this);
        w.fetch->setObjectName(QStringLiteral("watchFetch"));
        // The station's number is looked up when the answer comes: stations
        // may have been added or moved meanwhile.
        connect(w.fetch, &StationFetch::received, this, [this, code, file](const FetchedFile &f) {
            // An answer for a code that is no longer listed is dropped here.
            if (const int station = indexOf(code); station >= 0)
                onReceived(station, file, f);
        });
        connect(w.fetch, &StationFetch::notModified, this, [this, code, file] {
            if (const int station = indexOf(code); station >= 0)
                onNotModified(station, file);
        });
        connect(w.fetch, &StationFetch::failed, this, [this, code, file](const FetchFailure &f) {
            if (const int station = indexOf(code); station >= 0)
                onFailed(station, file, f);
        });
    }
    return station;
}

// Stations still listed are moved over with their schedules, texts and fetches, so a reorder loses
// nothing; takeAt also leaves in m_stations only the stations taken away.
void StationWatch::setStations(const QStringList &codes)
{
    QList<Station> stations;
    for (const QString &code : codes) {
        const int kept = indexOf(code);
        if (kept >= 0) {
            stations.append(m_stations.takeAt(kept));
            continue;
        }
        stations.append(makeStation(code));
        // For a station added while running, its report's schedule starts now, and
        // forecastAfterReport lets reportAnswered ask for the forecast after the first report
        // answer, ahead of the forecast interval that begin sets.
        if (m_running) {
            begin(stations.last(), m_settings.clockUtc());
            stations.last().forecastAfterReport = true;
        }
    }
    // What is left was taken away: its fetches go with it.
    for (const Station &gone : std::as_const(m_stations)) {
        for (StationFetch *fetch : {gone.report.fetch, gone.forecast.fetch}) {
            fetch->stop();
            fetch->deleteLater();
        }
    }
    m_stations = std::move(stations);
    // Asks queued for a removed station are dropped; startAsks also skips any whose code has
    // vanished since.
    m_waiting.removeIf([this](const Ask &a) { return indexOf(a.code) < 0; });
    armTimer();
}

void StationWatch::setStartSpacing(int ms)
{
    // A negative spacing counts as none.
    m_spacing->setInterval(qMax(0, ms));
}

int StationWatch::indexOf(const QString &code) const
{
    for (int i = 0; i < m_stations.size(); ++i)
        if (m_stations.at(i).code == code)
            return i;
    return -1;
}

StationWatch::Watched &StationWatch::watched(int station, StationFile file)
{
    // There is no range check: callers pass an index that indexOf or a handler has already
    // checked.
    return file == StationFile::Report ? m_stations[station].report : m_stations[station].forecast;
}

void StationWatch::begin(Station &station, const QDateTime &now)
{
    station.report.schedule.begin(now);
    // The cycle fetches each forecast after its report at Start.
    station.forecast.nextAsk = now.addSecs(m_intervals.forecastSecs);
    station.forecast.failures = 0;
}

void StationWatch::start()
{
    m_running = true;
    const QDateTime now = m_settings.clockUtc();
    for (Station &station : m_stations)
        begin(station, now);
    armTimer();
}

void StationWatch::stop()
{
    // Schedules are kept; start() begins them again from the clock.
    m_running = false;
    m_timer->stop();
    m_spacing->stop();
    m_waiting.clear();
    for (Station &station : m_stations) {
        station.report.fetch->stop();
        station.forecast.fetch->stop();
    }
}

bool StationWatch::isFetching() const
{
    // This is true while an ask waits its turn in the spacing queue, not only while a fetch is
    // under way.
    if (!m_waiting.isEmpty())
        return true;
    for (const Station &station : m_stations) {
        if (station.report.fetch->isActive() || station.forecast.fetch->isActive())
            return true;
    }
    return false;
}

// Takes a report the caller already has, so that a later fetched copy with the same text counts as
// unchanged and its Last-Modified goes out as If-Modified-Since; an out-of-range index is ignored.
void StationWatch::reportSeen(int station, const FetchedFile &file)
{
    if (station < 0 || station >= m_stations.size())
        return;
    Watched &w = m_stations[station].report;
    keepDate(w, file.lastModified);
    w.lastText = file.text;
    w.schedule.reportSeen(file.observedUtc, m_settings.clockUtc());
    armTimer();
}

void StationWatch::forecastSeen(int station, const FetchedFile &file)
{
    if (station < 0 || station >= m_stations.size())
        return;
    Watched &w = m_stations[station].forecast;
    keepDate(w, file.lastModified);
    w.lastText = file.text;
    w.failures = 0;
    w.nextAsk = m_settings.clockUtc().addSecs(m_intervals.forecastSecs);
    armTimer();
}

// Returns the earliest valid due moment across every station's report and forecast, or an invalid
// moment when none is set, which armTimer turns into a one-minute wait.
QDateTime StationWatch::nextAskUtc() const
{
    QDateTime next;
    for (const Station &station : m_stations) {
        for (const QDateTime &t : {station.report.schedule.nextAskUtc(), station.forecast.nextAsk}) {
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
    for (const Station &station : std::as_const(m_stations)) {
        // A file whose fetch is still running is not queued again, and ask also ignores one that
        // is already waiting.
        if (!station.report.fetch->isActive() && station.report.schedule.nextAskUtc() <= now)
            ask(indexOf(station.code), StationFile::Report);
        if (!station.forecast.fetch->isActive() && station.forecast.nextAsk <= now)
            ask(indexOf(station.code), StationFile::Forecast);
    }
    startAsks();
    armTimer();
}

void StationWatch::ask(int station, StationFile file)
{
    const Ask a{m_stations[station].code, file};
    if (!m_waiting.contains(a))
        m_waiting.append(a);
}

void StationWatch::startAsks()
{
    // One ask now, the next once the spacing has passed; with no spacing, all.
    while (m_running && !m_waiting.isEmpty() && !m_spacing->isActive()) {
        const Ask a = m_waiting.takeFirst();
        const int station = indexOf(a.code);
        if (station < 0)
            continue;
        startAsk(station, a.file);
        // With spacing, the loop ends here because the timer is now active; its timeout calls
        // startAsks again for the next ask.
        if (m_spacing->interval() > 0)
            m_spacing->start();
    }
}

void StationWatch::startAsk(int station, StationFile file)
{
    Watched &w = watched(station, file);
    // An ask whose fetch is running is dropped, not queued again; runDue queues it again once it
    // is due.
    if (w.fetch->isActive())
        return;
    StationFetch::Request request;
    request.file = file;
    request.code = m_stations[station].code;
    // One try: the schedule, not the retry timer, decides when to ask again.
    request.maxRetries = 0;
    request.ifModifiedSince = w.lastModified;
    request.identify = true;
    w.fetch->start(request);
    emit askStarted(station, file);
}

void StationWatch::reportAnswered(int station)
{
    // Its forecast joins the asks waiting, after the report's own turn.
    if (!std::exchange(m_stations[station].forecastAfterReport, false))
        return;
    if (m_stations[station].forecast.fetch->isActive())
        return;
    ask(station, StationFile::Forecast);
    startAsks();
}

void StationWatch::onReceived(int station, StationFile file, const FetchedFile &fetched)
{
    const QDateTime now = m_settings.clockUtc();
    Watched &w = watched(station, file);
    // A server that ignores If-Modified-Since sends the same file again: it
    // adds nothing, as a 304 does.
    const bool same = fetched.text == w.lastText;
    keepDate(w, fetched.lastModified);
    w.lastText = fetched.text;
    // answered goes out before the schedule moves and before reportFound.
    emit answered(station, file);
    if (file == StationFile::Report) {
        if (same)
            w.schedule.unchanged(now);
        else
            w.schedule.reportSeen(fetched.observedUtc, now);
        if (!same)
            emit reportFound(station, fetched);
        reportAnswered(station);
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
        // A 304 moves the schedule exactly as an unchanged text does in onReceived.
        m_stations[station].report.schedule.unchanged(now);
        reportAnswered(station);
    } else {
        m_stations[station].forecast.failures = 0;
        m_stations[station].forecast.nextAsk = now.addSecs(m_intervals.forecastSecs);
    }
    emit answered(station, file);
    armTimer();
}

void StationWatch::onFailed(int station, StationFile file, const FetchFailure &failure)
{
    const QDateTime now = m_settings.clockUtc();
    int inARow = 0;
    if (file == StationFile::Report) {
        m_stations[station].report.schedule.failed(now, failure.retryAfterSecs);
        // The count of failures in a row comes from the schedule for a report, and from w.failures
        // for a forecast.
        inARow = m_stations[station].report.schedule.failuresInARow();
        reportAnswered(station);
    } else {
        Watched &w = m_stations[station].forecast;
        if (failure.kind == FetchFailure::Kind::NotFound) {
            // No forecast is no failure: asked again at the usual pace.
            w.failures = 0;
            w.nextAsk = now.addSecs(m_intervals.forecastSecs);
            emit forecastMissing(station);
            armTimer();
            return;
        }
        inARow = ++w.failures;
        // The back-off doubles from the forecast interval once per failure in a row, up to
        // longestBackoffSecs. With 1800 and a cap of 7200, the first failure waits 3600 and the
        // second and later ones wait 7200. A Retry-After is held between one forecast interval and
        // a day: 120 gives 1800, and 200000 gives 86400.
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
    // The last argument turns true once the failures in a row reach signAfterFailures; with 3, the
    // third failure in a row is the first to carry it.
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
    // The wait is bounded to between one second and one minute. A moment already past or 250 ms
    // ahead gives 1000 ms, and one ten minutes ahead gives 60000, after which runDue finds nothing
    // due and re-arms.
    m_timer->start(int(qBound(qint64(1000), ms, qint64(60000))));
}
