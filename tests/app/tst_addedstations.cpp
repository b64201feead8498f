#include "boardwindow.h"
#include "formdizovurevi01.h"
#include "observationstore.h"
#include "stationboard.h"
#include "stationroster.h"
#include "stationwatch.h"
#include "testsupport.h"

#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace Qt::Literals::StringLiterals;
using TestSupport::readWholeFile;

// Stations added to the board are fetched after the window's three and shown
// on the board only: the panels, the results and the bulletin stay the three's.
class TestAddedStations : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void addedStationsGoToTheBoardAndTheHistoryOnly();
    void theWatchFollowsAddedStations();

private:
    // What one cycle leaves in the three's outputs, compared field by field between two runs.
    struct Run
    {
        QByteArray bulletin;
        QString text1;
        QString text2;
        QString caption;
    };
    // One cycle of a window whose settings hold `added`; the history in `history`.
    Run cycle(const QStringList &added, const QString &history, std::unique_ptr<FormDizovUrevi01> *keep = nullptr);

    // Fresh for each test through init(): temporary files for bulletins, settings and history, so
    // that nothing carries over from one test to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_stations;
    std::unique_ptr<StandInServer> m_server;
    std::vector<std::unique_ptr<QSettings>> m_settings;  // outlive the windows
};

void TestAddedStations::init()
{
    qApp->setQuitOnLastWindowClosed(false);
    m_dir = std::make_unique<QTemporaryDir>();
    m_stations = std::make_unique<QTemporaryDir>();
    QVERIFY(TestSupport::copySampleStations(m_stations->path()));
    const QDir stations(m_stations->path());
    QVERIFY(TestSupport::writeWholeFile(stations.filePath(u"LFJL.TXT"_s),
                                        "2026/12/12 13:00\nLFJL 121300Z 20005KT 3000 BR OVC004 05/05 Q1012\n"));
    QVERIFY(TestSupport::writeWholeFile(stations.filePath(u"LFJL.TAF.TXT"_s),
                                        "2026/12/12 11:00\nTAF LFJL 121100Z 1212/1312 24010KT 9999 BKN030\n"));
    m_server = TestSupport::startStandIn(m_stations->path());
    QVERIFY(m_server);
}

TestAddedStations::Run TestAddedStations::cycle(const QStringList &added, const QString &history,
                                                std::unique_ptr<FormDizovUrevi01> *keep)
{
    // The bulletin folder and the settings file are named by the number of added stations, so the
    // two cycles of one test never share them; this needs the two cycles to differ in that count.
    const QString bulletins = m_dir->filePath(u"bulletin-%1"_s.arg(added.size()));
    QDir().mkpath(bulletins);
    m_settings.push_back(std::make_unique<QSettings>(m_dir->filePath(u"settings-%1.conf"_s.arg(added.size())),
                                                     QSettings::IniFormat));
    QSettings &settings = *m_settings.back();
    {
        // The roster writes the three and the added codes into the settings, each added station
        // named by its code. The window built below from the same settings finds them there; the
        // roster itself ends with the block.
        StationRoster roster({{u"LFSN"_s, u"Nancy"_s}, {u"LFSF"_s, u"Frescaty"_s}, {u"LFSO"_s, u"Ochey"_s}}, &settings);
        for (const QString &code : added)
            roster.add(code, code);
    }
    WindowOptions options = TestSupport::windowOptions(bulletins, m_server->port());
    options.settings = &settings;
    options.storeFolder = history;
    options.addedStationSpacingMs = 0;
    auto window = std::make_unique<FormDizovUrevi01>(options);
    window->show();
    // These checks only warn; a run that went wrong still fails on the comparisons the tests make
    // afterwards.
    if (!QTest::qWaitFor([&window] { return !window->core()->startupBulletinPending(); }))
        qWarning("the start-up bulletin was not written");
    // The count is taken before the click and bounds the wait below: three plus the added
    // stations.
    const int count = window->core()->stationBoard()->count();
    if (count != 3 + added.size())
        qWarning("the board has %d stations", count);
    QTest::mouseClick(window->findChild<QPushButton *>(u"Command1"_s), Qt::LeftButton);
    // Every station's forecast, or its lack of one, ends the run.
    const bool ended = QTest::qWaitFor([&] {
        for (int i = 0; i < count; ++i) {
            const StationCard &c = window->core()->stationBoard()->card(i);
            if (!c.forecast && !c.noForecast)
                return false;
        }
        return true;
    }, 10000);
    if (!ended)
        qWarning("not every station's forecast came");
    Run run{readWholeFile(bulletins + u"/metar_visu_kv01.html"_s),
            window->findChild<QPlainTextEdit *>(u"Text1"_s)->toPlainText(),
            window->findChild<QPlainTextEdit *>(u"Text2"_s)->toPlainText(), window->windowTitle()};
    // Handing the window to the caller keeps it alive for checks on the board; otherwise it is
    // destroyed on return.
    if (keep)
        *keep = std::move(window);
    return run;
}

void TestAddedStations::addedStationsGoToTheBoardAndTheHistoryOnly()
{
    // No history folder, no added stations: the reference run.
    const Run plain = cycle({}, QString());
    std::unique_ptr<FormDizovUrevi01> window;
    const QString history = m_dir->filePath(u"history"_s);
    const Run withAdded = cycle({u"LFJL"_s, u"ELLX"_s}, history, &window);

    // The three's panels, caption and bulletin, byte for byte as without them.
    QVERIFY(!plain.bulletin.isEmpty());
    // Byte for byte: adding stations may not change a single character of the three's bulletin.
    QCOMPARE(withAdded.bulletin, plain.bulletin);
    QCOMPARE(withAdded.text1, plain.text1);
    QCOMPARE(withAdded.text2, plain.text2);
    QCOMPARE(withAdded.caption, plain.caption);
    QVERIFY(!withAdded.text1.contains(u"LFJL"_s));

    // Metz on the board with its report and forecast, and in the history.
    StationBoard *board = window->core()->stationBoard();
    // Five is the three plus LFJL and ELLX, in the order added, so Metz is card 3 and Luxembourg
    // card 4.
    QCOMPARE(board->count(), 5);
    QCOMPARE(board->card(3).code, u"LFJL"_s);
    // The 3000 m in mist and overcast at 400 ft from the LFJL.TXT written in init(), which the
    // test expects as Ylo2.
    QCOMPARE(board->card(3).facts.visibilityMetres, 3000);
    QCOMPARE(board->card(3).facts.colourState, ColourState::Ylo2);
    QVERIFY(board->card(3).forecast && board->card(3).forecast->valid);
    // The history may still be opening, so the test waits for it before counting Metz's kept rows.
    QTRY_VERIFY(window->core()->history()->isAvailable());
    QCOMPARE(TestSupport::allKept(window->core()->history(), u"LFJL"_s).size(), 1);
    // Luxembourg has no file on this server: the board says so, nothing else does.
    QVERIFY(board->card(4).fileMissing);
    QVERIFY(board->card(4).noForecast);
    QVERIFY(!board->card(4).observation);

    // The board's cards follow the stations as they are added and taken away.
    window->findChild<QAction *>(u"tableau"_s)->trigger();
    auto *boardWindow = window->findChild<BoardWindow *>();
    QVERIFY(boardWindow->findChild<QGroupBox *>(u"card4"_s));
    // Removing Metz at index 3 moves Luxembourg up to index 3 and leaves no card4.
    QVERIFY(window->core()->stationRoster()->remove(3));
    QCOMPARE(board->count(), 4);
    QCOMPARE(board->card(3).code, u"ELLX"_s);
    QVERIFY(!boardWindow->findChild<QGroupBox *>(u"card4"_s));
    QVERIFY(boardWindow->findChild<QGroupBox *>(u"card3"_s)->title().startsWith(u"ELLX"_s));
    // The moved card's export is Luxembourg's, not what stood there before.
    QString suggested;
    boardWindow->chooseFile = [&suggested](const QString &name) {
        suggested = name;
        return QString();  // cancelled
    };
    auto *exportButton = boardWindow->findChild<QGroupBox *>(u"card3"_s)->findChild<QPushButton *>(u"export"_s);
    QVERIFY(exportButton);
    exportButton->click();
    QVERIFY2(suggested.startsWith(u"ELLX"_s), qPrintable(suggested));
    // Added back, Metz's last report comes from the history.
    QVERIFY(window->core()->stationRoster()->add(u"LFJL"_s, u"Metz"_s));
    QTRY_VERIFY(board->card(4).observation);
    QCOMPARE(board->card(4).facts.visibilityMetres, 3000);
}

void TestAddedStations::theWatchFollowsAddedStations()
{
    // One mutable time drives the server's clock and the window's clocks through the lambdas, so
    // setting it at 13:34 moves both.
    QDateTime now(QDate(2026, 12, 12), QTime(13, 5, 33), Qt::UTC);
    StandInServer::Options serverOptions;
    serverOptions.directory = m_stations->path();
    serverOptions.clockUtc = [&now] { return now; };
    StandInServer server(serverOptions);
    QVERIFY(server.listen());
    // Metz's 13:30 report reaches the server at 13:33: fog.
    server.publish(u"LFJL.TXT"_s, "2026/12/12 13:30\nLFJL 121330Z 00000KT 0400 FG VV002 04/04 Q1012\n",
                   QDateTime(QDate(2026, 12, 12), QTime(13, 33), Qt::UTC));

    QSettings settings(m_dir->filePath(u"watch.conf"_s), QSettings::IniFormat);
    WindowOptions options = TestSupport::windowOptions(m_dir->path(), server.port());
    options.settings = &settings;
    options.watch = true;
    options.fetch.clockUtc = [&now] { return now; };
    options.fetch.clock = [&now] { return now.addSecs(3600).toLocalTime(); };
    options.fetch.todayUtc = [&now] { return now.date(); };
    FormDizovUrevi01 window(options);
    window.show();
    // The station is added after the window is built, and the watch counts it: three plus Metz.
    QVERIFY(window.core()->stationRoster()->add(u"LFJL"_s, u"Metz"_s));
    auto *watch = window.findChild<StationWatch *>();
    QCOMPARE(watch->stationCount(), 4);
    StationBoard *board = window.core()->stationBoard();
    QTest::mouseClick(window.findChild<QPushButton *>(u"Command1"_s), Qt::LeftButton);
    QTRY_VERIFY(board->card(3).forecast.has_value());
    QCOMPARE(board->card(3).facts.visibilityMetres, 3000);  // the 13:00 report, from the hour's fetch
    const QString text1 = window.findChild<QPlainTextEdit *>(u"Text1"_s)->toPlainText();

    // At 13:34, past the 13:33 publication, runDue() fetches the foggy report: 400 m, which the
    // test expects as Red.
    now = QDateTime(QDate(2026, 12, 12), QTime(13, 34), Qt::UTC);
    watch->runDue();
    QTRY_COMPARE(board->card(3).facts.visibilityMetres, 400);
    QCOMPARE(board->card(3).facts.colourState, ColourState::Red);
    // Only after the watch has finished is Text1 compared, so a late update to the panel would
    // still be caught.
    QTRY_VERIFY(!watch->isFetching());
    QCOMPARE(window.findChild<QPlainTextEdit *>(u"Text1"_s)->toPlainText(), text1);
    QTest::mouseClick(window.findChild<QPushButton *>(u"Command1"_s), Qt::LeftButton);  // Stop
}

QTEST_MAIN(TestAddedStations)
#include "tst_addedstations.moc"
