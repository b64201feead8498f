#include "formdizovurevi01.h"

#include "aboutwindow.h"
#include "boardwindow.h"
#include "cirrolinkcore.h"
#include "desktoplook.h"
#include "formcontrols.h"
#include "historykeeper.h"
#include "noticebar.h"
#include "panelentries.h"
#include "signs.h"
#include "stationboard.h"
#include "stationsdialog.h"
#include "stations.h"
#include "traystate.h"
#include "twips.h"

// The icon, compiled in: no image plugin is loaded to read it.
#include "cirrolink.xpm"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QShortcut>
#include <QTimer>

#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace FormControls;

namespace {

const QString NightSetting = QStringLiteral("tableau/modeNuit");
const QString WallSetting = QStringLiteral("tableau/affichageMural");

// The start-up bulletin is written at the latest this long after the window
// is shown, painted or not.
constexpr int StartupBulletinLatestMs = 1000;

// Station of each option button: "Louvigny" has no station in the roster.
constexpr std::array<int, 4> StationOfButton = {0, 1, -1, 2};

} // namespace

FormDizovUrevi01::FormDizovUrevi01(WindowOptions options, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                              | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                              | Qt::WindowCloseButtonHint)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("FormDizovUrevi01"));
    setWindowTitle(QStringLiteral(" Cirrolink"));
    setWindowIcon(QIcon(QPixmap(cirrolink_xpm)));
    m_core = new CirrolinkCore(m_options, this);
    m_core->setObjectName(u"CirrolinkCore"_s);
    // Twips become pixels at the screen's logical DPI, as large fonts did on
    // the platform the layout was drawn for: text and geometry grow together.
    const int screenDpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    m_dpi = m_options.dpi > 0 ? m_options.dpi : screenDpi;
    setFont(DesktopLook::windowFont(qreal(m_dpi) / screenDpi));
    buildControls();
    buildMenus();
    followCore();
    // A fixed border: the client area is 6285 x 5160 twips under the menu bar.
    m_clientHeight = twips(5160);
    setFixedWidth(twips(6285));
    applyHeight();
    applyLook();
    // Ticking the first button selects Nancy; its bulletin is written once
    // the window has been painted.
    m_core->holdStartupBulletin();
    Option1[0]->setChecked(true);
}

FormDizovUrevi01::~FormDizovUrevi01() = default;

void FormDizovUrevi01::buildControls()
{
    auto *client = named(new QWidget(this), "client");
    setCentralWidget(client);

    Frame3 = named(new QGroupBox(QStringLiteral("Cirrolink"), client), "Frame3");
    Frame3->setGeometry(twipRect(0, 4440, 6255, 615));
    Command2 = named(new QPushButton(QStringLiteral("expe manu"), Frame3), "Command2");
    Command2->setGeometry(twipRect(600, 240, 975, 255));
    Command2->setEnabled(false);  // the transfer component is not part of this program

    m_optionGroup = new QButtonGroup(this);
    m_optionGroup->setObjectName(QStringLiteral("Option1Group"));
    const std::array<const char *, 4> captions = {"Nancy", "Frescaty", "Louvigny", "Ochey"};
    for (int i = 0; i < 4; ++i) {
        Option1[i] = named(new QRadioButton(QString::fromLatin1(captions[i]), Frame3), "Option1");
        Option1[i]->setProperty("index", i);
        Option1[i]->setGeometry(twipRect(2160 + 840 * i, 240, 855, 255));
        Option1[i]->setEnabled(StationOfButton[i] >= 0);
        m_optionGroup->addButton(Option1[i], i);
    }
    // Option1 (0) starts at 2160, (1) at 3000, (2) at 3840, (3) at 4680.

    frame2 = named(new QGroupBox(client), "frame2");
    frame2->setGeometry(twipRect(0, 3720, 2535, 615));
    CheckFtp = named(new QCheckBox(QStringLiteral("Auto 1x / h"), frame2), "CheckFtp");
    CheckFtp->setGeometry(twipRect(1200, 120, 1095, 435));
    CheckFtp->setEnabled(false);
    Led1 = named(new QFrame(frame2), "Led1");
    Led1->setGeometry(twipRect(120, 240, 135, 255));
    Led1->setAutoFillBackground(true);
    setLight(Led1, LightOff);
    Command1 = named(new QPushButton(QStringLiteral("Start"), frame2), "Command1");
    Command1->setGeometry(twipRect(360, 240, 615, 255));

    buildPanels(client);

    for (QGroupBox *frame : {Frame1, frame2, Frame3})
        lookLikeAFrame(frame);

    m_notice = new NoticeBar(client);
    connect(m_notice, &NoticeBar::changed, this, &FormDizovUrevi01::applyHeight);

    // Keyboard order as drawn: the pane, the panels, Start, the stations.
    QWidget::setTabOrder(RichTextBox1, Text2);
    QWidget::setTabOrder(Text2, Text1);
    QWidget::setTabOrder(Text1, Command1);
    QWidget::setTabOrder(Command1, Option1[3]);
    QWidget::setTabOrder(Option1[3], Option1[2]);
    QWidget::setTabOrder(Option1[2], Option1[1]);
    QWidget::setTabOrder(Option1[1], Option1[0]);
    QWidget::setTabOrder(Option1[0], Command2);
    QWidget::setTabOrder(Command2, CheckFtp);

    connect(Command1, &QPushButton::clicked, this, &FormDizovUrevi01::startOrStop);
    connect(m_optionGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            selectStation();
    });
}

void FormDizovUrevi01::buildPanels(QWidget *client)
{
    Frame1 = named(new QGroupBox(QStringLiteral("Metar Nebulosite"), client), "Frame1");
    Frame1->setGeometry(twipRect(0, 0, 6255, 3735));
    Text1 = makePanel(Frame1, "Text1", twipRect(120, 480, 2895, 3135));
    Text2 = makePanel(Frame1, "Text2", twipRect(3120, 480, 3015, 3135));
    Label4 = named(new QLabel(QStringLiteral("Visibilité :"), Frame1), "Label4");
    Label4->setGeometry(twipRect(2040, 240, 735, 375));
    Label5 = named(new QLabel(QStringLiteral("Plafond :"), Frame1), "Label5");
    Label5->setGeometry(twipRect(5160, 240, 735, 255));
    // A label lies beneath the text boxes, as on the platform the layout was
    // drawn for: "Visibilité :" reaches into Text1 and must not hide its first line.
    Label4->stackUnder(Text1);
    Label5->stackUnder(Text2);

    RichTextBox1 = named(new QPlainTextEdit(client), "RichTextBox1");
    RichTextBox1->setGeometry(twipRect(120, 5280, 6015, 1575));
    RichTextBox1->setReadOnly(true);
    RichTextBox1->hide();

    Label1 = named(new QLabel(QStringLiteral("Dernier : appel  :     00/00/0000  00:00:00  "), client), "Label1");
    Label1->setGeometry(twipRect(2640, 3840, 3495, 255));
    Label2 = named(new QLabel(QStringLiteral("Transfert:  Aeroport 00/00/0000  00:00:00  "), client), "Label2");
    Label2->setGeometry(twipRect(2640, 4080, 3495, 255));

    for (QWidget *w : std::initializer_list<QWidget *>{Label1, Label2, Label4, Label5, Text1, Text2})
        paintBlackGreen(w);
    // A label's text starts at its top, as on the platform the layout was
    // drawn for: the part of "Visibilité :" that reaches under Text1 is empty.
    for (QLabel *label : {Label1, Label2, Label4, Label5})
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void FormDizovUrevi01::followCore()
{
    // The watch's requests are calls too; only the hourly one waits with the cursor.
    connect(m_core, &CirrolinkCore::callMade, this, [this](const QDateTime &when) {
        Label1->setText(QStringLiteral("Dernier : appel  : ") + when.toString(u"dd/MM/yyyy") + u' '
                        + when.toString(u"HH:mm:ss") + u' ');
    });
    connect(m_core, &CirrolinkCore::callStarted, this, [this] { setCursor(Qt::WaitCursor); });
    connect(m_core, &CirrolinkCore::requestSent, this, [this] { unsetCursor(); });
    connect(m_core, &CirrolinkCore::captionChanged, this, &QWidget::setWindowTitle);
    connect(m_core, &CirrolinkCore::retrying, this, [] { QApplication::beep(); });
    connect(m_core, &CirrolinkCore::ticked, this, [this] {
        setLight(Led1, Led1->palette().color(QPalette::Window) == LightOff ? LightOn : LightOff);
    });
    connect(m_core, &CirrolinkCore::pollingChanged, this, &FormDizovUrevi01::showPolling);
    connect(m_core, &CirrolinkCore::panelEntriesReady, this, &FormDizovUrevi01::showEntries);
    connect(m_core, &CirrolinkCore::bulletinComposed, this, [this](const QString &page) {
        RichTextBox1->clear();
        RichTextBox1->setPlainText(displayText(page));
    });
    // The signs: under the window, and the history's and the bulletin's in
    // the log as well.
    connect(m_core->signs(), &Signs::signSet, this,
            [this](const QString &source, const QString &text, const QString &detail) {
                m_notice->setNotice(source, text, detail);
                if (source == CirrolinkCore::bulletinSign() || source == CirrolinkCore::historySign())
                    qWarning().noquote() << (detail.isEmpty() ? text : detail);
            });
    connect(m_core->signs(), &Signs::signCleared, m_notice, &NoticeBar::clearNotice);
    // What the core said before the window was there to see it.
    const QMap<QString, Signs::Sign> &said = m_core->signs()->all();
    for (auto it = said.cbegin(); it != said.cend(); ++it)
        m_notice->setNotice(it.key(), it->text, it->detail);
    m_tray = new TrayState(m_core->stationBoard(), windowIcon(), this);
    connect(m_tray, &TrayState::activated, this, &FormDizovUrevi01::showBoard);
    // Without a notification service, the tray's balloon says it.
    connect(m_core, &CirrolinkCore::notificationUnavailable, this,
            [this](const QString &title, const QString &body, DesktopNotifier::Urgency urgency) {
                m_tray->showMessage(title, body, urgency == DesktopNotifier::Urgency::Critical);
            });
}

void FormDizovUrevi01::startOrStop()
{
    // Exactly "Start": any other caption stops.
    if (Command1->text() == u"Start")
        m_core->start();
    else
        m_core->stop();
}

void FormDizovUrevi01::showPolling(bool polling)
{
    Command1->setText(polling ? QStringLiteral("Stop") : QStringLiteral("Start"));
    if (polling)
        return;
    setLight(Led1, LightOff);
    unsetCursor();
}

void FormDizovUrevi01::showEntries(int, const PanelEntries &entries)
{
    appendEntry(Text1, entries.visibility);
    appendEntry(Text2, entries.ceiling);
}

void FormDizovUrevi01::selectStation()
{
    const int button = m_optionGroup->checkedId();
    m_core->selectStation(button >= 0 ? StationOfButton[button] : -1);
}

void FormDizovUrevi01::buildMenus()
{
    QMenu *options = menuBar()->addMenu(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("options"));
    fenetre_html = options->addAction(QStringLiteral("Fenetre creation Html"));
    fenetre_html->setObjectName(QStringLiteral("fenetre_html"));
    fenetre_html->setCheckable(true);
    // The pane's visibility, not the check mark, decides what a click does.
    connect(fenetre_html, &QAction::triggered, this, [this] { toggleHtmlPane(); });
    tableau = options->addAction(u"&Tableau des stations"_s);
    tableau->setObjectName(u"tableau"_s);
    tableau->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(tableau, &QAction::triggered, this, &FormDizovUrevi01::showBoard);
    // The watch: on from --watch or as it was left; the hourly cycle alone otherwise.
    suivi = options->addAction(u"&Suivi rapproché"_s);
    suivi->setObjectName(u"suivi"_s);
    suivi->setCheckable(true);
    suivi->setChecked(m_core->watchOn());
    connect(suivi, &QAction::toggled, m_core, &CirrolinkCore::setWatch);
    // Night mode and the wall display: for the board, remembered.
    options->addSeparator();
    QSettings *settings = m_options.settings;
    nuit = options->addAction(u"Mode &nuit (rouge sur noir)"_s);
    nuit->setObjectName(u"nuit"_s);
    nuit->setCheckable(true);
    nuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    nuit->setChecked(settings && settings->value(NightSetting, false).toBool());
    connect(nuit, &QAction::toggled, this, [this, settings](bool on) {
        if (settings)
            settings->setValue(NightSetting, on);
        applyLook();
    });
    mural = options->addAction(u"Affichage &mural (plein écran)"_s);
    mural->setObjectName(u"mural"_s);
    mural->setCheckable(true);
    mural->setShortcut(QKeySequence(Qt::Key_F11));
    mural->setChecked(settings && settings->value(WallSetting, false).toBool());
    connect(mural, &QAction::toggled, this, &FormDizovUrevi01::setWallDisplay);
    auto *addStation = options->addAction(u"&Ajouter une station…"_s);
    addStation->setObjectName(u"ajouterStation"_s);
    addStation->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    connect(addStation, &QAction::triggered, this, &FormDizovUrevi01::showStationsDialog);

    aide = menuBar()->addAction(QStringLiteral("&?"));
    aide->setObjectName(QStringLiteral("aide"));
    connect(aide, &QAction::triggered, this, &FormDizovUrevi01::showAbout);

    // F10 opens the menu bar, as on other desktops; a lone Alt does too (the style).
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setObjectName(QStringLiteral("menuShortcut"));
    connect(f10, &QShortcut::activated, this, [this, options] {
        menuBar()->setFocus(Qt::ShortcutFocusReason);
        menuBar()->setActiveAction(options->menuAction());
    });
}

void FormDizovUrevi01::afterFirstPaint()
{
    m_core->writeStartupBulletin();
    m_core->openStore();
    // The tray, where the desktop has one, shows the worst state of the
    // stations; without one the board lists the alerts alone.
    m_tray->show();
}

void FormDizovUrevi01::showStationsDialog()
{
    if (!m_stationsDialog) {
        auto *dialog = new StationsDialog(m_core->stationRoster(), m_options.stationCatalogue, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        m_stationsDialog = dialog;
    }
    m_stationsDialog->show();
    m_stationsDialog->raise();
    m_stationsDialog->activateWindow();
}

void FormDizovUrevi01::applyLook()
{
    const BoardTheme theme = BoardLook::themeFor(QApplication::palette(), nuit->isChecked());
    m_notice->setInk(BoardLook::sign(theme));
    if (m_boardWindow)
        m_boardWindow->setTheme(theme);
}

void FormDizovUrevi01::setWallDisplay(bool on)
{
    if (m_options.settings)
        m_options.settings->setValue(WallSetting, on);
    // The wall display is the board's: asking for it opens the board.
    if (on)
        showBoard();
    else if (m_boardWindow)
        m_boardWindow->setWallDisplay(false);
}

void FormDizovUrevi01::showBoard()
{
    if (!m_boardWindow) {
        m_boardWindow = new BoardWindow(m_core->stationBoard(), this);
        m_boardWindow->setHistory(m_core->history());
        m_boardWindow->setAttribute(Qt::WA_DeleteOnClose);
        // The board has no twip layout to fit: it reads in the desktop's own font.
        m_boardWindow->setFont(QApplication::font());
        // Its keys work from the board as from here.
        m_boardWindow->addActions({nuit, mural, tableau});
        applyLook();
    }
    if (mural->isChecked())
        m_boardWindow->setWallDisplay(true);
    m_boardWindow->show();
    m_boardWindow->raise();
    m_boardWindow->activateWindow();
}

bool FormDizovUrevi01::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    // The desktop turned light or dark: the board and the sign follow.
    if (event->type() == QEvent::ApplicationPaletteChange && nuit)
        applyLook();
    // The bulletin of the start, the history and the tray wait for the first
    // paint, so that the window shows at once; whatever wrote a bulletin
    // before it (a Start, or a window shown minimised and not painted for a
    // long while), the history is opened all the same.
    if (m_core && !m_startupDone) {
        if (event->type() == QEvent::Paint) {
            m_startupDone = true;
            QMetaObject::invokeMethod(this, &FormDizovUrevi01::afterFirstPaint, Qt::QueuedConnection);
        } else if (event->type() == QEvent::Show) {
            QTimer::singleShot(StartupBulletinLatestMs, this, [this] {
                if (!std::exchange(m_startupDone, true))
                    afterFirstPaint();
            });
        }
    }
    return handled;
}

void FormDizovUrevi01::toggleHtmlPane()
{
    if (RichTextBox1->isVisible()) {
        fenetre_html->setChecked(false);
        setOuterHeight(5820);
        RichTextBox1->hide();
    } else {
        setOuterHeight(7605);
        RichTextBox1->show();
        fenetre_html->setChecked(true);
    }
}

void FormDizovUrevi01::setOuterHeight(int outerTwips)
{
    const int frameExtra = frameGeometry().height() - geometry().height();
    m_clientHeight = twips(outerTwips) - frameExtra - menuBar()->sizeHint().height();
    applyHeight();
}

void FormDizovUrevi01::applyHeight()
{
    // The signs take room of their own under the controls: the window grows
    // by their height while they show, and nothing is covered.
    // A sign's lines wrap: its height is the one its width needs.
    int noticeHeight = 0;
    if (m_notice->isVisibleTo(this)) {
        m_notice->layout()->activate();
        noticeHeight = m_notice->hasHeightForWidth() ? m_notice->heightForWidth(twips(6285))
                                                     : m_notice->sizeHint().height();
        noticeHeight = qMax(noticeHeight, m_notice->minimumSizeHint().height());
    }
    m_notice->setGeometry(0, m_clientHeight, twips(6285), noticeHeight);
    setFixedHeight(menuBar()->sizeHint().height() + m_clientHeight + noticeHeight);
}

int FormDizovUrevi01::outerHeightTwips() const
{
    return pixelsToTwips(frameGeometry().height(), m_dpi);
}

int FormDizovUrevi01::twips(int value) const
{
    return twipsToPixels(value, m_dpi);
}

QRect FormDizovUrevi01::twipRect(int left, int top, int width, int height) const
{
    return twipsRect(left, top, width, height, m_dpi);
}

void FormDizovUrevi01::showAbout()
{
    if (!m_about)
        m_about = new AboutWindow(this);
    // Centred over the main window, not wherever the desktop puts tool windows.
    m_about->adjustSize();
    m_about->move(frameGeometry().center() - QPoint(m_about->width() / 2, m_about->height() / 2));
    m_about->show();
    m_about->activateWindow();
}

QString FormDizovUrevi01::quitQuestion(qsizetype lost, const QString &why)
{
    if (lost <= 0)
        return u"Quitter Cirrolink ?"_s;
    return u"%1 observation(s) en attente de l'historique seront perdues.\n%2\n\nQuitter Cirrolink quand même ?"_s.arg(
        QString::number(lost), why);
}

bool FormDizovUrevi01::askToQuit(const QString &question)
{
    if (m_options.confirmExit)
        return m_options.confirmExit(this, question);
    QMessageBox box(QMessageBox::Question, u"Cirrolink"_s, question, QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);  // the paths of the reason are data
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void FormDizovUrevi01::closeEvent(QCloseEvent *event)
{
    if (!m_quitting) {
        HistoryKeeper *history = m_core->history();
        if (history->waitingCount() > 0) {
            // Rows wait for the history: they go to a file of their own
            // first, on the history's thread, and the question comes when
            // it is known how many could not.
            event->ignore();
            if (m_settingAside)
                return;
            m_settingAside = true;
            history->setAsideWaiting(this, [this](qsizetype lost, const QString &why) {
                m_settingAside = false;
                if (askToQuit(quitQuestion(lost, why))) {
                    m_quitting = true;
                    close();
                }
            });
            return;
        }
        if (!askToQuit(quitQuestion(0, QString()))) {
            event->ignore();
            return;
        }
    }
    m_quitting = false;
    // The exchange under way is dropped: its answer is never shown.
    m_core->shutdown();
    if (m_about)
        m_about->close();
    event->accept();
}
