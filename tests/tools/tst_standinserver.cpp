/*
 * Exercises StandInServer, a local HTTP/1.0 server that answers requests for station files from a
 * directory. Before each test, init gives it a fresh temporary directory with the sample stations
 * and a decoy file. Each test then starts its own server on that directory and talks to it over
 * localhost sockets, driven by the test thread's event loop. The tests cover request parsing and
 * path checks, the idle timeout, the connection cap, and conditional requests together with
 * content published for a later time.
 */
#include "standinserver.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QFile>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// One request on a fresh connection, and the whole answer once the server
// has closed it. Server and client share this thread: the exchange runs on
// its events.
QByteArray exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    QByteArray answer;
    bool closed = false;
    // The request goes out only once connected. The answer is gathered as it arrives, and the wait
    // ends when the server closes the connection, which is how each answer is known to be
    // complete.
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [&] { closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, port);
    // On timeout the partial answer is returned behind a marker, so any status check fails and
    // prints what did arrive.
    if (!QTest::qWaitFor([&] { return closed; }, 5000))
        return "(never closed) " + answer;
    // Bytes still buffered at the moment of closing are added to the answer.
    return answer + socket.readAll();
}

} // namespace

class TestStandInServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void requests_data();
    void requests();
    void idleConnectionIsClosed();
    void connectionsAreCapped();
    void conditionalRequestsAndPublishing();

private:
    // Replaced in init before every test, so the previous directory is removed and no test sees
    // another's files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStandInServer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(TestSupport::copySampleStations(m_dir->path()));
    // The decoy's text must never appear in any answer; the rows that try to climb out of the
    // station path aim at it.
    QVERIFY(TestSupport::writeWholeFile(m_dir->filePath(u"secret.TXT"_s), "not a station file\n"));
}

void TestStandInServer::requests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");
    // The status line must be followed at once by CR LF. A request ending in bare LF, and one with
    // an absolute URI naming a host, are still accepted.
    QTest::newRow("station file, CR LF") << QByteArray("GET /data/observations/metar/stations/LFSN.TXT HTTP/1.0\r\n\r\n")
                                         << QByteArray("HTTP/1.0 200 OK");
    QTest::newRow("station file, bare LF") << QByteArray("GET /data/observations/metar/stations/LFSO.TXT HTTP/1.0\n\n")
                                           << QByteArray("HTTP/1.0 200 OK");
    QTest::newRow("old absolute form") << QByteArray("GET http://192.0.2.7/pub/data/observations/metar/stations/LFSF.TXT"
                                                     " HTTP/1.0\r\nAccept: */*\r\n\r\n")
                                       << QByteArray("HTTP/1.0 200 OK");
    // A well-formed path to a station missing from the directory gives 404, not 400.
    QTest::newRow("station it does not have") << QByteArray("GET /data/observations/metar/stations/LFXX.TXT HTTP/1.0\r\n\r\n")
                                              << QByteArray("HTTP/1.0 404 Not Found");
    // Nothing outside the folder is ever served.
    QTest::newRow("dot-dot") << QByteArray("GET /data/observations/metar/stations/../secret.TXT HTTP/1.0\r\n\r\n")
                             << QByteArray("HTTP/1.0 400 Bad Request");
    // Percent-encoded dots are refused just as plain ones are.
    QTest::newRow("encoded dot-dot")
        << QByteArray("GET /data/observations/metar/stations/%2e%2e/secret.TXT HTTP/1.0\r\n\r\n")
        << QByteArray("HTTP/1.0 400 Bad Request");
    QTest::newRow("absolute path") << QByteArray("GET /etc/passwd HTTP/1.0\r\n\r\n")
                                   << QByteArray("HTTP/1.0 400 Bad Request");
}

void TestStandInServer::requests()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    // Each row gets its own server on the fresh directory.
    auto server = TestSupport::startStandIn(m_dir->path());
    const QByteArray answer = exchange(server->port(), request);
    // The whole answer is printed when the check fails.
    QVERIFY2(answer.startsWith(status + "\r\n"), answer.constData());
    // Neither the decoy's text nor a line of /etc/passwd may appear, whatever the status.
    QVERIFY(!answer.contains("not a station file"));
    QVERIFY(!answer.contains("root:"));
}

void TestStandInServer::idleConnectionIsClosed()
{
    StandInServer::Options options;
    options.directory = m_dir->path();
    // A connection that sends nothing is to be closed after 200 ms.
    options.requestTimeoutMs = 200;
    StandInServer server(options);
    QVERIFY(server.listen());
    QTcpSocket idle;
    QSignalSpy closed(&idle, &QTcpSocket::disconnected);
    idle.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(idle.waitForConnected(5000));
    // The server closes the idle connection and then stops counting it. Since nothing was asked,
    // no request is counted either.
    QVERIFY(closed.wait(5000));
    QTRY_COMPARE(server.openConnections(), 0);
    QCOMPARE(server.requestCount(), 0);
}

void TestStandInServer::connectionsAreCapped()
{
    StandInServer::Options options;
    options.directory = m_dir->path();
    options.connectionLimit = 2;
    StandInServer server(options);
    QVERIFY(server.listen());
    QTcpSocket held[2];
    for (QTcpSocket &s : held)
        s.connectToHost(QHostAddress::LocalHost, server.port());
    // Both held sockets must be accepted before the third is tried; otherwise the third could take
    // one of the two places.
    QTRY_COMPARE(server.openConnections(), 2);
    QTcpSocket extra;
    QSignalSpy closed(&extra, &QTcpSocket::disconnected);
    extra.connectToHost(QHostAddress::LocalHost, server.port());
    // The server closes the extra connection, and the count stays at the limit.
    QVERIFY(closed.wait(5000));
    QCOMPARE(server.openConnections(), 2);

    // The held ones are still served.
    held[0].write("GET /data/observations/metar/stations/LFSN.TXT HTTP/1.0\r\n\r\n");
    // readAll consumes what it reads, so the wait also ends once the server has counted the
    // request. The count is then checked to be exactly one.
    QTRY_VERIFY(held[0].readAll().startsWith("HTTP/1.0 200 OK") || server.requestCount() == 1);
    QCOMPARE(server.requestCount(), 1);

    // A connection served or dropped frees its place: far more requests than
    // places, one after another, as hours of cycles make, are all answered.
    held[1].abort();
    // held[0] was closed after its answer and held[1] is dropped here, so no place stays taken.
    QTRY_COMPARE(server.openConnections(), 0);
    // Five requests in turn against a limit of two. Each must get a place, so every closed
    // connection has to be released before the next one arrives.
    for (int i = 0; i < 5; ++i) {
        const QByteArray answer = exchange(server.port(), "GET /data/observations/metar/stations/LFSN.TXT HTTP/1.0\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.0 200 OK"), qPrintable(u"request %1: "_s.arg(i + 1) + QString::fromLatin1(answer)));
        QTRY_COMPARE(server.openConnections(), 0);
    }
}

void TestStandInServer::conditionalRequestsAndPublishing()
{
    QDateTime now(QDate(2026, 12, 12), QTime(11, 31), Qt::UTC);
    StandInServer::Options options;
    options.directory = m_dir->path();
    // The lambda reads now by reference, so moving now later also moves the server's clock.
    options.clockUtc = [&now] { return now; };
    StandInServer server(options);
    QVERIFY(server.listen());
    const QByteArray get = "GET /data/observations/metar/stations/LFSN.TXT HTTP/1.0\r\n";
    QFile file(m_dir->filePath(u"LFSN.TXT"_s));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime(QDate(2026, 12, 12), QTime(11, 4, 7), Qt::UTC), QFileDevice::FileModificationTime));
    file.close();
    // Last-Modified reports the file's time to the second, in HTTP date form.
    QVERIFY(exchange(server.port(), get + "\r\n").contains("\r\nLast-Modified: Sat, 12 Dec 2026 11:04:07 GMT\r\n"));
    // No older than the file: 304 and no body; older: the file.
    const QByteArray same = exchange(server.port(), get + "If-Modified-Since: Sat, 12 Dec 2026 11:04:07 GMT\r\n\r\n");
    QVERIFY2(same.startsWith("HTTP/1.0 304 Not Modified\r\n") && same.endsWith("\r\n\r\n"), same.constData());
    // Header names match regardless of case. A date one second older than the file brings the
    // body.
    QVERIFY(exchange(server.port(), get + "if-modified-since: Sat, 12 Dec 2026 11:04:06 GMT\r\n\r\n")
                .startsWith("HTTP/1.0 200 OK"));
    // A date that cannot be read is ignored, and the file is sent.
    QVERIFY(exchange(server.port(), get + "If-Modified-Since: yesterday\r\n\r\n").startsWith("HTTP/1.0 200 OK"));

    // Published for 11:33 while the clock reads 11:31, so it is not served yet, and the file's old
    // time still answers 304.
    server.publish(u"LFSN.TXT"_s, "2026/12/12 11:30\nLFSN 121130Z 24010KT 9999 08/03 Q1015\n",
                   QDateTime(QDate(2026, 12, 12), QTime(11, 33), Qt::UTC));
    QVERIFY(exchange(server.port(), get + "If-Modified-Since: Sat, 12 Dec 2026 11:04:07 GMT\r\n\r\n")
                .startsWith("HTTP/1.0 304"));
    // At 11:33 the published text is served, with its own time as Last-Modified.
    now = now.addSecs(120);
    const QByteArray published = exchange(server.port(), get + "If-Modified-Since: Sat, 12 Dec 2026 11:04:07 GMT\r\n\r\n");
    QVERIFY2(published.startsWith("HTTP/1.0 200 OK"), published.constData());
    QVERIFY(published.contains("\r\nLast-Modified: Sat, 12 Dec 2026 11:33:00 GMT\r\n"));
    QVERIFY(published.endsWith("\nLFSN 121130Z 24010KT 9999 08/03 Q1015\n"));
}

QTEST_GUILESS_MAIN(TestStandInServer)
#include "tst_standinserver.moc"
