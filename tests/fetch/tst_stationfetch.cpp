/*
 * Tests StationFetch and the free helpers it relies on. serverBehaviours() runs one fetch per row
 * against a scripted local server that answers with the row's bytes. It then takes whichever of
 * received, notModified or failed fired and compares it with the row's outcome. The other tests
 * call requestBytes(), retryAfterSeconds(), reportOwnTime() and isReadableReportLine() directly,
 * with no network. Every check that depends on time is measured against the fixed Now, which
 * settings() installs as the fetch's clock.
 */
#include "stationfetch.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every time in this file is measured from this instant, 11:04 UTC on the 12th.
const QDateTime Now(QDate(2026, 12, 12), QTime(11, 4), Qt::UTC);

// Builds a 200 answer; headers must end with their own CR LF. With length set it adds a
// Content-Length equal to the body's size: ok("abc") gives the status line, Content-Length: 3, a
// blank line and abc. Without it, the answer can end only at the body's own end or at the close.
QByteArray ok(const QByteArray &body, const QByteArray &headers = {}, bool length = true)
{
    return "HTTP/1.0 200 OK\r\n" + headers
        + (length ? "Content-Length: " + QByteArray::number(body.size()) + "\r\n" : QByteArray()) + "\r\n" + body;
}

} // namespace

// QTest data columns and QFETCH need these types declared as metatypes; initTestCase() separately
// registers the types that the spies hold.
Q_DECLARE_METATYPE(StationFile)
Q_DECLARE_METATYPE(FetchFailure::Kind)

class TestStationFetch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serverBehaviours_data();
    void serverBehaviours();
    void requestLines_data();
    void requestLines();
    void retryAfter_data();
    void retryAfter();
    void reportOwnTime_data();
    void reportOwnTime();
    void readableLines_data();
    void readableLines();

private:
    FetchSettings settings(quint16 port) const;
};

void TestStationFetch::initTestCase()
{
    qRegisterMetaType<FetchFailure>();
    qRegisterMetaType<FetchedFile>();
}

// The clock always returns Now, so fetchedUtc and the future-time checks give the same result in
// every run.
FetchSettings TestStationFetch::settings(quint16 port) const
{
    FetchSettings s;
    s.endpoint = ReportServerEndpoint::plain(u"127.0.0.1"_s, port);
    s.retryIntervalMs = 100;
    s.answerTimeoutMs = 300;
    s.clockUtc = [] { return Now; };
    return s;
}

void TestStationFetch::serverBehaviours_data()
{
    // What the server does, and what the fetch makes of it. `outcome` is
    // "file", "unchanged" or the failure's reason; `retried` whether a try
    // again follows it; `text` the file's text, or what the failure's
    // details hold.
    QTest::addColumn<StationFile>("file");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("conditional");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("retried");
    QTest::addColumn<QString>("text");

    const auto Report = StationFile::Report;
    const auto Forecast = StationFile::Forecast;
    const QByteArray report = "2026/12/12 11:00\nLFSN 121100Z AUTO 24010KT 9999 FEW040 08/03 Q1015\n";
    const QString line = u"LFSN 121100Z AUTO 24010KT 9999 FEW040 08/03 Q1015\n"_s;
    const QByteArray forecast = "2026/12/12 11:00\nTAF LFSN 121100Z 1212/1312 24010KT 9999 BKN030\n"
                                "      TEMPO 1215/1218 4000 -RA BKN012\n";
    const QString forecastText = u"TAF LFSN 121100Z 1212/1312 24010KT 9999 BKN030\n      TEMPO 1215/1218 4000 -RA BKN012\n"_s;

    // Both length forms are expected to give the same file, because a report is one line and its
    // line feed ends the answer when no length is given.
    QTest::newRow("report, announced length") << Report << ok(report) << false << u"file"_s << false << line;
    QTest::newRow("report, no length") << Report << ok(report, {}, false) << false << u"file"_s << false << line;
    QTest::newRow("report, CR LF line ends kept")
        << Report << ok("2026/12/12 11:00\r\nLFSN 121100Z AUTO 24010KT 9999 FEW040 08/03 Q1015\r\n") << false
        << u"file"_s << false << u"LFSN 121100Z AUTO 24010KT 9999 FEW040 08/03 Q1015\r\n"_s;
    QTest::newRow("report, a SPECI word before the code")
        << Report << ok("2026/12/12 11:00\nSPECI LFSN 121100Z 24010KT 9999 08/03 Q1015\n") << false << u"file"_s
        << false << u"LFSN 121100Z 24010KT 9999 08/03 Q1015\n"_s;
    // chopped(20) drops the last 20 bytes, so the body ends inside the report line; incomplete
    // answers are the only rows here that expect a try again.
    QTest::newRow("report cut inside its line") << Report << ok(report, {}, false).chopped(20) << false
                                                << u"pas de réponse complète"_s << true << QString();
    // The length promises 20 bytes more than ever arrive, so the answer stays short of it and
    // counts as incomplete.
    QTest::newRow("report shorter than announced")
        << Report << "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(report.size() + 20) + "\r\n\r\n" + report << false
        << u"pas de réponse complète"_s << true << QString();
    QTest::newRow("forecast, announced length") << Forecast << ok(forecast) << false << u"file"_s << false
                                                << forecastText;
    // A forecast spans several lines, so without a length it ends only at the close; the kept text
    // is every line after the date line.
    QTest::newRow("forecast, no length, ended by the close")
        << Forecast << ok(forecast, {}, false) << false << u"file"_s << false << forecastText;
    // chopped(10) leaves the last forecast line without its line feed, and the forecast counts as
    // incomplete even though the reply ends there.
    QTest::newRow("forecast cut inside a line, no length")
        << Forecast << ok(forecast, {}, false).chopped(10) << false << u"pas de réponse complète"_s << true
        << QString();
    QTest::newRow("forecast cut, announced")
        << Forecast << ok(forecast).chopped(10) << false << u"pas de réponse complète"_s << true << QString();
    // A forecast naming another station is an unexpected answer and, unlike a cut one, is not
    // retried.
    QTest::newRow("forecast of another station")
        << Forecast << ok("2026/12/12 11:00\nTAF LFSO 121100Z 1212/1312 22008KT 9999 SCT040\n") << false
        << u"réponse inattendue : pas une prévision de LFSN"_s << false << QString();
    // Each row in this loop is added once for each file kind, with the kind's name at the start of
    // the row name.
    for (const auto &[name, kind] : {std::pair{"report", Report}, std::pair{"forecast", Forecast}}) {
        // The failure's detail holds the status line without its CR LF.
        QTest::addRow("%s: 404", name) << kind << QByteArray("HTTP/1.0 404 Not Found\r\n\r\n") << false
                                      << u"fichier introuvable (404)"_s << false << u"HTTP/1.0 404 Not Found"_s;
        // 304 is accepted only when the request carried If-Modified-Since; the same answer to a
        // plain request is an unexpected status.
        QTest::addRow("%s: 304 to a conditional request", name)
            << kind << QByteArray("HTTP/1.0 304 Not Modified\r\n\r\n") << true << u"unchanged"_s << false
            << QString();
        QTest::addRow("%s: 304 to a plain request", name)
            << kind << QByteArray("HTTP/1.0 304 Not Modified\r\n\r\n") << false
            << u"réponse inattendue : statut 304"_s << false << u"HTTP/1.0 304 Not Modified"_s;
        QTest::addRow("%s: not HTTP", name) << kind << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << false
                                           << u"réponse inattendue : pas une réponse HTTP"_s << false
                                           << u"SSH-2.0-OpenSSH_9.2"_s;
        // ok({}) announces Content-Length: 0, so the body is complete and empty.
        QTest::addRow("%s: empty body", name) << kind << ok({}) << false
                                             << u"réponse inattendue : fichier vide"_s << false << QString();
    }
    // Now is 11:04, so 121115Z is 11 minutes ahead and refused, while 121114Z, 10 minutes ahead,
    // is kept in the next row; the detail is the line without its line feed.
    QTest::newRow("report timed 11 minutes ahead of the clock")
        << Report << ok("2026/12/12 11:00\nLFSN 121115Z AUTO 24010KT 9999 08/03 Q1015\n") << false
        << u"heure du message dans le futur"_s << false << u"LFSN 121115Z AUTO 24010KT 9999 08/03 Q1015"_s;
    QTest::newRow("report timed 10 minutes ahead: kept")
        << Report << ok("2026/12/12 11:00\nLFSN 121114Z AUTO 24010KT 9999 08/03 Q1015\n") << false << u"file"_s
        << false << u"LFSN 121114Z AUTO 24010KT 9999 08/03 Q1015\n"_s;
    // A report a day ahead is refused even though the date line shows the same day, so the check
    // goes by the report's own time and not by the date line.
    QTest::newRow("report a day ahead, the date line agreeing")
        << Report << ok("2026/12/13 11:00\nLFSN 131100Z AUTO 24010KT 9999 08/03 Q1015\n") << false
        << u"heure du message dans le futur"_s << false << u"LFSN 131100Z AUTO 24010KT 9999 08/03 Q1015"_s;
    // The explicit size 46 keeps the bytes after the first NUL: 17 for the date line, 13 up to the
    // NULs, 4 control bytes and 12 for the rest.
    QTest::newRow("NUL after the station code")
        << Report << ok(QByteArray("2026/12/12 11:00\nLFSN 121100Z \0\0\x01\x02 9999 08/03\n", 46)) << false
        << u"message illisible"_s << false << QString();
    // A report line may hold only printable ASCII before its line end; an escape, bytes above 127,
    // a lone CR or a tab each make it unreadable.
    QTest::newRow("escape sequence in the line")
        << Report << ok("2026/12/12 11:00\nLFSN 121100Z \x1b[31m 9999 08/03 Q1015\n") << false
        << u"message illisible"_s << false << QString();
    QTest::newRow("bytes above ASCII")
        << Report << ok("2026/12/12 11:00\nLFSN 121100Z 24010KT 9999 \xe9\xff 08/03 Q1015\n") << false
        << u"message illisible"_s << false << QString();
    QTest::newRow("a carriage return inside the line")
        << Report << ok("2026/12/12 11:00\nLFSN 121100Z 24010KT\r9999 08/03 Q1015\n") << false
        << u"message illisible"_s << false << QString();
    QTest::newRow("a tab inside the line") << Report << ok("2026/12/12 11:00\nLFSN 121100Z\t24010KT 9999 08/03\n")
                                           << false << u"message illisible"_s << false << QString();
    // A forecast keeps its own layout (line feeds, CR LF, blanks and tabs
    // that indent), and nothing else that is not printable ASCII.
    QTest::newRow("forecast, CR LF line ends and a tab indent kept")
        << Forecast << ok("2026/12/12 11:00\r\nTAF LFSN 121100Z 1212/1312 24010KT 9999 BKN030\r\n\tTEMPO 1215/1218 4000 -RA\r\n")
        << false << u"file"_s << false
        << u"TAF LFSN 121100Z 1212/1312 24010KT 9999 BKN030\r\n\tTEMPO 1215/1218 4000 -RA\r\n"_s;
    // Each entry below goes between this head and a final line feed, so only the inserted bytes
    // can make the forecast unreadable.
    const QByteArray forecastHead = "2026/12/12 11:00\nTAF LFSN 121100Z 1212/1312 24010KT 9999 ";
    const std::pair<const char *, QByteArray> unreadableForecasts[] = {
        {"ESC", "\x1b[2J"},
        {"NUL", QByteArray("BKN030\0", 7)},
        {"C1 control", "\x85\x9b"},
        {"a lone CR", "BKN030\rTEMPO"},
        {"a form feed", "\x0c"},
        {"DEL", "\x7f"},
        {"a Latin-1 letter", "\xe9t\xe9"},
    };
    for (const auto &[name, bytes] : unreadableForecasts)
        QTest::addRow("forecast holding %s", name) << Forecast << ok(forecastHead + bytes + "\n") << false
                                                   << u"prévision illisible"_s << false << QString();
    // With a Retry-After header the failure's retryAfterSecs is set, and serverBehaviours()
    // compares it with the text column instead of the detail: 120 is read as seconds.
    QTest::newRow("429 with Retry-After in seconds")
        << Report << QByteArray("HTTP/1.0 429 Too Many Requests\r\nRetry-After: 120\r\n\r\n") << true
        << u"réponse inattendue : statut 429"_s << false << u"120"_s;
    // The header name is found even in lower case; the date 11:09:30 is 5 minutes 30 seconds after
    // Now (11:04:00), which gives 330.
    QTest::newRow("503 with Retry-After as a date")
        << Forecast
        << QByteArray("HTTP/1.0 503 Service Unavailable\r\nretry-after: Sat, 12 Dec 2026 11:09:30 GMT\r\n\r\n")
        << true << u"réponse inattendue : statut 503"_s << false << u"330"_s;
}

void TestStationFetch::serverBehaviours()
{
    QFETCH(StationFile, file);
    QFETCH(QByteArray, reply);
    QFETCH(bool, conditional);
    QFETCH(QString, outcome);
    QFETCH(bool, retried);
    QFETCH(QString, text);

    // The server hands back the same reply whatever request it receives.
    TestSupport::ScriptedServer server([reply](const QByteArray &) { return reply; });
    FetchSettings s = settings(server.port());
    // At 60000 ms no second try can start while the test waits, so the first outcome stays the
    // only one.
    s.retryIntervalMs = 60000;  // one try only is looked at
    StationFetch fetch(s);
    QSignalSpy received(&fetch, &StationFetch::received);
    QSignalSpy unchanged(&fetch, &StationFetch::notModified);
    QSignalSpy failed(&fetch, &StationFetch::failed);
    StationFetch::Request request;
    request.file = file;
    request.code = u"LFSN"_s;
    if (conditional)
        request.ifModifiedSince = "Sat, 12 Dec 2026 10:55:00 GMT";
    fetch.start(request);
    // Exactly one of the three signals is expected; waiting on the sum catches whichever comes
    // first.
    QTRY_COMPARE(received.size() + unchanged.size() + failed.size(), 1);
    // isActive() is expected to stay true exactly when a try again is pending, which is the row's
    // retried.
    QCOMPARE(fetch.isActive(), retried);
    if (outcome == u"file") {
        const auto f = received.first().first().value<FetchedFile>();
        QCOMPARE(f.text, text);
        QCOMPARE(f.code, u"LFSN"_s);
        QCOMPARE(f.fetchedUtc, Now);
        // dateLineUtc comes from the body's first line, which falls on the 12th in every row that
        // yields a file.
        QCOMPARE(f.dateLineUtc.date(), QDate(2026, 12, 12));
        return;
    }
    if (outcome == u"unchanged") {
        QCOMPARE(unchanged.size(), 1);
        return;
    }
    const auto failure = failed.first().first().value<FetchFailure>();
    QCOMPARE(failure.reason(), outcome);
    QCOMPARE(failure.retried, retried);
    // retryAfterSecs is negative when no Retry-After was read; the detail is compared instead,
    // unless the row left the text empty.
    if (failure.retryAfterSecs >= 0)
        QCOMPARE(QString::number(failure.retryAfterSecs), text);
    else if (!text.isEmpty())
        QCOMPARE(failure.detail, text);
}

void TestStationFetch::requestLines_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QByteArray>("ifModifiedSince");
    QTest::addColumn<bool>("identify");
    QTest::addColumn<QByteArray>("bytes");
    // A plain request with nothing to compare and no identification sends only the GET line and
    // the two Accept lines.
    QTest::newRow("the cycle's plain request, unchanged")
        << false << QByteArray() << false
        << QByteArray("GET http://127.0.0.1/pub/data/observations/metar/stations/LFSN.TXT HTTP/1.0\r\n"
                      "Accept: */*\r\nAccept: text/html\r\n\r\n");
    // If-Modified-Since follows the Accept lines, and User-Agent comes last when identify is set.
    QTest::newRow("the watch's plain request")
        << false << QByteArray("Sat, 12 Dec 2026 10:55:00 GMT") << true
        << QByteArray("GET http://127.0.0.1/pub/data/observations/metar/stations/LFSN.TXT HTTP/1.0\r\n"
                      "Accept: */*\r\nAccept: text/html\r\n"
                      "If-Modified-Since: Sat, 12 Dec 2026 10:55:00 GMT\r\n"
                      "User-Agent: Cirrolink/" CIRROLINK_VERSION "\r\n\r\n");
    // A value holding CR LF is dropped whole, so the request gets no If-Modified-Since line and
    // nothing after the CR LF can become a header line of its own.
    QTest::newRow("a date holding a line of its own is not sent")
        << false << QByteArray("Sat, 12 Dec 2026 10:55:00 GMT\r\nX-Injected: 1") << false
        << QByteArray("GET http://127.0.0.1/pub/data/observations/metar/stations/LFSN.TXT HTTP/1.0\r\n"
                      "Accept: */*\r\nAccept: text/html\r\n\r\n");
    // An empty ifModifiedSince adds no header line; over TLS the path replaces the absolute URL
    // and a Host line follows the GET line.
    QTest::newRow("the watch's first request over TLS: nothing to compare yet")
        << true << QByteArray() << true
        << QByteArray("GET /data/observations/metar/stations/LFSN.TXT HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                      "Accept: */*\r\nAccept: text/html\r\n"
                      "User-Agent: Cirrolink/" CIRROLINK_VERSION "\r\n\r\n");
}

void TestStationFetch::requestLines()
{
    QFETCH(bool, tls);
    QFETCH(QByteArray, ifModifiedSince);
    QFETCH(bool, identify);
    QFETCH(QByteArray, bytes);
    const ReportServerEndpoint endpoint = tls ? ReportServerEndpoint::tls(u"127.0.0.1"_s, 443)
                                              : ReportServerEndpoint::plain(u"127.0.0.1"_s, 80);
    StationFetch::Request request;
    request.code = u"LFSN"_s;
    request.ifModifiedSince = ifModifiedSince;
    request.identify = identify;
    // requestBytes is called on the class, so the bytes are checked without a StationFetch object
    // or a server.
    QCOMPARE(StationFetch::requestBytes(endpoint, request), bytes);
}

void TestStationFetch::retryAfter_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("seconds");  // -1: does not read
    QTest::newRow("seconds") << QByteArray("120") << qint64(120);
    QTest::newRow("seconds, blanks around") << QByteArray("  30 ") << qint64(30);
    // All three HTTP date forms are read, each as the seconds from Now (11:04:00) to the date:
    // 11:09:30 gives 330, 11:05:00 gives 60 and 11:06:00 gives 120.
    QTest::newRow("IMF date") << QByteArray("Sat, 12 Dec 2026 11:09:30 GMT") << qint64(330);
    QTest::newRow("RFC 850 date") << QByteArray("Saturday, 12-Dec-26 11:05:00 GMT") << qint64(60);
    QTest::newRow("asctime date") << QByteArray("Sat Dec 12 11:06:00 2026") << qint64(120);
    // A date already past gives 0, not a negative count.
    QTest::newRow("a date already past") << QByteArray("Sat, 12 Dec 2026 10:00:00 GMT") << qint64(0);
    // A negative number, words, a date without GMT, a day the calendar lacks, a day name that
    // disagrees with the date and an empty value all give no value.
    QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
    QTest::newRow("words") << QByteArray("soon") << qint64(-1);
    QTest::newRow("a date without its zone") << QByteArray("Sat, 12 Dec 2026 11:09:30") << qint64(-1);
    QTest::newRow("31 February") << QByteArray("Sat, 31 Feb 2026 11:09:30 GMT") << qint64(-1);
    QTest::newRow("a day name not the date's") << QByteArray("Fri, 12 Dec 2026 11:09:30 GMT") << qint64(-1);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
}

void TestStationFetch::retryAfter()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, seconds);
    // value_or(-1) maps no value to the -1 that the rows use.
    QCOMPARE(retryAfterSeconds(value, Now).value_or(-1), seconds);
}

void TestStationFetch::reportOwnTime_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QDateTime>("reference");
    QTest::addColumn<QDateTime>("own");  // invalid: none
    const auto utc = [](int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC); };
    // The group after the code gives the day, hour and minute, ending in Z; reference supplies the
    // month and year around them.
    QTest::newRow("same day") << QByteArray("LFSN 121130Z 24010KT") << utc(2026, 12, 12, 11, 30)
                              << utc(2026, 12, 12, 11, 30);
    // Day 30 read at 00:05 on the 1st goes to the month before, 23:55 on the 30th, ten minutes
    // before reference.
    QTest::newRow("last day of the month read on the 1st")
        << QByteArray("LFSN 302355Z 24010KT") << utc(2026, 12, 1, 0, 5) << utc(2026, 11, 30, 23, 55);
    // Day 1 read at 23:58 on the 31st goes to the next month, here across the year's end, 00:05 on
    // the 1st, seven minutes after reference.
    QTest::newRow("first of the month read on the 31st")
        << QByteArray("LFSN 010005Z 24010KT") << utc(2026, 12, 31, 23, 58) << utc(2027, 1, 1, 0, 5);
    // Read on the 1st of March, the month before has no 29th, so the time goes back one more
    // month, to the 29th of January.
    QTest::newRow("29th in a February without one")
        << QByteArray("LFSN 291200Z 24010KT") << utc(2027, 3, 1, 0, 0) << utc(2027, 1, 29, 12, 0);
    // A CR LF at the end does not stop the time being read.
    QTest::newRow("line end kept") << QByteArray("LFSN 121130Z 24010KT\r\n") << utc(2026, 12, 12, 11, 0)
                                   << utc(2026, 12, 12, 11, 30);
    // A group without Z, an hour or day out of range, or no group at all gives no time.
    QTest::newRow("no Z") << QByteArray("LFSN 121130 24010KT") << utc(2026, 12, 12, 11, 30) << QDateTime();
    QTest::newRow("hour 25") << QByteArray("LFSN 122530Z 24010KT") << utc(2026, 12, 12, 11, 30) << QDateTime();
    QTest::newRow("day 32") << QByteArray("LFSN 321130Z 24010KT") << utc(2026, 12, 12, 11, 30) << QDateTime();
    QTest::newRow("code alone") << QByteArray("LFSN") << utc(2026, 12, 12, 11, 30) << QDateTime();
}

void TestStationFetch::reportOwnTime()
{
    QFETCH(QByteArray, line);
    QFETCH(QDateTime, reference);
    QFETCH(QDateTime, own);
    // The :: selects the free function, which this slot of the same name would otherwise hide.
    QCOMPARE(::reportOwnTime(line, reference).value_or(QDateTime()), own);
}

void TestStationFetch::readableLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("readable");
    // A line is readable only if it holds printable ASCII, optionally ended by LF or CR LF; NUL,
    // DEL, bell and bytes above 127 are not readable.
    QTest::newRow("plain") << QByteArray("LFSN 121130Z 24010KT 9999 FEW040 08/03 Q1015=") << true;
    QTest::newRow("LF end") << QByteArray("LFSN 121130Z 24010KT\n") << true;
    QTest::newRow("CR LF end") << QByteArray("LFSN 121130Z 24010KT\r\n") << true;
    // The explicit size 21 keeps the bytes after the NUL.
    QTest::newRow("NUL") << QByteArray("LFSN 121130Z\0 24010KT", 21) << false;
    QTest::newRow("DEL") << QByteArray("LFSN 121130Z \x7f") << false;
    QTest::newRow("Latin-1 letter") << QByteArray("LFSN 121130Z \xe9t\xe9") << false;
    QTest::newRow("bell") << QByteArray("LFSN 121130Z \x07") << false;
}

void TestStationFetch::readableLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, readable);
    QCOMPARE(isReadableReportLine(line), readable);
}

QTEST_GUILESS_MAIN(TestStationFetch)
#include "tst_stationfetch.moc"
