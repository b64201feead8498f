#include "cirrolinkcore.h"
#include "commandline.h"
#include "forecastfetch.h"
#include "headlessservice.h"
#include "observationstore.h"
#include "stationboard.h"
#include "stationwatch.h"
#include "stopsignals.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::Literals::StringLiterals;

// Cirrolink without a screen: the core under a QCoreApplication, its log,
// its stop on SIGTERM, and the program itself started with --headless.
class TestHeadless : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void commandLine_data();
    void commandLine();
    void oneCycleKeepsTheHistoryWritesTheBulletinAndLogsEachEvent();
    void watchFindsAPublishedReport();
    void stopSignalMidCycleClosesTheHistoryCleanly();
    void programRefusesAWrongStation_data();
    void programRefusesAWrongStation();
    void terminatedProgramLeavesACleanHistoryAndNoDisplayIsReached();
    void terminatedWindowStopsWithoutAskingAndCleanly();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_stations;
    QStringList m_log;

    // The station argument is the index of the bulletin station among LFSN, LFSF and LFSO, 0 being
    // Nancy; the callback receives each log line as UTF-8 bytes, newline included.
    std::unique_ptr<HeadlessService> service(CoreOptions options, int station = 0)
    {
        return std::make_unique<HeadlessService>(std::move(options), station, [this](const QByteArray &line) {
            m_log.append(QString::fromUtf8(line));
        });
    }
    int logged(const QString &pattern) const
    {
        // Counts whole lines, so a pattern ending in \n$ matches only a line that ends right
        // there.
        return int(m_log.filter(QRegularExpression(pattern)).size());
    }
};

void TestHeadless::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_stations = std::make_unique<QTemporaryDir>();
    QVERIFY(TestSupport::copySampleStations(m_stations->path()));
    m_log.clear();
}

void TestHeadless::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("station");
    QTest::addColumn<bool>("watch");
    QTest::addColumn<QString>("refusal");
    using A = CommandLine::Action;
    // Each row gives the arguments after the program name, the expected action, the station index
    // (0 LFSN, 1 LFSF, 2 LFSO), the watch flag and the refusal text, which is empty when nothing
    // is refused.
    QTest::newRow("nothing: the window") << QStringList{} << int(A::Window) << 0 << false << QString();
    QTest::newRow("the window with the watch") << QStringList{u"--watch"_s} << int(A::Window) << 0 << true << QString();
    QTest::newRow("headless: Nancy by default") << QStringList{u"--headless"_s} << int(A::Headless) << 0 << false
                                                << QString();
    QTest::newRow("headless, Ochey, watch")
        << QStringList{u"--headless"_s, u"--station"_s, u"LFSO"_s, u"--watch"_s} << int(A::Headless) << 2 << true
        << QString();
    // Codes are matched in any case, and --station=CODE works the same as the two-word form.
    QTest::newRow("a code in lower case") << QStringList{u"--headless"_s, u"--station=lfsf"_s} << int(A::Headless)
                                          << 1 << false << QString();
    QTest::newRow("an unknown station")
        << QStringList{u"--headless"_s, u"--station"_s, u"LFPG"_s} << int(A::Refused) << -1 << false
        << u"station inconnue « LFPG » : --station attend LFSN, LFSF ou LFSO"_s;
    QTest::newRow("a folder that does not exist")
        << QStringList{u"--headless"_s, u"--bulletin-dir"_s, u"/nonexistent/cirrolink"_s} << int(A::Refused) << 0
        << false << u"dossier du bulletin introuvable : /nonexistent/cirrolink"_s;
    // --station without --headless is refused even though LFSO is a known code.
    QTest::newRow("a station for the window")
        << QStringList{u"--station"_s, u"LFSO"_s} << int(A::Refused) << 0 << false
        << u"--station et --bulletin-dir ne servent qu'avec --headless"_s;
    // --version takes over even when it comes after --headless.
    QTest::newRow("the version first") << QStringList{u"--headless"_s, u"--version"_s} << int(A::Version) << 0
                                       << false << QString();
}

void TestHeadless::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(int, station);
    QFETCH(bool, watch);
    QFETCH(QString, refusal);
    // The program name is prepended as the first argument, as the process itself would receive it.
    const CommandLine line = readCommandLine(QStringList{u"cirrolink"_s} + arguments);
    QCOMPARE(int(line.action), action);
    QCOMPARE(line.refusal, refusal);
    // Station and watch are not compared for refused lines, whose rows hold -1 or 0 there.
    if (line.action == CommandLine::Action::Refused)
        return;
    QCOMPARE(line.station, station);
    QCOMPARE(line.watch, watch);
}

void TestHeadless::oneCycleKeepsTheHistoryWritesTheBulletinAndLogsEachEvent()
{
    auto server = TestSupport::startStandIn(m_stations->path());
    QVERIFY(server);
    CoreOptions options = TestSupport::coreOptions(m_dir->path(), server->port());
    options.storeFolder = m_dir->filePath(u"history"_s);
    // Station index 2 makes Ochey the bulletin station.
    auto headless = service(options, 2);
    headless->run();
    // Polling from the start, as if Start were pressed.
    QVERIFY(headless->core()->isPolling());
    // The cycle starts at the bulletin's station, as Start does in the window.
    QTRY_COMPARE(logged(u" LFSO rapport 121100Z gardé\n$"_s), 1);
    QTRY_COMPARE(logged(u" LFSO prévision \\d{6}Z reçue\n$"_s), 1);
    // Across all stations the log holds a single report line, the Ochey one matched above.
    QCOMPARE(logged(u" rapport \\d{6}Z "_s), 1);

    QVERIFY(headless->core()->history()->isAvailable());
    QCOMPARE(TestSupport::allKept(headless->core()->history(), u"LFSO"_s).size(), 1);
    // Ochey's bulletin, with its report.
    const QByteArray bulletin = TestSupport::readWholeFile(QDir(m_dir->path()).filePath(u"metar_visu_kv01.html"_s));
    QVERIFY2(bulletin.contains("Ochey  12/12/2026 - 12:00<BR>"), bulletin.constData());
    QCOMPARE(logged(u" LFSO bulletin écrit : "_s), 2);  // at start, then with its report
    // One line an event, each with its UTC time and its station.
    const QRegularExpression line(u"^2026-12-12T13:05:33Z (LFSN|LFSF|LFSO|-) \\S[^\\n]*\n$"_s);
    for (const QString &l : std::as_const(m_log))
        QVERIFY2(line.match(l).hasMatch(), qPrintable(l));
    headless->stop();
    // Stop closes the history and removes its .running marker.
    QVERIFY(!QFile::exists(m_dir->filePath(u"history/observations.sqlite.running"_s)));
}

void TestHeadless::watchFindsAPublishedReport()
{
    // One clock shared by reference: the server and every fetch clock read now, so assigning it
    // later moves time for all of them at once.
    QDateTime now(QDate(2026, 12, 12), QTime(13, 5, 33), Qt::UTC);
    StandInServer::Options serverOptions;
    serverOptions.directory = m_stations->path();
    serverOptions.clockUtc = [&now] { return now; };
    StandInServer server(serverOptions);
    QVERIFY(server.listen());
    CoreOptions options = TestSupport::coreOptions(m_dir->path(), server.port());
    options.storeFolder = m_dir->filePath(u"history"_s);
    options.watch = true;
    options.fetch.clockUtc = [&now] { return now; };
    options.fetch.clock = [&now] { return now.addSecs(3600).toLocalTime(); };
    options.fetch.todayUtc = [&now] { return now.date(); };
    auto headless = service(options);
    headless->run();
    // Three reports kept, one for each seed station in the first cycle.
    QTRY_COMPARE(logged(u" rapport \\d{6}Z gardé\n$"_s), 3);
    auto *watch = headless->core()->findChild<StationWatch *>();
    QVERIFY(watch->isRunning());
    // The first cycle's forecasts are finished before the new report is published.
    QTRY_VERIFY(!headless->core()->findChild<ForecastFetch *>()->isFetching());

    // Nancy's 13:30 report reaches the server at 13:33: the watch's next ask finds it.
    server.publish(u"LFSN.TXT"_s, "2026/12/12 13:30\nLFSN 121330Z AUTO 18005KT 3000 BR BKN008 06/05 Q1012\n",
                   QDateTime(QDate(2026, 12, 12), QTime(13, 33), Qt::UTC));
    // Moving now to 13:34 puts every clock after the publish time, so the next request can see the
    // file.
    now = QDateTime(QDate(2026, 12, 12), QTime(13, 34), Qt::UTC);
    // Called directly so the test does not wait for the watch's own schedule.
    watch->runDue();
    QTRY_COMPARE(logged(u"^2026-12-12T13:34:00Z LFSN rapport 121330Z gardé\n$"_s), 1);
    // Two reports kept for Nancy: the one from the first cycle and the 13:30 one.
    QCOMPARE(TestSupport::allKept(headless->core()->history(), u"LFSN"_s).size(), 2);
    QVERIFY(TestSupport::readWholeFile(QDir(m_dir->path()).filePath(u"metar_visu_kv01.html"_s))
                .contains("Nancy  12/12/2026 - 14:30<BR>"));
    // BLU to YLO1: the alert is logged as the board lists it.
    QVERIFY2(logged(u"^2026-12-12T13:34:00Z LFSN alerte : Nancy : passe de BLU à YLO1"_s) == 1,
             qPrintable(m_log.join(QString())));
}

void TestHeadless::stopSignalMidCycleClosesTheHistoryCleanly()
{
    // A server that takes the connection and never answers: the cycle is
    // mid-way when the signal comes.
    QTcpServer mute;
    // It accepts connections, but nothing reads or answers them, so a fetch stays waiting until
    // the signal arrives.
    QVERIFY(mute.listen(QHostAddress::LocalHost));
    CoreOptions options = TestSupport::coreOptions(m_dir->path(), mute.serverPort());
    options.storeFolder = m_dir->filePath(u"history"_s);
    auto headless = service(options);
    StopSignals stop;
    // Checked before SIGTERM is raised, because the default action for that signal would end the
    // test process.
    QVERIFY(stop.isWatching());
    QSignalSpy stopped(&stop, &StopSignals::stopRequested);
    headless->run();
    QTRY_VERIFY(mute.hasPendingConnections() || mute.waitForNewConnection(0));
    QTRY_VERIFY(QFile::exists(m_dir->filePath(u"history/observations.sqlite.running"_s)));  // opened on its thread
    ::raise(SIGTERM);
    QVERIFY(stopped.wait());
    // stopRequested carries the signal number as its first argument.
    QCOMPARE(stopped.first().first().toInt(), SIGTERM);
    // Stop is called while the fetch still hangs, and the marker must still be removed.
    headless->stop();
    QVERIFY(!QFile::exists(m_dir->filePath(u"history/observations.sqlite.running"_s)));
    // The next start finds a clean stop: it checks nothing.
    ObservationStore again(m_dir->filePath(u"history"_s), [] { return QDateTime::currentDateTimeUtc(); });
    QString message;
    QVERIFY(again.open(&message));
    QVERIFY(!again.checkedAtOpen());
}

void TestHeadless::programRefusesAWrongStation_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    QTest::newRow("an unknown station") << QStringList{u"--headless"_s, u"--station"_s, u"EGLL"_s}
                                        << u"cirrolink : station inconnue « EGLL »"_s;
    QTest::newRow("a missing folder") << QStringList{u"--headless"_s, u"--bulletin-dir"_s, u"/nonexistent"_s}
                                      << u"cirrolink : dossier du bulletin introuvable : /nonexistent"_s;
}

void TestHeadless::programRefusesAWrongStation()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    QProcess program;
    // CIRROLINK_PATH names the built program under test.
    program.start(QStringLiteral(CIRROLINK_PATH), arguments);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // A refusal ends normally with RefusedExitCode, not by a crash or a signal.
    QCOMPARE(program.exitCode(), RefusedExitCode);
    // Only the start of standard error is compared: the program puts "cirrolink : " before the
    // refusal, and for the station case the text goes on after the quoted code.
    QVERIFY2(QString::fromUtf8(program.readAllStandardError()).startsWith(said), qPrintable(said));
}

void TestHeadless::terminatedProgramLeavesACleanHistoryAndNoDisplayIsReached()
{
    // No display at all, and a platform that would need one: a window system
    // reached would end the program at once.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    // With no display variables set, xcb cannot connect, so any attempt to start the window system
    // would end the run before the checks below.
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // History and settings go under the temporary directory, and the history lands in
    // data/cirrolink.
    env.insert(u"XDG_DATA_HOME"_s, m_dir->filePath(u"data"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, m_dir->filePath(u"config"_s));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(CIRROLINK_PATH), {u"--headless"_s, u"--bulletin-dir"_s, m_dir->path()});
    QVERIFY(program.waitForStarted());
    QByteArray said;
    const QString running = m_dir->filePath(u"data/cirrolink/observations.sqlite.running"_s);
    // Polling has begun (the built-in server may or may not be reached from here).
    QTRY_VERIFY_WITH_TIMEOUT((said += program.readAllStandardError()).contains("interrogation démarrée"), 20000);
    QTRY_VERIFY(QFile::exists(running));
    // terminate sends SIGTERM on Unix; the checks below require a normal exit with code 0 and the
    // closing log line.
    program.terminate();
    QVERIFY(program.waitForFinished(30000));
    said += program.readAllStandardError();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(said.contains(" - arrêt, historique fermé\n"), said.constData());
    QVERIFY(!QFile::exists(running));
    // The bulletin is whole: Nancy's, still without a report.
    QVERIFY(TestSupport::readWholeFile(QDir(m_dir->path()).filePath(u"metar_visu_kv01.html"_s))
                .startsWith("<b><body text='#009900' bgcolor='#000000'>Nancy"));
}

void TestHeadless::terminatedWindowStopsWithoutAskingAndCleanly()
{
    // The window asks "Quitter Cirrolink ?" on a close; SIGTERM from the
    // session has nobody to answer it, and stops it as cleanly.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // offscreen lets the window be created without a display.
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"XDG_DATA_HOME"_s, m_dir->filePath(u"data"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, m_dir->filePath(u"config"_s));
    QProcess program;
    program.setProcessEnvironment(env);
    // The bulletin is written in the working directory here, so it is looked for in m_dir.
    program.setWorkingDirectory(m_dir->path());
    program.start(QStringLiteral(CIRROLINK_PATH), {});
    QVERIFY(program.waitForStarted());
    const QString running = m_dir->filePath(u"data/cirrolink/observations.sqlite.running"_s);
    // Shown and painted: the bulletin is written, the history opened.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(running), 20000);
    QTRY_VERIFY(QFile::exists(m_dir->filePath(u"metar_visu_kv01.html"_s)));
    // SIGTERM arrives while the window is open; exit code 0 shows that it stopped without waiting
    // for the quit question.
    program.terminate();
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!QFile::exists(running));
}

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
