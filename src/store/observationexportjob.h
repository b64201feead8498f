#pragma once

#include "observationexport.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// One export on a thread of its own, so that the window that asked for it
// stays responsive: its progress comes back as signals on the window's
// thread, at most once per thousandth; cancel() stops it at the next few
// hundred rows and leaves no file behind.
class ObservationExportJob : public QObject
{
    Q_OBJECT

public:
    ObservationExportJob(const QString &storePath, const QString &station, const QString &target,
                         QObject *parent = nullptr);
    // Cancels and waits for the thread: an export never outlives its job.
    ~ObservationExportJob() override;

    void start();
    void cancel();
    bool isRunning() const;
    QString target() const { return m_target; }
    // "Export terminé : 1 234 observations de LFSO dans /chemin/LFSO.csv".
    static QString writtenText(qint64 rows, const QString &station, const QString &target);

signals:
    void progressed(qint64 done, qint64 total);
    // `message` says in French where the rows went and how many, or why it
    // failed; empty when cancelled.
    void finished(ExportOutcome outcome, const QString &message);

private:
    struct Shared
    {
        std::atomic<bool> cancelled{false};
        std::atomic<qint64> told{-1};  // the thousandth last told
        std::atomic<qint64> rows{0};   // written so far
        ExportOutcome outcome = ExportOutcome::Failed;
        QString error;
    };

    QString m_storePath;
    QString m_station;
    QString m_target;
    std::shared_ptr<Shared> m_shared;
    QThread *m_thread = nullptr;
};
