#pragma once

#include "fetchcycle.h"
#include "fetchfailure.h"
#include "stationanswer.h"

#include <QList>
#include <QObject>

#include <memory>

class QTimer;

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
// its report; the same framing, checks and guards as the reports: an answer
// is judged only when whole, a connection not made is tried again after the
// retry interval (a few times, then at the next cycle), a missing file is no
// failure but "no forecast".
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

private:
    void next();
    void connectNow();
    void onReadyRead();
    void onDisconnected();
    void onLinkFailed(const LinkFailure &linkFailure);
    void finish();
    void fail(FetchFailure failure);
    void closeSocket();

    FetchSettings m_settings;
    QList<int> m_queue;
    int m_station = -1;
    int m_retries = 0;
    bool m_requestSent = false;
    std::unique_ptr<ServerLinks> m_links;  // made at the first forecast
    ServerLinkHandle m_socket;
    StationAnswer m_answer;
    QTimer *m_retry = nullptr;
    QTimer *m_guard = nullptr;
    QTimer *m_cap = nullptr;
};
