#pragma once

#include "fetchfailure.h"
#include "fetchsettings.h"
#include "stationfetch.h"
#include "watchschedule.h"

#include <QObject>

#include <array>

class QTimer;

// The watch ("Suivi rapproché"): while polling is started, asks for each
// station's report file when its next report is due and its forecast every
// 15 minutes (WatchSchedule), each with a conditional request that names the
// program (If-Modified-Since, User-Agent). A 304, or the same report again,
// adds nothing; a new report or forecast is handed on as the cycle's are.
//
// The clock is the settings' clockUtc; runDue() asks what is due by it. The
// watch's own timer calls it, tests and the simulated day call it themselves.
class StationWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int Stations = 3;

    StationWatch(FetchSettings settings, WatchIntervals intervals, QObject *parent = nullptr);
    ~StationWatch() override;

    void start();
    void stop();
    bool isRunning() const { return m_running; }

    // A report of the station came, by the watch or the cycle: the next one
    // is due from it, and a conditional request compares with its file.
    void reportSeen(int station, const FetchedFile &file);
    // The same for a forecast.
    void forecastSeen(int station, const FetchedFile &file);

    // Starts every ask due by the clock.
    void runDue();
    // The earliest next ask of any station and file.
    QDateTime nextAskUtc() const;
    const WatchSchedule &reportSchedule(int station) const { return m_reports[station].schedule; }
    QDateTime nextForecastAskUtc(int station) const { return m_forecasts[station].nextAsk; }
    bool isFetching() const;

signals:
    void reportFound(int station, const FetchedFile &file);
    void forecastFound(int station, const FetchedFile &file);
    // The forecast file is missing (404).
    void forecastMissing(int station);
    // An ask answered (200 or 304): the station's sign may go.
    void answered(int station, StationFile file);
    // An ask that failed; `keepsFailing` once it has failed
    // WatchIntervals::signAfterFailures times in a row.
    void failed(int station, StationFile file, const FetchFailure &failure, bool keepsFailing);

private:
    struct Watched
    {
        StationFetch *fetch = nullptr;
        WatchSchedule schedule;
        QDateTime nextAsk;  // forecasts only
        int failures = 0;   // forecasts only
        QByteArray lastModified;
        QString lastText;   // the last report line or forecast seen
    };

    void ask(int station, StationFile file);
    void onReceived(int station, StationFile file, const FetchedFile &fetched);
    void onNotModified(int station, StationFile file);
    void onFailed(int station, StationFile file, const FetchFailure &failure);
    void armTimer();

    FetchSettings m_settings;
    WatchIntervals m_intervals;
    std::array<Watched, Stations> m_reports;
    std::array<Watched, Stations> m_forecasts;
    QTimer *m_timer = nullptr;
    bool m_running = false;
};
