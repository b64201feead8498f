/*
 * Runs ForecastFetch against a local server that serves the forecast files written into a
 * temporary directory, and checks the signals it emits through QSignalSpy. Each test builds its
 * settings with settings(), which points the fetch at the server's loopback port and sets short
 * timings and a fixed clock. The test then calls request() with a station index and uses QTRY_
 * macros to wait for the expected signals and for isFetching() to turn false. The cases are
 * several requests in a row, an answer cut short, a file naming another station, and connections
 * that fail outright.
 */
#include "forecastfetch.h"
#include "testsupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Its date line gives writtenUtc 11:00, two hours and five minutes before the fixed clock's 13:05;
// the rest is a two-line forecast with the second line indented.
const QByteArray NancyForecast = "2026/12/12 11:00\n"
                                 "TAF LFSN 121100Z 1212/1312 24010KT 9999 BKN030\n"
                                 "      TEMPO 1215/1218 4000 -RA BKN012\n";

} // namespace

class TestForecastFetch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void forecastsComeAfterOneAnother();
    void cutForecastIsTriedAgainThenLeft();
    void notAForecastOfTheStation();
    void failingConnectionsGiveUpAfterTheRetries();

private:
    FetchSettings settings(quint16 port) const;
    // Recreated by init() before every test function, so when a test rewrites a file (as
    // notAForecastOfTheStation does) the next test starts again from the original files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestForecastFetch::initTestCase()
{
    // QSignalSpy holds signal arguments as QVariant; registering these types lets the spies store
    // them and value<>() get them back.
    qRegisterMetaType<FetchFailure>();
    qRegisterMetaType<StationForecast>();
}

void TestForecastFetch::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Each file is named after the station code with .TAF.TXT and holds a date line and then the
    // forecast; the LFSO file holds a single forecast line.
    QVERIFY(TestSupport::writeWholeFile(m_dir->filePath(u"LFSN.TAF.TXT"_s), NancyForecast));
    QVERIFY(TestSupport::writeWholeFile(m_dir->filePath(u"LFSO.TAF.TXT"_s),
                                        "2026/12/12 11:00\nTAF LFSO 121100Z 1212/1312 22008KT 9999 SCT040\n"));
}

FetchSettings TestForecastFetch::settings(quint16 port) const
{
    FetchSettings s;
    s.endpoint = ReportServerEndpoint::plain(u"127.0.0.1"_s, port);
    // A 100 ms retry interval keeps the retry tests well inside their 5000 ms wait, and the fixed
    // clock makes fetchedUtc 13:05 UTC in every run.
    s.retryIntervalMs = 100;
    s.answerTimeoutMs = 300;
    s.clockUtc = [] { return QDateTime(QDate(2026, 12, 12), QTime(13, 5), Qt::UTC); };
    return s;
}

void TestForecastFetch::forecastsComeAfterOneAnother()
{
    // Frescaty has no forecast file: "no forecast", no failure.
    auto server = TestSupport::startStandIn(m_dir->path());
    ForecastFetch fetch(settings(server->port()));
    QSignalSpy received(&fetch, &ForecastFetch::forecastReceived);
    QSignalSpy missing(&fetch, &ForecastFetch::forecastMissing);
    QSignalSpy failed(&fetch, &ForecastFetch::forecastFailed);
    fetch.request(0);
    fetch.request(1);
    fetch.request(2);
    // The second request(2) should add nothing: the test expects two forecastReceived in all, for
    // indexes 0 and 2, in the order they were asked.
    fetch.request(2);  // asked twice, fetched once
    QTRY_COMPARE(received.size(), 2);
    QTRY_VERIFY(!fetch.isFetching());
    QCOMPARE(missing.size(), 1);
    QCOMPARE(missing[0][0].toInt(), 1);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(received[0][0].toInt(), 0);
    const auto nancy = received[0][1].value<StationForecast>();
    // The date line "2026/12/12 11:00\n" is 17 bytes (10 for the date, 1 blank, 5 for the time, 1
    // line feed), so mid(17) is the forecast the fetch should hand over.
    QCOMPARE(nancy.text.toUtf8(), NancyForecast.mid(17));  // every line after the date line
    QCOMPARE(nancy.writtenUtc, QDateTime(QDate(2026, 12, 12), QTime(11, 0), Qt::UTC));
    QCOMPARE(nancy.fetchedUtc, QDateTime(QDate(2026, 12, 12), QTime(13, 5), Qt::UTC));
    QCOMPARE(received[1][0].toInt(), 2);
}

void TestForecastFetch::cutForecastIsTriedAgainThenLeft()
{
    auto server = TestSupport::startStandIn(m_dir->path(), StandInServer::Fault::Cut);
    ForecastFetch fetch(settings(server->port()));
    QSignalSpy received(&fetch, &ForecastFetch::forecastReceived);
    QSignalSpy failed(&fetch, &ForecastFetch::forecastFailed);
    fetch.request(0);
    // A first try plus MaxRetries tries again, each ending in forecastFailed; the explicit 5000 ms
    // wait covers the 100 ms intervals between them.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), ForecastFetch::MaxRetries + 1, 5000);
    QTRY_VERIFY(!fetch.isFetching());
    QCOMPARE(received.size(), 0);
    for (int i = 0; i < failed.size(); ++i) {
        const auto failure = failed[i][1].value<FetchFailure>();
        QCOMPARE(failure.kind, FetchFailure::Kind::Incomplete);
        // retries counts the tries made before this one, so it equals the signal's index; retried
        // is true while another try follows and false on the last.
        QCOMPARE(failure.retries, i);
        QCOMPARE(failure.retried, i < ForecastFetch::MaxRetries);
    }
}

void TestForecastFetch::notAForecastOfTheStation()
{
    QVERIFY(TestSupport::writeWholeFile(m_dir->filePath(u"LFSN.TAF.TXT"_s),
                                        "2026/12/12 11:00\nTAF LFSO 121100Z 1212/1312 22008KT 9999 SCT040\n"));
    auto server = TestSupport::startStandIn(m_dir->path());
    ForecastFetch fetch(settings(server->port()));
    QSignalSpy received(&fetch, &ForecastFetch::forecastReceived);
    QSignalSpy failed(&fetch, &ForecastFetch::forecastFailed);
    fetch.request(0);
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed[0][1].value<FetchFailure>().kind, FetchFailure::Kind::Unexpected);
    QCOMPARE(failed[0][1].value<FetchFailure>().reason(), u"réponse inattendue : pas une prévision de LFSN"_s);
    QCOMPARE(received.size(), 0);
}

void TestForecastFetch::failingConnectionsGiveUpAfterTheRetries()
{
    FetchSettings s = settings(TestSupport::freeLoopbackPort());
    // Static, so the address handed to failingLinks stays valid for the whole run, however long
    // the links built by the factory keep it.
    static const bool failing = true;
    LinkFailure linkFailure;
    linkFailure.kind = FetchFailure::Kind::NetworkUnreachable;
    // links replaces the way the fetch opens its connections: every call of the factory returns
    // links that fail with NetworkUnreachable.
    s.links = [linkFailure] { return TestSupport::failingLinks(linkFailure, &failing); };
    ForecastFetch fetch(s);
    QSignalSpy failed(&fetch, &ForecastFetch::forecastFailed);
    fetch.request(0);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), ForecastFetch::MaxRetries + 1, 5000);
    QTRY_VERIFY(!fetch.isFetching());
    for (int i = 0; i < failed.size(); ++i) {
        const auto failure = failed[i][1].value<FetchFailure>();
        QCOMPARE(failure.kind, FetchFailure::Kind::NetworkUnreachable);
        QCOMPARE(failure.retried, i < ForecastFetch::MaxRetries);
    }
}

// Runs the tests under a QCoreApplication, whose events the QTRY_ macros process while they wait;
// the .moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestForecastFetch)
#include "tst_forecastfetch.moc"
