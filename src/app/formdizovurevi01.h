#pragma once

// The main window: the form with its panels, buttons, menus and bulletin
// pane, drawn over the program's core (CirrolinkCore), which owns everything
// that runs. Data flows one way: Start asks the core to poll; the core's
// cycle fetches one station after another and hands each decoded report to
// its presentation, which sends the panels' entries here, keeps the
// station's results and writes the bulletin of the selected station (shown
// in the pane); the watch's finds take the same path. The window only
// forwards clicks (Start/Stop, the station buttons, the menu's items) and
// draws what the core says: the panels, the caption, the last call, the
// light, the signs, the tray. The board is a window of its own over the
// core's board model. Every close request asks "Quitter Cirrolink ?" first;
// rows still waiting for the history are first set aside beside it, and the
// question says how many will be lost when they cannot be.

#include "coreoptions.h"
#include "stationcatalogue.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>

class AboutWindow;
class BoardWindow;
class CirrolinkCore;
class NoticeBar;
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
class TrayState;
struct PanelEntries;

struct WindowOptions : CoreOptions
{
    // Asks `question` (whether to quit); true for Yes. Unset, a modal
    // message box asks.
    std::function<bool(QWidget *parent, const QString &question)> confirmExit;
    // Dots per inch the twips and the font are converted at; 0: the screen's.
    int dpi = 0;
    // The list of the world's reporting stations that "Ajouter une station…" searches.
    QString stationCatalogue = QString::fromLatin1(DefaultCatalogueFile);
};

class FormDizovUrevi01 : public QMainWindow
{
    Q_OBJECT

public:
    explicit FormDizovUrevi01(WindowOptions options = {}, QWidget *parent = nullptr);
    ~FormDizovUrevi01() override;

    // What the window draws.
    CirrolinkCore *core() const { return m_core; }

    // Opens the board window, or brings it forward.
    void showBoard();
    // "Ajouter une station…": the search of the world's stations.
    void showStationsDialog();

    // The outer height in twips: the whole window as far as the platform
    // reports its frame.
    int outerHeightTwips() const;

    // What the quit asks: "Quitter Cirrolink ?", and how many rows waiting
    // for the history will be lost when they could not be set aside (`why`).
    static QString quitQuestion(qsizetype lost, const QString &why);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildControls();
    void buildPanels(QWidget *client);
    void buildMenus();
    void followCore();
    void selectStation();
    void startOrStop();
    void showPolling(bool polling);
    void showEntries(int station, const PanelEntries &entries);
    void toggleHtmlPane();
    void showAbout();
    // The board's and the sign's colours: the desktop's light or dark, or night.
    void applyLook();
    void setWallDisplay(bool on);
    void setOuterHeight(int outerTwips);
    void applyHeight();
    int twips(int value) const;
    QRect twipRect(int left, int top, int width, int height) const;
    void afterFirstPaint();
    bool askToQuit(const QString &question);

    WindowOptions m_options;
    CirrolinkCore *m_core = nullptr;
    int m_dpi = 96;
    bool m_startupDone = false;  // afterFirstPaint() asked for
    int m_clientHeight = 0;  // pixels, the signs left out
    QPointer<AboutWindow> m_about;
    // Rows waiting for the history are being set aside before the question.
    bool m_settingAside = false;
    // The question was answered Yes: the next close goes through.
    bool m_quitting = false;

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
    QAction *fenetre_html = nullptr;
    QAction *aide = nullptr;
    QAction *tableau = nullptr;
    QAction *suivi = nullptr;
    QAction *nuit = nullptr;
    QAction *mural = nullptr;
    QPointer<QDialog> m_stationsDialog;
    QPointer<BoardWindow> m_boardWindow;
    TrayState *m_tray = nullptr;
    NoticeBar *m_notice = nullptr;
};
