/*
 * Tests exportObservationsCsv, which streams one station's rows from the history file into a CSV
 * target, and ObservationExportJob, which runs that export on a thread of its own. Before each
 * test, init opens a new ObservationStore in a fresh temporary folder and makes a separate output
 * folder. fill writes rows directly into the store's SQLite file. The streamed output must match
 * observationsCsv over store.all byte for byte. When an export ends early, the outcome and French
 * message are checked, and the earlier target must be unchanged with no leftover file beside it.
 */
#include "observationexport.h"
#include "observationexportjob.h"
#include "observationstore.h"
#include "testsupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A fixed UTC hour that fill counts back from, so row times do not depend on the machine's clock.
const QDateTime Eleven(QDate(2026, 12, 12), QTime(11, 0), Qt::UTC);

} // namespace

// Lets the ExportOutcome argument of finished be read back from the signal spy through
// QVariant::value.
Q_DECLARE_METATYPE(ExportOutcome)

// The export written a row at a time: the same bytes as the CSV made whole
// in memory, and a target that is either the whole file or left as it was.
class TestObservationExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sameBytesAsTheWholeCsv();
    void endedEarlyLeavesTheTargetAsItWas_data();
    void endedEarlyLeavesTheTargetAsItWas();
    void jobRunsOnItsOwnThreadAndCancels();

private:
    // Kept by the store, with two other stations between them.
    QList<StoredObservation> fill(int hours);
    // Names every file in the output folder, hidden ones included, joined by blanks; this shows a
    // temporary file left beside the target.
    QString exportedFiles() const;

    // Declared before the store, so when the test object is destroyed the store goes first and the
    // folder after it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ObservationStore> m_store;
    // The export folder is kept apart from the history, so exportedFiles sees only what an export
    // wrote.
    QString m_out;
};

void TestObservationExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<ObservationStore>(m_dir->filePath(u"history"_s));
    QString message;
    QVERIFY(m_store->open(&message));
    m_out = m_dir->filePath(u"out"_s);
    QVERIFY(QDir().mkpath(m_out));
}

QList<StoredObservation> TestObservationExport::fill(int hours)
{
    // Every kind of field: a quote and a comma to escape, accents in the
    // trend, a report with no facts at all.
    const QStringList reports = {u"LFSN %1 AUTO 24010KT 9999 BKN035 08/03 Q1015 TEMPO 4000 -RA"_s,
                                 u"LFSN %1 00000KT 0800 FG VV002 M01/M01 Q1030"_s,
                                 u"LFSN %1 \"quoted\", with a comma"_s, u"LFSN %1 NIL"_s};
    // In one transaction beside the store, as another copy would write them: quick.
    QList<StoredObservation> kept;
    {
        // The connection has its own name so it cannot clash with the store's. The database and
        // query live in the inner block, so no handle is left when removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"fill"_s);
        db.setDatabaseName(m_store->path());
        QSqlQuery q(db);
        // One transaction holds all the inserts; once ok turns false, the loop stops and the
        // commit below is skipped.
        bool ok = db.open() && q.exec(u"BEGIN"_s);
        for (int h = 0; ok && h < hours; ++h) {
            // Hours count back from Eleven: with hours = 3, the rows fall at 08:00, 09:00 and
            // 10:00, the last one an hour before Eleven.
            const QDateTime at = Eleven.addSecs(3600LL * (h - hours));
            const QString group = at.toString(u"ddHHmm'Z'"_s);
            // Each row is fetched five minutes after it was observed, and the report cycles
            // through the four templates hour by hour.
            const StoredObservation o{u"LFSN"_s, at, at.addSecs(300), reports[h % reports.size()].arg(group)};
            // Each hour also gets an LFSO row, so an LFSN export has to select its rows from among
            // those of another station.
            for (const StoredObservation &row : {o, StoredObservation{u"LFSO"_s, at, at, u"LFSO"_s}}) {
                q.prepare(u"INSERT INTO observation VALUES (?, ?, ?, ?)"_s);
                q.addBindValue(row.station);
                q.addBindValue(ObservationStore::timeText(row.observedUtc));
                q.addBindValue(ObservationStore::timeText(row.fetchedUtc));
                q.addBindValue(row.report);
                ok = ok && q.exec();
            }
            // Only the LFSN row is returned, because that is what an LFSN export should contain.
            kept.append(o);
        }
        // If any insert or the commit fails, an empty list is returned; callers check for that.
        if (!ok || !q.exec(u"COMMIT"_s))
            kept.clear();
    }
    QSqlDatabase::removeDatabase(u"fill"_s);
    return kept;
}

QString TestObservationExport::exportedFiles() const
{
    return QDir(m_out).entryList(QDir::Files | QDir::Hidden).join(u' ');
}

void TestObservationExport::sameBytesAsTheWholeCsv()
{
    // Past the 256 KiB at which the export writes its buffer out, three times:
    // a slip that rewrote the buffer's start or dropped its tail shows here.
    constexpr int Rows = 8000;
    const QList<StoredObservation> kept = fill(Rows);
    QCOMPARE(kept.size(), Rows);
    // A correction of one hour: its row once, the corrected text, marked.
    QString error;
    // A second text for an hour already stored, fetched later: the export must show this one once,
    // with its corrected mark.
    const QString correction = kept[5].report + u" COR"_s;
    QVERIFY(m_store->store(StoredObservation{u"LFSN"_s, kept[5].observedUtc, kept[5].fetchedUtc.addSecs(600), correction},
                           &error));
    const QString target = m_out + u"/LFSN.csv"_s;
    QList<qint64> told;
    const ExportOutcome outcome = exportObservationsCsv(m_store->path(), u"LFSN"_s, target,
                                                        [&told](qint64 done, qint64 total) {
                                                            told.append(done);
                                                            return total == Rows;
                                                        },
                                                        &error);
    QCOMPARE(outcome, ExportOutcome::Written);
    // The reference is the in-memory CSV of the same station, built from the rows the store
    // returns.
    const QByteArray expected = observationsCsv(m_store->all(u"LFSN"_s));
    // The expected CSV must be longer than three buffers, so the comparison crosses every point
    // where a buffer is flushed.
    QVERIFY2(expected.size() > 3 * 256 * 1024, qPrintable(QString::number(expected.size())));
    const QByteArray written = TestSupport::readWholeFile(target);
    // Only the first 600 bytes of each are logged, enough to see a header or early row go wrong.
    if (written != expected)
        qWarning().noquote() << "written:" << written.left(600) << "\nexpected:" << expected.left(600);
    QCOMPARE(written, expected);
    // Exactly one data row ends with the corrected mark; the header, whose last column has the
    // same name, is cut off first.
    QCOMPARE(written.mid(written.indexOf('\n')).count(";corrig\xC3\xA9\r\n"), 1);  // past the header
    // The observed time between two separators matches the time field of a single row; it must
    // occur only once, and that row must carry the corrected text.
    const QByteArray observed = ';' + ObservationStore::timeText(kept[5].observedUtc).toUtf8() + ';';
    const qsizetype row = written.indexOf(observed);
    QVERIFY(written.indexOf(observed, row + 1) < 0);
    QVERIFY(written.mid(row, written.indexOf('\n', row) - row).contains(correction.toUtf8()));
    // Progress values never go down.
    QVERIFY(std::is_sorted(told.begin(), told.end()));
    QCOMPARE(told.first(), 0);
    // Progress starts at 0 and ends at the full row count.
    QCOMPARE(told.last(), Rows);
    QCOMPARE(exportedFiles(), u"LFSN.csv"_s);
}

void TestObservationExport::endedEarlyLeavesTheTargetAsItWas_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    QTest::newRow("cancelled") << u"cancel"_s << int(ExportOutcome::Cancelled) << QString();
    QTest::newRow("disk full") << u"full"_s << int(ExportOutcome::Failed) << u"disque plein"_s;
    QTest::newRow("no history file") << u"no history"_s << int(ExportOutcome::Failed)
                                     << u"illisible (fichier ou dossier absent)"_s;
    QTest::newRow("a folder that is not there") << u"no folder"_s << int(ExportOutcome::Failed)
                                                << u"(fichier ou dossier absent)"_s;
}

void TestObservationExport::endedEarlyLeavesTheTargetAsItWas()
{
    QFETCH(QString, how);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    // 3000 rows make the export long enough to reach the 1024-row cancel point and to outgrow the
    // 64 KiB limit.
    QVERIFY(!fill(3000).isEmpty());
    // In the no-folder row the target's parent does not exist, so no earlier file is written
    // there.
    const QString target = how == u"no folder" ? m_out + u"/gone/LFSN.csv"_s : m_out + u"/LFSN.csv"_s;
    const QByteArray before = "an earlier export\r\n";
    if (how != u"no folder")
        QVERIFY(TestSupport::writeWholeFile(target, before));
    // A path in the temporary folder where no file was ever made.
    const QString history = how == u"no history" ? m_dir->filePath(u"none.sqlite"_s) : m_store->path();
    QString error;
    ExportOutcome got;
    {
        // 64 KiB: the header and a few hundred rows go, the rest cannot.
        std::optional<TestSupport::ScopedFileSizeLimit> full;
        // The limit is kept in an optional, so it applies only in the disk-full row. It is lifted
        // when the block ends, before the target is read back.
        if (how == u"full")
            full.emplace(64 * 1024);
        // In the cancel row the callback returns false once 1024 rows are reported done; in the
        // other rows it never stops the export.
        got = exportObservationsCsv(history, u"LFSN"_s, target,
                                    [&how](qint64 done, qint64) { return how != u"cancel" || done < 1024; }, &error);
    }
    QCOMPARE(int(got), outcome);
    // An empty expected message means there must be no error text at all, as after a cancel;
    // otherwise the cause must appear in it.
    QVERIFY2(message.isEmpty() ? error.isEmpty() : error.contains(message), qPrintable(error));
    if (!message.isEmpty())
        QVERIFY2(error.startsWith(u"Export non enregistré : "_s), qPrintable(error));
    if (how != u"no folder") {
        QCOMPARE(TestSupport::readWholeFile(target), before);
        QCOMPARE(exportedFiles(), u"LFSN.csv"_s);  // no part of a file left beside it
    } else {
        QVERIFY(exportedFiles().isEmpty());
    }
}

void TestObservationExport::jobRunsOnItsOwnThreadAndCancels()
{
    QVERIFY(!fill(3000).isEmpty());
    const QString target = m_out + u"/LFSN.csv"_s;
    {
        // Each job is destroyed at the end of its block, after finished has been seen.
        ObservationExportJob job(m_store->path(), u"LFSN"_s, target);
        QSignalSpy progressed(&job, &ObservationExportJob::progressed);
        QSignalSpy finished(&job, &ObservationExportJob::finished);
        job.start();
        // wait runs the event loop until finished arrives from the job's thread, or until the
        // spy's default timeout.
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().at(0).value<ExportOutcome>(), ExportOutcome::Written);
        QVERIFY(!progressed.isEmpty());
        // The last progress signal carries both done and total equal to the row count.
        QCOMPARE(progressed.last(), (QVariantList{qint64(3000), qint64(3000)}));
        // For 3000 rows the job may send at most 1001 progress signals, so it cannot signal once
        // per row.
        QVERIFY(progressed.size() <= 1001);
    }
    // Removed, so that the cancelled job below is judged by whether any file appears.
    QVERIFY(QFile::remove(target));
    {
        // Cancelled as soon as it tells anything: no file.
        ObservationExportJob job(m_store->path(), u"LFSN"_s, target);
        QSignalSpy finished(&job, &ObservationExportJob::finished);
        // cancel runs in this thread when the first progress signal is delivered during
        // finished.wait.
        connect(&job, &ObservationExportJob::progressed, &job, &ObservationExportJob::cancel);
        job.start();
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().at(0).value<ExportOutcome>(), ExportOutcome::Cancelled);
        // A cancelled export carries an empty message.
        QCOMPARE(finished.first().at(1).toString(), QString());
    }
    QVERIFY(exportedFiles().isEmpty());
    {
        // A job let go while it runs stops and takes its file with it.
        auto job = std::make_unique<ObservationExportJob>(m_store->path(), u"LFSN"_s, target);
        job->start();
        // The job is destroyed while it may still be running.
        job.reset();
    }
    // The export may finish before the reset, so a whole target is accepted; a part file never is.
    QVERIFY(exportedFiles().isEmpty() || exportedFiles() == u"LFSN.csv"_s);
    QVERIFY(!exportedFiles().contains(u".part-"_s));
}

QTEST_GUILESS_MAIN(TestObservationExport)
#include "tst_observationexport.moc"
