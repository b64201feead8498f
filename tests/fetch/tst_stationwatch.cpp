/*
 * Tests how a station watch decides when to ask a report server for each station's report and
 * forecast files, and what it does with the answers. The fixed-time rows check the schedule object
 * directly, with no network. The other tests run a whole watch against a local server whose
 * requests are recorded. The watch's clock reads the fixture's m_now, so each test moves time by
 * assigning m_now and calling runDue. It then waits until the watch reports no fetch in flight, so
 * every ask and answer finishes before the next step.
 */
#include "stationwatch.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every timestamp in the tests falls on the same fixed day in UTC, so the tests compare only hours
// and minutes.
QDateTime utc(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 12, 12), QTime(hour, minute, second), Qt::UTC);
}

QByteArray nancy(const char *time)
{
    // Builds a report file from a four-digit "HHMM": the header time gets a colon after two
    // digits, so "1130" gives "11:30", and the report line is stamped "121130Z".
    return "2026/12/12 " + QByteArray(time).insert(2, ':') + "\nLFSN 12" + time
        + "Z AUTO 24010KT 9999 FEW040 08/03 Q1015\n";
}

// Nancy's report requests a stand-in received, whole.
struct NancyRequests
{
    explicit NancyRequests(StandInServer *server)
    {
        // The server is the connection's context object, and it keeps each whole request whose
        // request line names Nancy's report. Requests for other stations or forecasts are not
        // counted.
        QObject::connect(server, &StandInServer::requestReceived, server, [this, server](const QString &line) {
            if (line.contains(u"metar/stations/LFSN.TXT"_s))
                all.append(server->lastRequest());
        });
    }
    qsizetype size() const { return all.size(); }
    // On an empty list value() returns an empty array, so last() is safe to call before any
    // request arrives.
    QByteArray last() const { return all.value(all.size() - 1); }
    QList<QByteArray> all;
};

// Nancy's report failures among a watch's failures.
QList<QList<QVariant>> nancyFailures(const QSignalSpy &failed)
{
    QList<QList<QVariant>> out;
    for (const QList<QVariant> &args : failed) {
        // The failed signal's arguments are the station index, the file kind, the failure, and a
        // flag that marks a repeated failure. Only index 0 with the Report kind is kept.
        if (args.at(0).toInt() == 0 && args.at(1).value<StationFile>() == StationFile::Report)
            out.append(args);
    }
    return out;
}

} // namespace

// This lets QVariant::value<StationFile>() read the file kind out of recorded signal arguments.
Q_DECLARE_METATYPE(StationFile)

class TestStationWatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void schedule_data();
    void schedule();
    void routineIntervalIsLearnt();
    void dueTimeThenEveryMinuteThenSlower();
    void newReportIsFoundOnce();
    void onlyADateIsEchoed_data();
    void onlyADateIsEchoed();
    void tooManyRequestsHonoursRetryAfter_data();
    void tooManyRequestsHonoursRetryAfter();
    void failuresDoubleTheWaitAndSign();
    void forecastEveryQuarterHour();
    void manyStationsAreAskedOneAfterAnother();
    void stationsAddedAndMovedKeepTheirSchedules();
    void anAddedStationsForecastFollowsItsFirstReport();

private:
    FetchSettings settings(quint16 port);
    // The watch, told of Nancy's 11:00 report at 11:04.
    std::unique_ptr<StationWatch> startWatch(quint16 port);
    // Runs what is due at `when` and waits until its asks are answered.
    void runAt(StationWatch &watch, const QDateTime &when);

    std::unique_ptr<QTemporaryDir> m_dir;
    QDateTime m_now;
};

void TestStationWatch::initTestCase()
{
    // These registrations let QSignalSpy record signal arguments of these types.
    qRegisterMetaType<FetchFailure>();
    qRegisterMetaType<FetchedFile>();
    qRegisterMetaType<StationFile>();
}

void TestStationWatch::init()
{
    // init runs before every test function, so each test gets a fresh directory, a fresh Nancy
    // 11:00 file and a clock at 11:04.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(TestSupport::writeWholeFile(m_dir->filePath(u"LFSN.TXT"_s), nancy("1100")));
    m_now = utc(11, 4);
}

FetchSettings TestStationWatch::settings(quint16 port)
{
    FetchSettings s;
    s.endpoint = ReportServerEndpoint::plain(u"127.0.0.1"_s, port);
    // The short retry and answer timeouts keep failing asks from holding up the QTRY waits.
    s.retryIntervalMs = 2000;
    s.answerTimeoutMs = 2000;
    // The lambda reads m_now on every call, so a later assignment to m_now moves the watch's
    // clock.
    s.clockUtc = [this] { return m_now; };
    return s;
}

std::unique_ptr<StationWatch> TestStationWatch::startWatch(quint16 port)
{
    auto watch = std::make_unique<StationWatch>(settings(port), WatchIntervals{});
    watch->start();
    FetchedFile seen;
    seen.code = u"LFSN"_s;
    seen.text = u"LFSN 121100Z AUTO 24010KT 9999 FEW040 08/03 Q1015\n"_s;
    seen.observedUtc = utc(11, 0);
    // Telling the watch that the 11:00 report was seen at 11:04 sets its next ask to 11:14, which
    // the tests check below.
    watch->reportSeen(0, seen);
    return watch;
}

void TestStationWatch::runAt(StationWatch &watch, const QDateTime &when)
{
    m_now = when;
    watch.runDue();
    // QTRY_VERIFY spins the event loop until the fetch ends, and fails after its default timeout.
    QTRY_VERIFY(!watch.isFetching());
}

void TestStationWatch::schedule_data()
{
    // Reports at :00 and :30; what is seen or what fails at `now`, and when
    // the schedule asks next.
    QTest::addColumn<QList<QDateTime>>("reports");  // observed, each seen 4 minutes later
    // For "failed N", failed() is called N times at the same instant. For "retry-after S", one
    // failure is recorded with a server wait of S seconds.
    QTest::addColumn<QString>("event");             // "seen", "unchanged", "failed N", "retry-after S"
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("next");
    const QList<QDateTime> routine{utc(10, 0), utc(10, 30), utc(11, 0)};
    // With a 30-minute grid and the 11:30 report not yet due, the next ask is 10 minutes on, at
    // 11:14, because 11:14 is still before 11:31.
    QTest::newRow("report seen: 10 minutes at most before it is due")
        << routine << u"seen"_s << utc(11, 4) << utc(11, 14);
    // Seen at 11:25, ten minutes on would be 11:35, but the rule of a minute after due wins: 11:30
    // plus one minute gives 11:31.
    QTest::newRow("report seen late: a minute after the next is due")
        << routine << u"seen"_s << utc(11, 25) << utc(11, 31);
    QTest::newRow("at most 10 minutes between asks before it is due")
        << routine << u"unchanged"_s << utc(11, 5) << utc(11, 15);
    QTest::newRow("every minute from a minute after due")
        << routine << u"unchanged"_s << utc(11, 31) << utc(11, 32);
    QTest::newRow("still every minute 11 minutes after") << routine << u"unchanged"_s << utc(11, 41) << utc(11, 42);
    // After twelve minutes of one-minute asks with nothing new, the pace falls back to 10 minutes:
    // 11:42 plus 10 gives 11:52.
    QTest::newRow("every 10 minutes from 12 minutes after")
        << routine << u"unchanged"_s << utc(11, 42) << utc(11, 52);
    // The 11:17 report is off the :00/:30 grid, yet the next ask is still 10 minutes after it was
    // seen, at 11:29.
    QTest::newRow("a special report leaves the grid") << QList<QDateTime>{utc(10, 30), utc(11, 0), utc(11, 17)}
                                                      << u"seen"_s << utc(11, 19) << utc(11, 29);
    QTest::newRow("no report yet: every minute") << QList<QDateTime>{} << u"unchanged"_s << utc(11, 4)
                                                 << utc(11, 5);
    QTest::newRow("one failure doubles the wait") << routine << u"failed 1"_s << utc(11, 31) << utc(11, 33);
    // The base wait is one minute here, and three doublings make 8 minutes: 11:31 plus 8 gives
    // 11:39.
    QTest::newRow("three failures: 8 minutes") << routine << u"failed 3"_s << utc(11, 31) << utc(11, 39);
    // At 11:50 the base wait is 10 minutes, and doubling it four times would exceed 30, so the
    // wait is capped: 11:50 plus 30 gives 12:20.
    QTest::newRow("failures wait 30 minutes at most") << routine << u"failed 4"_s << utc(11, 50) << utc(12, 20);
    QTest::newRow("Retry-After longer than the schedule")
        << routine << u"retry-after 300"_s << utc(11, 31) << utc(11, 36);
    // A server wait shorter than the schedule's own step is overridden by the schedule: 11:31 plus
    // one minute gives 11:32.
    QTest::newRow("Retry-After shorter than the schedule: the schedule")
        << routine << u"retry-after 5"_s << utc(11, 31) << utc(11, 32);
    // A year-long Retry-After is clamped so the next ask comes one day later.
    QTest::newRow("Retry-After of a year: a day") << routine << u"retry-after 31536000"_s << utc(11, 31)
                                                 << utc(11, 31).addDays(1);
}

void TestStationWatch::schedule()
{
    QFETCH(QList<QDateTime>, reports);
    QFETCH(QString, event);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, next);
    WatchSchedule schedule;
    schedule.begin(utc(9, 0));
    // Each earlier report is seen four minutes after its observation time, so the schedule can
    // learn the grid.
    for (const QDateTime &observed : reports)
        schedule.reportSeen(observed, observed.addSecs(240));
    const QStringList words = event.split(u' ');
    if (words[0] == u"seen")
        schedule.reportSeen(reports.last(), now);
    else if (words[0] == u"unchanged")
        schedule.unchanged(now);
    else if (words[0] == u"failed")
        for (int i = 0; i < words[1].toInt(); ++i)
            schedule.failed(now);
    else
        schedule.failed(now, words[1].toLongLong());
    QCOMPARE(schedule.nextAskUtc(), next);
}

void TestStationWatch::routineIntervalIsLearnt()
{
    WatchSchedule schedule;
    // With no report seen yet, the schedule assumes a 30-minute grid.
    QCOMPARE(schedule.routineSecs(), 30 * 60);  // before any report
    // An hourly station at :50, with one special report between.
    for (const QDateTime &t : {utc(7, 50), utc(8, 50), utc(9, 12), utc(9, 50), utc(10, 50)})
        schedule.reportSeen(t, t.addSecs(180));
    QCOMPARE(schedule.routineSecs(), 60 * 60);
    QCOMPARE(schedule.dueUtc(), utc(11, 50));
    schedule.unchanged(utc(10, 55));
    // Seen at 10:55, the next report is due at 11:50, so asks are 10 minutes apart until then:
    // 10:55 plus 10 gives 11:05.
    QCOMPARE(schedule.nextAskUtc(), utc(11, 5));

    // Reports at :00 and :30 with a special one at 10:35: its gaps of 5
    // and 25 minutes leave the grid as it was.
    WatchSchedule half;
    for (const QDateTime &t : {utc(10, 0), utc(10, 30), utc(10, 35), utc(11, 0)})
        half.reportSeen(t, t.addSecs(180));
    QCOMPARE(half.routineSecs(), 30 * 60);
    QCOMPARE(half.dueUtc(), utc(11, 30));
}

void TestStationWatch::dueTimeThenEveryMinuteThenSlower()
{
    auto server = TestSupport::startStandIn(m_dir->path());
    NancyRequests requests(server.get());
    auto watch = startWatch(server->port());
    QSignalSpy found(watch.get(), &StationWatch::reportFound);
    QCOMPARE(watch->reportSchedule(0).nextAskUtc(), utc(11, 14));  // 10 minutes between asks until due
    runAt(*watch, utc(11, 13));
    // At 11:13 the first ask, due at 11:14, has not arrived, so runDue sends nothing.
    QCOMPARE(requests.size(), 0);  // nothing is due yet

    // The first ask has no Last-Modified to compare with: the same report
    // comes back, and adds nothing.
    runAt(*watch, utc(11, 14));
    QCOMPARE(requests.size(), 1);
    // The version string is a macro joined to the literal at compile time, so the header must
    // carry the exact build version.
    QVERIFY(requests.last().contains("\r\nUser-Agent: Cirrolink/" CIRROLINK_VERSION));
    QVERIFY(!requests.last().contains("If-Modified-Since"));
    QCOMPARE(found.size(), 0);
    QCOMPARE(watch->reportSchedule(0).nextAskUtc(), utc(11, 24));
    runAt(*watch, utc(11, 24));
    // The 11:30 report is due, so the next ask is a minute after it, at 11:31.
    QCOMPARE(watch->reportSchedule(0).nextAskUtc(), utc(11, 31));
    // Then conditional: 304, every minute from 11:31 to 11:42, then every 10.
    QList<QDateTime> asks;
    // The loop steps one minute at a time from 11:31 to 12:10 and keeps only the minutes that
    // actually sent a request.
    for (QDateTime t = utc(11, 31); t <= utc(12, 10); t = t.addSecs(60)) {
        const qsizetype before = requests.size();
        runAt(*watch, t);
        if (requests.size() > before)
            asks.append(t);
    }
    QList<QDateTime> expected;
    for (int minute = 31; minute <= 42; ++minute)
        expected.append(utc(11, minute));
    // The expected asks are twelve one-minute asks from 11:31 to 11:42, then two 10-minute asks at
    // 11:52 and 12:02.
    expected << utc(11, 52) << utc(12, 2);
    QCOMPARE(asks, expected);
    QVERIFY(requests.last().contains("\r\nIf-Modified-Since: "));
    QCOMPARE(found.size(), 0);
}

void TestStationWatch::newReportIsFoundOnce()
{
    StandInServer::Options options;
    options.directory = m_dir->path();
    // The server shares the test clock, so the file published below carries a Last-Modified of
    // 11:33:30.
    options.clockUtc = [this] { return m_now; };
    StandInServer server(options);
    QVERIFY(server.listen());
    NancyRequests requests(&server);
    // The server publishes the 11:30 report with a Last-Modified of 11:33:30. The test expects the
    // 11:31 to 11:33 asks to find nothing and the 11:34 ask to find the new report.
    server.publish(u"LFSN.TXT"_s, nancy("1130"), utc(11, 33, 30));
    auto watch = startWatch(server.port());
    QSignalSpy found(watch.get(), &StationWatch::reportFound);
    runAt(*watch, utc(11, 24));  // the first ask learns the Last-Modified
    runAt(*watch, utc(11, 31));
    runAt(*watch, utc(11, 32));
    runAt(*watch, utc(11, 33));
    QCOMPARE(found.size(), 0);
    runAt(*watch, utc(11, 34));
    QCOMPARE(found.size(), 1);
    // Argument 0 of reportFound is the station index and argument 1 is the fetched file.
    const auto file = found.first().at(1).value<FetchedFile>();
    QCOMPARE(file.observedUtc, utc(11, 30));
    QCOMPARE(file.text, u"LFSN 121130Z AUTO 24010KT 9999 FEW040 08/03 Q1015\n"_s);
    QVERIFY(!file.lastModified.isEmpty());
    // The next is due at 12:00: quiet until a minute after, 10 minutes at most between asks.
    QCOMPARE(watch->reportSchedule(0).nextAskUtc(), utc(11, 44));
    runAt(*watch, utc(11, 44));
    QCOMPARE(found.size(), 1);
    // The next request must echo the stored Last-Modified verbatim, ending at the line break.
    QVERIFY(requests.last().contains("If-Modified-Since: " + file.lastModified + "\r\n"));
}

void TestStationWatch::onlyADateIsEchoed_data()
{
    // The server's Last-Modified, and the If-Modified-Since of the next
    // request; empty: the request goes out unconditional.
    QTest::addColumn<QByteArray>("lastModified");
    QTest::addColumn<QByteArray>("ifModifiedSince");
    // An IMF-fixdate is echoed unchanged. The two obsolete forms are rewritten into it, and
    // anything else leaves the next request without the header.
    const QByteArray fixed = "Sat, 12 Dec 2026 10:55:00 GMT";
    QTest::newRow("fixed form") << fixed << fixed;
    QTest::newRow("obsolete RFC 850 form") << QByteArray("Saturday, 12-Dec-26 10:55:00 GMT") << fixed;
    QTest::newRow("obsolete asctime form") << QByteArray("Sat Dec 12 10:55:00 2026") << fixed;
    // A one-digit asctime day is padded to two digits in the fixed form, so "Dec  5" becomes "05
    // Dec".
    QTest::newRow("asctime form, one-digit day")
        << QByteArray("Sat Dec  5 10:55:00 2026") << QByteArray("Sat, 05 Dec 2026 10:55:00 GMT");
    QTest::newRow("a lone LF, then a header of the server's")
        << QByteArray("Sat, 12 Dec 2026 10:55:00 GMT\nX-Injected: 1") << QByteArray();
    QTest::newRow("a lone CR, then a header of the server's")
        << QByteArray("Sat, 12 Dec 2026 10:55:00 GMT\rX-Injected: 1") << QByteArray();
    QTest::newRow("a lone LF inside the date") << QByteArray("Sat, 12 Dec\n2026 10:55:00 GMT") << QByteArray();
    // The explicit length of 31 keeps the NUL and the trailing x inside the array; without it the
    // array would stop at the NUL.
    QTest::newRow("NUL inside") << QByteArray("Sat, 12 Dec 2026 10:55:00 GMT\0x", 31) << QByteArray();
    QTest::newRow("a tab for a blank") << QByteArray("Sat,\t12 Dec 2026 10:55:00 GMT") << QByteArray();
    QTest::newRow("more after the date") << QByteArray("Sat, 12 Dec 2026 10:55:00 GMT; x") << QByteArray();
    QTest::newRow("not its day name") << QByteArray("Sun, 12 Dec 2026 10:55:00 GMT") << QByteArray();
    QTest::newRow("no such day") << QByteArray("Sat, 31 Feb 2026 10:55:00 GMT") << QByteArray();
    QTest::newRow("hour 24") << QByteArray("Sat, 12 Dec 2026 24:00:00 GMT") << QByteArray();
    QTest::newRow("another zone") << QByteArray("Sat, 12 Dec 2026 10:55:00 CET") << QByteArray();
    QTest::newRow("words") << QByteArray("yesterday") << QByteArray();
}

void TestStationWatch::onlyADateIsEchoed()
{
    QFETCH(QByteArray, lastModified);
    QFETCH(QByteArray, ifModifiedSince);
    const QByteArray body = nancy("1100");
    const QByteArray reply = "HTTP/1.0 200 OK\r\nLast-Modified: " + lastModified + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // This server sends the same reply to every request, so both report asks get this
    // Last-Modified.
    TestSupport::ScriptedServer server([reply](const QByteArray &) { return reply; });
    auto watch = startWatch(server.port());
    runAt(*watch, utc(11, 24));
    // The first ask at 11:24 stores the Last-Modified, and the second ask, at whatever time the
    // schedule then names, is the request examined here.
    runAt(*watch, watch->reportSchedule(0).nextAskUtc());
    QList<QByteArray> reportRequests;
    for (const QByteArray &asked : std::as_const(server.requests)) {
        if (asked.contains("metar/stations/LFSN.TXT"))
            reportRequests.append(asked);
    }
    QCOMPARE(reportRequests.size(), 2);
    const QByteArray request = reportRequests.last();
    QVERIFY2(!request.contains("X-Injected"), request.constData());
    // One line ends the header: nothing of the server's was written into it.
    QCOMPARE(request.count("\r\n\r\n"), 1);
    // Every LF in the request must belong to a CRLF, so no bare line break from the server's value
    // got through.
    QCOMPARE(request.count('\n'), request.count("\r\n"));
    if (ifModifiedSince.isEmpty())
        QVERIFY2(!request.contains("If-Modified-Since"), request.constData());
    else
        QVERIFY2(request.contains("\r\nIf-Modified-Since: " + ifModifiedSince + "\r\nUser-Agent: "),
                 request.constData());
}

void TestStationWatch::tooManyRequestsHonoursRetryAfter_data()
{
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<QDateTime>("next");
    // Asked at 11:31, a wait of 600 seconds gives 11:41.
    QTest::newRow("seconds") << QByteArray("600") << utc(11, 41);
    QTest::newRow("HTTP date") << QByteArray("Sat, 12 Dec 2026 11:50:00 GMT") << utc(11, 50);
    // An unreadable Retry-After is ignored, so the one-minute wait is doubled: 11:31 plus 2 gives
    // 11:33.
    QTest::newRow("unreadable: the doubled wait") << QByteArray("later") << utc(11, 33);
}

void TestStationWatch::tooManyRequestsHonoursRetryAfter()
{
    QFETCH(QByteArray, retryAfter);
    QFETCH(QDateTime, next);
    StandInServer::Options options;
    options.directory = m_dir->path();
    options.fault = StandInServer::Fault::TooMany;
    options.retryAfter = retryAfter;
    StandInServer server(options);
    QVERIFY(server.listen());
    NancyRequests requests(&server);
    auto watch = startWatch(server.port());
    QSignalSpy failed(watch.get(), &StationWatch::failed);
    runAt(*watch, utc(11, 31));
    const QList<QList<QVariant>> nancyFailed = nancyFailures(failed);
    QCOMPARE(nancyFailed.size(), 1);
    // The failure text says "réponse inattendue : statut 429", which is French for unexpected
    // response: status 429.
    QCOMPARE(nancyFailed.first().at(2).value<FetchFailure>().reason(), u"réponse inattendue : statut 429"_s);
    QCOMPARE(nancyFailed.first().at(3).toBool(), false);  // one failure is no sign yet
    QCOMPARE(watch->reportSchedule(0).nextAskUtc(), next);
    // One second before the stated time nothing is sent, and exactly at that time the second
    // request goes out.
    runAt(*watch, next.addSecs(-1));
    QCOMPARE(requests.size(), 1);
    runAt(*watch, next);
    QCOMPARE(requests.size(), 2);
}

void TestStationWatch::failuresDoubleTheWaitAndSign()
{
    // Nothing listens: each failure doubles the wait, from the minute of
    // the close asks (2, 4, 8), then from the 10 minutes past 11:43 (20),
    // up to 30; the third failure in a row gets the station's sign.
    auto watch = startWatch(TestSupport::freeLoopbackPort());
    QSignalSpy failed(watch.get(), &StationWatch::failed);
    QList<qint64> waits;
    QDateTime t = utc(11, 31);
    for (int i = 0; i < 6; ++i) {
        runAt(*watch, t);
        // QTRY_COMPARE is needed because the refusal may arrive after isFetching has already
        // turned false.
        QTRY_COMPARE(nancyFailures(failed).size(), i + 1);
        const QDateTime next = watch->reportSchedule(0).nextAskUtc();
        // Waits are counted in whole minutes from each failed ask to the next scheduled one.
        waits.append(t.secsTo(next) / 60);
        t = next;
    }
    // From 11:31 the asks go at 11:33, 11:37 and 11:45. From 11:45 the waits are 20, then 30 twice
    // under the cap.
    QCOMPARE(waits, (QList<qint64>{2, 4, 8, 20, 30, 30}));
    const QList<QList<QVariant>> nancyFailed = nancyFailures(failed);
    QCOMPARE(nancyFailed[1].at(3).toBool(), false);
    QCOMPARE(nancyFailed[2].at(3).toBool(), true);
    const auto third = nancyFailed[2].at(2).value<FetchFailure>();
    QCOMPARE(failureNotice(u"LFSN"_s, u"Nancy"_s, third),
             u"Nancy (LFSN) : connexion refusée — 2 nouveaux essais faits, nouvel essai en cours"_s);
}

void TestStationWatch::forecastEveryQuarterHour()
{
    QVERIFY(TestSupport::writeWholeFile(m_dir->filePath(u"LFSO.TAF.TXT"_s),
                                        "2026/12/12 11:00\nTAF LFSO 121100Z 1212/1312 22008KT 9999 SCT040\n"));
    auto server = TestSupport::startStandIn(m_dir->path());
    auto watch = startWatch(server->port());
    QSignalSpy found(watch.get(), &StationWatch::forecastFound);
    QSignalSpy missing(watch.get(), &StationWatch::forecastMissing);
    // The forecast for station index 2 is first asked 15 minutes after 11:04, at 11:19.
    QCOMPARE(watch->nextForecastAskUtc(2), utc(11, 19));  // 15 minutes after the start
    runAt(*watch, utc(11, 19));
    QCOMPARE(found.size(), 1);
    // Station index 2 is the only one whose forecast file exists on the server.
    QCOMPARE(found.first().at(0).toInt(), 2);
    QCOMPARE(missing.size(), 2);  // Nancy and Frescaty have none: no failure
    QCOMPARE(watch->nextForecastAskUtc(2), utc(11, 34));
    runAt(*watch, utc(11, 34));
    // The second ask sends the same file, so forecastFound does not fire again.
    QCOMPARE(found.size(), 1);  // unchanged: 304
}

void TestStationWatch::manyStationsAreAskedOneAfterAnother()
{
    QVERIFY(TestSupport::writeWholeFile(m_dir->filePath(u"LFJL.TXT"_s),
                                        "2026/12/12 11:00\nLFJL 121100Z 21012KT 9999 BKN012 07/05 Q1011\n"));
    auto server = TestSupport::startStandIn(m_dir->path());
    QStringList asked;
    connect(server.get(), &StandInServer::requestReceived, this, [&asked](const QString &line) {
        // This keeps only the file name: the second word of the request line, after its last
        // slash.
        asked.append(line.section(u' ', 1, 1).section(u'/', -1));  // "GET …/LFSN.TXT HTTP/1.0"
    });
    StationWatch watch(settings(server->port()), WatchIntervals{});
    watch.setStations({u"LFSN"_s, u"LFJL"_s, u"ELLX"_s});
    // A one-hour spacing keeps the timer from firing by itself during the test, so the test steps
    // through the turns.
    watch.setStartSpacing(60 * 60 * 1000);
    watch.start();
    QSignalSpy found(&watch, &StationWatch::reportFound);
    m_now = watch.nextAskUtc();
    watch.runDue();
    // Three stations due at once: one asked, the others wait their turn.
    QTRY_COMPARE(asked.size(), 1);
    QVERIFY(watch.isFetching());
    // The spacing timer is found by its object name, and this test depends on that name.
    auto *spacing = watch.findChild<QTimer *>(u"watchSpacing"_s);
    QVERIFY(spacing && spacing->isActive());
    for (int turn = 2; turn <= 3; ++turn) {
        spacing->stop();  // the spacing has passed
        // After the timer is stopped, its timeout signal is emitted by hand, so the next station
        // is asked at once.
        QVERIFY(QMetaObject::invokeMethod(spacing, "timeout"));
        QTRY_COMPARE(asked.size(), turn);
        QCOMPARE(asked.size(), turn);
    }
    QCOMPARE(asked, (QStringList{u"LFSN.TXT"_s, u"LFJL.TXT"_s, u"ELLX.TXT"_s}));
    // ELLX has no file in the directory, so only two reports are found.
    QTRY_COMPARE(found.size(), 2);  // Luxembourg has no file here
    QCOMPARE(found[1][0].toInt(), 1);
    QCOMPARE(found[1][1].value<FetchedFile>().code, u"LFJL"_s);
    // Stopping the timer before waiting keeps any further turn from starting, so the fetch can
    // end.
    spacing->stop();
    QTRY_VERIFY(!watch.isFetching());
}

void TestStationWatch::stationsAddedAndMovedKeepTheirSchedules()
{
    auto watch = startWatch(TestSupport::freeLoopbackPort());  // Nancy's 11:00 report seen at 11:04
    const QDateTime nancyNext = watch->reportSchedule(0).nextAskUtc();
    QVERIFY(nancyNext > m_now);
    m_now = utc(11, 6);
    // The new list puts LFJL first, so LFSN moves to index 1 and keeps its schedule.
    watch->setStations({u"LFJL"_s, u"LFSN"_s});
    QCOMPARE(watch->stationCount(), 2);
    QCOMPARE(watch->reportSchedule(1).nextAskUtc(), nancyNext);
    WatchSchedule fresh;
    fresh.begin(m_now);
    // The new station gets the schedule that a fresh begin at 11:06 would give.
    QCOMPARE(watch->reportSchedule(0).nextAskUtc(), fresh.nextAskUtc());  // a new one as at a start
    // Its forecast is first due 15 minutes after being added: 11:06 plus 15 gives 11:21.
    QCOMPARE(watch->nextForecastAskUtc(0), utc(11, 21));
    watch->stop();
}

void TestStationWatch::anAddedStationsForecastFollowsItsFirstReport()
{
    QVERIFY(TestSupport::writeWholeFile(m_dir->filePath(u"LFJL.TXT"_s),
                                        "2026/12/12 11:00\nLFJL 121100Z 21012KT 9999 BKN012 07/05 Q1011\n"));
    QVERIFY(TestSupport::writeWholeFile(m_dir->filePath(u"LFJL.TAF.TXT"_s),
                                        "2026/12/12 11:00\nTAF LFJL 121100Z 1212/1312 22008KT 9999 SCT040\n"));
    auto server = TestSupport::startStandIn(m_dir->path());
    QStringList asked;
    connect(server.get(), &StandInServer::requestReceived, this, [&asked](const QString &line) {
        asked.append(line.section(u' ', 1, 1));  // "/data/forecasts/taf/stations/LFJL.TXT"
    });
    auto watch = startWatch(server->port());
    QSignalSpy started(watch.get(), &StationWatch::askStarted);
    QSignalSpy forecasts(watch.get(), &StationWatch::forecastFound);
    // Metz put on the board at 11:06: its report a minute later, its
    // forecast as soon as the report is in, by the same clock, not at 11:21.
    m_now = utc(11, 6);
    watch->setStations({u"LFSN"_s, u"LFJL"_s});
    QCOMPARE(watch->nextForecastAskUtc(1), utc(11, 21));
    m_now = watch->reportSchedule(1).nextAskUtc();
    // The new station's report ask comes one minute after it was added.
    QCOMPARE(m_now, utc(11, 7));
    watch->runDue();
    QTRY_COMPARE(forecasts.size(), 1);
    QCOMPARE(forecasts[0][1].value<FetchedFile>().code, u"LFJL"_s);
    QCOMPARE(asked.size(), 2);
    // The report is asked first, then the forecast at once, in the same run and not at 11:21.
    QVERIFY2(!asked[0].contains(u"taf"_s) && asked[1].contains(u"taf"_s), qPrintable(asked.join(u' ')));
    QVERIFY(asked[1].endsWith(u"/LFJL.TXT"_s));
    QCOMPARE(started.size(), 2);
    QCOMPARE(started[1][1].value<StationFile>(), StationFile::Forecast);
    // Then at the usual pace.
    QCOMPARE(watch->nextForecastAskUtc(1), utc(11, 22));
    QTRY_VERIFY(!watch->isFetching());
    runAt(*watch, utc(11, 8));
    // At 11:08 nothing is due for either file of either station, so no request goes out.
    QCOMPARE(asked.size(), 2);
    watch->stop();
}

QTEST_GUILESS_MAIN(TestStationWatch)
#include "tst_stationwatch.moc"
