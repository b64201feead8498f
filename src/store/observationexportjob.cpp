/*
 * Runs one CSV export on a QThread and reports back on the job's own thread. The worker and the
 * job share a Shared block held by shared_ptr. The worker writes the row count, the last
 * thousandth told and the outcome. The job sets the cancel flag and reads the outcome once the
 * thread's finished signal arrives. A second start() does nothing.
 */
#include "observationexportjob.h"

#include "numberreading.h"

#include <QThread>

using namespace Qt::Literals::StringLiterals;

ObservationExportJob::ObservationExportJob(const QString &storePath, const QString &station, const QString &target,
                                           QObject *parent)
    : QObject(parent)
    , m_storePath(storePath)
    , m_station(station)
    , m_target(target)
    , m_shared(std::make_shared<Shared>())
{
}

ObservationExportJob::~ObservationExportJob()
{
    if (m_thread) {
        // The flag stops the export at its next progress call, so wait() does not run on to the
        // end of the file.
        m_shared->cancelled = true;
        m_thread->wait();
        delete m_thread;
    }
}

void ObservationExportJob::start()
{
    if (m_thread)
        return;
    const std::shared_ptr<Shared> shared = m_shared;
    m_thread = QThread::create([this, shared, storePath = m_storePath, station = m_station, target = m_target] {
        const auto progress = [this, shared](qint64 done, qint64 total) {
            shared->rows = done;
            // Progress is told once per thousandth: 250 of 1000 rows gives 250. A total of 0
            // counts as 1000, so an empty station still reports once.
            const qint64 thousandth = total > 0 ? done * 1000 / total : 1000;
            if (shared->told.exchange(thousandth) != thousandth) {
                // Queued to the job's thread; dropped with the job if it is gone.
                QMetaObject::invokeMethod(
                    this, [this, done, total] { emit progressed(done, total); }, Qt::QueuedConnection);
            }
            return !shared->cancelled.load();
        };
        shared->outcome = exportObservationsCsv(storePath, station, target, progress, &shared->error);
    });
    m_thread->setObjectName(QStringLiteral("export"));
    connect(m_thread, &QThread::finished, this, [this] {
        QString message;
        if (m_shared->outcome == ExportOutcome::Failed)
            message = m_shared->error;
        else if (m_shared->outcome == ExportOutcome::Written)
            message = writtenText(m_shared->rows, m_station, m_target);
        emit finished(m_shared->outcome, message);
    });
    m_thread->start(QThread::LowPriority);
}

QString ObservationExportJob::writtenText(qint64 rows, const QString &station, const QString &target)
{
    return u"Export terminé : %1 de %2 dans %3"_s.arg(
        rows == 1 ? u"1 observation"_s : NumberReading::frenchGrouped(rows) + u" observations"_s, station, target);
}

void ObservationExportJob::cancel()
{
    m_shared->cancelled = true;
}

bool ObservationExportJob::isRunning() const
{
    return m_thread && m_thread->isRunning();
}
