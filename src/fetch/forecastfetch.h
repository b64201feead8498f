#pragma once

#include "fetchfailure.h"
#include "fetchsettings.h"
#include "stationfetch.h"

#include <QDateTime>
#include <QList>
#include <QObject>

// A station's forecast as it came: every line after the date line, and the
// moment the file's date line gives (UTC).
struct StationForecast
{
    QString text;
    QDateTime writtenUtc;
    QDateTime fetchedUtc;
};

// Fetches the stations' forecast files, one at a time on a connection of its
// own, so that a forecast never delays a report. Asked for a station after
// its report. Each is one StationFetch of the forecast file, with the same
// framing, checks and guards as a report: a cut forecast is tried again
// after the retry interval (a few times, then at the next cycle), a missing
// file is no failure but "no forecast".
class ForecastFetch : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxRetries = 3;

    explicit ForecastFetch(FetchSettings settings, QObject *parent = nullptr);
    ~ForecastFetch() override;

    // Queues the station's forecast; a station already waiting is not queued twice.
    void request(int station);
    // Drops what is queued and the fetch under way.
    void stop();
    bool isFetching() const { return m_station >= 0; }

signals:
    void forecastReceived(int station, const StationForecast &forecast);
    // The server has no forecast file for the station (404).
    void forecastMissing(int station);
    void forecastFailed(int station, const FetchFailure &failure);
    // The file as it came, with its Last-Modified.
    void fileReceived(int station, const FetchedFile &file);

private:
    void next();

    QList<int> m_queue;
    int m_station = -1;
    StationFetch *m_fetch = nullptr;
};
