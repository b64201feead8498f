#pragma once

#include "boardlook.h"

#include <QList>
#include <QString>
#include <QWidget>

#include "observationexport.h"

#include <functional>

class QLabel;
class QProgressDialog;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class AlertListView;
class BoardSummaryView;
class ObservationExportJob;
class HistoryKeeper;
class StationBoard;
class StationCardView;

// "Tableau des stations". At the top, where it stays while the rest scrolls,
// one line per station, the worst first, answers "can I fly from there, now
// and in the next hours?"; the latest alerts stand under it; then one card
// per station with all its facts. Drawn from the board's model when it
// changes and every minute, so that ages stay true; a text is set only when
// it changed, so nothing else is painted again.
//
// The frame only: the summary, the alert list and each card are parts of
// their own (boardsummaryview, alertlistview, stationcardview); the frame
// lays them out, keeps the summary and alerts above the scrolling cards,
// and holds the keys, the theme, the wall display, the export and the
// history's check.
//
// Keys: the arrow keys move between the station buttons of the summary,
// Enter shows a station's card, Alt+1…9 the card of the board's first nine
// stations by their number (which the weather never moves), F1 the legend,
// Ctrl+E exports the shown station, Escape closes; the Options menu's night
// mode and wall display (F11) reach the board too.
class BoardWindow : public QWidget
{
    Q_OBJECT

public:
    explicit BoardWindow(StationBoard *board, QWidget *parent = nullptr);

    // Where the last 48 hours and the exports come from; null: none kept.
    // Its calls answer later: the board never waits for the file.
    void setHistory(HistoryKeeper *history);
    // Asks for a file, then writes the station's kept observations into it
    // on a thread of its own, with a progress bar and "Annuler"; one export
    // at a time. `chooseFile` stands in for the dialog in tests, and a
    // failure then goes to the log instead of a message box.
    void exportStation(int station);
    std::function<QString(const QString &suggested)> chooseFile;
    // Reads the whole history on its thread, and says what it found under
    // the alerts once it is read.
    void checkHistory();

signals:
    // An export ended: written, cancelled (`written` false, no message) or failed.
    void exportFinished(bool written, const QString &message);

public:

    void setTheme(BoardTheme theme);
    BoardTheme theme() const { return m_theme; }
    // Full screen, in a larger font, for a wall.
    void setWallDisplay(bool on);
    bool wallDisplay() const { return m_wall; }

    // Brings a station's card into view and makes it the one Ctrl+E exports.
    void showStation(int station);
    int shownStation() const { return m_shown; }
    // The station whose card Ctrl+E exports: the one in view.
    int stationInView() const;

    // Shows the legend of the badges and keys, a window of its own.
    void showLegend();

    // How many alerts the board lists under the summary.
    static constexpr int ListedAlerts = 6;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    BoardSummaryView *makeSummary();
    StationCardView *makeCard(int station);
    void exportDone(ExportOutcome outcome, const QString &message);
    void showResult(const QString &message);
    void redraw();
    void remakeCards();
    void fitHeight();
    void scaleStyledTexts();
    void keepAlertsWhole();
    bool historyAvailable() const;
    bool canExport() const { return historyAvailable() && !m_export; }

    StationBoard *m_board;
    HistoryKeeper *m_history = nullptr;
    bool m_checking = false;
    BoardTheme m_theme = BoardTheme::Light;
    bool m_wall = false;
    int m_shown = 0;
    QFont m_normalFont;
    QRect m_normalGeometry;
    BoardSummaryView *m_summary = nullptr;
    AlertListView *m_alerts = nullptr;
    QList<StationCardView *> m_cards;
    QScrollArea *m_scroll = nullptr;
    QScrollArea *m_summaryScroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QTimer *m_minute = nullptr;
    ObservationExportJob *m_export = nullptr;
    QProgressDialog *m_exportProgress = nullptr;
    QPushButton *m_checkButton = nullptr;
    QLabel *m_checkResult = nullptr;
    QWidget *m_legend = nullptr;
};
