#pragma once

#include "storesign.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <type_traits>

class ObservationStore;
class QThread;
class QTimer;
class Signs;
struct StoredAlert;
struct StoredObservation;

// The history of observations as the program runs it: opened once (after
// the window's first paint, or at once without a window), every report kept
// as it comes, rows the file refused kept in memory and tried again every few
// seconds, in order, and the sign of what happened to the file on the way.
//
// The file lives on a thread of its own: another copy's lock makes a write
// wait two seconds, and twenty thousand rows caught up after an outage take
// ten; the window's thread never waits for either. Every call goes to that
// thread in the order it was made, and its answer comes back as a call on the
// asker's thread, dropped when the asker is gone.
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
    // Closes the history as close() does.
    ~HistoryKeeper() override;

    // Opens the file the first time it is called; available() says when it is.
    void open();
    // Whether the file was open at its last answer: what it knows can be
    // shown. availableChanged() tells each change, a file mended after a
    // refused start included.
    bool isAvailable() const { return m_available; }
    // Rows waiting in memory at the last answer.
    qsizetype waitingCount() const { return m_waiting; }
    // Where the file is (nothing is read).
    QString path() const;

    // Runs `work(ObservationStore &)` on the history's thread after every
    // call made before it, then `then(result)` on `context`'s thread, unless
    // `context` is gone by then. Without a history (none kept, not opened
    // yet, closed) `work` is not run and `then` gets a default result.
    // Reads check isOpen() themselves: a file refused at the start still
    // keeps rows waiting.
    template <typename Work, typename Then>
    void withStore(Work work, QObject *context, Then then);
    // The same, with nothing to answer.
    template <typename Work>
    void withStore(Work work)
    {
        post([work](ObservationStore *store) mutable {
            if (store)
                work(*store);
        });
    }

    enum class Outcome { NotKept, Written, Waiting };
    // Keeps a report: into the file, or waiting in memory for it; not at all
    // without a history. `then` is told which, on `context`'s thread.
    void keep(const StoredObservation &observation, QObject *context, std::function<void(Outcome)> then = {});

    // Keeps an alert the board raised, after the rows it came with; not at
    // all without a history. Refused, it waits with them.
    void keepAlert(const StoredAlert &alert);

    // Tries the rows still waiting once more, then writes them to a file of
    // their own beside the history, which the next start takes in. `then`
    // gets how many could go nowhere (0 when all went somewhere) and a
    // message in French saying where they went or why they are lost.
    void setAsideWaiting(QObject *context, std::function<void(qsizetype lost, const QString &message)> then);

    // Lets the calls made so far finish (each bounded by the file's short
    // wait for a lock), sets aside the rows still waiting, and closes the
    // file cleanly (a clean stop, so the next start checks nothing); later
    // calls are dropped. Waits for all of it: the one call that blocks, at quit.
    void close();

signals:
    // The file became open (opened, or mended after a refused start) or was lost.
    void availableChanged(bool available);

private:
    // What a call left the file as, read on the history's thread.
    struct State
    {
        bool open = false;
        qsizetype waiting = 0;
        bool alertsWaiting = false;
        bool written = false;
        // Rows wait a moment for another copy's lock: no news yet.
        bool quiet = false;
        StoreSign notice;
        StoreSign waitSign;
    };
    static State stateAfter(ObservationStore &store, bool written, const QString &error);
    void post(std::function<void(ObservationStore *)> task);
    void answer(std::function<void()> call);
    void retry();
    void showState(const State &state, bool outcome);

    QString m_folder;
    std::function<QDateTime()> m_clockUtc;
    Signs *m_signs = nullptr;
    QThread *m_thread = nullptr;
    QObject *m_onThread = nullptr;  // lives on m_thread: where calls are queued
    // Made, used and destroyed on m_thread only.
    std::unique_ptr<ObservationStore> m_store;
    QTimer *m_retry = nullptr;
    bool m_retrying = false;
    bool m_opened = false;
    bool m_closed = false;
    bool m_available = false;
    qsizetype m_waiting = 0;
    bool m_writeFailed = false;
    QString m_sign;
};

template <typename Work, typename Then>
void HistoryKeeper::withStore(Work work, QObject *context, Then then)
{
    using Result = std::invoke_result_t<Work &, ObservationStore &>;
    const QPointer<QObject> receiver(context);
    post([this, work, receiver, then](ObservationStore *store) mutable {
        if constexpr (std::is_void_v<Result>) {
            if (store)
                work(*store);
            answer([receiver, then]() mutable {
                if (receiver)
                    then();
            });
        } else {
            Result result = store ? work(*store) : Result{};
            answer([receiver, then, result = std::move(result)]() mutable {
                if (receiver)
                    then(std::move(result));
            });
        }
    });
}
