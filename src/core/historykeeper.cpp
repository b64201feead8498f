#include "historykeeper.h"

#include "observationstore.h"
#include "signs.h"
#include "storesign.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;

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
}

HistoryKeeper::~HistoryKeeper() = default;

bool HistoryKeeper::open()
{
    if (m_store || m_closed || m_folder.isEmpty())
        return false;
    m_store = std::make_unique<ObservationStore>(m_folder, m_clockUtc);
    QString message;
    const bool opened = m_store->open(&message);
    // Without a history the program polls on; the sign says what is lost.
    if (!message.isEmpty()) {
        const StoreSign sign = storeSign(message, *m_store);
        m_signs->set(SignSource, sign.shortText, sign.fullText);
    }
    return opened;
}

ObservationStore *HistoryKeeper::store() const
{
    return m_store && m_store->isOpen() ? m_store.get() : nullptr;
}

HistoryKeeper::Outcome HistoryKeeper::keep(const StoredObservation &observation)
{
    // A history refused at the start keeps its rows waiting too.
    if (!m_store)
        return Outcome::NotKept;
    QString error;
    const bool written = m_store->store(observation, &error);
    showOutcome(written, error);
    if (written)
        return Outcome::Written;
    return m_store->pendingCount() > 0 ? Outcome::Waiting : Outcome::NotKept;
}

void HistoryKeeper::keepAlert(const StoredAlert &alert)
{
    if (!m_store)
        return;
    QString error;
    // Refused, it waits with the rows; the rows' sign says why.
    if (!m_store->keepAlert(alert, &error) && !m_retry->isActive())
        m_retry->start();
}

QList<StoredAlert> HistoryKeeper::recentAlerts(int count) const
{
    if (ObservationStore *kept = store())
        return kept->recentAlerts(count);
    return {};
}

void HistoryKeeper::close()
{
    m_retry->stop();
    m_store.reset();
    m_closed = true;
}

void HistoryKeeper::retry()
{
    QString error;
    showOutcome(m_store->retryPending(&error), error);
}

void HistoryKeeper::showOutcome(bool written, const QString &error)
{
    // What happened to the file on the way (removed, replaced, moved aside)
    // is said even when the row went in.
    const QString notice = m_store->takeNotice();
    if (!notice.isEmpty()) {
        const StoreSign sign = storeSign(notice, *m_store);
        m_signs->set(SignSource, sign.shortText, sign.fullText);
    }
    const qsizetype pending = m_store->pendingCount();
    if (pending > 0 || m_store->pendingAlertCount() > 0) {
        if (!m_retry->isActive())
            m_retry->start();
    } else {
        m_retry->stop();
    }
    if (written) {
        // A write that works again clears its own sign, not the one that
        // says a broken history was moved aside.
        if (m_writeFailed && notice.isEmpty())
            m_signs->clear(SignSource);
        m_writeFailed = false;
        m_sign.clear();
        return;
    }
    // Another copy holding the lock a moment is no news: the rows wait in
    // memory, and only a wait of a minute gets its sign.
    if (pending > 0 && m_store->isOpen() && m_store->pendingForLock()
        && m_store->pendingForSecs() < ObservationStore::PendingSignAfterSecs)
        return;
    m_writeFailed = true;
    const StoreSign sign = storeWaitSign(*m_store, error);
    if (m_sign != sign.fullText) {
        m_sign = sign.fullText;
        m_signs->set(SignSource, sign.shortText, sign.fullText);
    }
}
