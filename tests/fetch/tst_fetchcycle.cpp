#include "fetchcycle.h"
#include "metarreport.h"
#include "standinserver.h"
#include "stationvariables.h"

#include <QDir>
#include <QSet>
#include <QFile>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray Lfsn = "LFSN 121100Z AUTO 24010KT 9999 FEW040 BKN100 08/03 Q1015\n";
const QByteArray Lfsf = "LFSF 121100Z AUTO 23012G24KT 4000 -RA BR SCT008 OVC030 07/06 Q1012\n";
const QByteArray Lfso = "LFSO 121100Z AUTO 00000KT 1400 1000 R26/1900N BR OVC004 04/04 Q1021\n";

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A free loopback port with nothing listening on it.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// A bare peer that records what it is sent and answers with a script.
class RawServer : public QObject
{
public:
    QByteArray received;
    QByteArray reply;  // empty: never answers
    QTcpSocket *peer = nullptr;

    RawServer()
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            peer = server.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, this, [this] {
                received += peer->readAll();
                if (received.endsWith("\r\n\r\n") && !reply.isEmpty()) {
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
    explicit Recorder(FetchCycle *cycle)
        : calls(cycle, &FetchCycle::callStarted)
        , reports(cycle, &FetchCycle::reportReady)
        , refused(cycle, &FetchCycle::answerRefused)
        , failed(cycle, &FetchCycle::answerFailed)
        , retries(cycle, &FetchCycle::retrying)
        , ends(cycle, &FetchCycle::cycleEnded)
    {
    }

    QList<int> reportedStations() const
    {
        QList<int> stations;
        for (const QList<QVariant> &args : reports)
            stations.append(args.at(1).toInt());
        return stations;
    }
    MetarReport report(int i) const { return reports.at(i).at(0).value<MetarReport>(); }
    int lastCallStation() const { return calls.isEmpty() ? -1 : calls.last().at(1).toInt(); }

    QSignalSpy calls, reports, refused, failed, retries, ends;
};

} // namespace

Q_DECLARE_METATYPE(MetarReport)
Q_DECLARE_METATYPE(StandInServer::Fault)

class TestFetchCycle : public QObject
{
    Q_OBJECT

private slots:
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
    void allLocalPortsTaken();
    void faultModes_data();
    void faultModes();
    void refusedAnswersMoveOn_data();
    void refusedAnswersMoveOn();
    void answerStaysWithItsStation();
    void dateLineGivesTheMonth();
    void tlsFullCycle();
    void tlsCertificateRefused_data();
    void tlsCertificateRefused();
    void tlsRedirectIsRefused();

private:
    FetchSettings settings(quint16 port) const;
    std::unique_ptr<StandInServer> startServer(StandInServer::Fault fault = StandInServer::Fault::None,
                                               quint16 port = 0);
    std::unique_ptr<StandInServer> startTlsServer(const QString &certificate, const QString &redirect = {});
    FetchSettings tlsSettings(quint16 port) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFetchCycle::initTestCase()
{
    qRegisterMetaType<MetarReport>();
    FillStationTable();
}

void TestFetchCycle::init()
{
    StationCursor = 0;
    SelectedStation = 0;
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
    s.ticksPerCycle = 20;
    s.retryIntervalMs = 100;
    s.answerTimeoutMs = 300;
    s.todayUtc = [] { return QDate(2026, 12, 12); };
    return s;
}

std::unique_ptr<StandInServer> TestFetchCycle::startServer(StandInServer::Fault fault, quint16 port)
{
    StandInServer::Options options;
    options.directory = m_dir->path();
    options.fault = fault;
    options.port = port;
    options.slowPauseMs = 0;  // still one byte a write, without the wait
    auto server = std::make_unique<StandInServer>(options);
    if (!server->listen())
        qWarning() << "stand-in server:" << server->errorString();
    return server;
}

void TestFetchCycle::requestBytes()
{
    RawServer raw;
    FetchCycle cycle(settings(raw.port()));
    QSignalSpy sent(&cycle, &FetchCycle::requestSent);
    cycle.start();
    QTRY_VERIFY(raw.received.endsWith("\r\n\r\n"));
    QCOMPARE(raw.received, QByteArray("GET http://127.0.0.1/pub/data/observations/metar/stations/LFSN.TXT HTTP/1.0\r\n"
                                      "Accept: */*\r\n"
                                      "Accept: text/html\r\n"
                                      "\r\n"));
    QCOMPARE(sent.size(), 1);

}

void TestFetchCycle::localPortIsDrawnFrom91To100()
{
    QSet<quint16> seen;
    for (int i = 0; i < 2000; ++i)
        seen.insert(drawLocalPort());
    QCOMPARE(seen.size(), 10);
    QCOMPARE(*std::min_element(seen.begin(), seen.end()), quint16(91));
    QCOMPARE(*std::max_element(seen.begin(), seen.end()), quint16(100));

    // The drawn port is the one used, where this user may bind it.
    quint16 freePort = 0;
    for (quint16 port = 91; port <= 100 && !freePort; ++port) {
        QTcpSocket probe;
        if (probe.bind(QHostAddress::AnyIPv4, port))
            freePort = port;
    }
    if (!freePort)
        QSKIP("this user cannot bind ports below 1024; the system then chooses the port");
    RawServer raw;
    FetchSettings s = settings(raw.port());
    s.localPort = [freePort] { return freePort; };
    FetchCycle cycle(s);
    cycle.start();
    QTRY_VERIFY(raw.received.endsWith("\r\n\r\n"));
    QCOMPARE(cycle.localPort(), freePort);
}

void TestFetchCycle::fullCycle_data()
{
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QList<int>>("stations");
    QTest::newRow("from station 0") << 0 << QList<int>{0, 1, 2};
    QTest::newRow("from station 1") << 1 << QList<int>{1, 2};
}

void TestFetchCycle::fullCycle()
{
    QFETCH(int, cursor);
    QFETCH(QList<int>, stations);
    auto server = startServer();
    StationCursor = qint16(cursor);
    FetchCycle cycle(settings(server->port()));
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE(r.ends.size(), 1);
    QCOMPARE(r.reportedStations(), stations);
    const QStringList codes = {u"LFSN"_s, u"LFSF"_s, u"LFSO"_s};
    for (int i = 0; i < stations.size(); ++i)
        QCOMPARE(r.report(i).Station, codes[stations[i]]);
    QCOMPARE(r.report(0).ReportDate, u"12/12/2026"_s);
    QCOMPARE(r.report(0).ReportTime, u"13:00"_s);
    QCOMPARE(StationCursor, qint16(0));
    QVERIFY(!cycle.isFetching());
    QCOMPARE(r.retries.size(), 0);

    // Then it waits: nothing more without the hourly start.
    QTest::qWait(200);
    QCOMPARE(r.reports.size(), stations.size());
    QCOMPARE(server->requestCount(), stations.size());
}

void TestFetchCycle::stopThenStartResumes()
{
    auto server = startServer(StandInServer::Fault::Silent);
    StationCursor = 1;
    FetchCycle cycle(settings(server->port()));
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE(server->requestCount(), 1);
    cycle.stop();
    QCOMPARE(StationCursor, qint16(1));
    QTest::qWait(400);  // past the answer guard: a stopped cycle stays stopped
    QCOMPARE(r.calls.size(), 1);
    QCOMPARE(r.failed.size(), 0);

    server->setFault(StandInServer::Fault::None);
    cycle.start();
    QTRY_COMPARE(r.ends.size(), 1);
    QCOMPARE(r.reportedStations(), (QList<int>{1, 2}));
}

void TestFetchCycle::hourlyStartAfterWaiting()
{
    auto server = startServer();
    FetchCycle cycle(settings(server->port()));
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE(r.ends.size(), 1);
    for (int i = 0; i < 19; ++i)
        cycle.tick();
    QCOMPARE(r.calls.size(), 3);
    cycle.tick();  // the 20th tick since Start
    QCOMPARE(r.calls.size(), 4);
    QCOMPARE(r.lastCallStation(), 0);
    QCOMPARE(cycle.tickCount(), qint16(0));
    QTRY_COMPARE(r.ends.size(), 2);
    QCOMPARE(r.reportedStations(), (QList<int>{0, 1, 2, 0, 1, 2}));
}

void TestFetchCycle::hourlyStartWaitsForStationTwo()
{
    auto server = startServer(StandInServer::Fault::Silent);
    FetchSettings s = settings(server->port());
    s.answerTimeoutMs = 60000;
    StationCursor = 2;
    FetchCycle cycle(s);
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE(server->requestCount(), 1);
    for (int i = 0; i < 30; ++i)
        cycle.tick();
    QCOMPARE(r.calls.size(), 1);  // the fetch of station 2 is not cut short
    QCOMPARE(cycle.tickCount(), qint16(30));

    // Station 2 answers at last (a retry): the next tick starts the new cycle.
    server->setFault(StandInServer::Fault::None);
    cycle.Connect();
    QTRY_COMPARE(r.ends.size(), 1);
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
    FetchCycle cycle(s);
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE(server->requestCount(), 1);
    for (int i = 0; i < 20; ++i)
        cycle.tick();
    QCOMPARE(r.calls.size(), 2);
    QCOMPARE(r.lastCallStation(), 0);
    QCOMPARE(cycle.tickCount(), qint16(0));
    QTRY_COMPARE(server->requestCount(), 2);
}

void TestFetchCycle::hourlyStartAfterSelectionMovedTheCursor()
{
    auto server = startServer();
    FetchCycle cycle(settings(server->port()));
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE(r.ends.size(), 1);
    StationCursor = 2;  // a selection while the cycle waits
    for (int i = 0; i < 20; ++i)
        cycle.tick();
    QCOMPARE(r.lastCallStation(), 0);
    QTRY_COMPARE(r.ends.size(), 2);
    QCOMPARE(r.reportedStations(), (QList<int>{0, 1, 2, 0, 1, 2}));
}

void TestFetchCycle::tickCountHoldsAtItsLimit()
{
    auto server = startServer(StandInServer::Fault::Silent);
    FetchSettings s = settings(server->port());
    s.ticksPerCycle = 7200;
    s.answerTimeoutMs = 60000;
    StationCursor = 1;
    FetchCycle cycle(s);
    Recorder r(&cycle);
    cycle.start();
    for (int i = 0; i < 40000; ++i)
        cycle.tick();
    QCOMPARE(cycle.tickCount(), qint16(32767));
    QCOMPARE(r.calls.size(), 1);
}

void TestFetchCycle::retryUntilTheServerComesUp()
{
    const quint16 port = closedPort();
    auto refusing = startServer(StandInServer::Fault::Refuse, port);
    FetchCycle cycle(settings(port));
    Recorder r(&cycle);
    cycle.start();
    QTRY_VERIFY(r.retries.size() >= 2);
    QCOMPARE(r.reports.size(), 0);
    QCOMPARE(r.retries.first().at(0).toInt(), 0);

    refusing.reset();
    auto server = startServer(StandInServer::Fault::None, port);
    QTRY_COMPARE(r.ends.size(), 1);
    QCOMPARE(r.reportedStations(), (QList<int>{0, 1, 2}));
    const int retries = r.retries.size();
    QTest::qWait(300);
    QCOMPARE(r.retries.size(), retries);  // the retry timer is off once connected
}

void TestFetchCycle::allLocalPortsTaken()
{
    std::vector<std::unique_ptr<QTcpServer>> holders;
    for (quint16 port = 91; port <= 100; ++port) {
        auto holder = std::make_unique<QTcpServer>();
        holder->listen(QHostAddress::AnyIPv4, port);  // fails harmlessly for an unprivileged user
        holders.push_back(std::move(holder));
    }
    auto server = startServer();
    FetchSettings s = settings(server->port());
    s.localPort = [] { return quint16(97); };  // always a taken one
    FetchCycle cycle(s);
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE(r.ends.size(), 1);
    QCOMPARE(r.reportedStations(), (QList<int>{0, 1, 2}));
    QCOMPARE(r.retries.size(), 0);
    QVERIFY(cycle.localPort() < 91 || cycle.localPort() > 100);
}

void TestFetchCycle::faultModes_data()
{
    QTest::addColumn<StandInServer::Fault>("fault");
    QTest::addColumn<bool>("answerFails");
    QTest::newRow("byte by byte") << StandInServer::Fault::Slow << false;
    QTest::newRow("never answers") << StandInServer::Fault::Silent << true;
    QTest::newRow("closes before the header end") << StandInServer::Fault::CloseEarly << true;
    QTest::newRow("10 MB body") << StandInServer::Fault::Huge << true;
    QTest::newRow("not HTTP") << StandInServer::Fault::Garbage << true;
}

void TestFetchCycle::faultModes()
{
    QFETCH(StandInServer::Fault, fault);
    QFETCH(bool, answerFails);
    auto server = startServer(fault);
    StationCursor = 2;
    FetchSettings s = settings(server->port());
    if (!answerFails)
        s.answerTimeoutMs = 20000;  // a slow answer is not a lost one
    FetchCycle cycle(s);
    Recorder r(&cycle);
    cycle.start();

    if (!answerFails) {
        QTRY_COMPARE_WITH_TIMEOUT(r.ends.size(), 1, 20000);
        QCOMPARE(r.report(0).Station, u"LFSO"_s);
        QCOMPARE(r.report(0).CeilingText, u"Ciel couvert à 100 mètres.\r\n"_s);
        return;
    }
    // A failed answer is dropped, shows nothing, and the station is tried again.
    QTRY_VERIFY_WITH_TIMEOUT(r.failed.size() >= 1 && r.retries.size() >= 1, 10000);
    QCOMPARE(r.reports.size(), 0);
    QCOMPARE(r.refused.size(), 0);
    QCOMPARE(r.failed.first().at(0).toInt(), 2);
    QCOMPARE(r.retries.first().at(0).toInt(), 2);
    QVERIFY(cycle.isFetching());

    // Once the server mends, polling goes on as before.
    server->setFault(StandInServer::Fault::None);
    QTRY_COMPARE_WITH_TIMEOUT(r.ends.size(), 1, 10000);
    QCOMPARE(r.reportedStations(), QList<int>{2});
    QCOMPARE(r.report(0).Station, u"LFSO"_s);
}

void TestFetchCycle::refusedAnswersMoveOn_data()
{
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<QString>("status");
    QTest::newRow("station file gone") << QString() << u"HTTP/1.0 404 Not Found"_s;
    QTest::newRow("redirect") << u"https://elsewhere.example/LFSF.TXT"_s << u"HTTP/1.0 301 Moved Permanently"_s;
}

void TestFetchCycle::refusedAnswersMoveOn()
{
    QFETCH(QString, redirect);
    QFETCH(QString, status);
    QVERIFY(QFile::remove(m_dir->filePath(u"LFSF.TXT"_s)));
    StandInServer::Options options;
    options.directory = m_dir->path();
    options.redirectTo = redirect;
    StandInServer server(options);
    QVERIFY(server.listen());

    FetchCycle cycle(settings(server.port()));
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE(r.ends.size(), 1);
    QCOMPARE(r.refused.size(), redirect.isEmpty() ? 1 : 3);
    QCOMPARE(r.refused.first().at(1).toString(), status);
    QCOMPARE(r.retries.size(), 0);  // no retry loop: the next cycle asks again
    QCOMPARE(r.reportedStations(), redirect.isEmpty() ? (QList<int>{0, 2}) : QList<int>{});
}

void TestFetchCycle::answerStaysWithItsStation()
{
    auto server = startServer(StandInServer::Fault::Slow);
    FetchSettings s = settings(server->port());
    s.answerTimeoutMs = 20000;
    FetchCycle cycle(s);
    Recorder r(&cycle);
    QSignalSpy sent(&cycle, &FetchCycle::requestSent);
    cycle.start();
    QTRY_COMPARE(sent.size(), 1);
    StationCursor = 2;  // the user picks Ochey while Nancy is being fetched
    QTRY_COMPARE_WITH_TIMEOUT(r.ends.size(), 1, 20000);
    QCOMPARE(r.reportedStations(), (QList<int>{0, 1, 2}));
    QCOMPARE(r.report(0).Station, u"LFSN"_s);
}

void TestFetchCycle::dateLineGivesTheMonth()
{
    writeFile(m_dir->filePath(u"LFSN.TXT"_s), "2026/11/30 23:30\nLFSN 302330Z 24010KT 9999 08/03 Q1015\n");
    writeFile(m_dir->filePath(u"LFSF.TXT"_s), "garbage line here\nLFSF 301030Z 24010KT 9999 08/03 Q1015\n");
    auto server = startServer();
    FetchSettings s = settings(server->port());
    s.todayUtc = [] { return QDate(2027, 1, 5); };  // the clock is not asked when the file says
    FetchCycle cycle(s);
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE(r.ends.size(), 1);
    QCOMPARE(r.report(0).ReportDate, u"01/12/2026"_s);
    QCOMPARE(r.report(0).ReportTime, u"01:30"_s);
    QCOMPARE(r.report(1).ReportDate, u"30/12/2026"_s);  // no date line: the clock's month
}

std::unique_ptr<StandInServer> TestFetchCycle::startTlsServer(const QString &certificate, const QString &redirect)
{
    StandInServer::Options options;
    options.directory = m_dir->path();
    options.tlsCertificateFile = QStringLiteral(TLS_DIR "/") + certificate + u".pem"_s;
    options.tlsKeyFile = QStringLiteral(TLS_DIR "/") + certificate + u"-key.pem"_s;
    options.redirectTo = redirect;
    auto server = std::make_unique<StandInServer>(options);
    if (!server->listen())
        qWarning() << "stand-in server:" << server->errorString();
    return server;
}

FetchSettings TestFetchCycle::tlsSettings(quint16 port) const
{
    FetchSettings s = settings(port);
    s.endpoint = ReportServerEndpoint::tls(u"127.0.0.1"_s, port);
    // The throw-away authority is trusted; verification itself stays on.
    s.extraAuthorities = QSslCertificate::fromPath(QStringLiteral(TLS_DIR "/test-ca.pem"));
    s.retryIntervalMs = 300;
    s.answerTimeoutMs = 5000;
    return s;
}

void TestFetchCycle::tlsFullCycle()
{
    auto server = startTlsServer(u"localhost"_s);
    QSignalSpy requests(server.get(), &StandInServer::requestReceived);
    FetchCycle cycle(tlsSettings(server->port()));
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE_WITH_TIMEOUT(r.ends.size(), 1, 15000);
    QCOMPARE(r.reportedStations(), (QList<int>{0, 1, 2}));
    QCOMPARE(r.report(2).Station, u"LFSO"_s);
    QCOMPARE(r.failed.size(), 0);
    QCOMPARE(requests.first().at(0).toString(), u"GET /data/observations/metar/stations/LFSN.TXT HTTP/1.0"_s);
}

void TestFetchCycle::tlsCertificateRefused_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::newRow("another host name") << u"wrong-host"_s;
    QTest::newRow("expired") << u"expired"_s;
    QTest::newRow("untrusted authority") << u"untrusted"_s;
}

void TestFetchCycle::tlsCertificateRefused()
{
    QFETCH(QString, certificate);
    auto server = startTlsServer(certificate);
    FetchCycle cycle(tlsSettings(server->port()));
    Recorder r(&cycle);
    cycle.start();
    QTRY_VERIFY_WITH_TIMEOUT(r.failed.size() >= 2 && r.retries.size() >= 1, 15000);
    QVERIFY2(r.failed.first().at(1).toString().startsWith(u"certificat refusé"_s),
             qPrintable(r.failed.first().at(1).toString()));
    QCOMPARE(r.reports.size(), 0);
    QCOMPARE(server->requestCount(), 0);  // no request ever left over a refused peer
    QVERIFY(cycle.isFetching());
}

void TestFetchCycle::tlsRedirectIsRefused()
{
    auto server = startTlsServer(u"localhost"_s, u"https://elsewhere.example/"_s);
    FetchCycle cycle(tlsSettings(server->port()));
    Recorder r(&cycle);
    cycle.start();
    QTRY_COMPARE_WITH_TIMEOUT(r.ends.size(), 1, 15000);
    QCOMPARE(r.refused.size(), 3);
    QCOMPARE(r.refused.first().at(1).toString(), u"HTTP/1.0 301 Moved Permanently"_s);
    QCOMPARE(r.reports.size(), 0);
    QCOMPARE(r.retries.size(), 0);
}

QTEST_GUILESS_MAIN(TestFetchCycle)
#include "tst_fetchcycle.moc"
