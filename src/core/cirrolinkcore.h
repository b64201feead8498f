#pragma once

// The program, whichever face shows it: the window or the service without a
// screen. It owns everything that runs and is the only owner of it:
//
// - the roster of the board's stations and the station of the bulletin;
// - the hourly cycle (FetchCycle): Start fetches one station after another,
//   each decoded report goes to the panels' entries, the station's results
//   and, for the selected station, the bulletin; a new cycle every hour;
// - after each report its forecast (ForecastFetch), and the stations added to
//   the board after the three (AddedStationsFetch);
// - the close watch (StationWatch), whose finds take the cycle's path;
// - the history (HistoryKeeper), the board's model (StationBoard), its alerts
//   and their desktop notifications (AlertNotifications), and the signs.
//
// It never reads a widget: a face calls start(), stop(), selectStation()…
// and draws what the signals say.

#include "coreoptions.h"
#include "desktopnotifier.h"
#include "historykeeper.h"
#include "stationresults.h"
#include "stationselection.h"

#include <QDateTime>
#include <QObject>

#include <functional>

class AddedStationsFetch;
class AlertNotifications;
class FetchCycle;
class ForecastFetch;
class Signs;
class StationBoard;
class StationRoster;
class StationWatch;
struct FetchFailure;
struct FetchedFile;
struct MetarReport;
struct PanelEntries;
struct StationForecast;
struct StationObservation;
enum class StationFile;

class CirrolinkCore : public QObject
{
    Q_OBJECT

public:
    explicit CirrolinkCore(CoreOptions options, QObject *parent = nullptr);
    ~CirrolinkCore() override;

    const CoreOptions &options() const { return m_options; }

    // Polling: the hourly cycle, and the watch when it is on.
    void start();
    void stop();
    bool isPolling() const { return m_polling; }
    // The exchanges under way are dropped, and nothing more is asked; the
    // history is closed cleanly. What a quit does.
    void shutdown();

    // "Suivi rapproché": remembered, and asking only while polling.
    void setWatch(bool on);
    bool watchOn() const { return m_watchOn; }

    // Picks the bulletin's station (0, 1 or 2; any other keeps the current
    // one) and writes its bulletin, unless the first one is still held.
    void selectStation(int station);
    const StationSelection &stations() const { return m_stations; }

    // Shows and keeps a decoded report of `station`: the panels' entries, the
    // station's results, the bulletin when the station is the selected one,
    // and the caption.
    void presentReport(const MetarReport &report, int station);
    const StationResults &stationResults() const { return m_results; }

    // Writes the bulletin of `station` into the file and says what it holds.
    // False when the file could not be written; the sign then says so.
    bool WriteHtmlPage(int station);
    // The first bulletin waits until the face is ready (the window's first
    // paint), so that the first sight of the window never waits on the disk.
    void holdStartupBulletin() { m_startupBulletinPending = true; }
    // Writes it now if it is still waiting; nothing otherwise.
    void writeStartupBulletin();
    bool startupBulletinPending() const { return m_startupBulletinPending; }

    // Opens the history (once); the board shows what it knows once it is open.
    void openStore();
    // The history, on a thread of its own.
    HistoryKeeper *history() const { return m_history; }

    StationBoard *stationBoard() const { return m_board; }
    StationRoster *stationRoster() const { return m_roster; }
    Signs *signs() const { return m_signs; }

    // The sources of the signs.
    static QString bulletinSign() { return QStringLiteral("bulletin"); }
    static QString historySign();
    static QString fetchSign(int station) { return QStringLiteral("fetch-%1").arg(station); }
    static QString forecastSign(int station) { return QStringLiteral("forecast%1").arg(station); }

signals:
    // The hourly cycle's call: its local time and station.
    void callStarted(const QDateTime &when, int station);
    // A request went out to the server, the cycle's or the watch's: its
    // local time, what "Dernier appel" says.
    void callMade(const QDateTime &when);
    void requestSent(int station);
    void ticked();
    void retrying(int station);
    // What the window's caption says.
    void captionChanged(const QString &caption);
    void pollingChanged(bool polling);
    // A report's entries for the visibility and ceiling panels.
    void panelEntriesReady(int station, const PanelEntries &entries);
    // The bulletin as written (CR LF lines), whether the file took it or not.
    void bulletinComposed(const QString &page);
    // The file took it.
    void bulletinWritten(int station, const QString &path);

    // What happened, for a log: a station's report taken in (kept or waiting
    // for the history), its forecast, a failure.
    void observationTaken(int station, const QString &code, const QDateTime &observedUtc, HistoryKeeper::Outcome kept);
    void forecastTaken(int station, const QString &code, const QDateTime &writtenUtc);
    void fetchFailed(const QString &code, StationFile file, const FetchFailure &failure);
    // No notification service answered.
    void notificationUnavailable(const QString &title, const QString &body, DesktopNotifier::Urgency urgency);

private:
    void wireCycle();
    void wireWatch();
    void wireAddedStations();
    void rosterChanged();
    void takeObservation(int station, const StationObservation &observation);
    void takeReport(const MetarReport &report, int station);
    void takeForecast(int station, const StationForecast &forecast);
    void takeNoForecast(int station);
    void recordFailure(int station, const QString &reason, bool fileMissing);
    void recordForecastFailure(int station, const QString &reason);
    void inFetchOrder(int station, std::function<void(int place, const QString &code)> record);
    void takeAddedFile(const QString &code, const FetchedFile &file);
    void takeAddedFailure(const QString &code, StationFile file, const FetchFailure &failure);
    void watchFailed(int station, StationFile file, const FetchFailure &failure, bool keepsFailing);
    void restoreFromStore();

    CoreOptions m_options;
    StationSelection m_stations;
    StationResults m_results;
    bool m_polling = false;
    bool m_watchOn = false;
    bool m_startupBulletinPending = false;
    bool m_alertsRestored = false;  // the alerts of earlier runs are on the board
    Signs *m_signs = nullptr;
    StationRoster *m_roster = nullptr;
    StationBoard *m_board = nullptr;
    FetchCycle *m_cycle = nullptr;
    ForecastFetch *m_forecasts = nullptr;
    StationWatch *m_watch = nullptr;
    AddedStationsFetch *m_added = nullptr;
    HistoryKeeper *m_history = nullptr;
    AlertNotifications *m_notifications = nullptr;
};
