/*
 * Fetches the forecasts of requested stations one at a time through one StationFetch. request()
 * queues a station index and starts at once when idle. Each answer, or each failure that is not
 * retried, schedules next() on the loop, which takes the queue's head. m_station is -1 while idle.
 */
#include "forecastfetch.h"

#include "stations.h"

ForecastFetch::ForecastFetch(FetchSettings settings, QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("ForecastFetch"));
    m_fetch = new StationFetch(std::move(settings), this);
    connect(m_fetch, &StationFetch::received, this, [this](const FetchedFile &file) {
        const int station = m_station;
        emit fileReceived(station, file);
        emit forecastReceived(station, StationForecast{file.text, file.dateLineUtc, file.fetchedUtc});
        // The next one on the next pass of the loop, not from inside the socket's signal.
        QMetaObject::invokeMethod(this, &ForecastFetch::next, Qt::QueuedConnection);
    });
    connect(m_fetch, &StationFetch::failed, this, [this](const FetchFailure &failure) {
        const int station = m_station;
        // A 404 means the server has no forecast for the station, so it is reported apart from
        // other failures.
        if (failure.kind == FetchFailure::Kind::NotFound)
            emit forecastMissing(station);
        else
            emit forecastFailed(station, failure);
        // A retried failure keeps the station current; only the final failure moves the queue on.
        if (!failure.retried)
            QMetaObject::invokeMethod(this, &ForecastFetch::next, Qt::QueuedConnection);
    });
}

ForecastFetch::~ForecastFetch() = default;

void ForecastFetch::request(int station)
{
    // A station out of range, being fetched or already queued is ignored, so each is asked for
    // once.
    if (station < 0 || station >= StationCount || station == m_station || m_queue.contains(station))
        return;
    m_queue.append(station);
    if (m_station < 0)
        next();
}

void ForecastFetch::stop()
{
    m_queue.clear();
    m_fetch->stop();
    m_station = -1;
}

void ForecastFetch::next()
{
    if (m_fetch->isActive())
        return;  // a fetch started meanwhile goes on
    // Cleared before the queue check, so an empty queue leaves the fetch idle and request() starts
    // the next one directly.
    m_station = -1;
    if (m_queue.isEmpty())
        return;
    m_station = m_queue.takeFirst();
    StationFetch::Request request;
    request.file = StationFile::Forecast;
    request.code = stationCode(m_station);
    request.maxRetries = MaxRetries;
    m_fetch->start(request);
}
