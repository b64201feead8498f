#pragma once

#include "fetchfailure.h"
#include "fetchsettings.h"
#include "stationfetch.h"
#include "watchschedule.h"

#include <QObject>

#include <QList>
#include <QStringList>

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
    // Watches the main window's three stations until told of others.
    StationWatch(FetchSettings settings, WatchIntervals intervals, QObject *parent = nullptr);
    ~StationWatch() override;

    // The stations watched, by code; a station's number is its place here.
    // A station kept keeps its schedule; a new one is asked for a minute
    // later while the watch runs, and its forecast right after its first report.
    void setStations(const QStringList &codes);
    int stationCount() const { return int(m_stations.size()); }
    // Least time between two asks starting, whatever is due: fifty stations
    // due at the same minute are asked one after another. 0: all at once.
    void setStartSpacing(int ms);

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
    const WatchSchedule &reportSchedule(int station) const { return m_stations[station].report.schedule; }
    QDateTime nextForecastAskUtc(int station) const { return m_stations[station].forecast.nextAsk; }
    // An ask is under way, or waits for its turn.
    bool isFetching() const;

signals:
    void reportFound(int station, const FetchedFile &file);
    void forecastFound(int station, const FetchedFile &file);
    // The forecast file is missing (404).
    void forecastMissing(int station);
    // An ask goes out to the server.
    void askStarted(int station, StationFile file);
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
    struct Station
    {
        QString code;
        Watched report;
        Watched forecast;
        // Put on the board while the watch runs: its forecast is asked as
        // soon as its first report is answered, not a quarter of an hour on.
        bool forecastAfterReport = false;
    };
    struct Ask
    {
        QString code;
        StationFile file;
        friend bool operator==(const Ask &, const Ask &) = default;
    };

    Station makeStation(const QString &code);
    static void keepDate(Watched &w, QByteArrayView lastModified);
    void begin(Station &station, const QDateTime &now);
    Watched &watched(int station, StationFile file);
    int indexOf(const QString &code) const;
    void ask(int station, StationFile file);
    void startAsks();
    void startAsk(int station, StationFile file);
    void onReceived(int station, StationFile file, const FetchedFile &fetched);
    void onNotModified(int station, StationFile file);
    void onFailed(int station, StationFile file, const FetchFailure &failure);
    void reportAnswered(int station);
    void armTimer();

    FetchSettings m_settings;
    WatchIntervals m_intervals;
    QList<Station> m_stations;
    QList<Ask> m_waiting;  // due, waiting for the spacing
    QTimer *m_timer = nullptr;
    QTimer *m_spacing = nullptr;
    bool m_running = false;
};
