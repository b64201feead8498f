#include "historykeeper.h"

#include "observationstore.h"
#include "signs.h"

#include <QThread>
#include <QTimer>

#include <optional>

#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The history thread's niceness (Linux gives each thread its own).
constexpr int HistoryNice = 10;

} // namespace

HistoryKeeper::HistoryKeeper(QString folder, std::function<QDateTime()> clockUtc, Signs *signs, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_clockUtc(std::move(clockUtc))
    , m_signs(signs)
{
    m_retry = new QTimer(this);
    m_retry->setObjectName(u"storeRetry"_s);
    m_retry->setInterval(RetryMs);
    connect(m_retry, &QTimer::timeout, this, &HistoryKeeper::retry);
    if (m_folder.isEmpty())
        return;
    m_thread = new QThread(this);
    m_thread->setObjectName(u"history"_s);
    m_onThread = new QObject;
    m_onThread->moveToThread(m_thread);
    m_thread->start();
    // A catch-up of thousands of rows keeps a core busy for seconds: the
    // window's thread goes first whenever both want the processor.
    QMetaObject::invokeMethod(m_onThread, [] { ::setpriority(PRIO_PROCESS, ::gettid(), HistoryNice); },
                              Qt::QueuedConnection);
}

HistoryKeeper::~HistoryKeeper()
{
    close();
}

QString HistoryKeeper::path() const
{
    return m_folder.isEmpty() ? QString() : ObservationStore::pathIn(m_folder);
}

void HistoryKeeper::post(std::function<void(ObservationStore *)> task)
{
    if (!m_thread || m_closed) {
        task(nullptr);
        return;
    }
    QMetaObject::invokeMethod(m_onThread, [this, task = std::move(task)] { task(m_store.get()); },
                              Qt::QueuedConnection);
}

void HistoryKeeper::answer(std::function<void()> call)
{
    // Posted to the keeper's thread; the keeper outlives its thread.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void HistoryKeeper::open()
{
    if (m_opened || m_closed || !m_thread)
        return;
    m_opened = true;
    post([this, folder = m_folder, clockUtc = m_clockUtc](ObservationStore *) {
        m_store = std::make_unique<ObservationStore>(folder, clockUtc);
        QString message;
        m_store->open(&message);
        // Without a history the program polls on; the sign says what is lost.
        State state = stateAfter(*m_store, true, QString());
        if (!message.isEmpty())
            state.notice = storeSign(message, *m_store);
        answer([this, state] { showState(state, false); });
    });
}

void HistoryKeeper::keep(const StoredObservation &observation, QObject *context, std::function<void(Outcome)> then)
{
    // A history refused at the start keeps its rows waiting too.
    if (!m_opened || m_closed) {
        if (then)
            then(Outcome::NotKept);
        return;
    }
    const QPointer<QObject> receiver(context);
    post([this, observation, receiver, then](ObservationStore *store) {
        QString error;
        const bool written = store->store(observation, &error);
        const State state = stateAfter(*store, written, error);
        const Outcome outcome = written ? Outcome::Written : state.waiting > 0 ? Outcome::Waiting : Outcome::NotKept;
        answer([this, state, receiver, then, outcome] {
            showState(state, true);
            if (receiver && then)
                then(outcome);
        });
    });
}

void HistoryKeeper::keepAlert(const StoredAlert &alert)
{
    if (!m_opened || m_closed)
        return;
    post([this, alert](ObservationStore *store) {
        if (!store)
            return;
        QString error;
        // Refused, it waits with the rows, and the rows' sign says why.
        const State state = stateAfter(*store, store->keepAlert(alert, &error), error);
        answer([this, state] { showState(state, false); });
    });
}

void HistoryKeeper::retry()
{
    // One try at a time: a catch-up of thousands of rows outlasts the timer.
    if (m_retrying)
        return;
    m_retrying = true;
    post([this](ObservationStore *store) {
        if (!store)
            return;
        QString error;
        const bool written = store->retryPending(&error);
        const State state = stateAfter(*store, written, error);
        answer([this, state] {
            m_retrying = false;
            showState(state, true);
        });
    });
}

void HistoryKeeper::setAsideWaiting(QObject *context, std::function<void(qsizetype, const QString &)> then)
{
    const QPointer<QObject> receiver(context);
    post([this, receiver, then](ObservationStore *store) {
        QString message;
        const qsizetype lost = store ? store->setAsideWaiting(&message) : 0;
        const std::optional<State> state =
            store ? std::optional<State>(stateAfter(*store, lost == 0, QString())) : std::nullopt;
        answer([this, state, receiver, then, lost, message] {
            if (state)
                showState(*state, false);
            if (receiver && then)
                then(lost, message);
        });
    });
}

void HistoryKeeper::close()
{
    if (m_closed)
        return;
    m_retry->stop();
    if (m_thread) {
        // Queued after every call made so far: they are done first.
        QMetaObject::invokeMethod(m_onThread, [this] {
            // The store's own end sets aside what still waits, then closes.
            m_store.reset();
            // Here, not from this thread: a quit asked from outside would
            // leave the calls still queued unrun.
            m_thread->quit();
        }, Qt::QueuedConnection);
        m_thread->wait();
        delete m_onThread;
        m_onThread = nullptr;
    }
    m_closed = true;
}

HistoryKeeper::State HistoryKeeper::stateAfter(ObservationStore &store, bool written, const QString &error)
{
    State state;
    state.open = store.isOpen();
    state.waiting = store.pendingCount();
    state.alertsWaiting = store.pendingAlertCount() > 0;
    state.written = written;
    // What happened to the file on the way (removed, replaced, moved aside)
    // is said even when the row went in.
    const QString notice = store.takeNotice();
    if (!notice.isEmpty())
        state.notice = storeSign(notice, store);
    // Another copy holding the lock a moment is no news: the rows wait in
    // memory, and only a wait of a minute gets its sign.
    state.quiet = state.waiting > 0 && state.open && store.pendingForLock()
        && store.pendingForSecs() < ObservationStore::PendingSignAfterSecs;
    if (!written)
        state.waitSign = storeWaitSign(store, error);
    return state;
}

void HistoryKeeper::showState(const State &state, bool outcome)
{
    if (m_closed)
        return;
    m_waiting = state.waiting;
    if (!state.notice.isEmpty())
        m_signs->set(SignSource, state.notice.shortText, state.notice.fullText);
    if (state.waiting > 0 || state.alertsWaiting) {
        if (!m_retry->isActive())
            m_retry->start();
    } else {
        m_retry->stop();
    }
    if (m_available != state.open) {
        m_available = state.open;
        emit availableChanged(m_available);
    }
    if (!outcome)
        return;
    if (state.written) {
        // A write that works again clears its own sign, not the one that
        // says a broken history was moved aside.
        if (m_writeFailed && state.notice.isEmpty())
            m_signs->clear(SignSource);
        m_writeFailed = false;
        m_sign.clear();
        return;
    }
    if (state.quiet)
        return;
    m_writeFailed = true;
    if (m_sign != state.waitSign.fullText) {
        m_sign = state.waitSign.fullText;
        m_signs->set(SignSource, state.waitSign.shortText, state.waitSign.fullText);
    }
}
