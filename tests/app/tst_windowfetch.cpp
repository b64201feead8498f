/*
 * Drives the main window end to end against local report servers and checks everything a fetch
 * cycle touches: the two text panels, caption, cursor, light, bulletin file, notice bar, station
 * board and history store. Before each test, init gives fresh scratch folders and a copy of the
 * sample station files, so no test sees another's bulletin, history or edited stations. Windows
 * are built through makeWindow or makeWindowWithHistory, which both end in showWindow; it waits
 * for the start-up bulletin, so a test can take the bulletin's bytes before pressing Start and
 * compare them later. The Command1 button toggles, so a second click on it is a Stop. A few tests
 * run the built program or the report server as child processes and watch their output, files and
 * memory map instead of the in-process window.
 */
#include "boardsummary.h"
#include "boardwindow.h"
#include "formdizovurevi01.h"
#include "headlessservice.h"
#include "fetchcycle.h"
#include "forecastfetch.h"
#include "stationboard.h"
#include "stationwatch.h"
#include "historystripview.h"
#include "noticebar.h"
#include "historykeeper.h"
#include "observationstore.h"
#include "testsupport.h"

#include <QAction>
#include <QDir>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolTip>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using TestSupport::readWholeFile;

namespace {

// The panels and Nancy's bulletin after a cycle over the sample stations.
const QString SamplesVisibility = u"Nancy  12/12/2026 - 12:00\nsupérieure à 10 Km\n\n"
                                  "Frescaty  12/12/2026 - 12:00\nmax 4000 mètres\n\n"
                                  "Ochey  12/12/2026 - 12:00\nmax 1400 mètres\n\n"_s;
// Expected second panel after one cycle: one block per station in fetch order, one cloud layer per
// line, each block closed by a blank line.
const QString SamplesCeiling = u"Nancy  12/12/2026 - 12:00\nQuelques nuages à 1200 mètres.\n"
                               "Nuages fragmentés à 3000 mètres.\n\n"
                               "Frescaty  12/12/2026 - 12:00\nNuages épars à 200 mètres.\n"
                               "Nuages fragmentés à 500 mètres.\nCiel couvert à 900 mètres.\n\n"
                               "Ochey  12/12/2026 - 12:00\nCiel couvert à 100 mètres.\n\n"_s;
// Expected bulletin file, compared as raw bytes with readWholeFile, so no text decoding happens on
// either side; unlike the panels its lines end in CR LF.
const QByteArray SamplesNancyBulletin(
    "<b><body text='#009900' bgcolor='#000000'>Nancy  12/12/2026 - 12:00<BR>"
    "Visibilit\xE9: sup\xE9rieure \xE0 10 Km\r\n\r\n<BR>Plafond  : "
    "Quelques nuages \xE0 1200 m\xE8tres.\r\nNuages fragment\xE9s \xE0 3000 m\xE8tres.\r\n</b>");

// Counts the station entries in a panel by their heading's " - " between date and time;
// SamplesVisibility, for example, gives 3.
int entries(QPlainTextEdit *panel)
{
    return panel->toPlainText().count(u" - "_s);
}

// Answers every connection with the same bytes, then closes.
class ScriptedServer : public QTcpServer
{
public:
    // Answers with the fixed reply once a request's header is complete; tests read the port back
    // through serverPort().
    explicit ScriptedServer(QByteArray reply) : m_reply(std::move(reply))
    {
        // Without a port argument the system picks a free loopback port.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // The socket is parented to the server, so it lives no longer than the server does.
            QTcpSocket *peer = nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, peer, [this, peer] {
                // A request header ends with an empty line, so the reply goes out only after the
                // client has sent its whole request.
                if (peer->readAll().endsWith("\r\n\r\n")) {
                    peer->write(m_reply);
                    // disconnectFromHost waits until the written bytes are sent, so the client
                    // reads the full reply and then the end of the stream.
                    peer->disconnectFromHost();
                }
            });
        });
    }

private:
    // Raw bytes sent back to every client, status line and headers included.
    QByteArray m_reply;
};

} // namespace

class TestWindowFetch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startFetchesShowsAndStops();
    void captionLeavesConnectingWhenTheTriesEnd();
    void captionOtherThanStartStops_data();
    void captionOtherThanStartStops();
    void lightBlinks();
    void yesDuringAFetchWritesNothingMore();
    void refusedAnswerIsSignedAndNotShown();
    void signClearsAfterTheStationsNextGoodFetch();
    void cutAnswerKeepsWhatWasShown();
    void serverTextIsNeverMarkup_data();
    void serverTextIsNeverMarkup();
    void endToEndWithTheStandInProcess();
    void crLfLineEndsEndToEnd();
    void badReportsAreNeitherShownNorKept_data();
    void badReportsAreNeitherShownNorKept();
    void dateLineDisagreementIsNotedOnTheBoard();
    void watchItemIsOffByDefaultAndRemembered();
    void watchFindsANewReportAllTheWayToTheBulletin();
    void boardFillsItsCardsAndSaysWhichIsMute();
    void historyOpensWhateverWroteTheFirstBulletin();
    void everyReportIsKeptOnce();
    void aForecastIsWeighedAgainstTheReportBeforeIt();
    void aForecastWhoseAskFailedIsNotWaitedFor();
    void headlessFaceWritesTheWindowsBulletinAndHistory();
    void fullDiskKeepsTheReportsUntilThereIsRoom();
    void boardTellsAFailedTryAtOnce();
    void reopenedBoardShowsTheKeptReports();
    void unusableHistoryIsSignedAndPollingGoesOn();
    void historyMendedLaterFillsTheBoard();
    void brokenHistoryIsMovedAsideAndSigned();
    void exportWritesTheStationsObservations();
    void historyCheckedOnDemandFromTheBoard();
    void refusedCertificateIsShown_data();
    void refusedCertificateIsShown();
    void fileSizeLimitAtStartIsSignedNotFatal();
    void startUpLoadsNoImagePlugin();

private:
    // The default tick of one hour and 7200 ticks per cycle keep the window's timers from starting
    // another cycle during a test; tests that want repeated cycles pass 20 ms ticks and a small
    // tick count.
    std::unique_ptr<FormDizovUrevi01> makeWindow(quint16 port, int tickMs = 3600 * 1000, int ticksPerCycle = 7200);
    // The same window, keeping its history in `storeFolder`.
    std::unique_ptr<FormDizovUrevi01> makeWindowWithHistory(quint16 port, const QString &storeFolder);
    // Every window of these tests is created here or is built by hand with the same wait for the
    // start-up bulletin.
    std::unique_ptr<FormDizovUrevi01> showWindow(const WindowOptions &options);
    // Looks a widget up by object name anywhere under the window; the result is null if no child
    // of that type has the name.
    template <typename T>
    T *child(FormDizovUrevi01 *w, const char *name)
    {
        return w->findChild<T *>(QString::fromLatin1(name));
    }
    // The first notice bar found under the window, whatever its object name.
    static NoticeBar *notice(FormDizovUrevi01 *w) { return w->findChild<NoticeBar *>(); }
    // The bulletin goes to the scratch folder given to windowOptions, so each test starts with its
    // own file.
    QString bulletinPath() const { return m_dir->filePath(u"metar_visu_kv01.html"_s); }

    // Scratch folder for the bulletin, settings and history; replaced in init before each test,
    // which deletes the previous folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The station files the local server serves; tests edit or remove them before starting the
    // server to change its answers.
    std::unique_ptr<QTemporaryDir> m_stations;
    // Its address goes into every window's options, so a test can change it while a window is
    // open; yesDuringAFetchWritesNothingMore sets it to true just before closing its window.
    bool m_answer = true;
};

// QtTest calls this before every test function, data rows included.
void TestWindowFetch::init()
{
    // Tests close and destroy several windows in turn; without this, closing the last one would
    // make the application quit mid-run.
    qApp->setQuitOnLastWindowClosed(false);
    m_dir = std::make_unique<QTemporaryDir>();
    m_stations = std::make_unique<QTemporaryDir>();
    // Each test gets an untouched copy of the samples, so edits made by one test do not leak into
    // the next.
    QVERIFY(TestSupport::copySampleStations(m_stations->path()));
}

std::unique_ptr<FormDizovUrevi01> TestWindowFetch::makeWindow(quint16 port, int tickMs, int ticksPerCycle)
{
    // The options read m_answer through its address, so later changes to it reach the window.
    WindowOptions options = TestSupport::windowOptions(m_dir->path(), port, &m_answer);
    options.fetch.tickIntervalMs = tickMs;
    options.fetch.ticksPerCycle = ticksPerCycle;
    return showWindow(options);
}

std::unique_ptr<FormDizovUrevi01> TestWindowFetch::makeWindowWithHistory(quint16 port, const QString &storeFolder)
{
    // The history folder is set here; makeWindow leaves it as windowOptions chose.
    WindowOptions options = TestSupport::windowOptions(m_dir->path(), port, &m_answer);
    options.storeFolder = storeFolder;
    return showWindow(options);
}

std::unique_ptr<FormDizovUrevi01> TestWindowFetch::showWindow(const WindowOptions &options)
{
    // The window is not shown until after construction, so tests that need work before the first
    // paint build their window by hand instead.
    auto window = std::make_unique<FormDizovUrevi01>(options);
    window->show();
    // The start-up bulletin follows the first paint.
    if (!QTest::qWaitFor([&window] { return !window->core()->startupBulletinPending(); }))
        qWarning("the start-up bulletin was not written");
    return window;
}

// One cycle against the sample stations, then every label of the three cards on the board is read
// back.
void TestWindowFetch::boardFillsItsCardsAndSaysWhichIsMute()
{
    // Frescaty's file is two days old: its station is mute, whatever its report says.
    QVERIFY(TestSupport::writeWholeFile(
        QDir(m_stations->path()).filePath(u"LFSF.TXT"_s),
        "2026/12/10 11:00\nLFSF 101100Z AUTO 23012KT 9999 FEW040 07/06 Q1012\n"));
    // Serves the files from m_stations, including the rewritten Frescaty file.
    auto server = TestSupport::startStandIn(m_stations->path());
    auto window = makeWindow(server->port());
    // Opens the station board before Start, so the board is filled as the reports arrive.
    window->findChild<QAction *>(u"tableau"_s)->trigger();
    auto *board = window->findChild<BoardWindow *>();
    QVERIFY(board);
    QVERIFY(board->isVisible());
    QCOMPARE(board->windowTitle(), u"Tableau des stations"_s);
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    // Ochey is the last station of the cycle, so its card holding a report means all three cards
    // have been filled.
    QTRY_VERIFY(window->core()->stationBoard()->card(2).observation.has_value());

    // Finds a named label inside the card's group box, cards being named card0 to card2 in station
    // order.
    const auto label = [board](int card, const char *name) {
        return board->findChild<QGroupBox *>(u"card%1"_s.arg(card))->findChild<QLabel *>(QLatin1StringView(name));
    };
    // With the clock at 13:05 UTC, Nancy's 11:00 report is 2 h 05 old and counts as old, not mute.
    QCOMPARE(label(0, "age")->text(), u"il y a 2 h 05 — ancien"_s);
    // Frescaty's file is dated two days earlier at 11:00, so its age is 2 days 2 h, and that file
    // age makes it mute.
    QCOMPARE(label(1, "age")->text(), u"il y a 2 j 2 h — muet"_s);
    QCOMPARE(label(2, "age")->text(), u"il y a 2 h 05 — ancien"_s);
    // The observation is shown in UTC and in Nancy's local time, one hour ahead here.
    QCOMPARE(label(0, "observed")->text(), u"12/12/2026 11 h 00 UTC, 12 h 00 à Nancy"_s);
    QCOMPARE(label(0, "lastFetch")->text(), u"12/12/2026 13 h 05 UTC, réussi"_s);
    QCOMPARE(label(0, "state")->text(), u"BLU"_s);
    QCOMPARE(label(0, "category")->text(), u"VFR"_s);
    // Ochey's 1400 m of visibility and overcast sky at 400 ft put it in the worst category of the
    // three.
    QCOMPARE(label(2, "state")->text(), u"AMB"_s);
    QCOMPARE(label(2, "category")->text(), u"LIFR"_s);
    // The report's 1400 and 1000 give the prevailing and the minimum visibility, shown with
    // non-breaking spaces before units.
    QCOMPARE(label(2, "visibility")->text(), u"1,4\u00a0km, visibilité minimale 1000\u00a0m"_s);
    // OVC004 means overcast at 400 ft, about 120 m; as the first broken or overcast layer it is
    // also the ceiling.
    QCOMPARE(label(2, "clouds")->text(),
             u"ciel couvert à 400\u00a0ft (120\u00a0m)\nplafond (première couche BKN/OVC) : 400\u00a0ft (120\u00a0m)"_s);
    // The board's freshness agrees with the card's label: mute for the stale file.
    QCOMPARE(window->core()->stationBoard()->freshness(1), Freshness::Mute);

    // The forecasts follow the reports on their own connection.
    QTRY_VERIFY(window->core()->stationBoard()->card(2).forecast.has_value());
    QTRY_VERIFY(window->core()->stationBoard()->card(0).forecast.has_value());
    // Frescaty has no forecast file in the samples, so its card is marked as having none instead
    // of waiting.
    QTRY_VERIFY(window->core()->stationBoard()->card(1).noForecast);
    QCOMPARE(label(0, "forecast")->text(),
             u"émise le 12/12 à 11 h 00 UTC (il y a 2 h 05), valable du 12/12 12 h au 13/12 12 h UTC"_s);
    const auto *period = board->findChild<QGroupBox *>(u"card0"_s)->findChild<QLabel *>(u"periodText"_s);
    // The period line is checked only for its opening; the weather that follows depends on the
    // forecast's groups.
    QVERIFY2(period->text().startsWith(u"prévision du 12 à 12\u00a0h au 13 à 9\u00a0h UTC : "_s), qPrintable(period->text()));
    QCOMPARE(label(1, "forecast")->text(), u"pas de prévision"_s);
    // From 13 h UTC: Nancy's TEMPO of 15 to 18 h gives GRN, then its BECMG from 22 h YLO1.
    const QList<ColourState> line = window->core()->stationBoard()->forecastLine(0);
    QCOMPARE(line[0], ColourState::Blu);
    QCOMPARE(line[2], ColourState::Grn);
    QCOMPARE(line[9], ColourState::Ylo1);
    // No forecast failure reached the notice bar.
    QVERIFY(!notice(window.get())->text().contains(u"Prévision"_s));
}

// The first failed try is recorded on the board at once, while the retries go on.
void TestWindowFetch::boardTellsAFailedTryAtOnce()
{
    // Nothing listens: the try is retried without end, and the board says so meanwhile.
    auto window = makeWindow(TestSupport::freeLoopbackPort());
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    // lastFetch is set by the first refusal, without waiting for the retries to end.
    QTRY_VERIFY(window->core()->stationBoard()->card(0).lastFetch.has_value());
    const FetchOutcome outcome = *window->core()->stationBoard()->card(0).lastFetch;
    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.reason, u"connexion refusée"_s);
    // The failure carries the window's clock time, seconds included.
    QCOMPARE(outcome.whenUtc, QDateTime(QDate(2026, 12, 12), QTime(13, 5, 33), Qt::UTC));
    // Stops the retries so they do not run on after the test.
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);  // Stop
}

// The window is built on the stack and its start-up bulletin written by hand, so showWindow's wait
// never runs.
void TestWindowFetch::historyOpensWhateverWroteTheFirstBulletin()
{
    // A bulletin written before the window's first paint (a Start at once,
    // or a window shown minimised) still leaves the history to be opened.
    WindowOptions options = TestSupport::windowOptions(m_dir->path(), TestSupport::freeLoopbackPort(), &m_answer);
    options.storeFolder = m_dir->filePath(u"history"_s);
    FormDizovUrevi01 window(options);
    // Writing the bulletin before show() stands for a Start pressed at once or a minimised window.
    window.core()->writeStartupBulletin();
    QVERIFY(!window.core()->startupBulletinPending());
    window.show();
    // The history must still be opened once the window is shown, though the first-paint path found
    // no bulletin to write.
    QTRY_VERIFY(window.core()->history()->isAvailable());
}

// Holds the history's database locked while a cycle runs, so the report reaches the board only
// after its forecast has arrived.
void TestWindowFetch::aForecastIsWeighedAgainstTheReportBeforeIt()
{
    auto server = TestSupport::startStandIn(m_stations->path());
    auto window = makeWindowWithHistory(server->port(), m_dir->filePath(u"history"_s));
    QTRY_VERIFY(window->core()->history()->isAvailable());
    // Another copy holds the history's lock: Nancy's report waits on the
    // history's thread while its forecast comes back.
    {
        // A named connection leaves Qt's default connection alone and lets it be removed by name
        // below.
        QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
        other.setDatabaseName(window->core()->history()->path());
        QVERIFY(other.open());
        QSqlQuery lock(other);
        // An exclusive transaction keeps every other connection from writing, so the history's
        // thread blocks on Nancy's report.
        QVERIFY(lock.exec(u"BEGIN EXCLUSIVE"_s));
        // The spy exists before Start, so the first forecast signal cannot be missed.
        QSignalSpy forecasts(window->findChild<ForecastFetch *>(), &ForecastFetch::forecastReceived);
        QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
        // The forecast has come back while the report is still held up by the lock.
        QTRY_VERIFY(!forecasts.isEmpty());
        // Rolling back frees the lock so the blocked write can go ahead; the query and connection
        // are then released.
        QVERIFY(lock.exec(u"ROLLBACK"_s));
        lock.finish();
        other.close();
    }
    // Qt removes a connection only when no QSqlDatabase or query object uses it, hence the closed
    // block above.
    QSqlDatabase::removeDatabase(u"other"_s);
    // The board took the report first: the forecast's rain is worse than it.
    StationBoard *board = window->core()->stationBoard();
    QTRY_VERIFY(board->card(0).forecast.has_value());
    QVERIFY(board->card(0).observation.has_value());
    // Exactly one alert means the forecast was weighed once, against the report taken before it,
    // and not against an empty card.
    QVERIFY2(board->recentAlerts().filter(u"Nancy : GRN prévu à 15 h UTC (jusqu'ici BLU)"_s).size() == 1,
             qPrintable(board->recentAlerts().join(u" | "_s)));
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);  // Stop
}

// Nancy's report succeeds but her forecast request gets a 500, and the board must show the
// forecast as unavailable instead of waiting for it.
void TestWindowFetch::aForecastWhoseAskFailedIsNotWaitedFor()
{
    // Nancy's report comes; its forecast's ask meets a server error.
    TestSupport::ScriptedServer server([](const QByteArray &request) -> QByteArray {
        // A request line reads method, path and version separated by spaces; value(1) gives an
        // empty path if the line is shorter.
        const QByteArray path = request.split(' ').value(1);
        if (path.endsWith("/metar/stations/LFSN.TXT")) {
            const QByteArray body = "2026/12/12 13:00\nLFSN 121300Z 24010KT 9999 FEW040 08/03 Q1015\n";
            // Content-Length is taken from the body itself so the client reads exactly the report.
            return "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        }
        if (path.endsWith("/taf/stations/LFSN.TXT"))
            return "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";
        // Any other path, the other stations included, gets a 404.
        return "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    });
    auto window = makeWindow(server.port());
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    StationBoard *board = window->core()->stationBoard();
    // The failure text appears on the card once the forecast request has failed.
    QTRY_VERIFY(!board->card(0).forecastFailure.isEmpty());
    const SummaryRow row = BoardSummary::row(*board, 0);
    QCOMPARE(row.comingText, u"prévision indisponible"_s);
    // The summary's tool tip repeats the card's failure text, so the reason stays visible.
    QVERIFY2(row.comingTip.contains(board->card(0).forecastFailure), qPrintable(row.comingTip));
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);  // Stop
}

// Two full cycles fetch the same unchanged files; the history must hold each report once, not once
// per cycle.
void TestWindowFetch::everyReportIsKeptOnce()
{
    auto server = TestSupport::startStandIn(m_stations->path());
    auto window = makeWindowWithHistory(server->port(), m_dir->filePath(u"history"_s));
    QTRY_VERIFY(window->core()->history()->isAvailable());
    auto *start = child<QPushButton>(window.get(), "Command1");
    // Each round starts a cycle, waits until Ochey has a date and the station cursor is back at 0,
    // then stops.
    for (int cycle = 0; cycle < 2; ++cycle) {
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_COMPARE(window->core()->stationResults().ResultDate[2].isEmpty(), false);
        QTRY_COMPARE(window->core()->stations().cursor(), 0);
        QTest::mouseClick(start, Qt::LeftButton);  // Stop
    }
    HistoryKeeper *history = window->core()->history();
    // The second fetch of an identical report added no row.
    QCOMPARE(TestSupport::allKept(history, u"LFSN"_s).size(), 1);
    QCOMPARE(TestSupport::allKept(history, u"LFSF"_s).size(), 1);
    const StoredObservation o = *TestSupport::latestKept(history, u"LFSO"_s);
    QCOMPARE(o.observedUtc, QDateTime(QDate(2026, 12, 12), QTime(11, 0), Qt::UTC));
    // The fetch time is kept to the minute: 13:05:33 on the clock is stored as 13:05.
    QCOMPARE(o.fetchedUtc, QDateTime(QDate(2026, 12, 12), QTime(13, 5), Qt::UTC));
    QCOMPARE(o.report, u"LFSO 121100Z AUTO 00000KT 1400 1000 R26/1900N BR OVC004 04/04 Q1021"_s);
    // Storing went through without any notice.
    QVERIFY(!notice(window.get())->isVisible());
}

// The same server answers the window and a second core without a screen; each writes its own
// bulletin and history in its own folder.
void TestWindowFetch::headlessFaceWritesTheWindowsBulletinAndHistory()
{
    // The same answers, once through the window and its Start, once without
    // a screen: the same bulletin, byte for byte, and the same history.
    auto server = TestSupport::startStandIn(m_stations->path());
    auto window = makeWindowWithHistory(server->port(), m_dir->filePath(u"history"_s));
    QTRY_VERIFY(window->core()->history()->isAvailable());
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    QTRY_COMPARE(window->core()->stationResults().ResultDate[2].isEmpty(), false);
    const QByteArray windowBulletin = readWholeFile(bulletinPath());
    QVERIFY(windowBulletin.contains("Nancy  12/12/2026 - "));

    QTemporaryDir elsewhere;
    // A separate scratch folder keeps the headless bulletin and history apart from the window's.
    CoreOptions options = TestSupport::coreOptions(elsewhere.path(), server->port());
    options.storeFolder = elsewhere.filePath(u"history"_s);
    // The callback receives bytes from the service; here they are thrown away.
    HeadlessService headless(options, 0, [](const QByteArray &) {});
    headless.run();
    QTRY_COMPARE(headless.core()->stationResults().ResultDate[2].isEmpty(), false);
    // The headless bulletin must match the window's byte for byte.
    QCOMPARE(readWholeFile(QDir(elsewhere.path()).filePath(u"metar_visu_kv01.html"_s)), windowBulletin);
    for (const QString &code : {u"LFSN"_s, u"LFSF"_s, u"LFSO"_s})
        QCOMPARE(TestSupport::allKept(headless.core()->history(), code), TestSupport::allKept(window->core()->history(), code));
    // Stops the headless service's polling before its objects go out of scope.
    headless.stop();
}

// A report met by a full disk waits in memory with a notice, and is written once the retry timer
// finds room.
void TestWindowFetch::fullDiskKeepsTheReportsUntilThereIsRoom()
{
    auto server = TestSupport::startStandIn(m_stations->path());
    auto window = makeWindowWithHistory(server->port(), m_dir->filePath(u"history"_s));
    QTRY_VERIFY(window->core()->history()->isAvailable());
    HistoryKeeper *history = window->core()->history();
    // SQLite keeps a write-ahead log next to the database, with the -wal suffix used below.
    const QString storePath = m_dir->filePath(u"history/observations.sqlite"_s);
    auto *start = child<QPushButton>(window.get(), "Command1");
    int cycles = 0;
    // Each cycle adds three entries, since the panel keeps earlier cycles, so after n cycles the
    // count is 3 × n.
    const auto cycle = [&] {
        QTest::mouseClick(start, Qt::LeftButton);
        ++cycles;
        QTRY_COMPARE(entries(child<QPlainTextEdit>(window.get(), "Text1")), 3 * cycles);
        QTest::mouseClick(start, Qt::LeftButton);  // Stop
    };
    cycle();
    // The first cycle's last report is in the history before the disk is made full.
    QTRY_VERIFY(TestSupport::latestKept(history, u"LFSO"_s).has_value());

    // Nancy's next report, met by a full disk: kept in memory, said at once.
    QVERIFY(TestSupport::writeWholeFile(m_stations->filePath(u"LFSN.TXT"_s),
                                        "2026/12/12 11:30\nLFSN 121130Z AUTO 24010KT 9999 FEW040 08/03 Q1015\n"));
    {
        // The process's file size limit is lowered to the log's present size, so any write that
        // would grow it fails; leaving the block lifts the limit.
        TestSupport::ScopedFileSizeLimit full{rlim_t(QFileInfo(storePath + u"-wal"_s).size())};
        cycle();
        // The row that could not be written is held in the waiting queue.
        QTRY_VERIFY(history->waitingCount() > 0);
        QTRY_VERIFY(notice(window.get())->text().startsWith(u"Historique en attente : "_s));
        QVERIFY2(notice(window.get())->text().contains(u"disque plein"_s), qPrintable(notice(window.get())->text()));
    }
    // The queued row has not been written: the history still holds only the first cycle's report.
    QCOMPARE(TestSupport::allKept(history, u"LFSN"_s).size(), 1);

    // Room again: the next retry writes it, and the sign goes.
    auto *retry = window->findChild<QTimer *>(u"storeRetry"_s);
    // The retry timer was armed by the failure.
    QVERIFY(retry && retry->isActive());
    // A 1 ms interval makes it fire now instead of after its own interval.
    retry->start(1);
    QTRY_COMPARE(history->waitingCount(), 0);
    // The waiting row is written: two reports for Nancy, the newer one last.
    QCOMPARE(TestSupport::allKept(history, u"LFSN"_s).size(), 2);
    QCOMPARE(TestSupport::latestKept(history, u"LFSN"_s)->report, u"LFSN 121130Z AUTO 24010KT 9999 FEW040 08/03 Q1015"_s);
    QTRY_VERIFY(!notice(window.get())->isVisible());
}

// A history written before any window opens is shown on the board at start, before any fetch.
void TestWindowFetch::reopenedBoardShowsTheKeptReports()
{
    const QString folder = m_dir->filePath(u"history"_s);
    {
        // The store is closed at the end of the block, before the window opens the same file.
        ObservationStore store(folder);
        QString message, error;
        QVERIFY(store.open(&message));
        const QDateTime observed(QDate(2026, 12, 12), QTime(12, 30), Qt::UTC);
        // The fields are station, observation time, fetch time and report; this one was observed
        // at 11:30 and fetched an hour later.
        QVERIFY(store.store({u"LFSN"_s, observed.addSecs(-3600), observed, u"LFSN 121130Z 24010KT 9999 BKN040 08/03 Q1015"_s}, &error));
        QVERIFY(store.store({u"LFSN"_s, observed, observed, u"LFSN 121230Z 24010KT 3000 BR BKN008 08/07 Q1014"_s}, &error));
        // Ochey's only report is three days old.
        QVERIFY(store.store({u"LFSO"_s, observed.addDays(-3), observed, u"LFSO 091230Z 00000KT CAVOK 02/M01 Q1030"_s}, &error));
    }
    // A new start: no fetch yet, the clock at 13:05:33 UTC.
    auto window = makeWindowWithHistory(TestSupport::freeLoopbackPort(), folder);
    QTRY_VERIFY(window->core()->stationBoard()->card(0).observation.has_value());
    StationBoard *board = window->core()->stationBoard();
    // 13:05:33 less 12:30 gives the 35 minutes shown.
    QCOMPARE(board->ageText(0), u"il y a 35 min"_s);
    QCOMPARE(board->freshness(0), Freshness::Current);
    // The latest report, with mist and a broken layer at 800 ft, sets the card's colour.
    QCOMPARE(board->card(0).facts.colourState, ColourState::Ylo1);
    // Frescaty has nothing stored, so its card stays empty.
    QVERIFY(!board->card(1).observation);
    // Ochey's three-day-old report counts as mute.
    QCOMPARE(board->freshness(2), Freshness::Mute);
    // The panels wait for Start, as ever.
    QVERIFY(child<QPlainTextEdit>(window.get(), "Text1")->toPlainText().isEmpty());

    window->findChild<QAction *>(u"tableau"_s)->trigger();
    auto *strip = window->findChild<BoardWindow *>()->findChild<QGroupBox *>(u"card0"_s)->findChild<HistoryStripView *>();
    QVERIFY(strip);
    // The strip always has HistoryStrip::Hours slots, the last one being the current hour.
    QCOMPARE(strip->hours().size(), HistoryStrip::Hours);
    // QTRY because the strip is filled after the board window opens; slots 45 and 46 hold the
    // 11:30 and 12:30 reports.
    QTRY_COMPARE(strip->hours()[45].state, ColourState::Blu);   // 11:30 UTC
    QCOMPARE(strip->hours()[46].state, ColourState::Ylo1);  // 12:30 UTC
    // The hour before the first report has no report and is drawn as a gap.
    QVERIFY(strip->hours()[44].gap);
    QVERIFY(strip->hours()[47].gap);  // nothing yet in the hour of 13:05
}

// A history that cannot be created is reported, and fetching, the panels and the board go on
// without it.
void TestWindowFetch::unusableHistoryIsSignedAndPollingGoesOn()
{
    // A plain file where a folder is expected makes the history folder under it impossible to
    // create.
    QVERIFY(TestSupport::writeWholeFile(m_dir->filePath(u"in-the-way"_s), "x"));
    auto server = TestSupport::startStandIn(m_stations->path());
    // The expected warning is absorbed; QtTest fails the test if it never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Historique indisponible"_s));
    auto window = makeWindowWithHistory(server->port(), m_dir->filePath(u"in-the-way/history"_s));
    QTRY_VERIFY(notice(window.get())->text().startsWith(u"Historique indisponible"_s));
    QVERIFY(!window->core()->history()->isAvailable());
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    // The cycle still fills the panel for all three stations.
    QTRY_COMPARE(entries(child<QPlainTextEdit>(window.get(), "Text1")), 3);
    QVERIFY(readWholeFile(bulletinPath()).contains("Nancy  12/12/2026 - 12:00<BR>"));
    // The board is filled from the fetches even with no history behind it.
    QTRY_VERIFY(window->core()->stationBoard()->card(2).observation.has_value());
}

// A history that cannot be opened at start is opened later by the retry timer, and the board then
// shows its rows and the rows that waited.
void TestWindowFetch::historyMendedLaterFillsTheBoard()
{
    const QDateTime observed(QDate(2026, 12, 12), QTime(12, 30), Qt::UTC);
    const QString frescaty = u"LFSF 121230Z 24010KT 3000 BR BKN008 08/07 Q1014"_s;
    {
        // A store written in another folder, to be moved into place once the path is freed.
        ObservationStore store(m_dir->filePath(u"before"_s));
        QString message, error;
        QVERIFY(store.open(&message));
        QVERIFY(store.store({u"LFSF"_s, observed, observed, frescaty}, &error));
    }
    // At the start the history's path is taken by a folder.
    const QString folder = m_dir->filePath(u"history"_s);
    // mkpath makes a folder under the database file's own name, so the file cannot be opened.
    QVERIFY(QDir().mkpath(folder + u"/observations.sqlite"_s));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Historique indisponible"_s));
    auto window = makeWindowWithHistory(TestSupport::freeLoopbackPort(), folder);
    QTRY_VERIFY(notice(window.get())->text().startsWith(u"Historique indisponible"_s));
    window->findChild<QAction *>(u"tableau"_s)->trigger();
    auto *strip = window->findChild<BoardWindow *>()->findChild<QGroupBox *>(u"card1"_s)->findChild<HistoryStripView *>();
    HistoryKeeper *history = window->core()->history();
    // A row taken meanwhile waits for it.
    history->keep({u"LFSN"_s, observed, observed, u"LFSN 121230Z 24010KT 9999 FEW040 08/03 Q1015"_s}, nullptr);
    QTRY_COMPARE(history->waitingCount(), 1);
    QVERIFY(!history->isAvailable());
    StationBoard *board = window->core()->stationBoard();
    // Nothing reaches the board from the history while it is closed.
    QVERIFY(!board->card(1).observation);

    // Mended: the folder taken away, the file put back. The next try opens
    // it, and the board shows what it knows: the cards and their strips.
    QVERIFY(QDir(folder + u"/observations.sqlite"_s).removeRecursively());
    // The earlier store, with its Frescaty row, now sits where the history looks.
    QVERIFY(QFile::rename(m_dir->filePath(u"before/observations.sqlite"_s), folder + u"/observations.sqlite"_s));
    // Fires the retry at once instead of after its interval.
    window->findChild<QTimer *>(u"storeRetry"_s)->start(1);
    QTRY_VERIFY(history->isAvailable());
    QTRY_VERIFY(board->card(1).observation.has_value());
    // Frescaty's card comes from the stored row, not from any fetch.
    QCOMPARE(board->card(1).observation->reportLine, frescaty);
    // The queued Nancy row is written and then shown.
    QTRY_VERIFY(board->card(0).observation.has_value());  // the row that waited
    QTRY_COMPARE(strip->hours()[46].state, ColourState::Ylo1);  // 12:30 UTC
    // The history check button becomes usable once the history is open.
    QVERIFY(window->findChild<BoardWindow *>()->findChild<QPushButton *>(u"checkHistory"_s)->isEnabled());
}

// A file that is not a database is renamed aside and a new history is created in its place.
void TestWindowFetch::brokenHistoryIsMovedAsideAndSigned()
{
    const QString folder = m_dir->filePath(u"history"_s);
    QVERIFY(QDir().mkpath(folder));
    // Text content, so opening it as SQLite fails.
    QVERIFY(TestSupport::writeWholeFile(folder + u"/observations.sqlite"_s, "not a database at all\n"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Historique abîmé mis de côté"_s));
    auto window = makeWindowWithHistory(TestSupport::freeLoopbackPort(), folder);
    // The history is usable again after the move, because a new file was made.
    QTRY_VERIFY(window->core()->history()->isAvailable());
    // A short line in the window; the path where it went is in its tool tip.
    QCOMPARE(notice(window.get())->text(), u"Historique abîmé mis de côté (pas une base de données)"_s);
    // The full renamed path is in the tool tip, the notice text staying short.
    QVERIFY(child<QLabel>(window.get(), "noticeText")->toolTip().contains(folder + u"/observations.sqlite.broken-"_s));
    // Exactly one renamed copy is left in the folder.
    QCOMPARE(QDir(folder).entryList({u"observations.sqlite.broken-*"_s}).size(), 1);
}

// One cycle stores Ochey's report, then its card's export button writes it to a CSV file.
void TestWindowFetch::exportWritesTheStationsObservations()
{
    auto server = TestSupport::startStandIn(m_stations->path());
    auto window = makeWindowWithHistory(server->port(), m_dir->filePath(u"history"_s));
    QTRY_VERIFY(window->core()->history()->isAvailable());
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    // Ochey is fetched last, so its stored row means the cycle's rows are in.
    QTRY_VERIFY(TestSupport::latestKept(window->core()->history(), u"LFSO"_s).has_value());

    window->findChild<QAction *>(u"tableau"_s)->trigger();
    auto *board = window->findChild<BoardWindow *>();
    const QString out = m_dir->filePath(u"ochey.csv"_s);
    // Replaces the file dialog: the chosen path is returned only for the expected suggested name,
    // and an empty string otherwise.
    board->chooseFile = [&out](const QString &suggested) {
        return suggested == u"LFSO-observations.csv" ? out : QString();
    };
    auto *button = board->findChild<QGroupBox *>(u"card2"_s)->findChild<QPushButton *>(u"export"_s);
    QVERIFY(button->isEnabled());
    // The spy is made before the click so a fast export is not missed.
    QSignalSpy finished(board, &BoardWindow::exportFinished);
    QTest::mouseClick(button, Qt::LeftButton);
    // Written on a thread of its own, with a progress bar that can cancel it.
    auto *progress = board->findChild<QProgressDialog *>(u"exportProgress"_s);
    QVERIFY(progress);
    QCOMPARE(progress->findChild<QPushButton *>()->text(), u"Annuler"_s);
    // The button stays disabled while the export runs, so a second one cannot start.
    QVERIFY(!button->isEnabled());
    QVERIFY(finished.wait());
    // The signal carries success and the message to show, which names the count, station and file.
    QCOMPARE(finished.first(), (QVariantList{true, u"Export terminé : 1 observation de LFSO dans "_s + out}));
    // Said where the user looks, under the alerts.
    auto *result = board->findChild<QLabel *>(u"historyCheck"_s);
    QVERIFY(result->isVisible());
    // The message under the alerts is the one the signal carried.
    QCOMPARE(result->text(), finished.first().at(1).toString());
    QVERIFY(button->isEnabled());
    // The progress dialog goes away on its own after the export, hence the QTRY.
    QTRY_VERIFY(!board->findChild<QProgressDialog *>(u"exportProgress"_s));
    // No extra file such as a partial or temporary copy remains next to the export.
    QCOMPARE(QDir(m_dir->path()).entryList({u"ochey.csv*"_s}), QStringList{u"ochey.csv"_s});
    const QList<QByteArray> lines = readWholeFile(out).split('\n');
    // Splitting on LF after the final line end leaves an empty last piece.
    QCOMPARE(lines.size(), 3);  // the header, one row, and the end of the last line
    // Fields are separated by semicolons and rows end in CR LF, so the CR stays at the end of the
    // split line.
    QCOMPARE(lines[1], QByteArray("LFSO;2026-12-12T11:00Z;2026-12-12T13:05Z;"
                                  "LFSO 121100Z AUTO 00000KT 1400 1000 R26/1900N BR OVC004 04/04 Q1021;"
                                  "1400;400;400;AMB;LIFR;;\r"));
}

// The board's check button reports on the open history, and its result label sits above the
// scrolling cards.
void TestWindowFetch::historyCheckedOnDemandFromTheBoard()
{
    auto window = makeWindowWithHistory(TestSupport::freeLoopbackPort(), m_dir->filePath(u"history"_s));
    QTRY_VERIFY(window->core()->history()->isAvailable());
    window->findChild<QAction *>(u"tableau"_s)->trigger();
    auto *board = window->findChild<BoardWindow *>();
    auto *check = board->findChild<QPushButton *>(u"checkHistory"_s);
    QVERIFY(check && check->isEnabled());
    QCOMPARE(check->text(), u"Vérifier l'historique"_s);
    auto *result = board->findChild<QLabel *>(u"historyCheck"_s);
    // The result label is hidden until a check has run.
    QVERIFY(!result->isVisible());
    QTest::mouseClick(check, Qt::LeftButton);
    // What the file holds, shown under the alerts whatever card is in view.
    const QRegularExpression said(u"^Historique vérifié : aucun défaut ; aucune observation ; [0-9]+(,[0-9])? Ko sur le disque$"_s);
    QTRY_VERIFY2(said.match(result->text()).hasMatch(), qPrintable(result->text()));
    QVERIFY(result->isVisible());
    // Comparing positions in the board's coordinates shows the result is above the scroll area, so
    // it is seen whichever card is scrolled into view.
    QVERIFY(result->mapTo(board, QPoint(0, 0)).y() < board->findChild<QScrollArea *>(u"scroll"_s)->mapTo(board, QPoint(0, 0)).y());
}

// One full cycle from Start to Stop, checking the window's state right after the click, after the
// cycle and after the Stop.
void TestWindowFetch::startFetchesShowsAndStops()
{
    auto server = TestSupport::startStandIn(m_stations->path());
    auto window = makeWindow(server->port());
    auto *start = child<QPushButton>(window.get(), "Command1");
    auto *text1 = child<QPlainTextEdit>(window.get(), "Text1");

    QTest::mouseClick(start, Qt::LeftButton);
    // Right after the click, before any reply, the button already reads Stop.
    QCOMPARE(start->text(), u"Stop"_s);
    QCOMPARE(child<QLabel>(window.get(), "Label1")->text(), u"Dernier : appel  : 12/12/2026 14:05:33 "_s);
    // While connecting, the caption names the station being fetched.
    QCOMPARE(window->windowTitle(), u"LFSN  Connexion en cours..."_s);
    QCOMPARE(window->cursor().shape(), Qt::WaitCursor);
    // Timer1 runs from Start until Stop.
    QVERIFY(child<QTimer>(window.get(), "Timer1")->isActive());

    // Once three entries are in, the caption and cursor are back to their idle values.
    QTRY_COMPARE(entries(text1), 3);
    QCOMPARE(window->windowTitle(), u"Cirrolink - Zavur"_s);
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    // The kept ceiling text ends in CR LF, while the panel shows plain line ends.
    QCOMPARE(window->core()->stationResults().ResultCeiling[2], u"Ciel couvert à 100 mètres.\r\n"_s);
    // The station cursor returns to the first station at the end of a cycle.
    QCOMPARE(window->core()->stations().cursor(), 0);
    QVERIFY(readWholeFile(bulletinPath()).contains("Nancy  12/12/2026 - 12:00<BR>"));
    // A cycle leaves Label2 at its zero placeholder.
    QCOMPARE(child<QLabel>(window.get(), "Label2")->text(), u"Transfert:  Aeroport 00/00/0000  00:00:00  "_s);
    QVERIFY(!notice(window.get())->isVisible());

    // The second click stops everything and restores the Start caption.
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(start->text(), u"Start"_s);
    QCOMPARE(window->windowTitle(), u"Metar KV"_s);
    QVERIFY(!child<QTimer>(window.get(), "Timer1")->isActive());
    QVERIFY(!child<QTimer>(window.get(), "RappeMetarlAuto")->isActive());
    // The light is left in its dark red off colour.
    QCOMPARE(child<QFrame>(window.get(), "Led1")->palette().color(QPalette::Window), QColor(128, 0, 0));
}

// Captions that differ from Start only in case or by a trailing blank.
void TestWindowFetch::captionOtherThanStartStops_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("lower case") << u"start"_s;
    QTest::newRow("trailing blank") << u"Start "_s;
}

// Any caption other than exactly Start makes the click act as a Stop: nothing is started and the
// window returns to its idle state.
void TestWindowFetch::captionOtherThanStartStops()
{
    QFETCH(QString, caption);
    // A live listener, so nothing seen below comes from a refused connection.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    auto window = makeWindow(server.serverPort());
    auto *start = child<QPushButton>(window.get(), "Command1");
    start->setText(caption);
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(start->text(), u"Start"_s);
    QCOMPARE(window->windowTitle(), u"Metar KV"_s);
    // Nothing is left to connect: no timer runs and no call was started.
    for (const QTimer *timer : window->findChildren<QTimer *>())
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
    // Label1 keeps its zero placeholder, showing no call was made.
    QCOMPARE(child<QLabel>(window.get(), "Label1")->text(), u"Dernier : appel  :     00/00/0000  00:00:00  "_s);
}

// While a fetch is pending the light turns bright red and back to dark red.
void TestWindowFetch::lightBlinks()
{
    // The server accepts the connection but never replies, so the fetch stays pending.
    QTcpServer server;  // accepts and never answers
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // A 20 ms tick makes the light change fast enough for QTRY.
    auto window = makeWindow(server.serverPort(), 20);
    auto *light = child<QFrame>(window.get(), "Led1");
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    QTRY_COMPARE(light->palette().color(QPalette::Window), QColor(255, 0, 0));
    QTRY_COMPARE(light->palette().color(QPalette::Window), QColor(128, 0, 0));
}

// Closing the window with the answer set to yes while a slow reply is on its way drops the
// exchange and writes nothing.
void TestWindowFetch::yesDuringAFetchWritesNothingMore()
{
    StandInServer::Options slow;
    slow.directory = m_stations->path();
    slow.fault = StandInServer::Fault::Slow;
    // A 3 ms pause per step makes the reply take about half a second, time enough to close during
    // it.
    slow.slowPauseMs = 3;  // the answer takes a good half second
    auto server = std::make_unique<StandInServer>(slow);
    QVERIFY(server->listen());
    auto window = makeWindow(server->port());
    const QByteArray bulletin = readWholeFile(bulletinPath());
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    // The request has reached the server, so the fetch is in flight when the window closes.
    QTRY_COMPARE(server->requestCount(), 1);

    m_answer = true;
    // close() returning true means the window accepted being closed.
    QVERIFY(window->close());
    // The exchange is dropped: its socket is gone and no timer can start another.
    QTRY_VERIFY(!window->findChild<QAbstractSocket *>());
    for (const QTimer *timer : window->findChildren<QTimer *>())
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
    QVERIFY(child<QPlainTextEdit>(window.get(), "Text1")->toPlainText().isEmpty());
    // The bulletin is unchanged and no second request was made.
    QCOMPARE(readWholeFile(bulletinPath()), bulletin);
    QCOMPARE(server->requestCount(), 1);
}

// Frescaty's 404 is shown on the notice bar and leaves the panels, results and bulletin untouched.
void TestWindowFetch::refusedAnswerIsSignedAndNotShown()
{
    // Without the file the server answers 404 for Frescaty.
    QVERIFY(QFile::remove(m_stations->filePath(u"LFSF.TXT"_s)));
    auto server = TestSupport::startStandIn(m_stations->path());
    auto window = makeWindow(server->port());
    // The second Option1 button selects Frescaty; findChildren lists children in creation order.
    QTest::mouseClick(window->findChildren<QAbstractButton *>(u"Option1"_s).at(1), Qt::LeftButton);
    const QByteArray bulletin = readWholeFile(bulletinPath());
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);

    auto *text1 = child<QPlainTextEdit>(window.get(), "Text1");
    // Frescaty is selected, so the cycle runs Frescaty (refused), then Ochey.
    QTRY_COMPARE(entries(text1), 1);
    QTRY_COMPARE(window->core()->stations().cursor(), 0);
    QVERIFY(notice(window.get())->isVisible());
    QCOMPARE(notice(window.get())->text(),
             u"Frescaty (LFSF) : fichier introuvable (404), redemandé au prochain cycle"_s);
    QVERIFY(!text1->toPlainText().contains(u"Frescaty"_s));
    QVERIFY(window->core()->stationResults().ResultDate[1].isEmpty());
    // The bulletin is Nancy's, and Nancy was not fetched, so it stays as it was.
    QCOMPARE(readWholeFile(bulletinPath()), bulletin);

    // Stop takes the fetch signs away.
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    QVERIFY(!notice(window.get())->isVisible());
}

// A station's 404 notice goes away after that station's next successful fetch.
void TestWindowFetch::signClearsAfterTheStationsNextGoodFetch()
{
    const QString nancy = m_stations->filePath(u"LFSN.TXT"_s);
    const QByteArray nancyFile = readWholeFile(nancy);
    QVERIFY(QFile::remove(nancy));
    auto server = TestSupport::startStandIn(m_stations->path());
    // Ticks of 20 ms, three to a cycle, so cycles follow one another quickly.
    auto window = makeWindow(server->port(), 20, 3);  // a cycle every three ticks
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    QTRY_VERIFY(notice(window.get())->text().startsWith(u"Nancy (LFSN) : fichier introuvable (404)"_s));

    // With the file back, the next cycle succeeds for Nancy.
    QVERIFY(TestSupport::writeWholeFile(nancy, nancyFile));
    QTRY_VERIFY(!window->core()->stationResults().ResultDate[0].isEmpty());
    QVERIFY(!notice(window.get())->isVisible());
    // The line is removed as well as hidden.
    QVERIFY(notice(window.get())->lines().isEmpty());
}

// Once the server cuts its replies short, the panels, the results and the bulletin keep the last
// complete cycle.
void TestWindowFetch::cutAnswerKeepsWhatWasShown()
{
    auto server = TestSupport::startStandIn(m_stations->path());
    // 25 ticks of 20 ms give a new cycle every half second.
    auto window = makeWindow(server->port(), 20, 25);
    auto *text2 = child<QPlainTextEdit>(window.get(), "Text2");
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    // The first cycle completes before any fault is set.
    QTRY_COMPARE(entries(text2), 3);
    const QByteArray bulletin = readWholeFile(bulletinPath());
    const QString ceiling = window->core()->stationResults().ResultCeiling[0];
    QVERIFY(ceiling.contains(u"Nuages fragmentés à 3000 mètres."_s));

    // The server now dies in the middle of every answer.
    server->setFault(StandInServer::Fault::Cut);
    QTRY_VERIFY(notice(window.get())->text().contains(u"Nancy (LFSN) : pas de réponse complète"_s));
    // The cut reply is retried and the notice says so.
    QTRY_VERIFY(notice(window.get())->text().contains(u"nouvel essai fait"_s));  // and it is tried again
    // Still three entries: the cut replies added nothing.
    QCOMPARE(entries(text2), 3);
    QCOMPARE(window->core()->stationResults().ResultCeiling[0], ceiling);
    QCOMPARE(readWholeFile(bulletinPath()), bulletin);
}

// Status lines carrying markup or control characters, each with the text its tool tip source must
// contain.
void TestWindowFetch::serverTextIsNeverMarkup_data()
{
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QString>("literal");  // as the tool tip's source holds it
    QTest::newRow("an image of endless bytes")
        << QByteArray("HTTP/1.0 404 <img src=/dev/zero>") << u"HTTP/1.0 404 &lt;img src=/dev/zero&gt;"_s;
    QTest::newRow("an image read from standard input")
        << QByteArray("HTTP/1.0 500 <img src=/dev/stdin>") << u"HTTP/1.0 500 &lt;img src=/dev/stdin&gt;"_s;
    QTest::newRow("fake weather in big red letters")
        << QByteArray("HTTP/1.0 502 <h1 style='color:red'>VISIBILITE 10 KM</h1>")
        << u"&lt;h1 style='color:red'&gt;VISIBILITE 10 KM&lt;/h1&gt;"_s;
    QTest::newRow("control characters and a long line")
        << QByteArray("HTTP/1.0 503 \x1b[31mrouge\x07 " + QByteArray(5000, 'x')) << u"503  [31mrouge  xxx"_s;
}

// The server's status line reaches the notice bar as plain text, bounded in length, and only in
// escaped form in the tool tip.
void TestWindowFetch::serverTextIsNeverMarkup()
{
    QFETCH(QByteArray, statusLine);
    QFETCH(QString, literal);
    // The header block ends with an empty line and an empty body follows.
    ScriptedServer server(statusLine + "\r\nContent-Length: 0\r\n\r\n");
    auto window = makeWindow(server.serverPort());
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    QTRY_VERIFY(notice(window.get())->isVisible());

    const QList<QLabel *> labels = notice(window.get())->findChildren<QLabel *>(u"noticeText"_s);
    QVERIFY(!labels.isEmpty());
    for (QLabel *label : labels) {
        // Plain-text format keeps any markup from being interpreted.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // The notice text is kept short even for a 5000-byte status line.
        QVERIFY2(label->text().size() < 300, qPrintable(label->text().left(400)));
        QVERIFY(!label->text().contains(u'\x1b'));
        // The server's words are in the tool tip, escaped: shown, they read literally.
        QVERIFY2(!label->toolTip().contains(u"<img"_s) && !label->toolTip().contains(u"<h1"_s),
                 qPrintable(label->toolTip()));
        // Each tip is actually shown, so its text goes through tool tip rendering; the Stop below
        // then shows the window still answers at once.
        QToolTip::showText(label->mapToGlobal(QPoint(2, 2)), label->toolTip(), label);
    }
    const QString tip = labels.first()->toolTip();
    QVERIFY2(tip.contains(literal), qPrintable(tip.left(300)));
    // Still responsive: the window answers Stop at once.
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    QCOMPARE(child<QPushButton>(window.get(), "Command1")->text(), u"Start"_s);
    QToolTip::hideText();
}

// Runs the report server as a separate process on a real port and compares the panels and the
// bulletin with the expected sample output.
void TestWindowFetch::endToEndWithTheStandInProcess()
{
    // A free port is picked here and passed to the child process.
    const quint16 port = TestSupport::freeLoopbackPort();
    QProcess server;
    // REPORT_SERVER_PATH and SAMPLES_DIR are paths set at build time.
    server.start(QStringLiteral(REPORT_SERVER_PATH),
                 {u"--port"_s, QString::number(port), u"--dir"_s, QStringLiteral(SAMPLES_DIR)});
    QVERIFY(server.waitForStarted());
    QByteArray output;
    // Output may arrive in pieces, so it is gathered until the server says it is listening; on
    // failure its error output is printed.
    QTRY_VERIFY2((output += server.readAllStandardOutput()).contains("listening"),
                 server.readAllStandardError().constData());

    auto window = makeWindow(port);
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    auto *text1 = child<QPlainTextEdit>(window.get(), "Text1");
    auto *text2 = child<QPlainTextEdit>(window.get(), "Text2");
    QTRY_COMPARE(entries(text1), 3);

    QCOMPARE(text1->toPlainText(), SamplesVisibility);
    QCOMPARE(text2->toPlainText(), SamplesCeiling);
    const StationResults &r = window->core()->stationResults();
    QCOMPARE(r.ResultVisibility[1], u"max 4000 mètres"_s);
    QCOMPARE(r.ResultDate[2], u"12/12/2026"_s);
    // Nancy's bulletin matches the expected bytes exactly.
    QCOMPARE(readWholeFile(bulletinPath()), SamplesNancyBulletin);

    // The server does not stop by itself, so it is killed and reaped.
    server.kill();
    server.waitForFinished();
}

// Station files whose every line ends in CR LF give the same panels and bulletin as the samples,
// and the kept reports carry no line ends.
void TestWindowFetch::crLfLineEndsEndToEnd()
{
    // The same stations, every line ended by CR LF: the same panels, the same
    // bulletin bytes, and the reports kept without their line ends.
    for (const char *code : {"LFSN", "LFSF", "LFSO"}) {
        const QString path = m_stations->filePath(QLatin1StringView(code) + u".TXT"_s);
        QByteArray bytes = readWholeFile(path);
        // The samples must have no CR to begin with, or the replacement would double line ends.
        QVERIFY(!bytes.contains('\r'));
        // replace works in place and returns the same array, which is then written back.
        QVERIFY(TestSupport::writeWholeFile(path, bytes.replace("\n", "\r\n")));
    }
    auto server = TestSupport::startStandIn(m_stations->path());
    auto window = makeWindowWithHistory(server->port(), m_dir->filePath(u"history"_s));
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    auto *text1 = child<QPlainTextEdit>(window.get(), "Text1");
    QTRY_COMPARE(entries(text1), 3);
    QCOMPARE(text1->toPlainText(), SamplesVisibility);
    QCOMPARE(child<QPlainTextEdit>(window.get(), "Text2")->toPlainText(), SamplesCeiling);
    QCOMPARE(readWholeFile(bulletinPath()), SamplesNancyBulletin);
    QTRY_VERIFY(window->core()->history()->isAvailable());
    // The kept report is the line alone, without its CR.
    QCOMPARE(TestSupport::latestKept(window->core()->history(), u"LFSN"_s)->report,
             u"LFSN 121100Z AUTO 24010KT 9999 FEW040 BKN100 08/03 Q1015"_s);
    QVERIFY(!notice(window.get())->isVisible());
}

// Nancy files with a report that must be refused, each with the reason the board and the notice
// give.
void TestWindowFetch::badReportsAreNeitherShownNorKept_data()
{
    QTest::addColumn<QByteArray>("nancyFile");
    QTest::addColumn<QString>("reason");
    // The window's clock says 13:05:33 UTC.
    QTest::newRow("timed 25 minutes ahead")
        << QByteArray("2026/12/12 13:30\nLFSN 121330Z AUTO 24010KT 9999 FEW040 08/03 Q1015\n")
        << u"heure du message dans le futur"_s;
    QTest::newRow("binary junk after the code")
        << QByteArray("2026/12/12 13:00\nLFSN 121300Z \0\x01\x9c\xff\xfe 08/03\n", 43) << u"message illisible"_s;
    QTest::newRow("a terminal's escape sequence")
        << QByteArray("2026/12/12 13:00\nLFSN 121300Z 24010KT \x1b[2J9999 08/03 Q1015\n") << u"message illisible"_s;
}

// A refused report appears nowhere: not in the panels, results, bulletin, history or board; its
// reason reaches the card and the notice.
void TestWindowFetch::badReportsAreNeitherShownNorKept()
{
    QFETCH(QByteArray, nancyFile);
    QFETCH(QString, reason);
    // Nancy's file is replaced before the server starts, so the first cycle gets the bad report.
    QVERIFY(TestSupport::writeWholeFile(m_stations->filePath(u"LFSN.TXT"_s), nancyFile));
    auto server = TestSupport::startStandIn(m_stations->path());
    auto window = makeWindowWithHistory(server->port(), m_dir->filePath(u"history"_s));
    QTRY_VERIFY(window->core()->history()->isAvailable());
    const QByteArray bulletin = readWholeFile(bulletinPath());
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    auto *text1 = child<QPlainTextEdit>(window.get(), "Text1");
    // Only Frescaty and Ochey are shown.
    QTRY_COMPARE(entries(text1), 2);
    QTRY_COMPARE(window->core()->stations().cursor(), 0);
    QVERIFY(!text1->toPlainText().contains(u"Nancy"_s));
    QVERIFY(window->core()->stationResults().ResultDate[0].isEmpty());
    QCOMPARE(readWholeFile(bulletinPath()), bulletin);  // Nancy is the bulletin's station
    QVERIFY(!TestSupport::latestKept(window->core()->history(), u"LFSN"_s));
    // Ochey was stored, so the history worked and only Nancy's row is missing.
    QVERIFY(TestSupport::latestKept(window->core()->history(), u"LFSO"_s));
    QVERIFY(!window->core()->stationBoard()->card(0).observation);
    // The card records the refusal reason as its last fetch outcome.
    QCOMPARE(window->core()->stationBoard()->card(0).lastFetch->reason, reason);
    QCOMPARE(notice(window.get())->text(), u"Nancy (LFSN) : "_s + reason + u", redemandé au prochain cycle"_s);
}

// A file whose date line disagrees with its report's own time is shown and kept under the report's
// time, with a note on the board.
void TestWindowFetch::dateLineDisagreementIsNotedOnTheBoard()
{
    // The date line says 08:00, the report 11:00: the report's own time is shown and kept.
    QVERIFY(TestSupport::writeWholeFile(m_stations->filePath(u"LFSN.TXT"_s),
                                        "2026/12/12 08:00\nLFSN 121100Z AUTO 24010KT 9999 FEW040 BKN100 08/03 Q1015\n"));
    auto server = TestSupport::startStandIn(m_stations->path());
    auto window = makeWindowWithHistory(server->port(), m_dir->filePath(u"history"_s));
    QTRY_VERIFY(window->core()->history()->isAvailable());
    window->findChild<QAction *>(u"tableau"_s)->trigger();
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    QTRY_COMPARE(entries(child<QPlainTextEdit>(window.get(), "Text1")), 3);
    QCOMPARE(child<QPlainTextEdit>(window.get(), "Text1")->toPlainText(), SamplesVisibility);
    // The history keeps 11:00 from the report, not 08:00 from the date line.
    QCOMPARE(TestSupport::latestKept(window->core()->history(), u"LFSN"_s)->observedUtc,
             QDateTime(QDate(2026, 12, 12), QTime(11, 0), Qt::UTC));
    const BoardObservation o = *window->core()->stationBoard()->card(0).observation;
    QCOMPARE(o.observedUtc, QDateTime(QDate(2026, 12, 12), QTime(11, 0), Qt::UTC));
    QCOMPARE(StationBoard::dateLineNote(o), u"ligne de date du fichier : 12/12/2026 8 h 00 UTC, heure du message retenue"_s);
    // Frescaty's date line agrees with its report, so its note is empty.
    QVERIFY(StationBoard::dateLineNote(*window->core()->stationBoard()->card(1).observation).isEmpty());
    auto *observed = window->findChild<BoardWindow *>()->findChild<QGroupBox *>(u"card0"_s)->findChild<QLabel *>(u"observed"_s);
    // QTRY because the board window refreshes its labels after the card changes.
    QTRY_VERIFY2(observed->text().endsWith(u" — ligne de date du fichier : 12/12/2026 8 h 00 UTC, heure du message retenue"_s),
                 qPrintable(observed->text()));
}

// The watch menu item is off by default, remembered in the settings across windows, and forced on
// by the watch option.
void TestWindowFetch::watchItemIsOffByDefaultAndRemembered()
{
    // An INI file in the scratch folder, so remembered settings never reach the user's own.
    QSettings settings(m_dir->filePath(u"Cirrolink.ini"_s), QSettings::IniFormat);
    // Listens and never replies, so no fetch ends during the test.
    QTcpServer mute;
    QVERIFY(mute.listen(QHostAddress::LocalHost));
    WindowOptions options = TestSupport::windowOptions(m_dir->path(), mute.serverPort(), &m_answer);
    options.settings = &settings;
    {
        // Each block's window is destroyed at the block's end; the next window reads the same
        // settings.
        auto window = showWindow(options);
        auto *item = window->findChild<QAction *>(u"suivi"_s);
        QVERIFY(item->isCheckable());
        QVERIFY(!item->isChecked());
        auto *watch = window->findChild<StationWatch *>();
        QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
        // With the item off, Start runs only the hourly cycle.
        QVERIFY(!watch->isRunning());  // the hourly cycle alone
        item->trigger();
        QVERIFY(watch->isRunning());
        item->trigger();
        QVERIFY(!watch->isRunning());
        // The item is left on for the next window.
        item->trigger();
        QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);  // Stop
        // Stop also stops the watch.
        QVERIFY(!watch->isRunning());
    }
    // Left on: on at the next start, and it waits for Start.
    {
        auto window = showWindow(options);
        QVERIFY(window->findChild<QAction *>(u"suivi"_s)->isChecked());
        // Remembered as on, but the watch waits for Start.
        QVERIFY(!window->findChild<StationWatch *>()->isRunning());
        QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
        QVERIFY(window->findChild<StationWatch *>()->isRunning());
        // Turned off again, which the third window must find.
        window->findChild<QAction *>(u"suivi"_s)->trigger();
    }
    {
        auto window = showWindow(options);
        QVERIFY(!window->findChild<QAction *>(u"suivi"_s)->isChecked());
    }
    // --watch: on, whatever was remembered.
    options.watch = true;
    auto window = showWindow(options);
    QVERIFY(window->findChild<QAction *>(u"suivi"_s)->isChecked());
}

// The watch polls between cycles, sends a conditional request, and carries a newly published
// report to the panels, bulletin, board and history.
void TestWindowFetch::watchFindsANewReportAllTheWayToTheBulletin()
{
    // The server and the window share this time through their clock callbacks, so the test moves
    // time by assigning to it.
    QDateTime now(QDate(2026, 12, 12), QTime(13, 5, 33), Qt::UTC);
    StandInServer::Options serverOptions;
    serverOptions.directory = m_stations->path();
    serverOptions.clockUtc = [&now] { return now; };
    StandInServer server(serverOptions);
    QVERIFY(server.listen());
    // Nancy's 13:30 report reaches the server at 13:33: mist, 800 ft.
    server.publish(u"LFSN.TXT"_s, "2026/12/12 13:30\nLFSN 121330Z AUTO 18005KT 3000 BR BKN008 06/05 Q1012\n",
                   QDateTime(QDate(2026, 12, 12), QTime(13, 33), Qt::UTC));

    WindowOptions options = TestSupport::windowOptions(m_dir->path(), server.port(), &m_answer);
    options.storeFolder = m_dir->filePath(u"history"_s);
    options.watch = true;
    options.fetch.clockUtc = [&now] { return now; };
    // Local time is kept one hour ahead of UTC, so a 13:30 UTC report shows as 14:30.
    options.fetch.clock = [&now] { return now.addSecs(3600).toLocalTime(); };
    options.fetch.todayUtc = [&now] { return now.date(); };
    auto window = showWindow(options);
    QTRY_VERIFY(window->core()->history()->isAvailable());
    auto *watch = window->findChild<StationWatch *>();
    auto *text1 = child<QPlainTextEdit>(window.get(), "Text1");
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    QTRY_COMPARE(entries(text1), 3);
    // Waiting for the forecasts to finish leaves the watch's request as the server's last one.
    QTRY_VERIFY(!window->findChild<ForecastFetch *>()->isFetching());
    QVERIFY(watch->isRunning());

    // 10 minutes after the cycle, the watch asks: nothing new yet. The
    // last call is the watch's, written as the cycle's.
    const auto lastCall = [&options] {
        return u"Dernier : appel  : "_s + options.fetch.clock().toString(u"dd/MM/yyyy HH:mm:ss") + u' ';
    };
    auto *label1 = child<QLabel>(window.get(), "Label1");
    const QString cycleCall = label1->text();
    // Ten minutes later, still before the publication at 13:33.
    now = now.addSecs(600);
    // runDue asks now instead of waiting for the watch's timer.
    watch->runDue();
    QTRY_VERIFY(!watch->isFetching());
    QCOMPARE(entries(text1), 3);
    QCOMPARE(label1->text(), lastCall());
    QVERIFY(label1->text() != cycleCall);
    // A watch call leaves the cursor alone, unlike a cycle's Start.
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    // The watch asks only for files changed since its last fetch.
    QVERIFY(server.lastRequest().contains("If-Modified-Since: "));

    // One minute after the new report became available.
    now = QDateTime(QDate(2026, 12, 12), QTime(13, 34), Qt::UTC);
    watch->runDue();
    QTRY_COMPARE(entries(text1), 4);
    QVERIFY(text1->toPlainText().endsWith(u"Nancy  12/12/2026 - 14:30\nmax 3000 mètres\n\n"_s));
    QVERIFY2(readWholeFile(bulletinPath()).startsWith("<b><body text='#009900' bgcolor='#000000'>Nancy  12/12/2026 - 14:30<BR>"),
             readWholeFile(bulletinPath()).constData());
    // The station results hold the local time of the new report.
    QCOMPARE(window->core()->stationResults().ResultTime[0], u"14:30"_s);
    // The board takes it once the history has answered.
    const StationCard &card = window->core()->stationBoard()->card(0);
    // QTRY because the board takes the report only after the history has answered.
    QTRY_COMPARE(card.observation->observedUtc, QDateTime(QDate(2026, 12, 12), QTime(13, 30), Qt::UTC));
    QCOMPARE(card.facts.colourState, ColourState::Ylo1);
    QVERIFY(!window->core()->stationBoard()->recentAlerts().isEmpty());  // BLU → YLO1
    // The cycle's report and the watch's report, each stored once.
    QCOMPARE(TestSupport::allKept(window->core()->history(), u"LFSN"_s).size(), 2);

    // Asked again: unchanged, nothing added.
    now = now.addSecs(600);
    watch->runDue();
    QTRY_VERIFY(!watch->isFetching());
    QCOMPARE(entries(text1), 4);
    QCOMPARE(TestSupport::allKept(window->core()->history(), u"LFSN"_s).size(), 2);
    QVERIFY(!notice(window.get())->isVisible());
}

// Certificates with a wrong host name, an expired date or an unknown authority, each with the
// words the notice must contain.
void TestWindowFetch::refusedCertificateIsShown_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("problem");
    QTest::newRow("another host name") << u"wrong-host"_s << u"nom d'hôte différent"_s;
    QTest::newRow("expired") << u"expired"_s << u"certificat expiré"_s;
    QTest::newRow("untrusted authority") << u"untrusted"_s << u"autorité non reconnue"_s;
}

// A refused TLS certificate is named on the notice bar, retried and refused again, and nothing is
// shown or written.
void TestWindowFetch::refusedCertificateIsShown()
{
    QFETCH(QString, certificate);
    QFETCH(QString, problem);
    StandInServer::Options options;
    options.directory = m_stations->path();
    // TLS_DIR is set at build time; each certificate has a matching key file.
    options.tlsCertificateFile = QStringLiteral(TLS_DIR "/") + certificate + u".pem"_s;
    options.tlsKeyFile = QStringLiteral(TLS_DIR "/") + certificate + u"-key.pem"_s;
    StandInServer server(options);
    QVERIFY(server.listen());

    WindowOptions windowOptions = TestSupport::windowOptions(m_dir->path(), server.port());
    windowOptions.fetch.endpoint = ReportServerEndpoint::tls(u"127.0.0.1"_s, server.port());
    // The test authority is added, so the only reason for refusal is the row's own fault.
    windowOptions.fetch.extraAuthoritiesPem = TestSupport::readWholeFile(QStringLiteral(TLS_DIR "/test-ca.pem"));
    // Retries every 200 ms, so the second refusal comes well within the timeout below.
    windowOptions.fetch.retryIntervalMs = 200;
    FormDizovUrevi01 window(windowOptions);
    window.show();
    // The same wait showWindow makes, since this window is built by hand.
    QTRY_VERIFY(!window.core()->startupBulletinPending());
    const QByteArray bulletin = readWholeFile(bulletinPath());
    QTest::mouseClick(child<QPushButton>(&window, "Command1"), Qt::LeftButton);

    NoticeBar *bar = notice(&window);
    QTRY_VERIFY(bar->isVisible());
    QVERIFY2(bar->text().startsWith(u"Nancy (LFSN) : certificat refusé : "_s), qPrintable(bar->text()));
    QVERIFY2(bar->text().contains(problem), qPrintable(bar->text()));
    // Tried again, and refused again.
    QTRY_VERIFY_WITH_TIMEOUT(bar->text().contains(u"nouvel essai fait"_s), 10000);
    // The caption still says it is connecting, since the failure is retried.
    QCOMPARE(window.windowTitle(), u"LFSN  Connexion en cours..."_s);
    QVERIFY(child<QPlainTextEdit>(&window, "Text1")->toPlainText().isEmpty());
    QCOMPARE(readWholeFile(bulletinPath()), bulletin);
    // The handshake fails before any request is sent, so the server counted none.
    QCOMPARE(server.requestCount(), 0);
}

// The built program, started with a zero file size limit, must report the failed start-up bulletin
// on its error output and keep running.
void TestWindowFetch::fileSizeLimitAtStartIsSignedNotFatal()
{
    // Under a file-size limit of zero the start-up bulletin cannot be written:
    // the program says so and stays up instead of dying of the signal.
    QProcess program;
    program.setWorkingDirectory(m_dir->path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // Keeps the program's data under the scratch folder.
    env.insert(u"XDG_DATA_HOME"_s, m_dir->filePath(u"data"_s));  // the history stays in the scratch folder
    program.setProcessEnvironment(env);
    // sh takes the program path as $0, sets the limit, then execs the program, so the program
    // inherits the limit and kill below reaches it.
    program.start(u"/bin/sh"_s, {u"-c"_s, u"ulimit -f 0; exec \"$0\""_s, QStringLiteral(CIRROLINK_PATH)});
    QVERIFY(program.waitForStarted());
    QByteArray errors;
    // The message's unaccented start is matched, so the accented rest does not matter.
    QTRY_VERIFY_WITH_TIMEOUT((errors += program.readAllStandardError()).contains("Bulletin non enregistr"), 10000);
    // The write failure did not end the program.
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished();
    // The bulletin is either absent or empty.
    QVERIFY(!QFile::exists(bulletinPath()) || readWholeFile(bulletinPath()).isEmpty());
}

// The built program's memory map shows no image format plugin loaded by the first paint, and the
// libraries loaded once start-up is over.
void TestWindowFetch::startUpLoadsNoImagePlugin()
{
    // Every picture of the first window is drawn or compiled in: reading one
    // through the image plugins would load them all before the first paint.
    QProcess program;
    program.setWorkingDirectory(m_dir->path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"XDG_DATA_HOME"_s, m_dir->filePath(u"data"_s));
    program.setProcessEnvironment(env);
    // Started directly with no arguments and the offscreen platform set above.
    program.start(QStringLiteral(CIRROLINK_PATH), {});
    QVERIFY(program.waitForStarted());
    // The start-up bulletin follows the first paint.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(bulletinPath()), 10000);
    // /proc/<pid>/maps lists every file mapped into the process, shared libraries and plugins
    // among them.
    const QByteArray atFirstPaint = readWholeFile(u"/proc/%1/maps"_s.arg(program.processId()));
    // The history opens after it: all that start-up loads is there then.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir->filePath(u"data/cirrolink/observations.sqlite"_s)), 10000);
    const QByteArray started = readWholeFile(u"/proc/%1/maps"_s.arg(program.processId()));
    program.kill();
    program.waitForFinished();
    // The widgets library in the map shows the first read came from the running program.
    QVERIFY(atFirstPaint.contains("libQt6Widgets"));
    QVERIFY2(!atFirstPaint.contains("/imageformats/"), "an image plugin was loaded before the first paint");
    QVERIFY(started.contains("libQt6Sql"));
    // Qt Network is linked as any other library; no module of the program's own is loaded.
    QVERIFY(started.contains("libQt6Network"));
    QVERIFY2(!started.contains("cirrolink-network"), "a network module was loaded");
}

// The window's signal handlers are driven directly, without any network: a retried failure keeps
// the connecting caption, and a final one clears it.
void TestWindowFetch::captionLeavesConnectingWhenTheTriesEnd()
{
    // A 404 at the last station ends the cycle: nothing is being connected
    // any more, so the caption no longer says so. A failure tried again
    // still is.
    auto window = makeWindow(TestSupport::freeLoopbackPort());
    // The cycle object is found by its object name to emit its signals by hand.
    auto *cycle = window->findChild<FetchCycle *>(u"FetchCycle"_s);
    QVERIFY(cycle);
    // A local time, as the cycle's signals give it.
    const QDateTime when = QDateTime(QDate(2026, 12, 12), QTime(14, 5, 33));
    // Station index 2 is Ochey, so the caption names LFSO.
    emit cycle->callStarted(when, 2);
    QCOMPARE(window->windowTitle(), u"LFSO  Connexion en cours..."_s);
    // A timeout that will be tried again: still connecting.
    emit cycle->fetchFailed(2, FetchFailure{FetchFailure::Kind::Timeout, {}, {}, 1, true});
    QCOMPARE(window->windowTitle(), u"LFSO  Connexion en cours..."_s);
    // A 404 that is not retried ends the tries: the caption loses the station code and keeps its
    // leading blank.
    emit cycle->fetchFailed(2, FetchFailure{FetchFailure::Kind::NotFound, {}, {}, 0, false});
    QCOMPARE(window->windowTitle(), u" Cirrolink"_s);
}

// Creates the application and runs each private slot as a test, data rows included.
QTEST_MAIN(TestWindowFetch)
#include "tst_windowfetch.moc"
