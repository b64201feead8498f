#include "formdizovurevi01.h"

#include "aboutwindow.h"
#include "boardwindow.h"
#include "boardsummary.h"
#include "bulletinfile.h"
#include "desktoplook.h"
#include "desktopnotifier.h"
#include "bulletinpage.h"
#include "fetchfailure.h"
#include "forecastfetch.h"
#include "metarreport.h"
#include "noticebar.h"
#include "observationstore.h"
#include "storesign.h"
#include "panelentries.h"
#include "plaintext.h"
#include "stationboard.h"
#include "stationwatch.h"
#include "stationroster.h"
#include "stationsdialog.h"
#include "stations.h"
#include "twips.h"

// The icon, compiled in: no image plugin is loaded to read it.
#include "cirrolink.xpm"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QApplication>
#include <QKeySequence>
#include <QPainter>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QDir>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString AppName = QStringLiteral("Cirrolink");
const QString BulletinNotice = QStringLiteral("bulletin");
const QString StoreNotice = QStringLiteral("store");

QString fetchNotice(int station)
{
    return QStringLiteral("fetch-%1").arg(station);
}

QString forecastNotice(int station)
{
    return QStringLiteral("forecast%1").arg(station);
}

const QString WatchSetting = QStringLiteral("suiviRapproche");
const QString NightSetting = QStringLiteral("tableau/modeNuit");
const QString WallSetting = QStringLiteral("tableau/affichageMural");

const QColor LightOff(128, 0, 0);
const QColor LightOn(255, 0, 0);

// The panels keep their last lines only, so weeks of hourly reports stay light.
constexpr int PanelLineLimit = 10000;

// Rows kept for another copy's lock are tried again this often.
constexpr int StoreRetryMs = 5000;

// The start-up bulletin is written at the latest this long after the window
// is shown, painted or not.
constexpr int StartupBulletinLatestMs = 1000;

// Station of each option button: "Louvigny" has no station in the roster.
constexpr std::array<int, 4> StationOfButton = {0, 1, -1, 2};

template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

void paintBlackGreen(QWidget *w)
{
    QPalette p = w->palette();
    for (auto role : {QPalette::Window, QPalette::Base})
        p.setColor(role, Qt::black);
    for (auto role : {QPalette::WindowText, QPalette::Text})
        p.setColor(role, QColor(0, 192, 0));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

QString displayText(const QString &crLfText)
{
    QString text = crLfText;
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Appends at the end and keeps the end in view.
void appendEntry(QPlainTextEdit *panel, const QString &entry)
{
    QTextCursor cursor = panel->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(displayText(entry));
    panel->setTextCursor(cursor);
    panel->ensureCursorVisible();
}

QPlainTextEdit *makePanel(QWidget *parent, const char *name, QRect geometry)
{
    auto *panel = named(new QPlainTextEdit(parent), name);
    panel->setGeometry(geometry);
    panel->setReadOnly(true);
    panel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    panel->setMaximumBlockCount(PanelLineLimit);
    panel->setLineWrapMode(QPlainTextEdit::NoWrap);
    return panel;
}

} // namespace

FormDizovUrevi01::FormDizovUrevi01(WindowOptions options, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                              | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                              | Qt::WindowCloseButtonHint)
    , m_options(std::move(options))
{
    // The bulletin goes where the program was started, even when it is
    // written a moment later.
    if (m_options.bulletinDirectory.isEmpty())
        m_options.bulletinDirectory = QDir::currentPath();
    setObjectName(QStringLiteral("FormDizovUrevi01"));
    setWindowTitle(QStringLiteral(" Cirrolink"));
    setWindowIcon(QIcon(QPixmap(cirrolink_xpm)));
    // Twips become pixels at the screen's logical DPI, as large fonts did on
    // the platform the layout was drawn for: text and geometry grow together.
    const int screenDpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    m_dpi = m_options.dpi > 0 ? m_options.dpi : screenDpi;
    setFont(DesktopLook::windowFont(qreal(m_dpi) / screenDpi));
    buildControls();
    buildMenus();
    // The board's stations are the roster's.
    QList<StationRoster::Entry> fixed;
    for (int station = 0; station < StationCount; ++station)
        fixed.append({stationCode(station), stationName(station).trimmed()});
    m_roster = new StationRoster(fixed, m_options.settings, this);
    m_roster->setObjectName(u"StationRoster"_s);
    QList<StationBoard::Station> stations;
    for (const auto &entry : m_roster->entries())
        stations.append({entry.code, entry.name});
    m_board = new StationBoard(stations, m_options.fetch.clockUtc, this);
    m_board->setObjectName(u"StationBoard"_s);
    m_cycle = new FetchCycle(m_options.fetch, &m_stations, this);
    m_forecasts = new ForecastFetch(m_options.fetch, this);
    m_watch = new StationWatch(m_options.fetch, m_options.watchIntervals, this);
    wireFetchCycle();
    wireAddedStations();
    // A fixed border: the client area is 6285 x 5160 twips under the menu bar.
    m_clientHeight = twips(5160);
    setFixedWidth(twips(6285));
    applyHeight();
    applyLook();
    load();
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
    QPalette ledPalette = Led1->palette();
    ledPalette.setColor(QPalette::Window, LightOff);
    Led1->setPalette(ledPalette);
    Command1 = named(new QPushButton(QStringLiteral("Start"), frame2), "Command1");
    Command1->setGeometry(twipRect(360, 240, 615, 255));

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

    // Captions stand on their frame line, and the controls inside stay below it.
    const QString frameLook = QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.55em; }"
        "QGroupBox#frame2 { margin-top: 0px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px;"
        " padding: 0px 2px; background-color: palette(window); }");
    for (QGroupBox *frame : {Frame1, frame2, Frame3})
        frame->setStyleSheet(frameLook);

    // Rows that wait for another copy's lock are tried again every few seconds.
    m_storeRetry = new QTimer(this);
    m_storeRetry->setObjectName(u"storeRetry"_s);
    m_storeRetry->setInterval(StoreRetryMs);
    connect(m_storeRetry, &QTimer::timeout, this, &FormDizovUrevi01::retryStore);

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

    connect(m_optionGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            selectStation();
    });
}

void FormDizovUrevi01::wireFetchCycle()
{
    connect(Command1, &QPushButton::clicked, this, &FormDizovUrevi01::startOrStop);

    connect(m_cycle, &FetchCycle::callStarted, this, [this](const QDateTime &when, int station) {
        Label1->setText(QStringLiteral("Dernier : appel  : ") + when.toString(u"dd/MM/yyyy") + u' '
                        + when.toString(u"HH:mm:ss") + u' ');
        setCursor(Qt::WaitCursor);
        setWindowTitle(stationCode(station) + QStringLiteral("  Connexion en cours..."));
    });
    connect(m_cycle, &FetchCycle::requestSent, this, [this] { unsetCursor(); });
    connect(m_cycle, &FetchCycle::reportReady, this, &FormDizovUrevi01::takeReport);
    connect(m_cycle, &FetchCycle::observationReceived, this, [this](int station, const StationObservation &o) {
        takeObservation(station, o);
        m_forecasts->request(station);  // after its report, on a connection of its own
    });
    // The watch compares its next requests with what the cycle brought.
    connect(m_cycle, &FetchCycle::fileReceived, m_watch, &StationWatch::reportSeen);
    connect(m_forecasts, &ForecastFetch::fileReceived, m_watch, &StationWatch::forecastSeen);
    // Forecasts: the board's; a failure has its sign as a report's has, a
    // missing file is only "no forecast".
    connect(m_forecasts, &ForecastFetch::forecastReceived, this, &FormDizovUrevi01::takeForecast);
    connect(m_forecasts, &ForecastFetch::forecastMissing, this, &FormDizovUrevi01::takeNoForecast);
    connect(m_forecasts, &ForecastFetch::forecastFailed, this, [this](int station, const FetchFailure &failure) {
        m_notice->setNotice(forecastNotice(station),
                            u"Prévision — "_s + failureNotice(stationCode(station), stationName(station), failure),
                            failure.detail);
    });
    // A report the watch finds takes the cycle's path: history, board,
    // panels, results, the bulletin of the selected station.
    connect(m_watch, &StationWatch::reportFound, this, [this](int station, const FetchedFile &file) {
        takeObservation(station, observationOf(file));
        // Stations added to the board have no panel, result or bulletin.
        if (station < StationCount)
            takeReport(decodedReport(file, m_options.fetch.todayUtc()), station);
    });
    connect(m_watch, &StationWatch::forecastFound, this, [this](int station, const FetchedFile &file) {
        takeForecast(station, StationForecast{file.text, file.dateLineUtc, file.fetchedUtc});
    });
    connect(m_watch, &StationWatch::forecastMissing, this, &FormDizovUrevi01::takeNoForecast);
    connect(m_watch, &StationWatch::answered, this, [this](int station, StationFile file) {
        m_notice->clearNotice(file == StationFile::Report ? fetchNotice(station) : forecastNotice(station));
    });
    connect(m_watch, &StationWatch::failed, this,
            [this](int station, StationFile file, const FetchFailure &failure, bool keepsFailing) {
                if (file == StationFile::Report)
                    m_board->recordFailure(station, m_options.fetch.clockUtc(), failure.reason(),
                                           failure.kind == FetchFailure::Kind::NotFound);
                // One failed ask is no news: a station that keeps failing
                // gets the cycle's sign; an added one has its card only.
                if (!keepsFailing || station >= StationCount)
                    return;
                const QString text = failureNotice(stationCode(station), stationName(station), failure);
                if (file == StationFile::Report)
                    m_notice->setNotice(fetchNotice(station), text, failure.detail);
                else
                    m_notice->setNotice(forecastNotice(station), u"Prévision — "_s + text, failure.detail);
            });
    // One notification a station and report, whatever it changed.
    connect(m_board, &StationBoard::alertsGathered, this, &FormDizovUrevi01::notifyAlerts);
    connect(m_board, &StationBoard::changed, this, &FormDizovUrevi01::showTrayState);
    connect(m_cycle, &FetchCycle::fetchFailed, this, [this](int station, const FetchFailure &failure) {
        // The board tells every failed try, retried or not.
        m_board->recordFailure(station, m_options.fetch.clockUtc(), failure.reason(),
                               failure.kind == FetchFailure::Kind::NotFound);
        if (!failure.retried) {
            m_forecasts->request(station);
            // Nothing is being connected any more: the caption no longer says so.
            setWindowTitle(QStringLiteral(" Cirrolink"));
        }
        // Nothing of the answer is shown as data: the sign says why, in
        // French; the system's own words go to the tool tip only.
        m_notice->setNotice(fetchNotice(station),
                            failureNotice(stationCode(station), stationName(station), failure),
                            failure.detail);
    });
    connect(m_cycle, &FetchCycle::retrying, this, [] { QApplication::beep(); });
    connect(m_cycle, &FetchCycle::ticked, this, [this] {
        QPalette p = Led1->palette();
        p.setColor(QPalette::Window, p.color(QPalette::Window) == LightOff ? LightOn : LightOff);
        Led1->setPalette(p);
    });
}

void FormDizovUrevi01::startOrStop()
{
    // Exactly "Start": any other caption stops.
    if (Command1->text() == u"Start") {
        Command1->setText(QStringLiteral("Stop"));
        m_cycle->start();
        if (suivi->isChecked())
            m_watch->start();
        return;
    }
    Command1->setText(QStringLiteral("Start"));
    m_cycle->stop();
    m_forecasts->stop();
    m_watch->stop();
    m_added->stop();
    for (int station = 0; station < StationCount; ++station) {
        m_notice->clearNotice(fetchNotice(station));
        m_notice->clearNotice(forecastNotice(station));
    }
    QPalette p = Led1->palette();
    p.setColor(QPalette::Window, LightOff);
    Led1->setPalette(p);
    unsetCursor();
    setWindowTitle(QStringLiteral("Metar KV"));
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
    bool watchOn = m_options.watch;
    if (m_options.settings)
        watchOn = watchOn || m_options.settings->value(WatchSetting, false).toBool();
    suivi->setChecked(watchOn);
    connect(suivi, &QAction::toggled, this, &FormDizovUrevi01::setWatch);
    // Night mode and the wall display: for the board, remembered.
    options->addSeparator();
    nuit = options->addAction(u"Mode &nuit (rouge sur noir)"_s);
    nuit->setObjectName(u"nuit"_s);
    nuit->setCheckable(true);
    nuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    nuit->setChecked(m_options.settings && m_options.settings->value(NightSetting, false).toBool());
    connect(nuit, &QAction::toggled, this, [this](bool on) {
        if (m_options.settings)
            m_options.settings->setValue(NightSetting, on);
        applyLook();
    });
    mural = options->addAction(u"Affichage &mural (plein écran)"_s);
    mural->setObjectName(u"mural"_s);
    mural->setCheckable(true);
    mural->setShortcut(QKeySequence(Qt::Key_F11));
    mural->setChecked(m_options.settings && m_options.settings->value(WallSetting, false).toBool());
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

void FormDizovUrevi01::setWatch(bool on)
{
    if (m_options.settings)
        m_options.settings->setValue(WatchSetting, on);
    // Only while polling is started.
    if (on && Command1->text() != u"Start")
        m_watch->start();
    else if (!on)
        m_watch->stop();
}

void FormDizovUrevi01::takeObservation(int station, const StationObservation &o)
{
    keepObservation(station, o);
    m_board->recordObservation(station,
                               BoardObservation{o.reportLine, o.observedUtc, o.fetchedUtc, o.disagreeingDateLineUtc});
}

void FormDizovUrevi01::takeReport(const MetarReport &report, int station)
{
    m_notice->clearNotice(fetchNotice(station));
    presentReport(report, station);
}

void FormDizovUrevi01::takeForecast(int station, const StationForecast &forecast)
{
    m_notice->clearNotice(forecastNotice(station));
    m_board->recordForecast(station, forecast.text, forecast.writtenUtc, forecast.fetchedUtc);
}

void FormDizovUrevi01::takeNoForecast(int station)
{
    m_notice->clearNotice(forecastNotice(station));
    m_board->recordNoForecast(station);
}

void FormDizovUrevi01::load()
{
    // Ticking the first button runs the selection; its bulletin is written
    // once the window has been painted.
    m_startupBulletinPending = true;
    Option1[0]->setChecked(true);
}

void FormDizovUrevi01::writeStartupBulletin()
{
    if (m_startupBulletinPending)
        WriteHtmlPage(m_stations.selected());
}

void FormDizovUrevi01::afterFirstPaint()
{
    writeStartupBulletin();
    openStore();
    // The tray, where the desktop has one, shows the worst state of the
    // stations; without one the board lists the alerts alone.
    if (!m_tray && QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(windowIcon(), this);
        m_tray->setObjectName(u"tray"_s);
        connect(m_tray, &QSystemTrayIcon::activated, this, &FormDizovUrevi01::showBoard);
        showTrayState();
        m_tray->show();
    }
}

ObservationStore *FormDizovUrevi01::observationStore() const
{
    return m_store && m_store->isOpen() ? m_store.get() : nullptr;
}

void FormDizovUrevi01::openStore()
{
    if (m_store || m_options.storeFolder.isEmpty())
        return;
    m_store = std::make_unique<ObservationStore>(m_options.storeFolder, m_options.fetch.clockUtc);
    QString message;
    const bool opened = m_store->open(&message);
    if (!message.isEmpty()) {
        // Without a history the program polls on; the sign says what is lost.
        const StoreSign sign = storeSign(message, *m_store);
        m_notice->setNotice(StoreNotice, sign.shortText, sign.fullText);
        qWarning().noquote() << message;
    }
    if (opened)
        restoreFromStore();
}

void FormDizovUrevi01::restoreFromStore()
{
    // Reopened, the board shows at once what was last known of each station.
    for (int station = 0; station < m_board->count(); ++station) {
        if (m_board->card(station).observation)
            continue;
        // Known before this run: it raises no alert, and no notification.
        if (const auto last = m_store->latest(m_board->card(station).code))
            m_board->restoreObservation(station, BoardObservation{last->report, last->observedUtc, last->fetchedUtc, {},
                                                                  last->corrected});
    }
}

void FormDizovUrevi01::keepObservation(int station, const StationObservation &o)
{
    openStore();  // a fetch before the first paint still keeps its report
    if (!m_store)  // a history refused at the start keeps its rows waiting too
        return;
    const QDateTime observed = o.observedUtc.isValid() ? o.observedUtc : o.fetchedUtc;
    QString error;
    const bool written =
        m_store->store(StoredObservation{m_board->card(station).code, observed, o.fetchedUtc, o.reportLine}, &error);
    showStoreOutcome(written, error);
}

void FormDizovUrevi01::retryStore()
{
    QString error;
    showStoreOutcome(m_store->retryPending(&error), error);
}

void FormDizovUrevi01::showStoreOutcome(bool written, const QString &error)
{
    // What happened to the file on the way (removed, replaced, moved aside)
    // is said even when the row went in.
    const QString notice = m_store->takeNotice();
    if (!notice.isEmpty()) {
        const StoreSign sign = storeSign(notice, *m_store);
        m_notice->setNotice(StoreNotice, sign.shortText, sign.fullText);
        qWarning().noquote() << notice;
    }
    const qsizetype pending = m_store->pendingCount();
    if (pending > 0) {
        if (!m_storeRetry->isActive())
            m_storeRetry->start();
    } else {
        m_storeRetry->stop();
    }
    if (written) {
        // A write that works again clears its own sign, not the one that
        // says a broken history was moved aside.
        if (m_storeWriteFailed && notice.isEmpty())
            m_notice->clearNotice(StoreNotice);
        m_storeWriteFailed = false;
        m_storeSign.clear();
        return;
    }
    // Another copy holding the lock a moment is no news: the rows wait in
    // memory, and only a wait of a minute gets its sign.
    if (pending > 0 && m_store->isOpen() && m_store->pendingForLock()
        && m_store->pendingForSecs() < ObservationStore::PendingSignAfterSecs)
        return;
    m_storeWriteFailed = true;
    const StoreSign sign = storeWaitSign(*m_store, error);
    const QString &text = sign.fullText;
    if (m_storeSign != text) {
        m_storeSign = text;
        m_notice->setNotice(StoreNotice, sign.shortText, text);
        qWarning().noquote() << text;
    }
}

void FormDizovUrevi01::showTrayState()
{
    if (!m_tray)
        return;
    const ColourState worst = m_board->worstState();
    const QString name = colourStateName(worst);
    // The board changes every minute (its ages); the icon only with the worst state.
    if (!m_trayShown || worst != m_trayState) {
        m_trayShown = true;
        m_trayState = worst;
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.drawPixmap(0, 0, windowIcon().pixmap(32, 32));
            if (worst != ColourState::None) {
                painter.setPen(QPen(Qt::black, 1.5));
                painter.setBrush(BoardLook::stateBadge(worst, BoardTheme::Light).background);
                painter.drawEllipse(QRectF(15.5, 15.5, 15, 15));
            }
        }
        m_tray->setIcon(QIcon(pixmap));
    }
    // The same lines as the top of the board, the worst first.
    QStringList lines{name.isEmpty() ? AppName : u"%1 — état le plus bas : %2"_s.arg(AppName, name)};
    lines += BoardSummary::lines(BoardSummary::rows(*m_board));
    const QString tip = PlainText::forToolTip(lines);
    if (m_tray->toolTip() != tip)
        m_tray->setToolTip(tip);
}

void FormDizovUrevi01::wireAddedStations()
{
    m_added = new AddedStationsFetch(m_options.fetch, m_options.addedStationSpacingMs, this);
    const auto addedCodes = [this] {
        QStringList codes;
        for (int i = m_roster->fixedCount(); i < m_roster->count(); ++i)
            codes.append(m_roster->entries().at(i).code);
        return codes;
    };
    m_added->setStations(addedCodes());
    const auto allCodes = [this] {
        QStringList codes;
        for (const auto &entry : m_roster->entries())
            codes.append(entry.code);
        return codes;
    };
    // The watch follows every station of the board, asking one at a time.
    m_watch->setStations(allCodes());
    m_watch->setStartSpacing(m_options.addedStationSpacingMs);
    connect(m_roster, &StationRoster::changed, this, [this, addedCodes, allCodes] {
        m_watch->setStations(allCodes());
        QList<StationBoard::Station> stations;
        for (const auto &entry : m_roster->entries())
            stations.append({entry.code, entry.name});
        m_board->setStations(stations);
        m_added->setStations(addedCodes());
        // A station just added shows what the history knows of it at once.
        if (observationStore())
            restoreFromStore();
    });
    // The added stations come after the three of the window, every hour:
    // they never delay them or the bulletin.
    connect(m_cycle, &FetchCycle::cycleEnded, m_added, &AddedStationsFetch::run);

    // Their reports and forecasts go to the board and the history only: the
    // panels, results and bulletin stay the window's three.
    connect(m_added, &AddedStationsFetch::fileReceived, this, [this](const QString &code, const FetchedFile &file) {
        const int station = m_board->indexOf(code);
        if (station < 0)
            return;
        if (file.file == StationFile::Forecast) {
            m_watch->forecastSeen(station, file);
            m_board->recordForecast(station, file.text, file.dateLineUtc, file.fetchedUtc);
            return;
        }
        m_watch->reportSeen(station, file);
        const StationObservation o = observationOf(file);
        keepObservation(station, o);
        m_board->recordObservation(station, BoardObservation{o.reportLine, o.observedUtc, o.fetchedUtc});
    });
    connect(m_added, &AddedStationsFetch::fetchFailed, this,
            [this](const QString &code, StationFile file, const FetchFailure &failure) {
                const int station = m_board->indexOf(code);
                if (station < 0)
                    return;
                const bool missing = failure.kind == FetchFailure::Kind::NotFound;
                if (file == StationFile::Forecast) {
                    if (missing)
                        m_board->recordNoForecast(station);
                    return;
                }
                m_board->recordFailure(station, m_options.fetch.clockUtc(), failure.reason(), missing);
            });
}

void FormDizovUrevi01::showStationsDialog()
{
    if (!m_stationsDialog) {
        auto *dialog = new StationsDialog(m_roster, m_options.stationCatalogue, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        m_stationsDialog = dialog;
    }
    m_stationsDialog->show();
    m_stationsDialog->raise();
    m_stationsDialog->activateWindow();
}

void FormDizovUrevi01::notifyAlerts(int station, const QList<BoardAlert> &alerts)
{
    if (alerts.isEmpty() || station < 0 || station >= m_board->count())
        return;
    const StationCard &card = m_board->card(station);
    const QString name = card.name.isEmpty() ? card.code : card.name;
    const QString title = u"%1 (%2)"_s.arg(name, card.code);
    // The title names the station: each line says only what changed.
    const QString prefix = name + u" : "_s;
    QStringList lines;
    bool critical = false;
    for (const BoardAlert &a : alerts) {
        lines.append(a.text.startsWith(prefix) ? a.text.mid(prefix.size()) : a.text);
        critical = critical || a.critical;
    }
    // A station in AMB, RED or LIFR is urgent, whatever this report changed.
    critical = critical || card.facts.colourState == ColourState::Amb || card.facts.colourState == ColourState::Red
        || card.facts.flightCategory == FlightCategory::Lifr;
    if (!m_notifier) {
        // Made at the first alert: the bus is not reached at start-up.
        m_notifier = new DesktopNotifier(m_options.notificationBus.value_or(QDBusConnection::sessionBus()), this);
        connect(m_notifier, &DesktopNotifier::unavailable, this,
                [this](const QString &t, const QString &body, DesktopNotifier::Urgency urgency) {
                    if (m_tray)
                        m_tray->showMessage(t, body,
                                            urgency == DesktopNotifier::Urgency::Critical ? QSystemTrayIcon::Critical
                                                                                          : QSystemTrayIcon::Warning);
                });
    }
    m_notifier->notify(card.code, title, lines.join(u'\n'),
                       critical ? DesktopNotifier::Urgency::Critical : DesktopNotifier::Urgency::Normal);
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
        m_boardWindow = new BoardWindow(m_board, this);
        m_boardWindow->setHistory(observationStore());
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
    if (m_startupBulletinPending) {
        if (event->type() == QEvent::Paint) {
            QMetaObject::invokeMethod(this, &FormDizovUrevi01::afterFirstPaint, Qt::QueuedConnection);
        } else if (event->type() == QEvent::Show) {
            // A window shown minimised may not be painted for a long while.
            QTimer::singleShot(StartupBulletinLatestMs, this, &FormDizovUrevi01::writeStartupBulletin);
        }
    }
    return handled;
}

void FormDizovUrevi01::selectStation()
{
    const int button = m_optionGroup->checkedId();
    if (button >= 0 && StationOfButton[button] >= 0)
        m_stations.select(StationOfButton[button]);
    else
        m_stations.select(m_stations.selected());
    if (!m_startupBulletinPending)
        WriteHtmlPage(m_stations.cursor());
}

void FormDizovUrevi01::presentReport(const MetarReport &report, int station)
{
    const PanelEntries entries = composePanelEntries(stationName(station), report);
    appendEntry(Text1, entries.visibility);
    appendEntry(Text2, entries.ceiling);
    m_results.store(station, report);
    if (m_stations.selected() == station)
        WriteHtmlPage(station);
    setWindowTitle(QStringLiteral("Cirrolink - Zavur"));
}

bool FormDizovUrevi01::WriteHtmlPage(int station)
{
    m_startupBulletinPending = false;
    RichTextBox1->clear();
    const QString page = bulletinPage(stationName(station), m_results, station);
    RichTextBox1->setPlainText(displayText(page));

    const BulletinFile file(m_options.bulletinDirectory);
    QString error;
    if (!file.write(bulletinBytes(page), &error)) {
        const QString text = QStringLiteral("Bulletin non enregistré : %1 (%2)").arg(file.path(), error);
        m_notice->setNotice(BulletinNotice, text);
        qWarning().noquote() << text;
        return false;
    }
    m_notice->clearNotice(BulletinNotice);
    return true;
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

void FormDizovUrevi01::closeEvent(QCloseEvent *event)
{
    const bool quit = m_options.confirmExit
        ? m_options.confirmExit(this)
        : QMessageBox::question(this, AppName, QStringLiteral("Quitter Cirrolink ?"),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            == QMessageBox::Yes;
    if (!quit) {
        event->ignore();
        return;
    }
    // The exchange under way is dropped: its answer is never shown.
    m_cycle->stop();
    m_forecasts->stop();
    m_watch->stop();
    if (m_about)
        m_about->close();
    event->accept();
}
