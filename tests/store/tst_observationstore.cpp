/*
 * Tests ObservationStore, the SQLite history of fetched reports, in normal use and against the
 * faults a running program meets. Each test function and data row starts in a fresh temporary
 * folder made by init. Most tests open a store there, store StoredObservation rows, and check them
 * both through the store's own readers and through scalar, which opens a separate connection as
 * another program would. Faults are made by hand: damaged pages, other table layouts, a device,
 * directory or pipe at the path, exclusive locks, file-size limits, a child that never closes its
 * store, and a non-root child for permission cases. Every message the store produces is checked in
 * French.
 */
#include "observationstore.h"
#include "storesign.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <sqlite3.h>

#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A fixed UTC hour; every row time is derived from it, so the results do not depend on the
// machine's clock.
const QDateTime Eleven(QDate(2026, 12, 12), QTime(11, 0), Qt::UTC);

// A Nancy row fetched seven minutes after its observation time. The default text names 11:00
// whatever time is passed, and the store keys rows by the time given rather than by the text.
StoredObservation nancyAt(const QDateTime &observed, const QString &report = u"LFSN 121100Z AUTO 24010KT 9999 FEW040 08/03 Q1015"_s)
{
    return StoredObservation{u"LFSN"_s, observed, observed.addSecs(7 * 60), report};
}

// Reads the file through a connection of its own, as another program would.
QVariant scalar(const QString &path, const QString &sql)
{
    QVariant value;
    {
        // A named connection inside the inner block, so it is gone before removeDatabase runs,
        // which otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"peek"_s);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            // Only the first column of the first row is read. A failed open or query leaves an
            // invalid QVariant, which reads as 0 or an empty string.
            if (q.exec(sql) && q.next())
                value = q.value(0);
        }
    }
    QSqlDatabase::removeDatabase(u"peek"_s);
    return value;
}

// Makes a database at `path` from SQL text, through SQLite itself.
bool loadDump(const QString &path, const QByteArray &sql)
{
    // The C API runs a whole script of statements in one call. It leaves the file in whatever
    // journal mode the script sets, which by default is a rollback journal.
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr) == SQLITE_OK;
    char *error = nullptr;
    ok = ok && sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) == SQLITE_OK;
    // SQLite's error text is logged and then freed; when there was no error, sqlite3_free is given
    // null, which it accepts.
    if (error)
        qWarning("%s", error);
    sqlite3_free(error);
    sqlite3_close(db);
    return ok;
}

// Runs `scenario` in a child process as a user whom permissions bind (they
// refuse root nothing); true when it returned true. `dir` is opened to that user.
bool unprivileged(const QString &dir, const std::function<bool()> &scenario)
{
    // As root, the folder is opened to everyone so the child can still write in it after dropping
    // to another user; a run without root leaves the folder as it is.
    if (::geteuid() == 0 && ::chmod(QFile::encodeName(dir).constData(), 0777) != 0)
        return false;
    // The child runs the scenario and ends with _exit, so the test framework's cleanup and static
    // destructors never run in the child.
    const pid_t child = fork();
    if (child == 0) {
        // The group is set first, because once the user is no longer root it can no longer change
        // its group. Exit code 2 marks a failed drop.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            _exit(2);
        _exit(scenario() ? 0 : 1);
    }
    int status = 0;
    // Only a normal exit with status 0 counts as success; a crash, a failed drop or a false
    // scenario all give false.
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// QVERIFY cannot be used inside a scenario, which must return a bool. CHECK logs the failed
// condition with its source location and returns false instead.
#define CHECK(condition)                                                      \
    do {                                                                      \
        if (!(condition)) {                                                   \
            qWarning("failed at line %d: %s", __LINE__, #condition);          \
            return false;                                                     \
        }                                                                     \
    } while (false)

// The hours of the rows in the file at `path`, in order: "11,12".
QString hoursIn(const QString &path)
{
    // In YYYY-MM-DDTHH:MMZ, substr from position 12 for 2 characters takes out HH. Ordering by the
    // text orders by time because the width is fixed. An empty table gives an empty string.
    return scalar(path, u"SELECT group_concat(substr(observed_utc, 12, 2), ',')"
                        u" FROM (SELECT observed_utc FROM observation ORDER BY observed_utc)"_s).toString();
}

quint64 inodeOf(const QString &path)
{
    // Gives 0 when stat fails; callers check for that. The inode tells a file rewritten in place
    // from one replaced at the path.
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

} // namespace

// The faults a running store meets.
enum class Fault { Removed, Replaced, LockedPastTheWait, OtherLayout, DevicePath, LinkToDevice, Directory, DiskFull };
// Lets Fault be used as a QTest data column.
Q_DECLARE_METATYPE(Fault)

class TestObservationStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void roundTripAndSchema();
    void sameReportTwiceIsOneRow();
    void anotherHourIsAnotherRow();
    void anotherTextOfTheSameTimeIsKept_data();
    void anotherTextOfTheSameTimeIsKept();
    void earlierLayoutIsBroughtUpInPlace_data();
    void earlierLayoutIsBroughtUpInPlace();
    void brokenFileIsMovedAside_data();
    void brokenFileIsMovedAside();
    void fileNotOursIsLeftAsItWas_data();
    void fileNotOursIsLeftAsItWas();
    void unusableFolderIsSaid();
    void fullDiskLeavesNoHalfRow();
    void lockedPastTheBusyWaitFails();
    void alertsAreKeptOnceAfterTheirRows();
    void twoCopiesWriteAtTheSameTime();
    void csvHeaderAndRow();
    void csvReadBackAsASpreadsheetWould_data();
    void csvReadBackAsASpreadsheetWould();
    void faultKeepsWhatItCan_data();
    void faultKeepsWhatItCan();
    void timesReadAndWrittenByHand_data();
    void timesReadAndWrittenByHand();
    void malformedTimesAreNoTime_data();
    void malformedTimesAreNoTime();
    void controlCharactersNeverReachTheFile();
    void checkOnDemand();
    void checkSaysWhatTheFileHolds();
    void pathRefusedAtStartTakesTheRowsOnceMended_data();
    void pathRefusedAtStartTakesTheRowsOnceMended();
    void fileRefusingWritesAtStartIsOpenedAgain();
    void rowsWaitingAtQuitAreKeptBeside();
    void backupCopiedOverTheFileIsTakenUp();
    void signsAreShortWithTheWholeTextBeside_data();
    void signsAreShortWithTheWholeTextBeside();
    void rowsWaitingAtQuitWithNowhereToGoAreCounted();
    void anotherRunningCopyIsNoUncleanStop();

private:
    // Made again by init before every test function and data row, so each starts with an empty
    // folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestObservationStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestObservationStore::roundTripAndSchema()
{
    const QString folder = m_dir->filePath(u"cirrolink"_s);  // made on first use
    ObservationStore store(folder);
    QString message;
    QVERIFY2(store.open(&message), qPrintable(message));
    QVERIFY(message.isEmpty());
    // The file name inside the folder is fixed; only the folder comes from the constructor.
    QCOMPARE(store.path(), folder + u"/observations.sqlite"_s);

    const StoredObservation o = nancyAt(Eleven);
    QString error;
    QVERIFY2(store.store(o, &error), qPrintable(error));
    // A station with no rows gives no value, rather than an empty observation.
    QCOMPARE(store.latest(u"LFSN"_s), o);
    QCOMPARE(store.latest(u"LFSO"_s), std::nullopt);

    QCOMPARE(scalar(store.path(), u"PRAGMA user_version"_s).toInt(), ObservationStore::SchemaVersion);
    // The store switches its file to write-ahead logging.
    QCOMPARE(scalar(store.path(), u"PRAGMA journal_mode"_s).toString(), u"wal"_s);
    // Both times are written as minute-precision UTC text, in the same form timeText gives.
    QCOMPARE(scalar(store.path(), u"SELECT observed_utc || ' ' || fetched_utc FROM observation"_s).toString(),
             u"2026-12-12T11:00Z 2026-12-12T11:07Z"_s);
}

void TestObservationStore::sameReportTwiceIsOneRow()
{
    ObservationStore store(m_dir->path());
    QString message, error;
    QVERIFY(store.open(&message));
    QVERIFY(store.store(nancyAt(Eleven), &error));
    StoredObservation again = nancyAt(Eleven);
    // The same station, time and text fetched again later adds no row, and the first fetch time is
    // kept.
    again.fetchedUtc = Eleven.addSecs(3600 + 420);  // fetched again an hour later
    QVERIFY(store.store(again, &error));
    QCOMPARE(store.all(u"LFSN"_s).size(), 1);
    QCOMPARE(store.latest(u"LFSN"_s)->fetchedUtc, nancyAt(Eleven).fetchedUtc);
}

void TestObservationStore::anotherHourIsAnotherRow()
{
    ObservationStore store(m_dir->path());
    QString message, error;
    QVERIFY(store.open(&message));
    const StoredObservation later = nancyAt(Eleven.addSecs(3600), u"LFSN 121200Z AUTO 24010KT 9999 08/03 Q1014"_s);
    QVERIFY(store.store(later, &error));
    // Stored out of order on purpose. all returns rows by observation time, and since returns only
    // rows after the given time: 11:01 excludes 11:00 and keeps 12:00.
    QVERIFY(store.store(nancyAt(Eleven), &error));
    QCOMPARE(store.all(u"LFSN"_s), (QList<StoredObservation>{nancyAt(Eleven), later}));
    QCOMPARE(store.latest(u"LFSN"_s), later);
    QCOMPARE(store.since(u"LFSN"_s, Eleven.addSecs(60)), QList<StoredObservation>{later});
}

void TestObservationStore::brokenFileIsMovedAside_data()
{
    // A damaged database is found where its pages are read: at the start
    // after a run that did not stop cleanly (the whole file is read then),
    // otherwise by the first write that meets them.
    QTest::addColumn<bool>("damageADatabase");
    QTest::addColumn<bool>("stoppedCleanly");
    QTest::addColumn<bool>("foundAtOpen");
    QTest::newRow("not a database") << false << true << true;
    QTest::newRow("a database with damaged pages, after a run that did not stop") << true << false << true;
    QTest::newRow("a database with damaged pages, after a clean stop") << true << true << false;
}

void TestObservationStore::brokenFileIsMovedAside()
{
    QFETCH(bool, damageADatabase);
    QFETCH(bool, stoppedCleanly);
    QFETCH(bool, foundAtOpen);
    const QString path = m_dir->filePath(u"observations.sqlite"_s);
    // 200 rows of 300 characters make the file larger than 8 KiB, so its second 4096-byte page
    // exists and can be damaged.
    if (damageADatabase) {
        const auto fill = [this](ObservationStore *store) {
            QString message, error;
            bool ok = store->open(&message);
            for (int h = 0; ok && h < 200; ++h)
                ok = store->store(nancyAt(Eleven.addSecs(-3600 * h), QString(300, u'X')), &error);
            return ok;
        };
        // A clean run: the store is destroyed, and so closed, at the end of the block.
        if (stoppedCleanly) {
            ObservationStore store(m_dir->path());
            QVERIFY(fill(&store));
        } else {
            // A run that ends without closing the store, as a killed program does.
            const pid_t child = fork();
            // The child never deletes its store, and _exit skips destructors, so the file is left
            // as a killed run leaves it.
            if (child == 0)
                _exit(fill(new ObservationStore(m_dir->path())) ? 0 : 1);
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            // The child must have filled the store without error before the file is damaged.
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            // The rows of the run are in its journal still: into the file with them.
            QCOMPARE(scalar(path, u"PRAGMA wal_checkpoint(TRUNCATE)"_s).toInt(), 0);
        }
        QByteArray bytes = TestSupport::readWholeFile(path);
        QVERIFY(bytes.size() > 8192);
        // Only the second 4096-byte page is overwritten with a filler byte; the first page,
        // holding the header, is left untouched.
        for (qsizetype i = 4096; i < 8192; ++i)
            bytes[i] = char(0x5A);
        QVERIFY(TestSupport::writeWholeFile(path, bytes));
    } else {
        QVERIFY(TestSupport::writeWholeFile(path, "This is a bulletin, not a database.\n"));
    }
    // Kept so the test can show that what is moved aside is the damaged file, byte for byte.
    const QByteArray broken = TestSupport::readWholeFile(path);

    ObservationStore store(m_dir->path());
    QString message, error;
    QVERIFY2(store.open(&message), qPrintable(message));
    // The full read at open happens only after a run that did not stop cleanly.
    QCOMPARE(store.checkedAtOpen(), !stoppedCleanly);
    if (foundAtOpen) {
        QVERIFY(store.brokenPath().startsWith(path + u".broken-"_s));
        QVERIFY2(message.contains(store.brokenPath()), qPrintable(message));
    } else {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QVERIFY(store.brokenPath().isEmpty());
    }
    // The first write after it is kept, in a new file, whenever the damage showed.
    QVERIFY2(store.store(nancyAt(Eleven), &error), qPrintable(error));
    if (!foundAtOpen) {
        QVERIFY(store.brokenPath().startsWith(path + u".broken-"_s));
        const QString notice = store.takeNotice();
        QVERIFY2(notice.startsWith(u"Historique abîmé mis de côté sous "_s + store.brokenPath()), qPrintable(notice));
    }
    // The file moved aside holds the damaged bytes unchanged, and the new file holds only the row
    // written after the damage was found.
    QCOMPARE(TestSupport::readWholeFile(store.brokenPath()), broken);
    QCOMPARE(store.all(u"LFSN"_s).size(), 1);
}

void TestObservationStore::fileNotOursIsLeftAsItWas_data()
{
    // Both made with a rollback journal, as another program would: reading
    // them must not switch them to write-ahead logging, which rewrites the header.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("movedAside");
    QTest::addColumn<QString>("said");
    QTest::newRow("a newer version: refused, left where it is")
        << u"CREATE TABLE observation(station, observed_utc, fetched_utc, report, source); PRAGMA user_version = 7"_s
        << false << u"fait par une version plus récente du programme"_s;
    QTest::newRow("another layout: moved aside as it was")
        << u"CREATE TABLE observation(station TEXT, at INTEGER, text TEXT)"_s << true
        << u"Historique d'une autre forme (table observation différente) mis de côté sous "_s;
}

void TestObservationStore::fileNotOursIsLeftAsItWas()
{
    QFETCH(QString, sql);
    QFETCH(bool, movedAside);
    QFETCH(QString, said);
    const QString path = m_dir->filePath(u"observations.sqlite"_s);
    // loadDump writes through plain SQLite, so the file keeps its rollback journal until the store
    // opens it.
    QVERIFY(loadDump(path, sql.toUtf8()));
    const QByteArray before = TestSupport::readWholeFile(path);
    QCOMPARE(before.at(18), char(1));  // rollback journal

    ObservationStore store(m_dir->path());
    QString message;
    // open succeeds only when the file was moved aside and a new one was started; a file from a
    // newer version is refused and open fails.
    QCOMPARE(store.open(&message), movedAside);
    QVERIFY2(message.contains(said), qPrintable(message));
    if (movedAside) {
        QVERIFY(store.brokenPath().startsWith(path + u".broken-"_s));
        QCOMPARE(TestSupport::readWholeFile(store.brokenPath()), before);
    } else {
        QVERIFY(store.brokenPath().isEmpty());
        // When refused, the file stays byte for byte as it was, header included.
        QCOMPARE(TestSupport::readWholeFile(path), before);
    }
}

void TestObservationStore::anotherTextOfTheSameTimeIsKept_data()
{
    // Two answers for Nancy's 11:00 with different texts: the second, fetched
    // later, is the current one; the first stays in the file.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("a correction") << u"LFSN 121100Z AUTO 24010KT 9999 FEW040 08/03 Q1015"_s
                                  << u"LFSN 121100Z COR AUTO 24010KT 9999 FEW040 BKN090 08/03 Q1015"_s;
    QTest::newRow("a report cut short, then whole") << u"LFSN 121100Z AUTO 24010KT 99"_s
                                                    << u"LFSN 121100Z AUTO 24010KT 9999 FEW040 08/03 Q1015"_s;
}

void TestObservationStore::anotherTextOfTheSameTimeIsKept()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    // An LFSO row stored between the two Nancy texts, to show that the current text is chosen per
    // station.
    const StoredObservation other{u"LFSO"_s, Eleven, Eleven.addSecs(6 * 60), u"LFSO 121100Z AUTO 00000KT CAVOK 04/04 Q1021"_s};
    {
        ObservationStore store(m_dir->path());
        QString message, error;
        QVERIFY(store.open(&message));
        QVERIFY(store.store(nancyAt(Eleven, first), &error));
        QVERIFY(store.store(other, &error));
        StoredObservation again = nancyAt(Eleven, second);
        // The second text is fetched 20 minutes after the hour and the first at 7, so ordering by
        // fetch time puts the first one first.
        again.fetchedUtc = Eleven.addSecs(20 * 60);
        QVERIFY(store.store(again, &error));
        QVERIFY(store.store(nancyAt(Eleven, first), &error));  // the first again is no new row
    }
    // Both texts stay in the file, ordered by fetch time; storing the first text again added
    // nothing.
    QCOMPARE(scalar(m_dir->filePath(u"observations.sqlite"_s), u"SELECT group_concat(report, '|') FROM"
                                                                u" (SELECT report FROM observation WHERE station = 'LFSN' ORDER BY fetched_utc)"_s)
                 .toString(),
             first + u'|' + second);

    // After a restart: the board's card, the strip and the export show the second, marked.
    ObservationStore store(m_dir->path());
    QString message;
    QVERIFY(store.open(&message));
    StoredObservation current = nancyAt(Eleven, second);
    current.fetchedUtc = Eleven.addSecs(20 * 60);
    // After the restart the readers return only the newest text for that time, marked as
    // corrected; the older text stays in the file but is not returned.
    current.corrected = true;
    QCOMPARE(store.latest(u"LFSN"_s), current);
    QCOMPARE(store.since(u"LFSN"_s, Eleven.addSecs(-3600)), QList<StoredObservation>{current});
    QCOMPARE(store.all(u"LFSN"_s), QList<StoredObservation>{current});
    QCOMPARE(store.latest(u"LFSO"_s), other);
    // The corrected column is filled for the corrected Nancy row and empty for the LFSO row.
    QVERIFY(observationsCsv(store.all(u"LFSN"_s)).endsWith(";corrig\xC3\xA9\r\n"));
    QVERIFY(observationsCsv(store.all(u"LFSO"_s)).endsWith(";\r\n"));
}

void TestObservationStore::earlierLayoutIsBroughtUpInPlace_data()
{
    // Every layout an earlier version wrote: the first, the same table in a
    // file whose number was never set, and the second (one row a text, no
    // alerts), each as that version left it.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("afterwards");
    QTest::addColumn<QString>("rows");
    const QString first = u"LFSN 2026-12-12T10:00Z 2026-12-12T10:07Z,LFSN 2026-12-12T10:30Z 2026-12-12T10:37Z,"
                          u"LFSN 2026-12-12T11:00Z 2026-12-12T11:07Z,LFSF 2026-12-12T11:00Z 2026-12-12T11:08Z,"
                          u"LFSO 2026-12-12T11:00Z 2026-12-12T11:09Z"_s;
    // The fixture macros name SQL dump files; the user_version row sets that number to 0
    // explicitly after loading the first layout.
    QTest::newRow("first layout") << QStringLiteral(CIRROLINK_LAYOUT_V1_FIXTURE) << QString() << first;
    QTest::newRow("first layout, user_version 0")
        << QStringLiteral(CIRROLINK_LAYOUT_V1_FIXTURE) << u"PRAGMA user_version = 0"_s << first;
    // The second layout adds a second Nancy 11:00 text, fetched at 11:19, beside the first.
    QTest::newRow("second layout") << QStringLiteral(CIRROLINK_LAYOUT_V2_FIXTURE) << QString()
                                   << first + u",LFSN 2026-12-12T11:00Z 2026-12-12T11:19Z"_s;
}

void TestObservationStore::earlierLayoutIsBroughtUpInPlace()
{
    QFETCH(QString, fixture);
    QFETCH(QString, afterwards);
    QFETCH(QString, rows);
    const QString path = m_dir->filePath(u"observations.sqlite"_s);
    // The dump and the optional extra statement run as one script through SQLite.
    QVERIFY(loadDump(path, TestSupport::readWholeFile(fixture) + afterwards.toUtf8()));
    // The inode is compared after open to show the upgrade happened inside the same file, not by
    // moving it aside and starting again.
    const quint64 inode = inodeOf(path);
    QVERIFY(inode != 0);

    ObservationStore store(m_dir->path());
    QString message, error;
    QVERIFY2(store.open(&message), qPrintable(message));
    QVERIFY2(message.isEmpty(), qPrintable(message));
    QVERIFY(store.brokenPath().isEmpty());
    QCOMPARE(inodeOf(path), inode);  // the same file, never moved aside
    QCOMPARE(QDir(m_dir->path()).entryList({u"*.broken-*"_s}, QDir::Files), QStringList());
    QCOMPARE(scalar(path, u"PRAGMA user_version"_s).toInt(), ObservationStore::SchemaVersion);

    // Every row as it was, in the order written.
    QCOMPARE(scalar(path, u"SELECT group_concat(station || ' ' || observed_utc || ' ' || fetched_utc, ',')"
                          u" FROM (SELECT * FROM observation ORDER BY rowid)"_s).toString(),
             rows);
    // Three Nancy rows, not four: of the two 11:00 texts in the second layout, only the newer one
    // is returned.
    QCOMPARE(store.all(u"LFSN"_s).size(), 3);
    QCOMPARE(store.latest(u"LFSO"_s)->report, u"LFSO 121100Z AUTO 00000KT 1400 1000 R26/1900N BR OVC004 04/04 Q1021"_s);

    // Another text of a time already kept goes in beside it, and alerts are kept.
    const QString correction = u"LFSN 121100Z COR AUTO 24010KT 9999 FEW040 BKN080 08/03 Q1015"_s;
    // A new Nancy 11:00 text fetched at 11:30, later than any text the layouts hold, so it becomes
    // the current one.
    StoredObservation corrected{u"LFSN"_s, Eleven, Eleven.addSecs(30 * 60), correction};
    QVERIFY2(store.store(corrected, &error), qPrintable(error));
    corrected.corrected = true;
    QCOMPARE(store.latest(u"LFSN"_s), corrected);
    const StoredAlert alert{u"LFSN"_s, u"etat"_s, Eleven, Eleven.addSecs(30 * 60), u"Nancy : passe de BLU à GRN"_s};
    QVERIFY2(store.keepAlert(alert, &error), qPrintable(error));
    QCOMPARE(store.recentAlerts(5), QList<StoredAlert>{alert});
}

void TestObservationStore::unusableFolderIsSaid()
{
    // A folder that cannot be made, whoever runs the test: a file is in the way.
    QVERIFY(TestSupport::writeWholeFile(m_dir->filePath(u"file"_s), "x"));
    ObservationStore store(m_dir->filePath(u"file/cirrolink"_s));
    QString message, error;
    QVERIFY(!store.open(&message));
    QVERIFY2(message.startsWith(u"Historique indisponible"_s), qPrintable(message));
    // A store that failed to open refuses writes as well.
    QVERIFY(!store.store(nancyAt(Eleven), &error));
}

void TestObservationStore::fullDiskLeavesNoHalfRow()
{
    // At most two rows wait in memory: the third refused pushes the oldest out.
    ObservationStore store(m_dir->path(), {}, 2);
    QString message, error;
    QVERIFY(store.open(&message));
    QVERIFY(store.store(nancyAt(Eleven), &error));
    // The limit is set to the log's present size, so a large row cannot grow the log and is
    // refused.
    const qint64 used = QFileInfo(store.path() + u"-wal"_s).size();
    const QString big(20000, u'Y');
    {
        TestSupport::ScopedFileSizeLimit full{rlim_t(used)};
        for (int hour = 12; hour <= 14; ++hour) {
            // Rows for 12:00, 13:00 and 14:00, each of 20000 characters and all refused; each
            // refusal comes with a cause in error.
            QVERIFY(!store.store(nancyAt(Eleven.addSecs(3600 * (hour - 11)), big + QString::number(hour)), &error));
            QVERIFY(!error.isEmpty());
        }
        // Three refused and two kept: the 12:00 row is the one dropped, which the read-back below
        // confirms.
        QCOMPARE(store.pendingCount(), 2);
        QCOMPARE(store.pendingDropped(), 1);
    }
    // The space back, the rows kept go in whole, in order, before the new one.
    QVERIFY2(store.store(nancyAt(Eleven.addSecs(4 * 3600)), &error), qPrintable(error));
    QCOMPARE(store.pendingCount(), 0);
    const QList<StoredObservation> rows = store.all(u"LFSN"_s);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[1].observedUtc, Eleven.addSecs(2 * 3600));
    QCOMPARE(rows[1].report, big + u"13"_s);
    QCOMPARE(rows[2].report, big + u"14"_s);
    QCOMPARE(rows[3].observedUtc, Eleven.addSecs(4 * 3600));
}

void TestObservationStore::lockedPastTheBusyWaitFails()
{
    ObservationStore store(m_dir->path());
    QString message, error;
    QVERIFY(store.open(&message));
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
        other.setDatabaseName(store.path());
        QVERIFY(other.open());
        QSqlQuery q(other);
        // Another connection holds the exclusive lock, so the store's write has to wait its busy
        // time and then fail.
        QVERIFY(q.exec(u"BEGIN EXCLUSIVE"_s));
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!store.store(nancyAt(Eleven), &error));
        // The write must have waited about BusyWaitMs; the check allows 100 ms less than that.
        QVERIFY(waited.elapsed() >= ObservationStore::BusyWaitMs - 100);
        // The error is the store's own French text, not SQLite's.
        QCOMPARE(error, u"fichier verrouillé par un autre programme"_s);
        QVERIFY(q.exec(u"ROLLBACK"_s));
        other.close();
    }
    QSqlDatabase::removeDatabase(u"other"_s);
    // With the lock gone, the same row goes in.
    QVERIFY2(store.store(nancyAt(Eleven), &error), qPrintable(error));
}

void TestObservationStore::alertsAreKeptOnceAfterTheirRows()
{
    const StoredAlert red{u"LFSN"_s, u"etat"_s, Eleven, Eleven.addSecs(7 * 60), u"Nancy : passe de BLU à RED"_s, true};
    const StoredAlert forecast{u"LFSO"_s, u"prevision"_s, Eleven.addSecs(-3600), Eleven.addSecs(8 * 60),
                               u"Ochey : GRN prévu à 16 h (jusqu'ici BLU)"_s, false};
    // An alert whose observed time is invalid must still be kept and read back equal.
    const StoredAlert silent{u"LFSF"_s, u"muet"_s, QDateTime(), Eleven.addSecs(9 * 60),
                             u"Frescaty : muet, son fichier a disparu du serveur"_s, false};
    {
        ObservationStore store(m_dir->path());
        QString message, error;
        QVERIFY(store.open(&message));
        // Refused with the report that raised it, it waits behind that report.
        QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
        other.setDatabaseName(store.path());
        QVERIFY(other.open());
        QSqlQuery q(other);
        QVERIFY(q.exec(u"BEGIN EXCLUSIVE"_s));
        QVERIFY(!store.store(nancyAt(Eleven), &error));
        QVERIFY(!store.keepAlert(red, &error));
        QCOMPARE(store.pendingAlertCount(), 1);
        QVERIFY(q.exec(u"ROLLBACK"_s));
        // finish and close release the other connection's statement and file before the retry.
        q.finish();
        other.close();
        // The retry writes the waiting report first and then its alert, so the file holds exactly
        // one observation.
        QVERIFY2(store.retryPending(&error), qPrintable(error));
        QCOMPARE(store.pendingAlertCount(), 0);
        QCOMPARE(scalar(store.path(), u"SELECT count(*) FROM observation"_s).toInt(), 1);

        // The same station, kind and time again is the same alert: one row.
        QVERIFY2(store.keepAlert(red, &error), qPrintable(error));
        QVERIFY2(store.keepAlert(forecast, &error), qPrintable(error));
        QVERIFY2(store.keepAlert(silent, &error), qPrintable(error));
        // red was written by the retry, so keeping it again adds no row: three alerts in all.
        QCOMPARE(scalar(store.path(), u"SELECT count(*) FROM alert"_s).toInt(), 3);
    }
    QSqlDatabase::removeDatabase(u"other"_s);
    // Read back by the next run, newest first, as they were kept.
    ObservationStore again(m_dir->path());
    QString message;
    QVERIFY(again.open(&message));
    // silent was kept last and comes first even though it has no observed time, so the order is
    // the order in which alerts were kept.
    QCOMPARE(again.recentAlerts(2), (QList<StoredAlert>{silent, forecast}));
    QCOMPARE(again.recentAlerts(10).size(), 3);
}

void TestObservationStore::twoCopiesWriteAtTheSameTime()
{
    // Two programs' stores on one file, each writing in its own thread.
    constexpr int Rows = 150;
    const QString folder = m_dir->path();
    {
        // Opened and closed alone first, so the file and its tables exist before the two threads
        // start.
        ObservationStore first(folder);
        QString message;
        QVERIFY(first.open(&message));
    }
    // Each thread opens its own store, so the two share only the file; every failed write is
    // counted.
    const auto write = [folder](const QString &station, int *failures) {
        ObservationStore store(folder);
        QString message, error;
        if (!store.open(&message)) {
            *failures = Rows;
            return;
        }
        for (int i = 0; i < Rows; ++i) {
            // Rows a minute apart going back from Eleven, each with its own time.
            if (!store.store(StoredObservation{station, Eleven.addSecs(-60 * i), Eleven, u"X"_s}, &error))
                ++*failures;
        }
    };
    int failuresA = 0, failuresB = 0;
    std::thread a(write, u"LFSN"_s, &failuresA);
    std::thread b(write, u"LFSO"_s, &failuresB);
    a.join();
    b.join();
    // No write may fail: each store must wait out the other's lock within its busy time.
    QCOMPARE(failuresA, 0);
    QCOMPARE(failuresB, 0);
    ObservationStore store(folder);
    QString message;
    QVERIFY(store.open(&message));
    QCOMPARE(store.all(u"LFSN"_s).size(), Rows);
    QCOMPARE(store.all(u"LFSO"_s).size(), Rows);
}

void TestObservationStore::csvHeaderAndRow()
{
    const QList<StoredObservation> rows = {
        nancyAt(Eleven, u"LFSN 121100Z 24010KT 9999 BKN035 08/03 Q1015 TEMPO 4000 -RA"_s)};
    // 11 French column names, then one row. In it, 9999 gives 10000 m of visibility, and BKN035
    // gives 3500 ft for both the cloud base and the ceiling. The state, the flight category and a
    // French reading of the TEMPO trend come after, and the corrected column is empty.
    QCOMPARE(observationsCsv(rows),
             QByteArray("station;observ\xC3\xA9 (UTC);re\xC3\xA7u (UTC);message;visibilit\xC3\xA9 (m);"
                        "base des nuages (ft);plafond (ft);\xC3\xA9tat;cat\xC3\xA9gorie de vol;tendance;"
                        "corrig\xC3\xA9\r\n"
                        "LFSN;2026-12-12T11:00Z;2026-12-12T11:07Z;LFSN 121100Z 24010KT 9999 BKN035 08/03 Q1015 "
                        "TEMPO 4000 -RA;10000;3500;3500;BLU;VFR;"
                        "temporairement : visibilit\xC3\xA9 4000 m, pluie faible (\xC3\xA9tat GRN);\r\n"));
    // A field holding the separator is quoted.
    QCOMPARE(observationsCsv({nancyAt(Eleven, u"LFSN 121100Z; \"X\""_s)}).split('\n').value(1),
             QByteArray("LFSN;2026-12-12T11:00Z;2026-12-12T11:07Z;\"LFSN 121100Z; \"\"X\"\"\";;;;;;;\r"));
}

namespace {

// A spreadsheet's reading of the export: ';' between fields, CR LF between
// records, a field in '"' may hold both and writes '"' twice.
QList<QStringList> readCsv(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, two quote characters in a row stand for one; a single quote character
            // ends the quoted part.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u';') {
            record.append(std::exchange(field, QString()));
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // Only CR followed by LF ends a record; a lone CR or LF stays in the field.
            record.append(std::exchange(field, QString()));
            records.append(std::exchange(record, QStringList()));
            ++i;
        } else {
            field += c;
        }
    }
    // A last record with no closing CR LF is still returned.
    if (!field.isEmpty() || !record.isEmpty())
        records.append(record + QStringList{field});
    return records;
}

} // namespace

void TestObservationStore::csvReadBackAsASpreadsheetWould_data()
{
    QTest::addColumn<QString>("report");
    QTest::newRow("plain") << u"LFSN 121100Z 24010KT 9999 FEW040 08/03 Q1015"_s;
    QTest::newRow("a separator, no quote") << u"LFSN 121100Z 24010KT; RMK A;B"_s;
    QTest::newRow("a separator and an accent") << u"LFSN 121100Z RMK n\u00e9ige;verglas"_s;
    QTest::newRow("quotes, no separator") << u"LFSN 121100Z RMK \"X\""_s;
    QTest::newRow("a line break") << u"LFSN 121100Z\r\nRMK X"_s;
}

void TestObservationStore::csvReadBackAsASpreadsheetWould()
{
    QFETCH(QString, report);
    const QList<QStringList> records = readCsv(observationsCsv({nancyAt(Eleven, report)}));
    // One header and one record: a separator, quote or line break inside the report must not split
    // the record or add a field.
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0].size(), 11);  // the last column says "corrigé"
    QCOMPARE(records[1].size(), 11);
    QCOMPARE(records[1][0], u"LFSN"_s);
    // The report must come back exactly as given.
    QCOMPARE(records[1][3], report);
    QCOMPARE(records[1][1], u"2026-12-12T11:00Z"_s);
}

void TestObservationStore::faultKeepsWhatItCan_data()
{
    // What the file at the store's path holds in the end (the hours of its
    // rows), and what the program says, in French, naming the cause. Every
    // run writes 11:00, meets the fault, then writes 12:00 and 13:00.
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("keptHours");
    QTest::addColumn<QString>("said");
    QTest::newRow("removed while running: a new file from then on")
        << Fault::Removed << u"12,13"_s << u"supprimé pendant la marche : un nouvel historique y est commencé"_s;
    QTest::newRow("replaced while running: the new file takes the rows")
        << Fault::Replaced << u"05,12,13"_s << u"remplacé pendant la marche"_s;
    QTest::newRow("locked past the wait: kept in memory, written once free")
        << Fault::LockedPastTheWait << u"11,12,13"_s << u"fichier verrouillé par un autre programme"_s;
    QTest::newRow("a table of another layout: moved aside, a new file")
        << Fault::OtherLayout << u"11,12,13"_s << u"Historique d'une autre forme (table observation différente) mis de côté"_s;
    QTest::newRow("a device: refused, nothing written beside it")
        << Fault::DevicePath << QString() << u"c'est un périphérique, pas un fichier"_s;
    QTest::newRow("a link to a device: refused likewise")
        << Fault::LinkToDevice << QString() << u"c'est un périphérique, pas un fichier"_s;
    QTest::newRow("a directory: refused")
        << Fault::Directory << QString() << u"c'est un dossier, pas un fichier"_s;
    QTest::newRow("disk full: kept in memory, written once there is room")
        << Fault::DiskFull << u"11,12,13"_s << u"disque plein"_s;
}

void TestObservationStore::faultKeepsWhatItCan()
{
    QFETCH(Fault, fault);
    QFETCH(QString, keptHours);
    QFETCH(QString, said);
    const QString folder = m_dir->filePath(u"history"_s);
    const QString path = folder + u"/observations.sqlite"_s;
    QVERIFY(QDir().mkpath(folder));
    const QString elsewhere = m_dir->filePath(u"elsewhere"_s);
    // Makes a separate history holding a 05:00 row; the Replaced case renames it over the path.
    const auto fileWithFiveOClock = [&elsewhere] {
        ObservationStore other(elsewhere);
        QString message, error;
        return other.open(&message) && other.store(nancyAt(Eleven.addSecs(-6 * 3600)), &error);
    };
    // Before the start.
    switch (fault) {
    case Fault::OtherLayout:
        // scalar opens the path through its own connection and creates a table of another layout
        // before the store starts.
        scalar(path, u"CREATE TABLE observation(station TEXT, at INTEGER, text TEXT)"_s);
        break;
    case Fault::DevicePath:
        // A device node of its own: a link to /dev/null is the row below.
        QVERIFY(QFile::link(u"/dev/zero"_s, m_dir->filePath(u"zero-link"_s)));
        // The path links to the target read back from zero-link, so it leads straight to the
        // device.
        QVERIFY(QFile::link(QFileInfo(m_dir->filePath(u"zero-link"_s)).symLinkTarget(), path));
        break;
    case Fault::LinkToDevice:
        QVERIFY(QFile::link(u"/dev/null"_s, path));
        break;
    case Fault::Directory:
        QVERIFY(QDir().mkpath(path));
        break;
    default:
        break;
    }

    // A clock the test moves by hand; the store reads it through the function given to its
    // constructor.
    QDateTime now = Eleven.addSecs(7 * 60);
    ObservationStore store(folder, [&now] { return now; });
    QString message, error;
    QStringList shown;
    const bool opened = store.open(&message);
    shown << message;
    // Stores a row for the given hour and collects both its error and any notice, so that shown
    // holds everything the program said.
    const auto keep = [&](int hour, const QString &report = u"LFSN AUTO 9999 08/03 Q1015"_s) {
        QString error;
        const bool ok = store.store(nancyAt(Eleven.addSecs(3600 * (hour - 11)), report), &error);
        shown << error << store.takeNotice();
        return ok;
    };
    // Paths that are not files refuse open and every write, and no journal or log file may appear
    // beside the device.
    if (fault == Fault::DevicePath || fault == Fault::LinkToDevice || fault == Fault::Directory) {
        QVERIFY(!opened);
        QVERIFY(!keep(11));
        // A journal or log file beside the device would mean the store wrote next to it.
        QVERIFY(!QFile::exists(u"/dev/null-journal"_s) && !QFile::exists(u"/dev/null-wal"_s));
        QVERIFY(!QFile::exists(u"/dev/zero-journal"_s) && !QFile::exists(u"/dev/zero-wal"_s));
    } else {
        QVERIFY2(opened, qPrintable(message));
        QVERIFY(keep(11));
    }

    // While running.
    switch (fault) {
    case Fault::Removed:
        // Deleted while open: the 11:00 row goes with the file, and the later writes must start a
        // new file at the path.
        QVERIFY(QFile::remove(path));
        QVERIFY(keep(12));
        QVERIFY(keep(13));
        break;
    case Fault::Replaced:
        QVERIFY(fileWithFiveOClock());
        // rename puts the other file at the path in one step; the writes after it must land in
        // that file, beside its 05:00 row.
        QCOMPARE(::rename(QFile::encodeName(elsewhere + u"/observations.sqlite"_s).constData(),
                          QFile::encodeName(path).constData()), 0);
        QVERIFY(keep(12));
        QVERIFY(keep(13));
        break;
    case Fault::LockedPastTheWait: {
        QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
        other.setDatabaseName(path);
        QVERIFY(other.open());
        {
            QSqlQuery q(other);
            QVERIFY(q.exec(u"BEGIN EXCLUSIVE"_s));
            QVERIFY(!keep(12));
            QCOMPARE(store.pendingCount(), 1);
            // An hour passes between the two refusals; 13:00 waits behind 12:00.
            now = now.addSecs(3600);
            QVERIFY(!keep(13));  // behind 12:00, in order
            QCOMPARE(store.pendingCount(), 2);
            // The clock is moved past the threshold, so the waiting rows must count as waiting at
            // least that long.
            now = now.addSecs(ObservationStore::PendingSignAfterSecs);
            QVERIFY(store.pendingForSecs() >= ObservationStore::PendingSignAfterSecs);
            QVERIFY(!store.retryPending(&error));
            QVERIFY(q.exec(u"ROLLBACK"_s));
        }
        other.close();
        // The handle is cleared, so removeDatabase finds no connection still in use.
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"other"_s);
        QVERIFY2(store.retryPending(&error), qPrintable(error));
        QCOMPARE(store.pendingCount(), 0);
        QCOMPARE(store.pendingForSecs(), 0);
        break;
    }
    case Fault::DiskFull: {
        // The limit is the log's present size, so the 20000-character row cannot be written.
        const qint64 used = QFileInfo(path + u"-wal"_s).size();
        {
            TestSupport::ScopedFileSizeLimit full{rlim_t(used)};
            QVERIFY(!keep(12, QString(20000, u'Y')));
            QCOMPARE(store.pendingCount(), 1);
            QVERIFY(!store.pendingForLock());  // no lock: its sign at once
            QVERIFY(!store.retryPending(&error));
        }
        QVERIFY(keep(13));  // 12:00 first, then 13:00
        QCOMPARE(store.pendingCount(), 0);
        break;
    }
    case Fault::OtherLayout:
        QVERIFY(store.brokenPath().startsWith(path + u".broken-"_s));
        // The moved-aside file still has its own at column, so it is the other-layout file,
        // unchanged.
        QCOMPARE(scalar(store.brokenPath(), u"SELECT count(*) FROM pragma_table_info('observation') WHERE name = 'at'"_s).toInt(), 1);
        QVERIFY(keep(12));
        QVERIFY(keep(13));
        break;
    default:
        // Device and directory cases: the path stays refused, so these writes fail as well.
        QVERIFY(!keep(12));
        QVERIFY(!keep(13));
        break;
    }

    const QString text = shown.join(u" | "_s);
    QVERIFY2(text.contains(said), qPrintable(text));
    // In French throughout: none of SQLite's or the system's English words.
    for (const char *english : {"database", "disk", "file", "error", "mismatch", "locked"})
        QVERIFY2(!text.contains(QLatin1StringView(english)), qPrintable(text));
    // When the path is not a file at the end, as in the device and directory cases, there are no
    // hours.
    const QString hours = QFileInfo(path).isFile()
        ? scalar(path, u"SELECT group_concat(substr(observed_utc, 12, 2), ',')"
                       u" FROM (SELECT observed_utc FROM observation ORDER BY observed_utc)"_s).toString()
        : QString();
    QCOMPARE(hours, keptHours);
}

void TestObservationStore::timesReadAndWrittenByHand_data()
{
    // The instants where a zone would move the clock: the text is UTC whatever the machine's zone.
    QTest::addColumn<QDateTime>("utc");
    QTest::addColumn<QString>("text");
    QTest::newRow("Paris springs forward") << QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC) << u"2024-03-31T01:00Z"_s;
    QTest::newRow("New York springs forward") << QDateTime(QDate(2026, 3, 8), QTime(7, 30), Qt::UTC) << u"2026-03-08T07:30Z"_s;
    QTest::newRow("Paris falls back") << QDateTime(QDate(2020, 10, 25), QTime(0, 59), Qt::UTC) << u"2020-10-25T00:59Z"_s;
    QTest::newRow("the last minute of a leap year") << QDateTime(QDate(2028, 12, 31), QTime(23, 59), Qt::UTC) << u"2028-12-31T23:59Z"_s;
    QTest::newRow("29 February") << QDateTime(QDate(2000, 2, 29), QTime(12, 0), Qt::UTC) << u"2000-02-29T12:00Z"_s;
    QTest::newRow("before 1970") << QDateTime(QDate(1969, 12, 31), QTime(23, 0), Qt::UTC) << u"1969-12-31T23:00Z"_s;
    QTest::newRow("seconds are dropped") << QDateTime(QDate(2026, 12, 12), QTime(11, 0, 59), Qt::UTC) << u"2026-12-12T11:00Z"_s;
    // 14:05 at an offset of 7200 seconds is 12:05 UTC.
    QTest::newRow("given in Paris's offset")
        << QDateTime(QDate(2026, 7, 1), QTime(14, 5), Qt::OffsetFromUTC, 7200) << u"2026-07-01T12:05Z"_s;
}

void TestObservationStore::timesReadAndWrittenByHand()
{
    QFETCH(QDateTime, utc);
    QFETCH(QString, text);
    // timeText writes UTC to the minute, so the expected read-back drops the seconds and applies
    // any offset.
    QCOMPARE(ObservationStore::timeText(utc), text);
    const QDateTime back = ObservationStore::timeFrom(text);
    QCOMPARE(back.timeSpec(), Qt::UTC);
    QCOMPARE(back, QDateTime(utc.toUTC().date(), QTime(utc.toUTC().time().hour(), utc.toUTC().time().minute()), Qt::UTC));
}

void TestObservationStore::malformedTimesAreNoTime_data()
{
    QTest::addColumn<QString>("text");
    // Each text is wrong in one detail: no zone, a blank for the T, month 13, the 30th of
    // February, hour 24, minute 60, a letter in the hour, a sign in the year, a trailing blank, or
    // seconds.
    for (const char *bad : {"", "Z", "2026-12-12T11:00", "2026-12-12 11:00Z", "2026-13-12T11:00Z", "2026-02-30T11:00Z",
                            "2026-12-12T24:00Z", "2026-12-12T11:60Z", "2026-12-12T1a:00Z", "+026-12-12T11:00Z",
                            "2026-12-12T11:00Z ", "2026-12-12T11:00:00Z"})
        QTest::newRow(*bad ? bad : "empty") << QString::fromLatin1(bad);
}

void TestObservationStore::malformedTimesAreNoTime()
{
    QFETCH(QString, text);
    QVERIFY(!ObservationStore::timeFrom(text).isValid());
}

void TestObservationStore::controlCharactersNeverReachTheFile()
{
    ObservationStore store(m_dir->path());
    QString message, error;
    QVERIFY(store.open(&message));
    // NUL, CR LF, tab, escape, DEL and a C1 control inside the report, and a NUL inside the
    // station name.
    const QString report = u"LFSN 121100Z\0AUTO\r\n24010KT\t9999\x1b[2J FEW040\x7f\x85 08/03 Q1015=\r\n"_s;
    QVERIFY(store.store(StoredObservation{u"LF\0SN"_s, Eleven, Eleven, report}, &error));
    const QString kept = scalar(store.path(), u"SELECT station || '|' || report FROM observation"_s).toString();
    // Each control inside becomes one blank, so CR LF gives two and DEL with the C1 control gives
    // two before the existing blank. The trailing CR LF is dropped, and the printable rest of the
    // escape sequence stays.
    QCOMPARE(kept, u"LF SN|LFSN 121100Z AUTO  24010KT 9999 [2J FEW040   08/03 Q1015="_s);
    // Checked in SQL as well, so a character zero or escape cannot hide behind the text
    // conversion.
    QCOMPARE(scalar(store.path(), u"SELECT count(*) FROM observation WHERE instr(report, char(0)) OR instr(report, char(27))"_s).toInt(), 0);
}

void TestObservationStore::checkSaysWhatTheFileHolds()
{
    ObservationStore store(m_dir->path());
    QString message, error;
    QVERIFY(store.open(&message));
    const auto heldPart = [&store] {
        QString said;
        store.check(&said);
        // The second part of the check's message, between the ' ; ' separators, says what the file
        // holds.
        return said.section(u" ; "_s, 1, 1);
    };
    QCOMPARE(heldPart(), u"aucune observation"_s);
    QVERIFY(store.store(nancyAt(Eleven), &error));
    QCOMPARE(heldPart(), u"1 observation, le 12/12/2026"_s);
    QVERIFY(store.store(nancyAt(Eleven.addSecs(3600)), &error));
    QCOMPARE(heldPart(), u"2 observations, le 12/12/2026"_s);
    // Thousands grouped as French writes them, the first and last days by observation time.
    scalar(store.path(), u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000)"
                         u" INSERT INTO observation SELECT 'LFSO',"
                         u" strftime('%Y-%m-%dT%H:%MZ', '2026-12-12 11:00', '-' || i || ' hours'),"
                         u" '2026-12-12T11:07Z', 'LFSO X' FROM n"_s);
    // 12000 LFSO rows inserted by SQL plus the two LFSN rows make 12002. The thousands are
    // separated by a narrow no-break space, and the span runs from the oldest observation to the
    // newest.
    QCOMPARE(heldPart(), u"12\u202F002 observations, du 30/07/2025 au 12/12/2026"_s);
    QString said;
    QVERIFY(store.check(&said));
    // The size on disk has at most one decimal after a comma, in Ko or Mo.
    QVERIFY2(QRegularExpression(u" ; [0-9]+(,[0-9])? (Ko|Mo) sur le disque$"_s).match(said).hasMatch(), qPrintable(said));
}

void TestObservationStore::checkOnDemand()
{
    ObservationStore store(m_dir->path());
    QString message, error;
    QVERIFY(store.open(&message));
    for (int h = 0; h < 200; ++h)
        QVERIFY(store.store(nancyAt(Eleven.addSecs(-3600 * h), QString(300, u'X')), &error));
    QVERIFY(store.check(&message));
    QVERIFY2(message.startsWith(u"Historique vérifié : aucun défaut ; 200 observations"_s), qPrintable(message));

    // Pages damaged under the running program, beyond what the next write reads.
    QCOMPARE(scalar(store.path(), u"PRAGMA wal_checkpoint(TRUNCATE)"_s).toInt(), 0);
    {
        // After the checkpoint, everything is in the main file, so the damage below is not covered
        // by the log.
        QFile file(store.path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 3 * 4096);
        // The last 4096 bytes are overwritten; the file has more than three pages, so the header
        // page is untouched.
        QVERIFY(file.seek(file.size() - 4096));
        QVERIFY(file.write(QByteArray(4096, char(0x5A))) == 4096);
    }
    // check reads every page, finds the damage, moves the file aside and stays open on a new file.
    QVERIFY(!store.check(&message));
    QVERIFY(store.brokenPath().startsWith(store.path() + u".broken-"_s));
    QVERIFY2(message.startsWith(u"Historique abîmé mis de côté sous "_s + store.brokenPath()), qPrintable(message));
    QVERIFY(store.isOpen());
    QVERIFY2(store.store(nancyAt(Eleven.addSecs(3600)), &error), qPrintable(error));
    // Only the row written after the check is in the new file.
    QCOMPARE(store.all(u"LFSN"_s).size(), 1);
}

void TestObservationStore::pathRefusedAtStartTakesTheRowsOnceMended_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("said");
    QTest::newRow("a directory") << u"directory"_s << u"c'est un dossier, pas un fichier"_s;
    QTest::newRow("a link to a device") << u"device"_s << u"c'est un périphérique, pas un fichier"_s;
    QTest::newRow("a pipe") << u"pipe"_s << u"c'est un tube, pas un fichier"_s;
}

void TestObservationStore::pathRefusedAtStartTakesTheRowsOnceMended()
{
    QFETCH(QString, what);
    QFETCH(QString, said);
    const QString path = m_dir->filePath(u"observations.sqlite"_s);
    // The path holds a directory, a link to a device, or, in the last case, a named pipe.
    if (what == u"directory")
        QVERIFY(QDir().mkpath(path));
    else if (what == u"device")
        QVERIFY(QFile::link(u"/dev/null"_s, path));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);

    ObservationStore store(m_dir->path());
    QString message, error;
    QVERIFY(!store.open(&message));
    QVERIFY2(message.contains(said), qPrintable(message));
    // The rows of the run wait, as for a path broken while running.
    QVERIFY(!store.store(nancyAt(Eleven), &error));
    // The write error is the cause itself, the same text as in the open message.
    QCOMPARE(error, said);
    QVERIFY(!store.store(nancyAt(Eleven.addSecs(3600)), &error));
    QVERIFY(!store.retryPending(&error));
    // Both refused rows wait in memory, because a retry with the path still blocked also fails.
    QCOMPARE(store.pendingCount(), 2);

    // Mended: the next try opens the file and writes them, in order.
    QVERIFY(what == u"directory" ? QDir(path).removeRecursively() : QFile::remove(path));
    QVERIFY2(store.retryPending(&error), qPrintable(error));
    QCOMPARE(store.pendingCount(), 0);
    QVERIFY(store.isOpen());
    // Once the file can be used again, the store says so in a notice.
    QVERIFY(store.takeNotice().contains(u"de nouveau utilisable"_s));
    QCOMPARE(hoursIn(path), u"11,12"_s);
}

void TestObservationStore::fileRefusingWritesAtStartIsOpenedAgain()
{
    const QString folder = m_dir->path();
    // The scenario runs in a child process, so the mode changes below take effect even when the
    // tests run as root.
    QVERIFY(unprivileged(folder, [folder] {
        const QString path = folder + u"/observations.sqlite"_s;
        {
            ObservationStore first(folder);
            QString message, error;
            CHECK(first.open(&message) && first.store(nancyAt(Eleven.addSecs(-3600)), &error));
        }
        // With the file read-only, open's result is not checked: only the refused write and its
        // waiting row matter here.
        CHECK(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
        ObservationStore store(folder);
        QString message, error;
        store.open(&message);
        CHECK(!store.store(nancyAt(Eleven), &error));
        CHECK(!store.retryPending(&error));
        CHECK(store.pendingCount() == 1);
        // Mended: the connection opened read-only is not the one tried again.
        CHECK(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        CHECK(store.retryPending(&error));
        CHECK(store.store(nancyAt(Eleven.addSecs(3600)), &error));
        // 10:00 from the first store, 11:00 from the wait, and 12:00 written directly.
        CHECK(hoursIn(path) == u"10,11,12"_s);
        return true;
    }));
}

void TestObservationStore::backupCopiedOverTheFileIsTakenUp()
{
    // A backup of 05:00, as a person keeps one.
    const QString elsewhere = m_dir->filePath(u"backup"_s);
    {
        ObservationStore backup(elsewhere);
        QString message, error;
        QVERIFY(backup.open(&message));
        QVERIFY(backup.store(nancyAt(Eleven.addSecs(-6 * 3600)), &error));
    }
    // The backup's bytes hold only the 05:00 row.
    const QByteArray backupBytes = TestSupport::readWholeFile(elsewhere + u"/observations.sqlite"_s);

    const QString folder = m_dir->filePath(u"history"_s);
    const QString path = folder + u"/observations.sqlite"_s;
    auto store = std::make_unique<ObservationStore>(folder);
    QString message, error;
    QVERIFY(store->open(&message));
    QVERIFY(store->store(nancyAt(Eleven), &error));
    QVERIFY(store->store(nancyAt(Eleven.addSecs(3600)), &error));
    const quint64 inode = inodeOf(path);

    // "cp backup.sqlite observations.sqlite": the same file, its bytes replaced.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(backupBytes), backupBytes.size());
    }
    // The copy rewrote the same file; it did not put another file at the path.
    QCOMPARE(inodeOf(path), inode);
    // The next write must notice the rewritten content, put back the two rows written so far, and
    // then add 13:00.
    QVERIFY2(store->store(nancyAt(Eleven.addSecs(2 * 3600)), &error), qPrintable(error));
    const QString notice = store->takeNotice();
    QVERIFY2(notice.contains(u"récrit sur place pendant la marche"_s), qPrintable(notice));
    // The notice counts the two observations of this run that were put back.
    QVERIFY2(notice.contains(u" ; les 2 observation(s) de cette marche y sont remises"_s), qPrintable(notice));
    // 05:00 from the backup, plus 11:00, 12:00 and 13:00.
    QCOMPARE(store->all(u"LFSN"_s).size(), 4);
    store.reset();

    // Nothing of the backup and nothing of the run lost, once closed.
    QCOMPARE(hoursIn(path), u"05,11,12,13"_s);
    QCOMPARE(scalar(path, u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
}

void TestObservationStore::signsAreShortWithTheWholeTextBeside_data()
{
    // Each sign as the store leaves it in a real case, and its short line.
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("shortText");
    QTest::newRow("refused at the start") << u"directory at start"_s
                                          << u"Historique indisponible : c'est un dossier, pas un fichier"_s;
    QTest::newRow("replaced by a directory while running")
        << u"directory while running"_s << u"Historique remplacé pendant la marche : c'est un dossier, pas un fichier"_s;
    QTest::newRow("not a database, moved aside") << u"not a database"_s
                                                 << u"Historique abîmé mis de côté (pas une base de données)"_s;
    QTest::newRow("rows waiting for a directory") << u"waiting"_s
                                                  << u"Historique en attente : c'est un dossier, pas un fichier ; 1 observation(s) en mémoire"_s;
}

void TestObservationStore::signsAreShortWithTheWholeTextBeside()
{
    QFETCH(QString, what);
    QFETCH(QString, shortText);
    const QString path = m_dir->filePath(u"observations.sqlite"_s);
    // In these rows a directory blocks the path from the start.
    if (what == u"directory at start" || what == u"waiting")
        QVERIFY(QDir().mkpath(path));
    if (what == u"not a database")
        QVERIFY(TestSupport::writeWholeFile(path, "not a database\n"));
    ObservationStore store(m_dir->path());
    QString message, error;
    store.open(&message);
    StoreSign sign;
    if (what == u"directory while running") {
        QVERIFY(store.store(nancyAt(Eleven), &error));
        // The file is moved away and replaced by a directory while the store runs, so the next
        // write meets the directory.
        QVERIFY(QFile::rename(path, path + u".old"_s));
        QVERIFY(QDir().mkpath(path));
        QVERIFY(!store.store(nancyAt(Eleven.addSecs(3600)), &error));
        // storeSign makes the short line and the whole text from a notice or message;
        // storeWaitSign does the same from a refused write's error.
        sign = storeSign(store.takeNotice(), store);
    } else if (what == u"waiting") {
        QVERIFY(!store.store(nancyAt(Eleven), &error));
        sign = storeWaitSign(store, error);
    } else {
        sign = storeSign(message, store);
    }
    QCOMPARE(sign.shortText, shortText);
    // The whole text names the path, once.
    QCOMPARE(sign.fullText.count(path), 1);
    // The whole text must not say the history is taken up again.
    QVERIFY2(!sign.fullText.contains(u"est repris"_s), qPrintable(sign.fullText));
}

void TestObservationStore::rowsWaitingAtQuitAreKeptBeside()
{
    const QString path = m_dir->filePath(u"observations.sqlite"_s);
    QVERIFY(QDir().mkpath(path));  // refused all the run
    {
        ObservationStore store(m_dir->path());
        QString message, error;
        QVERIFY(!store.open(&message));
        QVERIFY(!store.store(nancyAt(Eleven), &error));
        QVERIFY(!store.store(nancyAt(Eleven.addSecs(3600), u"LFSN 121200Z\tAUTO 9999 08/03 Q1014"_s), &error));
        // The return value counts rows lost, here 0; the two waiting rows are written to a file
        // beside the path.
        QCOMPARE(store.setAsideWaiting(&message), 0);
        QVERIFY2(message.startsWith(u"2 observation(s) en attente gardée(s) dans "_s + path + u".waiting-"_s),
                 qPrintable(message));
        QCOMPARE(store.pendingCount(), 0);
    }
    {
        // One quit without asking: the destructor sets them aside too.
        ObservationStore store(m_dir->path());
        QString message, error;
        QVERIFY(!store.open(&message));
        QVERIFY(!store.store(nancyAt(Eleven.addSecs(2 * 3600)), &error));
    }
    const QStringList waiting = QDir(m_dir->path()).entryList({u"observations.sqlite.waiting-*"_s}, QDir::Files);
    // Two waiting files, one from each of the two stores.
    QCOMPARE(waiting.size(), 2);
    // And one that is no file of ours: its lines are no rows.
    QVERIFY(TestSupport::writeWholeFile(path + u".waiting-junk"_s, "junk\tjunk\n\x01\x02\n"));

    // With the directory gone, open takes up three rows from the two kept files and none from the
    // junk file; after it, no waiting file remains, the junk one included.
    QVERIFY(QDir(path).removeRecursively());
    ObservationStore store(m_dir->path());
    QString message;
    QVERIFY2(store.open(&message), qPrintable(message));
    QCOMPARE(store.takeNotice(), u"3 observation(s) gardée(s) à la dernière fermeture reprise(s) dans l'historique"_s);
    QCOMPARE(hoursIn(path), u"11,12,13"_s);
    QCOMPARE(store.latest(u"LFSN"_s)->report, nancyAt(Eleven).report);
    QCOMPARE(QDir(m_dir->path()).entryList({u"observations.sqlite.waiting-*"_s}, QDir::Files), QStringList());
}

void TestObservationStore::rowsWaitingAtQuitWithNowhereToGoAreCounted()
{
    const QString folder = m_dir->filePath(u"history"_s);
    QVERIFY(QDir().mkpath(folder + u"/observations.sqlite"_s));
    QVERIFY(unprivileged(m_dir->path(), [folder] {
        // When root made the folder, the lowered user cannot change its mode but cannot write in
        // it either; run without root, the folder is made read-only here.
        CHECK(::chmod(QFile::encodeName(folder).constData(), 0555) == 0 || ::geteuid() != 0);
        ObservationStore store(folder);
        QString message, error;
        CHECK(!store.open(&message));
        CHECK(!store.store(nancyAt(Eleven), &error));
        CHECK(!store.store(nancyAt(Eleven.addSecs(3600)), &error));
        // Both rows count as lost, and the message gives the lack of permission as the cause.
        CHECK(store.setAsideWaiting(&message) == 2);
        CHECK(message.startsWith(u"2 observation(s) en attente perdue(s) : "_s));
        CHECK(message.contains(u"pas la permission"_s));
        return true;
    }));
}

void TestObservationStore::anotherRunningCopyIsNoUncleanStop()
{
    // Two copies share the file: the second finds it "running", and that is no crash.
    QString message;
    auto first = std::make_unique<ObservationStore>(m_dir->path());
    QVERIFY(first->open(&message));
    // A new file left by no earlier run needs no check at open.
    QVERIFY(!first->checkedAtOpen());
    {
        ObservationStore second(m_dir->path());
        QVERIFY(second.open(&message));
        // The second copy finds the first still running, and must not take that for an unclean
        // stop.
        QVERIFY(!second.checkedAtOpen());
    }
    // The first store is closed cleanly, so the third finds no unclean stop either.
    first.reset();
    ObservationStore third(m_dir->path());
    QVERIFY(third.open(&message));
    QVERIFY(!third.checkedAtOpen());
}

QTEST_GUILESS_MAIN(TestObservationStore)
#include "tst_observationstore.moc"
