#pragma once

// The main window, and the wiring of the whole program.
//
// The window loads by ticking "Nancy", which selects the bulletin's station
// (the window's StationSelection, which the cycle is given) and writes the
// bulletin once, still empty. Start runs the fetch cycle: one station after
// another, each a StationFetch of its file; the cycle hands each decoded
// report to presentReport(), which appends it to the visibility and ceiling
// panels, keeps it in the station's results and rewrites the bulletin when
// the station is the selected one. A new cycle starts every hour. With
// "Suivi rapproché" on, the StationWatch also asks for each station's file
// when its next report is due; what it finds takes the cycle's path
// (takeObservation, takeReport). Every close request asks "Quitter
// Cirrolink ?" first.
//
// The window only wires: the decoder, the results, the panel entries and the
// bulletin bytes are plain functions and classes that tests drive directly.

#include "addedstationsfetch.h"
#include "fetchcycle.h"
#include "observationfacts.h"
#include "forecastfetch.h"
#include "stationcatalogue.h"
#include "stationresults.h"
#include "stationselection.h"
#include "watchschedule.h"

#include <QDBusConnection>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class AboutWindow;
class BoardWindow;
class DesktopNotifier;
struct BoardAlert;
class NoticeBar;
class ObservationStore;
class QAction;
class QButtonGroup;
class QCheckBox;
class QDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSettings;
class QSystemTrayIcon;
class QTimer;
class StationBoard;
class StationWatch;
class StationRoster;
struct MetarReport;

struct WindowOptions
{
    // Folder of the bulletin file; empty means the current directory.
    QString bulletinDirectory;
    // Asks whether to quit; true for Yes. Unset, a modal message box asks.
    std::function<bool(QWidget *parent)> confirmExit;
    // The report server, the timers' intervals and the clock of the fetch.
    FetchSettings fetch;
    // Dots per inch the twips and the font are converted at; 0: the screen's.
    int dpi = 0;
    // Folder of the history of observations; empty: no history is kept.
    QString storeFolder;
    // Starts with the watch ("Suivi rapproché") on, whatever was remembered.
    bool watch = false;
    // The watch's intervals.
    WatchIntervals watchIntervals;
    // Where choices are remembered between runs (the board's stations…);
    // null: nothing is remembered.
    QSettings *settings = nullptr;
    // The list of the world's reporting stations that "Ajouter une station…" searches.
    QString stationCatalogue = QString::fromLatin1(DefaultCatalogueFile);
    // The bus of the desktop's notification service; unset: the session bus.
    std::optional<QDBusConnection> notificationBus;
    // Least time between two requests for the stations added to the board,
    // and between two asks of the watch.
    int addedStationSpacingMs = AddedStationsFetch::DefaultSpacingMs;
};

class FormDizovUrevi01 : public QMainWindow
{
    Q_OBJECT

public:
    explicit FormDizovUrevi01(WindowOptions options = {}, QWidget *parent = nullptr);
    ~FormDizovUrevi01() override;

    // Shows and keeps a decoded report of `station`: both panels, the
    // station's results, the bulletin when the station is the selected one,
    // and the caption.
    void presentReport(const MetarReport &report, int station);

    // Writes the bulletin of `station` into the preview pane and the file.
    // False when the file could not be written; the window then says so.
    bool WriteHtmlPage(int station);

    // The start-up bulletin waits for the window's first paint, so the first
    // sight of the window never waits on the disk. Writes it now if it is
    // still waiting; nothing otherwise.
    void writeStartupBulletin();
    bool startupBulletinPending() const { return m_startupBulletinPending; }

    const StationResults &stationResults() const { return m_results; }
    // The bulletin's station and the cycle's cursor.
    const StationSelection &stations() const { return m_stations; }

    // The station board's model, fed by every fetch.
    StationBoard *stationBoard() const { return m_board; }
    // Opens the board window, or brings it forward.
    void showBoard();
    // The board's stations: the three of the window, then those added.
    StationRoster *stationRoster() const { return m_roster; }
    // "Ajouter une station…": the search of the world's stations.
    void showStationsDialog();
    // The history of observations, once opened after the first paint; null
    // when none is kept or it could not be opened.
    ObservationStore *observationStore() const;

    // The outer height in twips: the whole window as far as the platform
    // reports its frame.
    int outerHeightTwips() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void load();
    void selectStation();
    void toggleHtmlPane();
    void showAbout();
    // The board's and the sign's colours: the desktop's light or dark, or night.
    void applyLook();
    // One notification for the alerts a station's report (or forecast) raised.
    void notifyAlerts(int station, const QList<BoardAlert> &alerts);
    void setWallDisplay(bool on);
    void setOuterHeight(int outerTwips);
    void applyHeight();
    int twips(int value) const;
    QRect twipRect(int left, int top, int width, int height) const;
    void startOrStop();
    void wireFetchCycle();
    void afterFirstPaint();
    void showTrayState();
    void openStore();
    void keepObservation(int station, const StationObservation &observation);
    // A report's way in, the cycle's and the watch's alike: the history and
    // the board, then the panels, the results and the bulletin.
    void takeObservation(int station, const StationObservation &observation);
    void takeReport(const MetarReport &report, int station);
    void takeForecast(int station, const StationForecast &forecast);
    void takeNoForecast(int station);
    void setWatch(bool on);
    void wireAddedStations();
    void restoreFromStore();
    void retryStore();
    void showStoreOutcome(bool written, const QString &error);

    WindowOptions m_options;
    int m_dpi = 96;
    int m_clientHeight = 0;  // pixels, the signs left out
    bool m_startupBulletinPending = false;
    StationResults m_results;
    StationSelection m_stations;
    QPointer<AboutWindow> m_about;

    QGroupBox *Frame1 = nullptr;
    QGroupBox *frame2 = nullptr;
    QGroupBox *Frame3 = nullptr;
    QPlainTextEdit *Text1 = nullptr;
    QPlainTextEdit *Text2 = nullptr;
    QPlainTextEdit *RichTextBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QCheckBox *CheckFtp = nullptr;
    QFrame *Led1 = nullptr;
    std::array<QRadioButton *, 4> Option1 = {};
    QButtonGroup *m_optionGroup = nullptr;
    FetchCycle *m_cycle = nullptr;
    ForecastFetch *m_forecasts = nullptr;
    StationWatch *m_watch = nullptr;
    QAction *fenetre_html = nullptr;
    QAction *aide = nullptr;
    QAction *tableau = nullptr;
    QAction *suivi = nullptr;
    QAction *nuit = nullptr;
    QAction *mural = nullptr;
    StationBoard *m_board = nullptr;
    StationRoster *m_roster = nullptr;
    AddedStationsFetch *m_added = nullptr;
    QPointer<QDialog> m_stationsDialog;
    QPointer<BoardWindow> m_boardWindow;
    QSystemTrayIcon *m_tray = nullptr;
    bool m_trayShown = false;
    ColourState m_trayState = ColourState::None;
    DesktopNotifier *m_notifier = nullptr;
    std::unique_ptr<ObservationStore> m_store;
    bool m_storeWriteFailed = false;
    QTimer *m_storeRetry = nullptr;
    QString m_storeSign;
    NoticeBar *m_notice = nullptr;
};
