#include "fetchcycle.h"
#include "testsupport.h"
#include "metarreport.h"
#include "standinserver.h"
#include "stationselection.h"

#include <QDir>
#include <QSet>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The three station reports, which the cycle indexes 0, 1 and 2 in this order (LFSN, LFSF, LFSO);
// init() writes each one after a date line.
const QByteArray Lfsn = "LFSN 121100Z AUTO 24010KT 9999 FEW040 BKN100 08/03 Q1015\n";
const QByteArray Lfsf = "LFSF 121100Z AUTO 23012G24KT 4000 -RA BR SCT008 OVC030 07/06 Q1012\n";
const QByteArray Lfso = "LFSO 121100Z AUTO 00000KT 1400 1000 R26/1900N BR OVC004 04/04 Q1021\n";

// On failure QVERIFY returns from this helper only, so the calling test goes on running, but QTest
// has already recorded it as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(TestSupport::writeWholeFile(path, bytes));
}

// A bare peer that records what it is sent and answers with a script.
class RawServer : public QObject
{
public:
    // Bytes from every connection are appended here and never cleared, so a second request lands
    // after the first.
    QByteArray received;
    QByteArray reply;  // empty: never answers
    // Holds the most recently accepted connection only; each new connection replaces it.
    QTcpSocket *peer = nullptr;

    RawServer()
    {
        // Listens on a loopback port the system picks; port() reads it back for the cycle's
        // settings.
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            peer = server.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, this, [this] {
                received += peer->readAll();
                // The reply waits for the blank line that ends the request header, so a request
                // split over several reads still gets one reply. The socket is then closed so the
                // client sees the end of the stream.
                if (received.endsWith("\r\n\r\n") && !reply.isEmpty() && peer->isOpen()) {
                    peer->write(reply);
                    peer->disconnectFromHost();
                }
            });
        });
    }
    quint16 port() const { return server.serverPort(); }

private:
    QTcpServer server;
};

// Everything a cycle reports, in order.
struct Recorder
{
    // The spies connect when the Recorder is built, so it must exist before start() or Connect()
    // or the first signals are lost.
    explicit Recorder(FetchCycle *cycle)
        : calls(cycle, &FetchCycle::callStarted)
        , reports(cycle, &FetchCycle::reportReady)
        , failures(cycle, &FetchCycle::fetchFailed)
        , retries(cycle, &FetchCycle::retrying)
        , ends(cycle, &FetchCycle::cycleEnded)
    {
    }

    // The failures after which the station is tried again, or those after
    // which the cycle moved on.
    QList<FetchFailure> failed(bool retried = true) const
    {
        QList<FetchFailure> out;
        for (const QList<QVariant> &args : failures) {
            // fetchFailed carries the station index at argument 0 and the FetchFailure at argument
            // 1; only the latter is read here.
            const auto f = args.at(1).value<FetchFailure>();
            if (f.retried == retried)
                out.append(f);
        }
        return out;
    }
    // Failures with retried false: the cycle gave up on the station until the next cycle.
    QList<FetchFailure> refused() const { return failed(false); }

    QList<int> reportedStations() const
    {
        QList<int> stations;
        // reportReady carries the report at argument 0 and the station index at argument 1.
        for (const QList<QVariant> &args : reports)
            stations.append(args.at(1).toInt());
        return stations;
    }
    MetarReport report(int i) const { return reports.at(i).at(0).value<MetarReport>(); }
    // Returns -1 before any call has started; callStarted carries the station index as its second
    // argument.
    int lastCallStation() const { return calls.isEmpty() ? -1 : calls.last().at(1).toInt(); }

    QSignalSpy calls, reports, failures, retries, ends;
};

} // namespace

// These declarations let QFETCH and QVariant::value carry the types; initTestCase also registers
// the two that travel as signal arguments the spies store.
Q_DECLARE_METATYPE(MetarReport)
Q_DECLARE_METATYPE(StandInServer::Fault)
Q_DECLARE_METATYPE(FetchFailure::Kind)

class TestFetchCycle : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls initTestCase once, then init before each test function and before each data row.
    void initTestCase();
    void init();
    void requestBytes();
    void localPortIsDrawnFrom91To100();
    void fullCycle_data();
    void fullCycle();
    void stopThenStartResumes();
    void hourlyStartAfterWaiting();
    void hourlyStartWaitsForStationTwo();
    void hourlyStartRestartsStuckStationZero();
    void hourlyStartAfterSelectionMovedTheCursor();
    void tickCountHoldsAtItsLimit();
    void retryUntilTheServerComesUp();
    void refusedConnectionFreesTheLocalPort();
    void connectionFailuresAreNamed_data();
    void connectionFailuresAreNamed();
    void allLocalPortsTaken();
    void slowAnswerIsKept();
    void answerGuards_data();
    void answerGuards();
    void answerContent_data();
    void answerContent();
    void faultModes_data();
    void faultModes();
    void oneStationsBadAnswerLetsTheOthersThrough_data();
    void oneStationsBadAnswerLetsTheOthersThrough();
    void refusedAnswersMoveOn_data();
    void refusedAnswersMoveOn();
    void answerStaysWithItsStation();
    void dateLineGivesTheMonth();
    void tlsFullCycle();
    void tlsCertificateRefused_data();
    void tlsCertificateRefused();
    void tlsRedirectIsRefused();
    void failingConnectionsAreRetried_data();
    void failingConnectionsAreRetried();

private:
    FetchSettings settings(quint16 port) const;
    std::unique_ptr<StandInServer> startServer(StandInServer::Fault fault = StandInServer::Fault::None,
                                               quint16 port = 0);
    std::unique_ptr<StandInServer> startTlsServer(const QString &certificate, const QString &redirect = {});
    FetchSettings tlsSettings(quint16 port) const;

    // Replaced in init() for each test, which removes the previous directory along with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Passed to each FetchCycle by pointer. Tests move its cursor to pick the first station and
    // read it back to see where the cycle left off.
    StationSelection m_stations;
};

void TestFetchCycle::initTestCase()
{
    // QSignalSpy can only store signal arguments whose types are registered with the meta-type
    // system.
    qRegisterMetaType<MetarReport>();
    qRegisterMetaType<FetchFailure>();
}

void TestFetchCycle::init()
{
    // Resetting the selection keeps a cursor set by one test from changing the start station of
    // the next.
    m_stations = StationSelection();
    m_dir = std::make_unique<QTemporaryDir>();
    writeFile(m_dir->filePath(u"LFSN.TXT"_s), "2026/12/12 11:00\n" + Lfsn);
    writeFile(m_dir->filePath(u"LFSF.TXT"_s), "2026/12/12 11:00\n" + Lfsf);
    writeFile(m_dir->filePath(u"LFSO.TXT"_s), "2026/12/12 11:00\n" + Lfso);
}

FetchSettings TestFetchCycle::settings(quint16 port) const
{
    FetchSettings s;
    s.endpoint = ReportServerEndpoint::plain(u"127.0.0.1"_s, port);
    s.tickIntervalMs = 3600 * 1000;  // ticks are delivered by the tests
    // One hourly start every twenty ticks. After a finished cycle, 19 tick() calls start nothing
    // and the 20th starts station 0, as hourlyStartAfterWaiting counts.
    s.ticksPerCycle = 20;
    // Short, so retry tests see several attempts within QTRY's default wait.
    s.retryIntervalMs = 100;
    // The silence allowed while awaiting an answer; 300 ms lets tests with a silent server see a
    // give-up quickly.
    s.answerTimeoutMs = 300;
    // A fixed UTC date, so the expected report dates do not depend on the day the tests run.
    s.todayUtc = [] { return QDate(2026, 12, 12); };
    return s;
}

std::unique_ptr<StandInServer> TestFetchCycle::startServer(StandInServer::Fault fault, quint16 port)
{
    return TestSupport::startStandIn(m_dir->path(), fault, port);
}

void TestFetchCycle::requestBytes()
{
    RawServer raw;
    FetchCycle cycle(settings(raw.port()), &m_stations);
    QSignalSpy sent(&cycle, &FetchCycle::requestSent);
    cycle.start();
    // Waiting for the blank line ensures the whole request is compared, not a first fragment.
    QTRY_VERIFY(raw.received.endsWith("\r\n\r\n"));
    // The request asks for station 0, the reset cursor. It is HTTP/1.0 with the host inside the
    // request line and two Accept headers. No Host header is sent.
    QCOMPARE(raw.received, QByteArray("GET http://127.0.0.1/pub/data/observations/metar/stations/LFSN.TXT HTTP/1.0\r\n"
                                      "Accept: */*\r\n"
                                      "Accept: text/html\r\n"
                                      "\r\n"));
    // requestSent fires once for each request written.
    QCOMPARE(sent.size(), 1);

}

void TestFetchCycle::localPortIsDrawnFrom91To100()
{
    QSet<quint16> seen;
    // 2000 draws: a port in the range that never came up would make the set smaller than ten.
    for (int i = 0; i < 2000; ++i)
        seen.insert(drawLocalPort());
    // Ten distinct values with a minimum of 91 and a maximum of 100 means every port from 91 to
    // 100 was drawn and none outside.
    QCOMPARE(seen.size(), 10);
    QCOMPARE(*std::min_element(seen.begin(), seen.end()), quint16(91));
    QCOMPARE(*std::max_element(seen.begin(), seen.end()), quint16(100));

    // The drawn port is the one used, where this user may bind it.
    quint16 freePort = 0;
    // Each probe socket is destroyed at the end of its iteration, so the port it bound is free
    // again for the cycle.
    for (quint16 port = 91; port <= 100 && !freePort; ++port) {
        QTcpSocket probe;
        if (probe.bind(QHostAddress::AnyIPv4, port))
            freePort = port;
    }
    if (!freePort)
        QSKIP("this user cannot bind ports below 1024; the system then chooses the port");
    RawServer raw;
    FetchSettings s = settings(raw.port());
    // The draw is forced to the port just found free, so the comparison below does not depend on
    // chance.
    s.localPort = [freePort] { return freePort; };
    FetchCycle cycle(s, &m_stations);
    cycle.start();
    QTRY_VERIFY(raw.received.endsWith("\r\n\r\n"));
    QCOMPARE(cycle.localPort(), freePort);
}

void TestFetchCycle::fullCycle_data()
{
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QList<int>>("stations");
    // A cycle runs from the cursor to the last station, so starting at 1 skips station 0 entirely.
    QTest::newRow("from station 0") << 0 << QList<int>{0, 1, 2};
    QTest::newRow("from station 1") << 1 << QList<int>{1, 2};
}

void TestFetchCycle::fullCycle()
{
    QFETCH(int, cursor);
    QFETCH(QList<int>, stations);
    auto server = startServer();
    m_stations.setCursor(cursor);
    FetchCycle cycle(settings(server->port()), &m_stations);
    Recorder r(&cycle);
    cycle.start();
    // cycleEnded fires once, after the last station.
    QTRY_COMPARE(r.ends.size(), 1);
    QCOMPARE(r.reportedStations(), stations);
    const QStringList codes = {u"LFSN"_s, u"LFSF"_s, u"LFSO"_s};
    for (int i = 0; i < stations.size(); ++i)
        QCOMPARE(r.report(i).Station, codes[stations[i]]);
    // The date comes from the file's date line, reformatted day first.
    QCOMPARE(r.report(0).ReportDate, u"12/12/2026"_s);
    QCOMPARE(r.report(0).ReportTime, u"12:00"_s);  // 11:00 UTC, winter in Nancy
    // Whatever the starting cursor, a finished cycle leaves it at 0 for the next hourly start.
    QCOMPARE(m_stations.cursor(), 0);
    QCOMPARE(r.retries.size(), 0);
    // One request per station asked: nothing had to be tried again.
    QCOMPARE(server->requestCount(), stations.size());

    // Then it waits: nothing but the hour's count runs until the hourly start.
    QVERIFY(!cycle.isFetching());
    // The timers are found by objectName, so renaming one breaks these lookups.
    QVERIFY(!cycle.findChild<QTimer *>(u"RappeMetarlAuto"_s)->isActive());
    QVERIFY(!cycle.findChild<QTimer *>(u"answerGuard"_s)->isActive());
    QVERIFY(cycle.findChild<QTimer *>(u"Timer1"_s)->isActive());
}

void TestFetchCycle::stopThenStartResumes()
{
    // The Silent fault leaves the first request unanswered, so stop() arrives in the middle of a
    // fetch.
    auto server = startServer(StandInServer::Fault::Silent);
    m_stations.setCursor(1);
    FetchCycle cycle(settings(server->port()), &m_stations);
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE(server->requestCount(), 1);
    cycle.stop();
    // stop() leaves the cursor on the station being fetched, so the next start() asks that station
    // again.
    QCOMPARE(m_stations.cursor(), 1);
    // A stopped cycle stays stopped: no timer is left to start anything.
    QVERIFY(!cycle.isFetching());
    // Every QTimer child is checked and its name appears in the failure message, so a timer added
    // later is covered as well.
    for (const QTimer *timer : cycle.findChildren<QTimer *>())
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
    QCOMPARE(r.calls.size(), 1);
    // A stop is not reported as a failure.
    QCOMPARE(r.failures.size(), 0);

    server->setFault(StandInServer::Fault::None);
    cycle.start();
    QTRY_COMPARE(r.ends.size(), 1);
    // The restart resumes at station 1 and fetches only 1 and 2.
    QCOMPARE(r.reportedStations(), (QList<int>{1, 2}));
}

void TestFetchCycle::hourlyStartAfterWaiting()
{
    auto server = startServer();
    FetchCycle cycle(settings(server->port()), &m_stations);
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE(r.ends.size(), 1);
    for (int i = 0; i < 19; ++i)
        cycle.tick();
    // Three calls, one per station of the first cycle; 19 ticks are one short of ticksPerCycle.
    QCOMPARE(r.calls.size(), 3);
    cycle.tick();  // the 20th tick since Start
    QCOMPARE(r.calls.size(), 4);
    QCOMPARE(r.lastCallStation(), 0);
    // The hourly start zeroes the count before counting toward the next one.
    QCOMPARE(cycle.tickCount(), qint16(0));
    QTRY_COMPARE(r.ends.size(), 2);
    // The second cycle starts at station 0 again, so each station is reported twice.
    QCOMPARE(r.reportedStations(), (QList<int>{0, 1, 2, 0, 1, 2}));
}

void TestFetchCycle::hourlyStartWaitsForStationTwo()
{
    auto server = startServer(StandInServer::Fault::Silent);
    FetchSettings s = settings(server->port());
    // A long answer timeout keeps the silent request pending, so the ticks arrive while station 2
    // is still being fetched.
    s.answerTimeoutMs = 60000;
    m_stations.setCursor(2);
    FetchCycle cycle(s, &m_stations);
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE(server->requestCount(), 1);
    // 30 ticks go past the 20-tick limit while station 2 is busy.
    for (int i = 0; i < 30; ++i)
        cycle.tick();
    QCOMPARE(r.calls.size(), 1);  // the fetch of station 2 is not cut short
    // The count keeps climbing past ticksPerCycle instead of starting a cycle.
    QCOMPARE(cycle.tickCount(), qint16(30));

    // Station 2 answers at last (a retry): the next tick starts the new cycle.
    server->setFault(StandInServer::Fault::None);
    cycle.Connect();
    QTRY_COMPARE(r.ends.size(), 1);
    // The count is already past the limit, so one tick is enough to start station 0 and zero the
    // count.
    cycle.tick();
    QCOMPARE(r.lastCallStation(), 0);
    QCOMPARE(cycle.tickCount(), qint16(0));
    QTRY_COMPARE(r.ends.size(), 2);
}

void TestFetchCycle::hourlyStartRestartsStuckStationZero()
{
    auto server = startServer(StandInServer::Fault::Silent);
    FetchSettings s = settings(server->port());
    s.answerTimeoutMs = 60000;
    FetchCycle cycle(s, &m_stations);
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE(server->requestCount(), 1);
    // Unlike station 2 above, a fetch hung at station 0 is abandoned on the 20th tick and station
    // 0 is asked again.
    for (int i = 0; i < 20; ++i)
        cycle.tick();
    QCOMPARE(r.calls.size(), 2);
    QCOMPARE(r.lastCallStation(), 0);
    QCOMPARE(cycle.tickCount(), qint16(0));
    // The server sees a second request, so the restart made a new connection.
    QTRY_COMPARE(server->requestCount(), 2);
}

void TestFetchCycle::hourlyStartAfterSelectionMovedTheCursor()
{
    auto server = startServer();
    FetchCycle cycle(settings(server->port()), &m_stations);
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE(r.ends.size(), 1);
    m_stations.setCursor(2);  // a selection while the cycle waits
    for (int i = 0; i < 20; ++i)
        cycle.tick();
    // The hourly start begins at station 0, whatever the cursor the selection left.
    QCOMPARE(r.lastCallStation(), 0);
    QTRY_COMPARE(r.ends.size(), 2);
    QCOMPARE(r.reportedStations(), (QList<int>{0, 1, 2, 0, 1, 2}));
}

void TestFetchCycle::tickCountHoldsAtItsLimit()
{
    auto server = startServer(StandInServer::Fault::Silent);
    FetchSettings s = settings(server->port());
    // Hung at station 1 with 7200 ticks per cycle, the cycle never starts over within these ticks.
    s.ticksPerCycle = 7200;
    s.answerTimeoutMs = 60000;
    m_stations.setCursor(1);
    FetchCycle cycle(s, &m_stations);
    Recorder r(&cycle);
    cycle.start();
    for (int i = 0; i < 40000; ++i)
        cycle.tick();
    // After 40000 ticks the qint16 count stops at 32767 instead of wrapping to a negative value.
    QCOMPARE(cycle.tickCount(), qint16(32767));
    QCOMPARE(r.calls.size(), 1);
}

void TestFetchCycle::retryUntilTheServerComesUp()
{
    // One fixed port, so the refusing server and the real one started later share the same
    // address.
    const quint16 port = TestSupport::freeLoopbackPort();
    auto refusing = startServer(StandInServer::Fault::Refuse, port);
    FetchCycle cycle(settings(port), &m_stations);
    Recorder r(&cycle);
    cycle.start();
    // At least two retries, so the growth of the retry count can be checked below.
    QTRY_VERIFY(r.retries.size() >= 2);
    QCOMPARE(r.reports.size(), 0);
    // retrying carries the station index first; the refusals were for station 0.
    QCOMPARE(r.retries.first().at(0).toInt(), 0);

    // Destroying the refusing server frees the port for the real one.
    refusing.reset();
    auto server = startServer(StandInServer::Fault::None, port);
    QTRY_COMPARE(r.ends.size(), 1);
    QCOMPARE(r.reportedStations(), (QList<int>{0, 1, 2}));
    QVERIFY(!cycle.findChild<QTimer *>(u"RappeMetarlAuto"_s)->isActive());  // off once connected

    // Each refusal was told at once, in French terms, with the tries made so far.
    const QList<FetchFailure> failed = r.failed();
    QVERIFY(failed.size() >= 2);
    // retries counts the tries made before this failure: 0 on the first refusal, 1 on the second.
    QCOMPARE(failed.first().kind, FetchFailure::Kind::ConnectionRefused);
    QCOMPARE(failed.first().retries, 0);
    QCOMPARE(failed.at(1).retries, 1);
}

void TestFetchCycle::refusedConnectionFreesTheLocalPort()
{
    // Where the drawn port can be had, every attempt after a refusal has it
    // again: the refused socket is closed before the next one binds.
    const quint16 local = TestSupport::freeLoopbackPort();
    // Two separate free ports: one to bind locally, one where nothing listens until the server
    // starts below.
    const quint16 port = TestSupport::freeLoopbackPort();
    FetchSettings s = settings(port);
    // Every connection is forced onto the same local port.
    s.localPort = [local] { return local; };
    FetchCycle cycle(s, &m_stations);
    Recorder r(&cycle);
    QList<quint16> ports;  // the local port of each connection made
    // Records the local port each time a request goes out; refused attempts send nothing, so only
    // connected ones are recorded.
    connect(&cycle, &FetchCycle::requestSent, &cycle, [&] { ports.append(cycle.localPort()); });
    cycle.start();
    // Three or more refusals, each binding the forced port again, before any server exists.
    QTRY_VERIFY(r.retries.size() >= 3);
    QCOMPARE(r.failed().first().kind, FetchFailure::Kind::ConnectionRefused);
    auto server = startServer(StandInServer::Fault::None, port);
    QTRY_COMPARE(r.ends.size(), 1);
    QCOMPARE(ports.first(), local);
}

void TestFetchCycle::connectionFailuresAreNamed_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<FetchFailure::Kind>("kind");
    QTest::newRow("nothing listens") << u"127.0.0.1"_s << false << FetchFailure::Kind::ConnectionRefused;
    QTest::newRow("unknown host") << u"no-such-host.invalid"_s << false << FetchFailure::Kind::HostNotFound;
    // TLS to a server that accepts the connection but never answers the handshake.
    QTest::newRow("no handshake within the interval") << u"127.0.0.1"_s << true << FetchFailure::Kind::Timeout;
}

void TestFetchCycle::connectionFailuresAreNamed()
{
    QFETCH(QString, host);
    QFETCH(bool, tls);
    QFETCH(FetchFailure::Kind, kind);
    // Each attempt starts from a closed socket, free to bind its drawn port.
    QTest::failOnWarning(QRegularExpression(u"bind"_s));
    QTcpServer mute;  // accepts, never speaks TLS
    QVERIFY(mute.listen(QHostAddress::LocalHost));
    // For TLS the mute server's port; otherwise a free port on which nothing listens.
    FetchSettings s = settings(tls ? mute.serverPort() : TestSupport::freeLoopbackPort());
    s.endpoint = tls ? ReportServerEndpoint::tls(host, mute.serverPort())
                     : ReportServerEndpoint::plain(host, s.endpoint.port);
    // Retries every 300 ms, so the two failures this test waits for fit well inside the 10 s
    // limit.
    s.retryIntervalMs = 300;
    FetchCycle cycle(s, &m_stations);
    Recorder r(&cycle);
    cycle.start();
    QTRY_VERIFY_WITH_TIMEOUT(r.retries.size() >= 1 && r.failures.size() >= 2, 10000);
    QCOMPARE(r.failed().first().kind, kind);
    // These connection failures keep the station: it is tried again.
    QVERIFY(r.failed().first().retried);
    QCOMPARE(r.reports.size(), 0);
    // The cycle is still fetching, held at the failing station.
    QVERIFY(cycle.isFetching());
}

void TestFetchCycle::allLocalPortsTaken()
{
    std::vector<std::unique_ptr<QTcpServer>> holders;
    // Occupies every port from 91 to 100 where this user may bind it.
    for (quint16 port = 91; port <= 100; ++port) {
        auto holder = std::make_unique<QTcpServer>();
        holder->listen(QHostAddress::AnyIPv4, port);  // fails harmlessly for an unprivileged user
        holders.push_back(std::move(holder));
    }
    auto server = startServer();
    FetchSettings s = settings(server->port());
    s.localPort = [] { return quint16(97); };  // always a taken one
    FetchCycle cycle(s, &m_stations);
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE(r.ends.size(), 1);
    // A taken local port costs no retry: the fetch still succeeds.
    QCOMPARE(r.reportedStations(), (QList<int>{0, 1, 2}));
    QCOMPARE(r.retries.size(), 0);
    // The system chose a port outside 91 to 100 instead.
    QVERIFY(cycle.localPort() < 91 || cycle.localPort() > 100);
}

void TestFetchCycle::slowAnswerIsKept()
{
    // One byte a write, the whole answer far longer than the silence the
    // guard allows: a live server is not dropped.
    auto server = startServer(StandInServer::Fault::Slow);
    m_stations.setCursor(2);
    FetchCycle cycle(settings(server->port()), &m_stations);
    Recorder r(&cycle);
    cycle.start();
    // 20 s, because the Slow fault sends one byte per write.
    QTRY_COMPARE_WITH_TIMEOUT(r.ends.size(), 1, 20000);
    QCOMPARE(r.report(0).Station, u"LFSO"_s);
    // The report is complete even though it arrived one byte at a time.
    QCOMPARE(r.report(0).CeilingText, u"Ciel couvert à 100 mètres.\r\n"_s);
    QCOMPARE(r.failures.size(), 0);
}

void TestFetchCycle::answerGuards_data()
{
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("silenceMs");
    QTest::addColumn<int>("capMs");
    QTest::addColumn<bool>("kept");
    // Worked case: six pieces 120 ms apart take about 720 ms. That is longer than the 300 ms
    // silence allowed, but no single gap reaches it, so the answer is kept.
    QTest::newRow("live drip, longer than the silence allowed") << 120 << 300 << 60000 << true;
    // The first piece comes only after 500 ms, past the 300 ms silence, so the answer is dropped.
    QTest::newRow("silence longer than allowed") << 500 << 300 << 60000 << false;
    // The same 120 ms drip lasts about 720 ms, which passes the 400 ms overall cap, so it is
    // dropped despite never falling silent.
    QTest::newRow("live drip past the overall cap") << 120 << 300 << 400 << false;
}

void TestFetchCycle::answerGuards()
{
    QFETCH(int, pauseMs);
    QFETCH(int, silenceMs);
    QFETCH(int, capMs);
    QFETCH(bool, kept);
    // The answer in six pieces, one every pauseMs.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QByteArray answer = "HTTP/1.0 200 OK\r\n\r\n2026/12/12 11:00\n" + Lfsn;
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *peer = server.nextPendingConnection();
        // Parented to the peer, so the timer is destroyed along with the socket.
        auto *drip = new QTimer(peer);
        // Shared so every timeout of the same connection advances one counter.
        auto sent = std::make_shared<int>(0);
        connect(drip, &QTimer::timeout, peer, [peer, drip, sent, answer] {
            // Rounding the piece size up means at most six writes cover the whole answer.
            const qsizetype piece = answer.size() / 6 + 1;
            peer->write(answer.mid(*sent * piece, piece));
            // The last mid() may return fewer bytes than a piece; once the offset reaches the
            // answer size, dripping stops and the connection is closed.
            if (++*sent * piece >= answer.size()) {
                drip->stop();
                peer->disconnectFromHost();
            }
        });
        drip->start(pauseMs);
    });
    FetchSettings s = settings(server.serverPort());
    s.answerTimeoutMs = silenceMs;
    s.answerCapMs = capMs;
    // A long retry interval keeps a failed attempt from being tried again within the test's wait.
    s.retryIntervalMs = 60000;
    FetchCycle cycle(s, &m_stations);
    Recorder r(&cycle);
    QSignalSpy sent(&cycle, &FetchCycle::requestSent);
    // Connect() asks one station without start(); the reset cursor is 0, matching the LFSN answer
    // the server drips.
    cycle.Connect();
    if (kept) {
        QTRY_COMPARE_WITH_TIMEOUT(r.reports.size(), 1, 5000);
        QCOMPARE(r.failures.size(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(r.failures.size(), 1, 5000);
    // Too slow or too long is counted as an incomplete answer.
    QCOMPARE(r.failed().first().kind, FetchFailure::Kind::Incomplete);
    QCOMPARE(r.reports.size(), 0);
    QVERIFY(cycle.findChild<QTimer *>(u"RappeMetarlAuto"_s)->isActive());  // tried again
}

void TestFetchCycle::answerContent_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("isReport");
    QTest::addColumn<FetchFailure::Kind>("kind");
    QTest::addColumn<bool>("retried");

    const QByteArray ok = "HTTP/1.0 200 OK\r\n";
    const QByteArray file = "2026/12/12 11:00\n" + Lfso;
    // Builds the Content-Length header together with the blank line that ends the header.
    const auto length = [](qsizetype n) { return "Content-Length: " + QByteArray::number(n) + "\r\n\r\n"; };
    using Kind = FetchFailure::Kind;
    QTest::newRow("announced length matched") << ok + length(file.size()) + file << true << Kind{} << false;
    QTest::newRow("body longer than announced: cut at the length")
        << ok + length(file.size()) + file + "<html>trailer</html>" << true << Kind{} << false;
    QTest::newRow("body shorter than announced") << ok + length(file.size() + 20) + file << false
                                                 << Kind::Incomplete << true;
    // The first 40 bytes stop partway through the report line.
    QTest::newRow("cut inside the report, announced")
        << ok + length(file.size()) + file.left(40) << false << Kind::Incomplete << true;
    // Without Content-Length, a body ending in a line feed is accepted and one cut mid-line is
    // incomplete and retried.
    QTest::newRow("no length, final line feed") << ok + "\r\n" + file << true << Kind{} << false;
    QTest::newRow("no length, cut inside the report")
        << ok + "\r\n" + file.left(40) << false << Kind::Incomplete << true;
    // Answers that arrive whole but carry nothing usable are refused, not retried.
    QTest::newRow("empty body") << ok + length(0) << false << Kind::Unexpected << false;
    QTest::newRow("proxy page answering 200")
        << ok + "\r\n<html>\n<body>Connectez-vous au portail</body>\n</html>\n" << false << Kind::Unexpected
        << false;
    // Nancy's report given in answer to a request for Ochey, the station this test asks.
    QTest::newRow("another station's file") << ok + "\r\n2026/12/12 11:00\n" + Lfsn << false << Kind::Unexpected
                                            << false;
    QTest::newRow("NIL report") << ok + "\r\n2026/12/12 11:00\nLFSO 121100Z NIL=\n" << false
                                << Kind::NoObservation << false;
    QTest::newRow("server error") << QByteArray("HTTP/1.0 503 Service Unavailable\r\n\r\n") << false
                                  << Kind::Unexpected << false;
}

void TestFetchCycle::answerContent()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, isReport);
    QFETCH(FetchFailure::Kind, kind);
    QFETCH(bool, retried);
    RawServer raw;
    raw.reply = reply;
    FetchSettings s = settings(raw.port());
    // A long retry interval, so a retried failure shows as the active timer rather than as a
    // second attempt.
    s.retryIntervalMs = 60000;
    // Station 2, Ochey, whose report the good reply rows carry.
    m_stations.setCursor(2);
    FetchCycle cycle(s, &m_stations);
    Recorder r(&cycle);
    cycle.start();
    // Exactly one outcome per row: either a report or a failure.
    QTRY_COMPARE(r.reports.size() + r.failures.size(), 1);
    if (isReport) {
        QCOMPARE(r.report(0).Station, u"LFSO"_s);
        QCOMPARE(r.report(0).CeilingText, u"Ciel couvert à 100 mètres.\r\n"_s);
        // The pressure is parsed from the report into a qint16.
        QCOMPARE(r.report(0).Pressure, qint16(1021));
        QCOMPARE(r.ends.size(), 1);
        return;
    }
    const FetchFailure failure = r.failures.first().at(1).value<FetchFailure>();
    QCOMPARE(failure.kind, kind);
    QCOMPARE(failure.retried, retried);
    // A retried station keeps the cycle at it; any other ends this cycle.
    QCOMPARE(r.ends.size(), retried ? 0 : 1);
    QCOMPARE(cycle.findChild<QTimer *>(u"RappeMetarlAuto"_s)->isActive(), retried);
}

void TestFetchCycle::faultModes_data()
{
    // A server that answers nothing is tried again for as long as it lasts;
    // one whose answer comes and fails is left after a few in a row.
    QTest::addColumn<StandInServer::Fault>("fault");
    QTest::addColumn<FetchFailure::Kind>("kind");
    QTest::addColumn<bool>("leftAfterAFew");
    // A silent server produces no answer at all, so it falls under the first rule and is tried
    // again without limit.
    QTest::newRow("never answers") << StandInServer::Fault::Silent << FetchFailure::Kind::Incomplete << false;
    QTest::newRow("closes before the header end") << StandInServer::Fault::CloseEarly
                                                  << FetchFailure::Kind::Incomplete << true;
    QTest::newRow("closes in the middle of the body") << StandInServer::Fault::Cut
                                                      << FetchFailure::Kind::Incomplete << true;
    // The body is far larger than any station file, so it is refused as too large.
    QTest::newRow("10 MB body") << StandInServer::Fault::Huge << FetchFailure::Kind::TooLarge << true;
    QTest::newRow("not HTTP") << StandInServer::Fault::Garbage << FetchFailure::Kind::Incomplete << true;
}

void TestFetchCycle::faultModes()
{
    QFETCH(StandInServer::Fault, fault);
    QFETCH(FetchFailure::Kind, kind);
    QFETCH(bool, leftAfterAFew);
    auto server = startServer(fault);
    m_stations.setCursor(2);
    FetchCycle cycle(settings(server->port()), &m_stations);
    Recorder r(&cycle);
    cycle.start();

    if (leftAfterAFew) {
        // Dropped, nothing shown, tried again; the last try of the row moves on.
        constexpr int Tries = StationFetch::AnswerFailuresInARow;
        QTRY_COMPARE_WITH_TIMEOUT(r.ends.size(), 1, 10000);
        QCOMPARE(r.failures.size(), Tries);
        QCOMPARE(r.failed().size(), Tries - 1);
        QCOMPARE(r.refused().size(), 1);
        QCOMPARE(r.refused().first().kind, kind);
        QCOMPARE(r.refused().first().retries, Tries - 1);
        QCOMPARE(r.retries.size(), Tries - 1);
        QCOMPARE(r.reports.size(), 0);
        QVERIFY(!cycle.isFetching());
        QVERIFY(!cycle.findChild<QTimer *>(u"RappeMetarlAuto"_s)->isActive());
        // The notice for a refused failure ends by saying the station will be asked again at the
        // next cycle.
        QVERIFY(failureNotice(u"LFSO"_s, u"Ochey"_s, r.refused().first()).endsWith(u", redemandé au prochain cycle"_s));
        return;
    }

    // A failed answer is dropped, shows nothing, and the station is tried again.
    QTRY_VERIFY_WITH_TIMEOUT(r.failures.size() >= 1 && r.retries.size() >= 1, 10000);
    QCOMPARE(r.reports.size(), 0);
    QCOMPARE(r.refused().size(), 0);
    // fetchFailed and retrying both carry the station index first; here it is station 2.
    QCOMPARE(r.failures.first().at(0).toInt(), 2);
    QCOMPARE(r.failed().first().kind, kind);
    QCOMPARE(r.retries.first().at(0).toInt(), 2);
    QVERIFY(cycle.isFetching());

    // Once the server mends, polling goes on as before.
    server->setFault(StandInServer::Fault::None);
    QTRY_COMPARE_WITH_TIMEOUT(r.ends.size(), 1, 10000);
    QCOMPARE(r.reportedStations(), QList<int>{2});
    QCOMPARE(r.report(0).Station, u"LFSO"_s);
}

void TestFetchCycle::oneStationsBadAnswerLetsTheOthersThrough_data()
{
    // Nancy's answer, whatever the try; Frescaty and Ochey answer well.
    QTest::addColumn<QByteArray>("nancyAnswer");
    QTest::addColumn<FetchFailure::Kind>("kind");
    QTest::addColumn<int>("nancyRequests");
    const QByteArray ok = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n";
    // 70 KiB of filler after the report makes the answer longer than any station file.
    QTest::newRow("longer than any station file")
        << ok + "\r\n2026/12/12 11:00\n" + Lfsn + QByteArray(70 * 1024, 'X') + '\n' << FetchFailure::Kind::TooLarge
        << StationFetch::AnswerFailuresInARow;
    QTest::newRow("cut: a length announced, half of it sent")
        << ok + "Content-Length: 160\r\n\r\n2026/12/12 11:00\nLFSN 1211" << FetchFailure::Kind::Incomplete
        << StationFetch::AnswerFailuresInARow;
    // Bytes that are not an HTTP answer at all.
    QTest::newRow("junk that is not HTTP")
        << QByteArrayLiteral("\x01\xfe\x7f junk junk \x80\x81 junk") << FetchFailure::Kind::Incomplete
        << StationFetch::AnswerFailuresInARow;
    // The 23:55 time lies after the 11:07 clock set below, so it is refused at once and Nancy is
    // asked only once.
    QTest::newRow("a report from the future")
        << ok + "\r\n2026/12/12 23:55\nLFSN 122355Z AUTO 24010KT 9999 FEW040 08/03 Q1015\n"
        << FetchFailure::Kind::FutureTime << 1;
}

void TestFetchCycle::oneStationsBadAnswerLetsTheOthersThrough()
{
    QFETCH(QByteArray, nancyAnswer);
    QFETCH(FetchFailure::Kind, kind);
    QFETCH(int, nancyRequests);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QMap<QByteArray, int> asked;
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *peer = server.nextPendingConnection();
        auto request = std::make_shared<QByteArray>();
        // Each connection collects its request, answers according to the station named in it, and
        // then closes.
        connect(peer, &QTcpSocket::readyRead, peer, [&, peer, request] {
            *request += peer->readAll();
            if (!request->endsWith("\r\n\r\n"))
                return;
            // The four bytes before .TXT are the station code, for example LFSN.
            const QByteArray station = request->mid(request->indexOf(".TXT") - 4, 4);
            ++asked[station];
            // Any station other than LFSF gets Ochey's report, but only LFSO reaches this branch
            // besides LFSN.
            const QByteArray good = station == "LFSF" ? Lfsf : Lfso;
            peer->write(station == "LFSN" ? nancyAnswer
                                          : "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n2026/12/12 11:00\n" + good);
            peer->disconnectFromHost();
        });
    });
    FetchSettings s = settings(server.serverPort());
    // A clock at 11:07 UTC, shortly after the good reports' 11:00, so only the late report counts
    // as coming from the future.
    s.clockUtc = [] { return QDateTime(QDate(2026, 12, 12), QTime(11, 7), Qt::UTC); };
    FetchCycle cycle(s, &m_stations);
    Recorder r(&cycle);
    cycle.start();

    // Nancy a few times at the most, then Frescaty and Ochey in their turn.
    QTRY_COMPARE_WITH_TIMEOUT(r.ends.size(), 1, 10000);
    // Nancy is asked as many times as the row allows, then left alone.
    QCOMPARE(asked.value("LFSN"), nancyRequests);
    QCOMPARE(r.reportedStations(), QList<int>({1, 2}));
    QCOMPARE(r.refused().size(), 1);
    QCOMPARE(r.refused().first().kind, kind);
    // The last failure concerns station 0, so stations 1 and 2 passed without one.
    QCOMPARE(r.failures.last().at(0).toInt(), 0);

    // Nancy's next chance is the next cycle.
    cycle.Connect();
    QTRY_COMPARE_WITH_TIMEOUT(r.ends.size(), 2, 10000);
    // Nancy gets a fresh row of tries in the new cycle, so its request count doubles.
    QCOMPARE(asked.value("LFSN"), 2 * nancyRequests);
    QCOMPARE(r.reportedStations(), QList<int>({1, 2, 1, 2}));
}

void TestFetchCycle::refusedAnswersMoveOn_data()
{
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<QString>("status");
    QTest::addColumn<FetchFailure::Kind>("kind");
    QTest::newRow("station file gone") << QString() << u"HTTP/1.0 404 Not Found"_s << FetchFailure::Kind::NotFound;
    QTest::newRow("redirect") << u"https://elsewhere.example/LFSF.TXT"_s << u"HTTP/1.0 301 Moved Permanently"_s
                              << FetchFailure::Kind::Unexpected;
}

void TestFetchCycle::refusedAnswersMoveOn()
{
    QFETCH(QString, redirect);
    QFETCH(QString, status);
    QFETCH(FetchFailure::Kind, kind);
    QVERIFY(QFile::remove(m_dir->filePath(u"LFSF.TXT"_s)));
    StandInServer::Options options;
    options.directory = m_dir->path();
    options.redirectTo = redirect;
    // Built directly rather than through startServer, so the redirect option can be passed.
    StandInServer server(options);
    QVERIFY(server.listen());

    FetchCycle cycle(settings(server.port()), &m_stations);
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE(r.ends.size(), 1);
    // Not-found affects station 1 only; the redirect answers every station, so all three are
    // refused.
    QCOMPARE(r.refused().size(), redirect.isEmpty() ? 1 : 3);
    QCOMPARE(r.refused().first().kind, kind);
    // detail carries the status line as it was received.
    QCOMPARE(r.refused().first().detail, status);
    QCOMPARE(r.retries.size(), 0);  // no retry loop: the next cycle asks again
    // Without the redirect, stations 0 and 2 still report; with it, nothing does.
    QCOMPARE(r.reportedStations(), redirect.isEmpty() ? (QList<int>{0, 2}) : QList<int>{});
}

void TestFetchCycle::answerStaysWithItsStation()
{
    auto server = startServer(StandInServer::Fault::Slow);
    FetchSettings s = settings(server->port());
    // A long answer timeout, so the Slow fault's byte-by-byte answers are not cut off.
    s.answerTimeoutMs = 20000;
    FetchCycle cycle(s, &m_stations);
    Recorder r(&cycle);
    QSignalSpy sent(&cycle, &FetchCycle::requestSent);
    cycle.start();
    QTRY_COMPARE(sent.size(), 1);
    m_stations.setCursor(2);  // the user picks Ochey while Nancy is being fetched
    QTRY_COMPARE_WITH_TIMEOUT(r.ends.size(), 1, 20000);
    // The cycle carries on in order, 0 then 1 and 2, ignoring the cursor moved during the fetch;
    // the first report stays Nancy's.
    QCOMPARE(r.reportedStations(), (QList<int>{0, 1, 2}));
    QCOMPARE(r.report(0).Station, u"LFSN"_s);
}

void TestFetchCycle::dateLineGivesTheMonth()
{
    // 23:30 UTC on the last day of the date line's month.
    writeFile(m_dir->filePath(u"LFSN.TXT"_s), "2026/11/30 23:30\nLFSN 302330Z 24010KT 9999 08/03 Q1015\n");
    // A first line that is not a date gives no month, so the month comes from todayUtc.
    writeFile(m_dir->filePath(u"LFSF.TXT"_s), "garbage line here\nLFSF 301030Z 24010KT 9999 08/03 Q1015\n");
    auto server = startServer();
    FetchSettings s = settings(server->port());
    s.todayUtc = [] { return QDate(2027, 1, 5); };  // the clock is not asked when the file says
    FetchCycle cycle(s, &m_stations);
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE(r.ends.size(), 1);
    // 23:30 UTC plus the local offset is 00:30, which rolls the report into the next day and
    // month, using the date line's year and month.
    QCOMPARE(r.report(0).ReportDate, u"01/12/2026"_s);
    QCOMPARE(r.report(0).ReportTime, u"00:30"_s);
    QCOMPARE(r.report(1).ReportDate, u"30/12/2026"_s);  // no date line: the clock's month
}

std::unique_ptr<StandInServer> TestFetchCycle::startTlsServer(const QString &certificate, const QString &redirect)
{
    StandInServer::Options options;
    options.directory = m_dir->path();
    // The certificate and the key are named from the same stem, in the directory given by TLS_DIR.
    options.tlsCertificateFile = QStringLiteral(TLS_DIR "/") + certificate + u".pem"_s;
    options.tlsKeyFile = QStringLiteral(TLS_DIR "/") + certificate + u"-key.pem"_s;
    options.redirectTo = redirect;
    auto server = std::make_unique<StandInServer>(options);
    // A failed listen only produces a warning; the test then fails on its own waits.
    if (!server->listen())
        qWarning() << "stand-in server:" << server->errorString();
    return server;
}

FetchSettings TestFetchCycle::tlsSettings(quint16 port) const
{
    FetchSettings s = settings(port);
    s.endpoint = ReportServerEndpoint::tls(u"127.0.0.1"_s, port);
    // The throw-away authority is trusted; verification itself stays on.
    s.extraAuthoritiesPem = TestSupport::readWholeFile(QStringLiteral(TLS_DIR "/test-ca.pem"));
    // Retries every 300 ms, and a 5 s answer timeout to leave room for the handshake.
    s.retryIntervalMs = 300;
    s.answerTimeoutMs = 5000;
    return s;
}

void TestFetchCycle::tlsFullCycle()
{
    auto server = startTlsServer(u"localhost"_s);
    QSignalSpy requests(server.get(), &StandInServer::requestReceived);
    FetchCycle cycle(tlsSettings(server->port()), &m_stations);
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE_WITH_TIMEOUT(r.ends.size(), 1, 15000);
    QCOMPARE(r.reportedStations(), (QList<int>{0, 1, 2}));
    QCOMPARE(r.report(2).Station, u"LFSO"_s);
    QCOMPARE(r.failures.size(), 0);
    // Over TLS the request line carries only a path, not the absolute form the plain request uses.
    QCOMPARE(requests.first().at(0).toString(), u"GET /data/observations/metar/stations/LFSN.TXT HTTP/1.0"_s);
}

void TestFetchCycle::tlsCertificateRefused_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("problem");
    QTest::newRow("another host name") << u"wrong-host"_s << u"nom d'hôte différent"_s;
    QTest::newRow("expired") << u"expired"_s << u"certificat expiré"_s;
    QTest::newRow("untrusted authority") << u"untrusted"_s << u"autorité non reconnue"_s;
}

void TestFetchCycle::tlsCertificateRefused()
{
    QFETCH(QString, certificate);
    QFETCH(QString, problem);
    auto server = startTlsServer(certificate);
    FetchCycle cycle(tlsSettings(server->port()), &m_stations);
    Recorder r(&cycle);
    cycle.start();
    // Waits for several attempts, to show that a refused certificate keeps the station being
    // tried.
    QTRY_VERIFY_WITH_TIMEOUT(r.failures.size() >= 2 && r.retries.size() >= 1, 15000);
    // One sign an attempt, naming the certificate's problem.
    QVERIFY(r.failures.size() <= r.retries.size() + 1);
    const FetchFailure first = r.failed().first();
    QCOMPARE(first.kind, FetchFailure::Kind::Certificate);
    // precision may list several problems, joined by a comma and a space; the expected one must be
    // among them.
    QVERIFY2(first.precision.split(u", "_s).contains(problem), qPrintable(first.precision));
    QCOMPARE(r.reports.size(), 0);
    QCOMPARE(server->requestCount(), 0);  // no request ever left over a refused peer
    // The cycle stays on the station and keeps trying.
    QVERIFY(cycle.isFetching());
}

void TestFetchCycle::tlsRedirectIsRefused()
{
    auto server = startTlsServer(u"localhost"_s, u"https://elsewhere.example/"_s);
    FetchCycle cycle(tlsSettings(server->port()), &m_stations);
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE_WITH_TIMEOUT(r.ends.size(), 1, 15000);
    // All three stations are refused with the redirect status, and none of them is retried.
    QCOMPARE(r.refused().size(), 3);
    QCOMPARE(r.refused().first().detail, u"HTTP/1.0 301 Moved Permanently"_s);
    QCOMPARE(r.reports.size(), 0);
    QCOMPARE(r.retries.size(), 0);
}

void TestFetchCycle::failingConnectionsAreRetried_data()
{
    // The connections are a stand-in behind the ServerLinks seam that fails
    // as the system's sockets would.
    QTest::addColumn<FetchFailure::Kind>("kind");
    QTest::addColumn<QString>("precision");
    QTest::addColumn<QString>("notice");
    QTest::newRow("network unreachable") << FetchFailure::Kind::NetworkUnreachable << QString()
                                         << u"Nancy (LFSN) : réseau injoignable — 1 nouvel essai fait, nouvel essai en cours"_s;
    QTest::newRow("certificate refused")
        << FetchFailure::Kind::Certificate << u"certificat expiré"_s
        << u"Nancy (LFSN) : certificat refusé : certificat expiré — 1 nouvel essai fait, nouvel essai en cours"_s;
}

void TestFetchCycle::failingConnectionsAreRetried()
{
    QFETCH(FetchFailure::Kind, kind);
    QFETCH(QString, precision);
    QFETCH(QString, notice);
    auto server = startServer();
    FetchSettings s = settings(server->port());
    // The failing links read this flag through a pointer; clearing it lets later connections
    // through.
    bool failing = true;
    LinkFailure failure;
    failure.kind = kind;
    failure.precision = precision;
    failure.detail = u"the system's words"_s;
    // The cycle calls this factory for its links. The flag is captured by reference and is
    // declared before the cycle, so it outlives every link that points at it.
    s.links = [&failing, failure] { return TestSupport::failingLinks(failure, &failing); };
    FetchCycle cycle(s, &m_stations);
    Recorder r(&cycle);
    cycle.start();
    // Said in French, and tried again like a connection that was not made.
    QTRY_VERIFY_WITH_TIMEOUT(r.failures.size() >= 2, 5000);
    const QList<FetchFailure> failed = r.failed();
    // Every failure so far was retried.
    QCOMPARE(failed.size(), r.failures.size());
    QCOMPARE(failed.at(0).kind, kind);
    QCOMPARE(failed.at(0).detail, u"the system's words"_s);
    // The second failure's notice counts one retry already made.
    QCOMPARE(failureNotice(u"LFSN"_s, u"Nancy"_s, failed.at(1)), notice);
    QCOMPARE(r.reports.size(), 0);
    // Once the connections work, the next try fetches.
    failing = false;
    QTRY_COMPARE_WITH_TIMEOUT(r.ends.size(), 1, 5000);
    QCOMPARE(r.reportedStations(), QList<int>({0, 1, 2}));
}

// No GUI application is created; the core event loop is enough to drive the sockets and timers.
QTEST_GUILESS_MAIN(TestFetchCycle)
#include "tst_fetchcycle.moc"
