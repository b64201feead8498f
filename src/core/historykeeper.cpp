#include "historykeeper.h"

#include "observationstore.h"
#include "signs.h"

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
    if (!message.isEmpty())
        m_signs->set(SignSource, message);
    return opened;
}

ObservationStore *HistoryKeeper::store() const
{
    return m_store && m_store->isOpen() ? m_store.get() : nullptr;
}

HistoryKeeper::Outcome HistoryKeeper::keep(const StoredObservation &observation)
{
    if (!store() && !(m_store && m_store->pendingCount()))
        return Outcome::NotKept;
    QString error;
    const bool written = m_store->store(observation, &error);
    showOutcome(written, error);
    if (written)
        return Outcome::Written;
    return m_store->pendingCount() > 0 ? Outcome::Waiting : Outcome::NotKept;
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
    if (!notice.isEmpty())
        m_signs->set(SignSource, notice);
    const qsizetype pending = m_store->pendingCount();
    if (pending > 0) {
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
    QString text = pending > 0
        ? u"Historique en attente : %1 (%2) ; %3 observation(s) gardée(s) en mémoire, écrites dès que possible"_s
              .arg(m_store->path(), error, QString::number(pending))
        : u"Historique non enregistré : %1 (%2)"_s.arg(m_store->path(), error);
    if (m_store->pendingDropped() > 0)
        text += u" ; %1 plus ancienne(s) perdue(s), la mémoire d'attente étant pleine"_s.arg(m_store->pendingDropped());
    if (m_sign != text) {
        m_sign = text;
        m_signs->set(SignSource, text);
    }
}
