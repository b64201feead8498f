#include "historykeeper.h"
#include "observationstore.h"
#include "signs.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

// The history as the program runs it, on a thread of its own: a caller that
// hands it rows goes on at once, whatever holds the file, and the rows go in
// in the order they were given.
class TestHistoryKeeper : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rowsHandedOverWhileAnotherCopyHoldsTheLockGoInOrderLater();
    void closeWritesWhatWasHandedOverAndLeavesACleanStop();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

const QDateTime Eleven(QDate(2026, 12, 12), QTime(11, 0), Qt::UTC);

StoredObservation nancyAt(const QDateTime &observed)
{
    return {u"LFSN"_s, observed, observed, u"LFSN %1Z 24010KT 9999 FEW040 08/03 Q1015"_s.arg(observed.toString(u"ddHHmm"_s))};
}

// The reports as written into the file, first written first.
QStringList writtenOrder(const QString &path)
{
    QStringList reports;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"reader"_s);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(u"SELECT report FROM observation ORDER BY rowid"_s, db);
            while (q.next())
                reports.append(q.value(0).toString());
        }
    }
    QSqlDatabase::removeDatabase(u"reader"_s);
    return reports;
}

} // namespace

void TestHistoryKeeper::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestHistoryKeeper::rowsHandedOverWhileAnotherCopyHoldsTheLockGoInOrderLater()
{
    Signs signs;
    HistoryKeeper history(m_dir->path(), [] { return Eleven.addSecs(2 * 3600); }, &signs);
    history.open();
    QTRY_VERIFY(history.isAvailable());

    // Another copy of the program is in the middle of its own write.
    QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
    other.setDatabaseName(history.path());
    QVERIFY(other.open());
    auto *holder = new QSqlQuery(other);
    QVERIFY(holder->exec(u"BEGIN EXCLUSIVE"_s));

    // The caller's loop goes on turning while the rows wait for the lock;
    // the other copy lets go after a few turns.
    int turns = 0;
    QTimer loop;
    loop.setInterval(1);
    connect(&loop, &QTimer::timeout, this, [&] {
        if (++turns == 5)
            holder->exec(u"ROLLBACK"_s);
    });
    loop.start();
    // Handed over out of time order: 12:00, then 11:00, then 13:00.
    const QList<QDateTime> given{Eleven.addSecs(3600), Eleven, Eleven.addSecs(2 * 3600)};
    QList<HistoryKeeper::Outcome> answers;
    for (const QDateTime &at : given)
        history.keep(nancyAt(at), this, [&answers](HistoryKeeper::Outcome outcome) { answers.append(outcome); });
    // Nothing answered yet: no call waited for the file.
    QVERIFY(answers.isEmpty());
    QTRY_COMPARE(answers.size(), 3);
    QVERIFY(turns >= 5);
    loop.stop();
    // On a machine slow enough that the first one gave up waiting, they wait
    // in memory: the next retry writes them, still in order.
    if (history.waitingCount() > 0)
        history.findChild<QTimer *>(u"storeRetry"_s)->start(1);
    QTRY_COMPARE(history.waitingCount(), 0);
    delete holder;
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"other"_s);

    QStringList expected;
    for (const QDateTime &at : given)
        expected.append(nancyAt(at).report);
    QCOMPARE(writtenOrder(history.path()), expected);
    QCOMPARE(TestSupport::allKept(&history, u"LFSN"_s).size(), 3);
}

void TestHistoryKeeper::closeWritesWhatWasHandedOverAndLeavesACleanStop()
{
    Signs signs;
    HistoryKeeper history(m_dir->path(), [] { return Eleven.addSecs(2 * 3600); }, &signs);
    history.open();
    // Handed over and closed at once, before any of it was answered.
    for (int hour = 0; hour < 3; ++hour)
        history.keep(nancyAt(Eleven.addSecs(3600 * hour)), this);
    history.close();
    QVERIFY(!QFile::exists(history.path() + u".running"_s));
    QCOMPARE(writtenOrder(history.path()).size(), 3);
    // Closed: later calls are dropped, and answered as such.
    bool answered = false;
    history.keep(nancyAt(Eleven.addSecs(4 * 3600)), this, [&answered](HistoryKeeper::Outcome outcome) {
        answered = outcome == HistoryKeeper::Outcome::NotKept;
    });
    QVERIFY(answered);
    // The next start finds a clean stop: it checks nothing.
    ObservationStore again(m_dir->path());
    QString message;
    QVERIFY(again.open(&message));
    QVERIFY(!again.checkedAtOpen());
}

QTEST_GUILESS_MAIN(TestHistoryKeeper)
#include "tst_historykeeper.moc"
