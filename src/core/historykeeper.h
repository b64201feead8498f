#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class ObservationStore;
class QTimer;
class Signs;
struct StoredAlert;
struct StoredObservation;

// The history of observations as the program runs it: opened once (after
// the window's first paint, or at once without a window), every report kept
// as it comes, rows the file refused kept in memory and tried again every few
// seconds, in order, and the sign of what happened to the file on the way.
class HistoryKeeper : public QObject
{
    Q_OBJECT

public:
    // Rows waiting for another copy's lock are tried again this often.
    static constexpr int RetryMs = 5000;
    // The source of the history's sign.
    static inline const QString SignSource = QStringLiteral("store");

    // An empty `folder` keeps nothing.
    HistoryKeeper(QString folder, std::function<QDateTime()> clockUtc, Signs *signs, QObject *parent = nullptr);
    ~HistoryKeeper() override;

    // Opens the file the first time it is called; true when it was opened
    // by this call (what it knows can then be shown).
    bool open();
    // The history, once opened; null when none is kept or it could not be opened.
    ObservationStore *store() const;

    enum class Outcome { NotKept, Written, Waiting };
    // Keeps a report: into the file now, or waiting in memory for it; not
    // at all without a history.
    Outcome keep(const StoredObservation &observation);

    // Keeps an alert the board raised, after the rows it came with; not at
    // all without a history.
    void keepAlert(const StoredAlert &alert);
    // The latest alerts kept, newest first; none without a history.
    QList<StoredAlert> recentAlerts(int count) const;

    // Closes the file cleanly (a clean stop, so the next start checks
    // nothing); later reports are not kept.
    void close();

private:
    void retry();
    void showOutcome(bool written, const QString &error);

    QString m_folder;
    std::function<QDateTime()> m_clockUtc;
    Signs *m_signs = nullptr;
    std::unique_ptr<ObservationStore> m_store;
    QTimer *m_retry = nullptr;
    bool m_writeFailed = false;
    bool m_closed = false;
    QString m_sign;
};
