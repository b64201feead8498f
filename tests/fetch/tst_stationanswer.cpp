/*
 * Tests StationAnswer, which reads one HTTP answer to a station request piece by piece, and
 * stationRequest(), which builds the request bytes. framing() passes each row's answer in pieces
 * to append(), can end it with serverClosed(), and compares the last state returned. It then
 * compares the status, the content judged against LFSN and the report line kept. Finally it calls
 * clear() and reads a fresh answer into the same object. reportDate() is tested on its own,
 * against the date line that opens the body.
 */
#include "reportserver.h"
#include "stationanswer.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Has no Content-Length, so an answer built on it ends either at the report line's line feed or
// when the server closes.
const QByteArray Header = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
const QByteArray Report = "LFSN 121100Z AUTO 24010KT 9999 FEW040 08/03 Q1015\n";
// A station file is a date line followed by the report line for LFSN.
const QByteArray StationFile = "2026/12/12 11:00\n" + Report;

// One-byte pieces put every boundary (inside the status line, at the header end, inside the report
// line) between two append() calls.
QList<QByteArray> byteByByte(const QByteArray &bytes)
{
    QList<QByteArray> pieces;
    for (char c : bytes)
        pieces.append(QByteArray(1, c));
    return pieces;
}

} // namespace

class TestStationAnswer : public QObject
{
    Q_OBJECT

private slots:
    void requestBytes();
    void tlsRequestBytes();
    void framing_data();
    void framing();
    void reportDate_data();
    void reportDate();
};

void TestStationAnswer::requestBytes()
{
    ReportServerEndpoint e;
    e.host = u"reports.example"_s;
    e.address = u"192.0.2.7"_s;
    // A plain endpoint sends an absolute URL built on address, not on host, with the /pub path and
    // no Host line.
    QCOMPARE(stationRequest(e, u"LFSN"),
             QByteArray("GET http://192.0.2.7/pub/data/observations/metar/stations/LFSN.TXT HTTP/1.0\r\n"
                        "Accept: */*\r\n"
                        "Accept: text/html\r\n"
                        "\r\n"));
}

void TestStationAnswer::tlsRequestBytes()
{
    const ReportServerEndpoint e = ReportServerEndpoint::tls(u"tgftp.nws.noaa.gov"_s, 443);
    // Over TLS the request carries only the path, without /pub, and a Host line gives the host
    // name.
    QCOMPARE(stationRequest(e, u"LFSO"),
             QByteArray("GET /data/observations/metar/stations/LFSO.TXT HTTP/1.0\r\n"
                        "Host: tgftp.nws.noaa.gov\r\n"
                        "Accept: */*\r\n"
                        "Accept: text/html\r\n"
                        "\r\n"));
}

void TestStationAnswer::framing_data()
{
    using State = StationAnswer::State;
    using Content = StationAnswer::Content;
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("serverCloses");
    QTest::addColumn<State>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<Content>("content");
    QTest::addColumn<QString>("reportLine");

    const QString report = QString::fromLatin1(Report);
    // The header name is written as Content-length, with two blanks before the number and one
    // after; the rows that depend on the length pass only if the name is matched regardless of
    // letter case and the value is trimmed.
    const auto withLength = [](qsizetype n) {
        return "HTTP/1.0 200 OK\r\nContent-length:  " + QByteArray::number(n) + " \r\n\r\n";
    };
    QTest::newRow("whole answer") << QList<QByteArray>{Header + StationFile} << false << State::Complete << 200
                                  << Content::Report << report;
    QTest::newRow("one byte at a time") << byteByByte(Header + StationFile) << false << State::Complete << 200
                                        << Content::Report << report;
    QTest::newRow("header end split across pieces")
        << QList<QByteArray>{Header.left(Header.size() - 3), Header.right(3) + StationFile} << false
        << State::Complete << 200 << Content::Report << report;
    // Without its final line feed the report line is not known to be whole, so with no length and
    // no close the answer stays Incomplete; the next row closes it and gets Cut.
    QTest::newRow("report line not yet ended")
        << QList<QByteArray>{Header + StationFile.chopped(1)} << false << State::Incomplete << 200 << Content{}
        << QString();
    QTest::newRow("closed before the report line's end")
        << QList<QByteArray>{Header + StationFile.chopped(1)} << true << State::Cut << 200 << Content{} << QString();
    QTest::newRow("closed in the middle of the report")
        << QList<QByteArray>{Header + StationFile.left(40)} << true << State::Cut << 200 << Content{} << QString();

    // An announced length decides alone: shorter is cut, longer is cut off.
    QTest::newRow("announced length reached") << QList<QByteArray>{withLength(StationFile.size()) + StationFile}
                                              << false << State::Complete << 200 << Content::Report << report;
    // A length one byte short of StationFile ends the answer at the report's last character, so
    // the report line is kept without its line feed.
    QTest::newRow("announced length reached without the final line feed")
        << QList<QByteArray>{withLength(StationFile.size() - 1) + StationFile.chopped(1)} << false
        << State::Complete << 200 << Content::Report << report.chopped(1);
    // The extra line past the announced length never reaches the report line.
    QTest::newRow("bytes past the announced length left out")
        << QList<QByteArray>{withLength(StationFile.size()) + StationFile + "<script>x</script>\n"} << false
        << State::Complete << 200 << Content::Report << report;
    QTest::newRow("closed short of the announced length")
        << QList<QByteArray>{withLength(StationFile.size() + 10) + StationFile} << true << State::Cut << 200
        << Content{} << QString();
    QTest::newRow("short of the announced length, still open")
        << QList<QByteArray>{withLength(StationFile.size() + 10) + StationFile} << false << State::Incomplete << 200
        << Content{} << QString();
    // 1e3 is not read as a length, so the answer ends at the report line's line feed, as if no
    // length had been given.
    QTest::newRow("length that is not a number is no length")
        << QList<QByteArray>{"HTTP/1.0 200 OK\r\nContent-Length: 1e3\r\n\r\n" + StationFile} << false
        << State::Complete << 200 << Content::Report << report;

    // Complete answers that are not a report of the station asked for.
    QTest::newRow("empty body") << QList<QByteArray>{Header} << true << State::Complete << 200 << Content::Empty
                                << QString();
    // With a length of 0 the body is complete at the header end, with no close needed, and its
    // content is Empty.
    QTest::newRow("announced empty body") << QList<QByteArray>{withLength(0)} << false << State::Complete << 200
                                          << Content::Empty << QString();
    // The first body line counts as the date line, so a body holding only that line has no report
    // line.
    QTest::newRow("date line alone") << QList<QByteArray>{Header + "2026/12/12 11:00\n"} << true
                                     << State::Complete << 200 << Content::NoReportLine << QString();
    // The body's second line is kept as the report line whatever the first line holds; it does not
    // start with LFSN, so the content is OtherStation, yet reportLine() still returns it.
    QTest::newRow("portal page answering 200")
        << QList<QByteArray>{Header + "<html>\n<h1 style='color:red'>VISIBILITE 10 KM</h1>\n</html>\n"} << false
        << State::Complete << 200 << Content::OtherStation << u"<h1 style='color:red'>VISIBILITE 10 KM</h1>\n"_s;
    QTest::newRow("another station's file")
        << QList<QByteArray>{Header + "2026/12/12 11:00\nLFSO 121100Z 00000KT 1400 OVC004 04/04 Q1021\n"} << false
        << State::Complete << 200 << Content::OtherStation << u"LFSO 121100Z 00000KT 1400 OVC004 04/04 Q1021\n"_s;
    // The code has to stand as a whole word: LFSNX counts as another station even though it begins
    // with LFSN.
    QTest::newRow("a code that only begins like the station")
        << QList<QByteArray>{Header + "2026/12/12 11:00\nLFSNX 121100Z 9999\n"} << false << State::Complete << 200
        << Content::OtherStation << u"LFSNX 121100Z 9999\n"_s;
    // A line ending in NIL, or in NIL followed by the = end mark, gives NoObservation, and the
    // line is kept as it is.
    QTest::newRow("NIL report") << QList<QByteArray>{Header + "2026/12/12 11:00\nLFSN 121100Z NIL\n"} << false
                                << State::Complete << 200 << Content::NoObservation << u"LFSN 121100Z NIL\n"_s;
    QTest::newRow("NIL report with its end mark")
        << QList<QByteArray>{Header + "2026/12/12 11:00\nLFSN 121100Z NIL=\n"} << false << State::Complete << 200
        << Content::NoObservation << u"LFSN 121100Z NIL=\n"_s;
    // A leading METAR or SPECI word is skipped when matching the code and left out of the kept
    // line, which then equals the plain Report.
    QTest::newRow("METAR before the code")
        << QList<QByteArray>{Header + "2026/12/12 11:00\nMETAR " + Report} << false << State::Complete << 200
        << Content::Report << report;
    QTest::newRow("SPECI before the code")
        << QList<QByteArray>{Header + "2026/12/12 11:00\nSPECI " + Report} << false << State::Complete << 200
        << Content::Report << report;

    // Only the line after the date line is kept, with its CR LF; the blank line and B after it are
    // left out.
    QTest::newRow("only the report line is kept")
        << QList<QByteArray>{Header + "2026/12/12 11:00\nLFSN A\r\n\r\nB\n"} << false << State::Complete << 200
        << Content::Report << u"LFSN A\r\n"_s;
    // The byte \xE9 comes back as é, so the body is decoded as Windows-1252 rather than UTF-8.
    QTest::newRow("Windows-1252 bytes") << QList<QByteArray>{Header + "2026/12/12 11:00\nLFSN \xE9t\xE9\n"} << false
                                        << State::Complete << 200 << Content::Report << u"LFSN été\n"_s;
    // The status code is already read from the status line before the header end arrives; a close
    // before that end gives ClosedEarly rather than Cut.
    QTest::newRow("no header end, still open") << QList<QByteArray>{"HTTP/1.0 200 OK\r\nContent-"} << false
                                               << State::Incomplete << 200 << Content{} << QString();
    QTest::newRow("no header end, closed") << QList<QByteArray>{"HTTP/1.0 200 OK\r\nContent-"} << true
                                           << State::ClosedEarly << 200 << Content{} << QString();
    // A status outside 2xx completes the answer at the header end, before any body; reportLine()
    // is not looked at, because isSuccess() is false.
    QTest::newRow("not found is judged at its header end")
        << QList<QByteArray>{"HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<html>"} << false
        << State::Complete << 404 << Content::Refused << QString();
    QTest::newRow("redirect") << QList<QByteArray>{"HTTP/1.1 301 Moved Permanently\r\nLocation: https://x/\r\n\r\n"}
                              << false << State::Complete << 301 << Content::Refused << QString();
    // A first line that is not an HTTP status line, or a status that is not a number, leaves
    // statusCode() at -1; the answer is still Complete and Refused, and its body is not read as a
    // report.
    QTest::newRow("not HTTP") << QList<QByteArray>{"SSH-2.0-OpenSSH\r\n\r\n2026/12/12 11:00\nLFSN\n"} << false
                              << State::Complete << -1 << Content::Refused << QString();
    QTest::newRow("status without a number") << QList<QByteArray>{"HTTP/1.0 2x0 OK\r\n\r\n"} << false
                                             << State::Complete << -1 << Content::Refused << QString();
    // The second piece brings the answer past 70000 bytes, which append() answers with TooLarge;
    // framing() returns before comparing the status, so the -1 here is never checked.
    QTest::newRow("too large") << QList<QByteArray>{Header + "2026/12/12 11:00\n", QByteArray(70000, 'X')}
                               << false << State::TooLarge << -1 << Content{} << QString();
}

void TestStationAnswer::framing()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, serverCloses);
    QFETCH(StationAnswer::State, state);
    QFETCH(int, status);

    StationAnswer answer;
    StationAnswer::State got = StationAnswer::State::Incomplete;
    for (const QByteArray &piece : pieces)
        got = answer.append(piece);
    if (serverCloses)
        got = answer.serverClosed();
    QCOMPARE(got, state);
    // After TooLarge neither the status nor the content is compared, and the clear() check below
    // is skipped as well.
    if (state == StationAnswer::State::TooLarge)
        return;
    QCOMPARE(answer.statusCode(), status);
    // isSuccess() is expected to hold for statuses 200 to 299 only; -1 counts as no success.
    QCOMPARE(answer.isSuccess(), status >= 200 && status < 300);
    if (state == StationAnswer::State::Complete) {
        // content() takes the station code as an argument, so the same answer can be judged
        // against any station; the rows expect LFSN.
        QTEST(answer.content(u"LFSN"), "content");
        if (answer.isSuccess())
            QTEST(answer.reportLine(), "reportLine");
    }

    // clear() has to bring the object back to its starting state: a whole fresh answer must then
    // read as Complete, whatever the row left behind (Cut, ClosedEarly, an announced length, a
    // refused status).
    answer.clear();
    QCOMPARE(answer.append(Header + StationFile), StationAnswer::State::Complete);
}

void TestStationAnswer::reportDate_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QDate>("date");
    // reportDate() reads the body's first line; a line that is not a date, a day the calendar
    // lacks, or no body at all gives no date.
    QTest::newRow("date line") << QByteArray("2026/11/30 23:30\nLFSN\n") << QDate(2026, 11, 30);
    QTest::newRow("not a date") << QByteArray("<html><body>Hi\nLFSN\n") << QDate();
    QTest::newRow("impossible date") << QByteArray("2026/02/30 10:00\nLFSN\n") << QDate();
    QTest::newRow("no body") << QByteArray() << QDate();
}

void TestStationAnswer::reportDate()
{
    QFETCH(QByteArray, body);
    QFETCH(QDate, date);
    StationAnswer answer;
    answer.append("HTTP/1.0 200 OK\r\n\r\n" + body);
    // value_or(QDate()) turns no date into an invalid QDate, the value the rows use for none; the
    // state returned by append() is not checked here.
    QCOMPARE(answer.reportDate().value_or(QDate()), date);
}

QTEST_GUILESS_MAIN(TestStationAnswer)
#include "tst_stationanswer.moc"
