/*
 * Tests the published bulletin page. bulletinPage builds one station's page from a StationResults,
 * and bulletinBytes turns it into bytes compared byte for byte with fixture files. BulletinFile
 * writes such bytes under a fixed file name in a given folder. The write tests cover replacement
 * by shorter content, permissions under umask 022, a failed write leaving the old file alone, a
 * missing folder reported, and a concurrent reader seeing only whole contents.
 */
#include "bulletinfile.h"
#include "bulletinpage.h"
#include "stationresults.h"
#include "testsupport.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <sys/stat.h>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// A missing fixture stops the whole run with qFatal, rather than letting the test compare against
// empty bytes.
QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(FIXTURES_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

using TestSupport::readWholeFile;

// Only the given station's index is set in each of the four result fields; every other entry keeps
// its default.
StationResults resultsOf(int station, const QString &date, const QString &time, const QString &visibility,
                         const QString &ceiling)
{
    StationResults r;
    r.ResultDate[station] = date;
    r.ResultTime[station] = time;
    r.ResultVisibility[station] = visibility;
    r.ResultCeiling[station] = ceiling;
    return r;
}

} // namespace

class TestBulletin : public QObject
{
    Q_OBJECT

private slots:
    void pageBytes_data();
    void pageBytes();
    void writeReplacesTheWholeFile();
    void newFileIsReadableByOthers();
    void failedWriteKeepsTheOldFile();
    void missingFolderIsReported();
    void readerNeverSeesAPartialFile();
};

void TestBulletin::pageBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("station");
    QTest::addColumn<StationResults>("results");
    QTest::addColumn<QString>("expectedFile");

    QTest::newRow("clear sky, accents as single bytes")
        << u"Nancy "_s << 0
        << resultsOf(0, u"12/04/2007"_s, u"11:30"_s, u"supérieure à 10 Km"_s, u" Pas de Nuage significatif"_s)
        << u"nancy-clear.html"_s;
    // A default StationResults gives the page shown before any report has arrived.
    QTest::newRow("no report yet") << u"Nancy "_s << 0 << StationResults() << u"nancy-empty.html"_s;
    QTest::newRow("layers keep their line breaks")
        << u"Frescaty "_s << 1
        << resultsOf(1, u"06/12/2026"_s, u"12:30"_s, u"max 0800 mètres"_s,
                     u"Quelques nuages à 1200 mètres.\r\nNuages fragmentés à 3000 mètres.\r\n"_s)
        << u"frescaty-layers.html"_s;
    QTest::newRow("markup from an answer is escaped")
        << u"Ochey "_s << 2
        << resultsOf(2, u"06/12/2026"_s, u"12:30"_s, u"max <b>1&2 mètres"_s, u"Ciel couvert à 300 mètres.\r\n"_s)
        << u"ochey-escaped.html"_s;
    // An added station's name and the texts of its report's time come from outside too.
    QTest::newRow("markup in the name, date, time and ceiling is escaped")
        << u"Z<i>&B "_s << 3 << resultsOf(3, u"<06/12>"_s, u"12&30"_s, u"x"_s, u"<script>"_s)
        << u"added-escaped.html"_s;
}

// On a mismatch both byte arrays are printed in hex before QCOMPARE, since a difference in a
// single byte may not show as text. The page is then written and read back under the fixed name.
void TestBulletin::pageBytes()
{
    QFETCH(QString, name);
    QFETCH(int, station);
    QFETCH(StationResults, results);
    QFETCH(QString, expectedFile);

    const QByteArray expected = fixture(expectedFile);
    const QByteArray bytes = bulletinBytes(bulletinPage(name, results, station));
    if (bytes != expected)
        qWarning() << "got" << bytes.toHex(' ') << "\nexpected" << expected.toHex(' ');
    QCOMPARE(bytes, expected);

    QTemporaryDir dir;
    BulletinFile file(dir.path());
    QVERIFY(file.write(bytes));
    QCOMPARE(file.path(), dir.filePath(u"metar_visu_kv01.html"_s));
    QCOMPARE(readWholeFile(file.path()), expected);
}

// Writing 5 bytes over 500 must leave no tail of the older, longer content.
void TestBulletin::writeReplacesTheWholeFile()
{
    QTemporaryDir dir;
    BulletinFile file(dir.path());
    QVERIFY(file.write(QByteArray(500, 'x')));
    QVERIFY(file.write("short"));
    QCOMPARE(readWholeFile(file.path()), QByteArray("short"));
}

void TestBulletin::newFileIsReadableByOthers()
{
    // The bulletin is published: a web server or a transfer reads it. The
    // usual umask is set for the test, whatever the one it was started with.
    const mode_t saved = umask(022);
    // The guard restores the starting umask on every exit, a failed QVERIFY included.
    const auto restore = qScopeGuard([saved] { umask(saved); });
    QTemporaryDir dir;
    BulletinFile file(dir.path());
    QVERIFY(file.write("page"));
    QVERIFY(QFile::permissions(file.path()) & QFileDevice::ReadOther);
}

void TestBulletin::failedWriteKeepsTheOldFile()
{
    QTemporaryDir dir;
    BulletinFile file(dir.path());
    const QByteArray old = fixture(u"nancy-clear.html"_s);
    QVERIFY(file.write(old));

    QString error;
    {
        // With a 16-byte file size limit the second write fails. The inner scope lifts the limit
        // before the checks that follow.
        TestSupport::ScopedFileSizeLimit full(16);
        QVERIFY(!file.write(fixture(u"frescaty-layers.html"_s), &error));
    }
    QVERIFY(!error.isEmpty());
    QCOMPARE(readWholeFile(file.path()), old);
    // Only the bulletin itself remains, with no other file left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"metar_visu_kv01.html"_s});
}

void TestBulletin::missingFolderIsReported()
{
    QTemporaryDir dir;
    BulletinFile file(dir.filePath(u"no/such/folder"_s));
    QString error;
    QVERIFY(!file.write("page", &error));
    QVERIFY(!error.isEmpty());
}

void TestBulletin::readerNeverSeesAPartialFile()
{
    QTemporaryDir dir;
    BulletinFile file(dir.path());
    // a and b differ in length and content, so a partly written or mixed file equals neither.
    const QByteArray a = fixture(u"nancy-clear.html"_s).repeated(200);
    const QByteArray b = fixture(u"frescaty-layers.html"_s).repeated(300);
    QVERIFY(file.write(a));

    std::atomic<bool> done = false;
    std::atomic<int> reads = 0;
    std::atomic<int> torn = 0;
    // The reader counts every read that equals neither whole content as torn.
    std::thread reader([&] {
        const QString path = file.path();
        while (!done) {
            const QByteArray seen = readWholeFile(path);
            if (seen != a && seen != b)
                ++torn;
            ++reads;
        }
    });
    // Writing goes on until the reader has read many times, so a reader
    // starved of time cannot pass without overlapping the writes.
    for (int i = 0; i < 400 || reads < 200; ++i) {
        // Each pass alternates between a and b, so every write replaces the file with different
        // content.
        const bool written = file.write(i % 2 ? a : b);
        if (!written)
            done = true;
        QVERIFY(written);
    }
    done = true;
    reader.join();
    // Read only after join, when the reader has stopped counting.
    QCOMPARE(torn.load(), 0);
}

QTEST_GUILESS_MAIN(TestBulletin)
#include "tst_bulletin.moc"
