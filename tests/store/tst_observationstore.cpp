#include "observationstore.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime Eleven(QDate(2026, 12, 12), QTime(11, 0), Qt::UTC);

StoredObservation nancyAt(const QDateTime &observed, const QString &report = u"LFSN 121100Z AUTO 24010KT 9999 FEW040 08/03 Q1015"_s)
{
    return StoredObservation{u"LFSN"_s, observed, observed.addSecs(7 * 60), report};
}

// Reads the file through a connection of its own, as another program would.
QVariant scalar(const QString &path, const QString &sql)
{
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"peek"_s);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                value = q.value(0);
        }
    }
    QSqlDatabase::removeDatabase(u"peek"_s);
    return value;
}

} // namespace

class TestObservationStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void roundTripAndSchema();
    void sameReportTwiceIsOneRow();
    void anotherHourIsAnotherRow();
    void brokenFileIsMovedAside_data();
    void brokenFileIsMovedAside();
    void newerSchemaIsLeftAlone();
    void unusableFolderIsSaid();
    void fullDiskLeavesNoHalfRow();
    void lockedPastTheBusyWaitFails();
    void twoCopiesWriteAtTheSameTime();
    void csvHeaderAndRow();

private:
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
    QCOMPARE(store.path(), folder + u"/observations.sqlite"_s);

    const StoredObservation o = nancyAt(Eleven);
    QString error;
    QVERIFY2(store.store(o, &error), qPrintable(error));
    QCOMPARE(store.latest(u"LFSN"_s), o);
    QCOMPARE(store.latest(u"LFSO"_s), std::nullopt);

    QCOMPARE(scalar(store.path(), u"PRAGMA user_version"_s).toInt(), ObservationStore::SchemaVersion);
    QCOMPARE(scalar(store.path(), u"PRAGMA journal_mode"_s).toString(), u"wal"_s);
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
    QVERIFY(store.store(nancyAt(Eleven), &error));
    QCOMPARE(store.all(u"LFSN"_s), (QList<StoredObservation>{nancyAt(Eleven), later}));
    QCOMPARE(store.latest(u"LFSN"_s), later);
    QCOMPARE(store.since(u"LFSN"_s, Eleven.addSecs(60)), QList<StoredObservation>{later});
}

void TestObservationStore::brokenFileIsMovedAside_data()
{
    QTest::addColumn<bool>("damageADatabase");
    QTest::newRow("not a database") << false;
    QTest::newRow("a database with damaged pages") << true;
}

void TestObservationStore::brokenFileIsMovedAside()
{
    QFETCH(bool, damageADatabase);
    const QString path = m_dir->filePath(u"observations.sqlite"_s);
    if (damageADatabase) {
        {
            ObservationStore store(m_dir->path());
            QString message, error;
            QVERIFY(store.open(&message));
            for (int h = 0; h < 200; ++h)
                QVERIFY(store.store(nancyAt(Eleven.addSecs(-3600 * h), QString(300, u'X')), &error));
        }
        QByteArray bytes = TestSupport::readWholeFile(path);
        QVERIFY(bytes.size() > 8192);
        for (qsizetype i = 4096; i < 8192; ++i)
            bytes[i] = char(0x5A);
        QVERIFY(TestSupport::writeWholeFile(path, bytes));
    } else {
        QVERIFY(TestSupport::writeWholeFile(path, "This is a bulletin, not a database.\n"));
    }
    const QByteArray broken = TestSupport::readWholeFile(path);

    ObservationStore store(m_dir->path());
    QString message, error;
    QVERIFY2(store.open(&message), qPrintable(message));
    QVERIFY(store.brokenPath().startsWith(path + u".broken-"_s));
    QVERIFY2(message.contains(store.brokenPath()), qPrintable(message));
    QCOMPARE(TestSupport::readWholeFile(store.brokenPath()), broken);
    QVERIFY(store.store(nancyAt(Eleven), &error));
    QCOMPARE(store.all(u"LFSN"_s).size(), 1);
}

void TestObservationStore::newerSchemaIsLeftAlone()
{
    const QString path = m_dir->filePath(u"observations.sqlite"_s);
    {
        ObservationStore store(m_dir->path());
        QString message;
        QVERIFY(store.open(&message));
    }
    scalar(path, u"PRAGMA user_version = 7"_s);
    QCOMPARE(scalar(path, u"PRAGMA user_version"_s).toInt(), 7);
    ObservationStore store(m_dir->path());
    QString message;
    QVERIFY(!store.open(&message));
    QVERIFY2(message.contains(u"version plus récente"_s), qPrintable(message));
    QVERIFY(store.brokenPath().isEmpty());
    QCOMPARE(scalar(path, u"PRAGMA user_version"_s).toInt(), 7);
}

void TestObservationStore::unusableFolderIsSaid()
{
    // A folder that cannot be made, whoever runs the test: a file is in the way.
    QVERIFY(TestSupport::writeWholeFile(m_dir->filePath(u"file"_s), "x"));
    ObservationStore store(m_dir->filePath(u"file/cirrolink"_s));
    QString message, error;
    QVERIFY(!store.open(&message));
    QVERIFY2(message.startsWith(u"Historique indisponible"_s), qPrintable(message));
    QVERIFY(!store.store(nancyAt(Eleven), &error));
}

void TestObservationStore::fullDiskLeavesNoHalfRow()
{
    ObservationStore store(m_dir->path());
    QString message, error;
    QVERIFY(store.open(&message));
    QVERIFY(store.store(nancyAt(Eleven), &error));
    const qint64 used = QFileInfo(store.path() + u"-wal"_s).size();
    {
        TestSupport::ScopedFileSizeLimit full{rlim_t(used)};
        QVERIFY(!store.store(nancyAt(Eleven.addSecs(3600), QString(20000, u'Y')), &error));
        QVERIFY(!error.isEmpty());
    }
    // The space back, the store goes on, and the failed row was never half kept.
    QVERIFY2(store.store(nancyAt(Eleven.addSecs(7200)), &error), qPrintable(error));
    const QList<StoredObservation> rows = store.all(u"LFSN"_s);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].observedUtc, Eleven.addSecs(7200));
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
        QVERIFY(q.exec(u"BEGIN EXCLUSIVE"_s));
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!store.store(nancyAt(Eleven), &error));
        QVERIFY(waited.elapsed() >= ObservationStore::BusyWaitMs - 100);
        QCOMPARE(error, u"fichier verrouillé par un autre programme"_s);
        QVERIFY(q.exec(u"ROLLBACK"_s));
        other.close();
    }
    QSqlDatabase::removeDatabase(u"other"_s);
    QVERIFY2(store.store(nancyAt(Eleven), &error), qPrintable(error));
}

void TestObservationStore::twoCopiesWriteAtTheSameTime()
{
    // Two programs' stores on one file, each writing in its own thread.
    constexpr int Rows = 150;
    const QString folder = m_dir->path();
    {
        ObservationStore first(folder);
        QString message;
        QVERIFY(first.open(&message));
    }
    const auto write = [folder](const QString &station, int *failures) {
        ObservationStore store(folder);
        QString message, error;
        if (!store.open(&message)) {
            *failures = Rows;
            return;
        }
        for (int i = 0; i < Rows; ++i) {
            if (!store.store(StoredObservation{station, Eleven.addSecs(-60 * i), Eleven, u"X"_s}, &error))
                ++*failures;
        }
    };
    int failuresA = 0, failuresB = 0;
    std::thread a(write, u"LFSN"_s, &failuresA);
    std::thread b(write, u"LFSO"_s, &failuresB);
    a.join();
    b.join();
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
    QCOMPARE(observationsCsv(rows),
             QByteArray("station,observed_utc,fetched_utc,report,VisibilityMetres,CloudBaseFeet,CeilingFeet,"
                        "ColourState,FlightCategory,Trend\r\n"
                        "LFSN,2026-12-12T11:00Z,2026-12-12T11:07Z,LFSN 121100Z 24010KT 9999 BKN035 08/03 Q1015 "
                        "TEMPO 4000 -RA,10000,3500,3500,BLU,VFR,"
                        "\"temporairement : visibilit\xC3\xA9 4000 m, pluie faible (\xC3\xA9tat GRN)\"\r\n"));
}

QTEST_GUILESS_MAIN(TestObservationStore)
#include "tst_observationstore.moc"
