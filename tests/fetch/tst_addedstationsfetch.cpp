#include "addedstationsfetch.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed time returned by every clock in the FetchSettings built below.
const QDateTime Now(QDate(2026, 12, 12), QTime(13, 5), Qt::UTC);

QString fileLabel(const QString &code, StationFile file)
{
    return code + (file == StationFile::Report ? u" report"_s : u" forecast"_s);
}

} // namespace

class TestAddedStationsFetch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void eachStationsReportThenForecast();
    void requestsWaitForTheSpacing();
    void stationTakenAwayIsNoLongerAsked();

private:
    FetchSettings settings(quint16 port) const;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAddedStationsFetch::initTestCase()
{
    // Registered so that these types can travel in queued signals and be stored by QSignalSpy.
    qRegisterMetaType<FetchFailure>();
    qRegisterMetaType<FetchedFile>();
    qRegisterMetaType<StationFile>();
}

void TestAddedStationsFetch::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Metz has both files, Strasbourg no forecast, Luxembourg nothing at all.
    QVERIFY(TestSupport::writeWholeFile(m_dir->filePath(u"LFJL.TXT"_s),
                                        "2026/12/12 13:00\nLFJL 121300Z 24010KT 9999 FEW040 08/03 Q1015\n"));
    QVERIFY(TestSupport::writeWholeFile(m_dir->filePath(u"LFJL.TAF.TXT"_s),
                                        "2026/12/12 11:00\nTAF LFJL 121100Z 1212/1312 24010KT 9999 BKN030\n"));
    // No ELLX file is written, so both of its requests get a 404.
    QVERIFY(TestSupport::writeWholeFile(m_dir->filePath(u"LFST.TXT"_s),
                                        "2026/12/12 13:00\nLFST 121300Z 20005KT 3000 BR OVC004 05/05 Q1012\n"));
}

FetchSettings TestAddedStationsFetch::settings(quint16 port) const
{
    FetchSettings s;
    s.endpoint = ReportServerEndpoint::plain(u"127.0.0.1"_s, port);
    // Short retry and answer timeouts keep failures quick.
    s.retryIntervalMs = 100;
    s.answerTimeoutMs = 300;
    s.clockUtc = [] { return Now; };
    s.todayUtc = [] { return Now.date(); };
    return s;
}

void TestAddedStationsFetch::eachStationsReportThenForecast()
{
    auto server = TestSupport::startStandIn(m_dir->path());
    // A spacing of 0 lets requests follow each other with no wait.
    AddedStationsFetch fetch(settings(server->port()), 0);
    QStringList outcomes;
    connect(&fetch, &AddedStationsFetch::fileReceived, this, [&](const QString &code, const FetchedFile &file) {
        outcomes.append(fileLabel(code, file.file) + u" ok"_s);
        QVERIFY(file.text.startsWith(file.file == StationFile::Report ? code : u"TAF "_s + code));
    });
    connect(&fetch, &AddedStationsFetch::fetchFailed, this,
            [&](const QString &code, StationFile file, const FetchFailure &failure) {
                outcomes.append(fileLabel(code, file) + u" "_s + failure.reason());
            });
    QSignalSpy ended(&fetch, &AddedStationsFetch::runEnded);
    fetch.setStations({u"LFJL"_s, u"LFST"_s, u"ELLX"_s});
    fetch.run();
    fetch.run();  // asked again while running: nothing twice
    QTRY_VERIFY(!fetch.isRunning());
    QTRY_COMPARE(ended.size(), 1);
    // Report comes before forecast for each station, and stations come in list order; a 404 is
    // reported and the run goes on to the next file.
    QCOMPARE(outcomes, (QStringList{u"LFJL report ok"_s, u"LFJL forecast ok"_s, u"LFST report ok"_s,
                                    u"LFST forecast fichier introuvable (404)"_s,
                                    u"ELLX report fichier introuvable (404)"_s,
                                    u"ELLX forecast fichier introuvable (404)"_s}));
    // Six requests, two per station, failures included.
    QCOMPARE(server->requestCount(), 6);
}

void TestAddedStationsFetch::requestsWaitForTheSpacing()
{
    auto server = TestSupport::startStandIn(m_dir->path());
    // One hour of spacing, 3,600,000 ms, so only the first request goes out unless the timer is
    // fired by hand.
    AddedStationsFetch fetch(settings(server->port()), 60 * 60 * 1000);
    QSignalSpy received(&fetch, &AddedStationsFetch::fileReceived);
    fetch.setStations({u"LFJL"_s, u"LFST"_s});
    fetch.run();
    QTRY_COMPARE(received.size(), 1);
    // The first file is in, the second waits for the spacing to pass.
    auto *spacing = fetch.findChild<QTimer *>(u"spacing"_s);
    QVERIFY(spacing && spacing->isActive());
    QCOMPARE(server->requestCount(), 1);
    QVERIFY(fetch.isRunning());
    // Two stations make four files; each pass stops the timer, fires its timeout by hand and
    // expects exactly one more request before the timer starts again.
    for (int file = 2; file <= 4; ++file) {
        // The hour has passed.
        spacing->stop();
        QVERIFY(QMetaObject::invokeMethod(spacing, "timeout"));
        QTRY_COMPARE(server->requestCount(), file);
        QTRY_VERIFY(spacing->isActive());
        QCOMPARE(server->requestCount(), file);
    }
    QTRY_VERIFY(!fetch.isRunning());
    QCOMPARE(received.size(), 3);  // Strasbourg has no forecast
}

void TestAddedStationsFetch::stationTakenAwayIsNoLongerAsked()
{
    auto server = TestSupport::startStandIn(m_dir->path());
    AddedStationsFetch fetch(settings(server->port()), 0);
    QStringList asked;
    connect(&fetch, &AddedStationsFetch::fileReceived, this, [&](const QString &code, const FetchedFile &file) {
        asked.append(fileLabel(code, file.file));
        // On the first file, Metz's report, the list is cut to LFJL; Metz's forecast still goes
        // out, but Strasbourg is never asked.
        if (asked.size() == 1)
            fetch.setStations({u"LFJL"_s});  // Strasbourg taken away during Metz's fetch
    });
    fetch.setStations({u"LFJL"_s, u"LFST"_s});
    fetch.run();
    QTRY_VERIFY(!fetch.isRunning());
    QCOMPARE(asked, (QStringList{u"LFJL report"_s, u"LFJL forecast"_s}));
    // Only the two requests for Metz reach the server.
    QCOMPARE(server->requestCount(), 2);
}

QTEST_GUILESS_MAIN(TestAddedStationsFetch)
#include "tst_addedstationsfetch.moc"
