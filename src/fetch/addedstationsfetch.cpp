/*
 * Feeds one StationFetch from a queue of station and file items, one at a time. run() queues each
 * code's report and forecast. next() takes the head only when no item is current and the spacing
 * timer has run out. The spacing timer restarts on every attempt, and both its timeout and each
 * finished item call next(), so whichever comes last starts the following request.
 */
#include "addedstationsfetch.h"

#include <QTimer>

AddedStationsFetch::AddedStationsFetch(FetchSettings settings, int spacingMs, QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("AddedStationsFetch"));
    m_spacing = new QTimer(this);
    m_spacing->setObjectName(QStringLiteral("spacing"));
    m_spacing->setTimerType(Qt::PreciseTimer);
    m_spacing->setSingleShot(true);
    m_spacing->setInterval(spacingMs);
    connect(m_spacing, &QTimer::timeout, this, &AddedStationsFetch::next);

    m_fetch = new StationFetch(std::move(settings), this);
    // Every try, the first and the ones again, is a request: the spacing
    // counts from each.
    connect(m_fetch, &StationFetch::attemptStarted, m_spacing, qOverload<>(&QTimer::start));
    connect(m_fetch, &StationFetch::received, this, [this](const FetchedFile &file) {
        // Copied because m_current is reset before the emit, and next() must find no item current.
        const Item item = *m_current;
        m_current.reset();
        emit fileReceived(item.code, file);
        next();
    });
    connect(m_fetch, &StationFetch::failed, this, [this](const FetchFailure &failure) {
        const Item item = *m_current;
        // A failure that will be retried keeps the item current, so next() stays blocked until
        // that retry ends.
        if (!failure.retried)
            m_current.reset();
        emit fetchFailed(item.code, item.file, failure);
        if (!failure.retried)
            next();
    });
}

AddedStationsFetch::~AddedStationsFetch() = default;

void AddedStationsFetch::setStations(const QStringList &codes)
{
    m_codes = codes;
    // Queued items of removed stations drop out; an item under way for one is stopped and the
    // queue moves on.
    m_queue.removeIf([this](const Item &item) { return !m_codes.contains(item.code); });
    if (m_current && !m_codes.contains(m_current->code)) {
        m_fetch->stop();
        m_current.reset();
        next();
    }
}

void AddedStationsFetch::run()
{
    for (const QString &code : std::as_const(m_codes)) {
        for (StationFile file : {StationFile::Report, StationFile::Forecast}) {
            const Item item{code, file};
            // Example: with codes A and B and A's report under way, run() queues A's forecast and
            // both of B's files, but not A's report again.
            if (m_current != item && !m_queue.contains(item))
                m_queue.append(item);
        }
    }
    m_running = true;
    next();
}

void AddedStationsFetch::stop()
{
    m_running = false;
    m_queue.clear();
    m_current.reset();
    m_fetch->stop();
    m_spacing->stop();
}

void AddedStationsFetch::next()
{
    // The next request waits for the one before to be done and for the
    // spacing since it started.
    if (m_current || m_spacing->isActive())
        return;
    if (m_queue.isEmpty()) {
        // runEnded fires once per run, because m_running is cleared here; a later empty pass stays
        // silent.
        if (m_running)
            emit runEnded();
        m_running = false;
        return;
    }
    m_current = m_queue.takeFirst();
    // Not from inside the previous fetch's own signal.
    QMetaObject::invokeMethod(this, &AddedStationsFetch::startItem, Qt::QueuedConnection);
}

void AddedStationsFetch::startItem()
{
    // stop() or setStations() may have dropped the item before this queued call ran.
    if (!m_current || m_fetch->isActive())
        return;
    StationFetch::Request request;
    request.file = m_current->file;
    request.code = m_current->code;
    request.maxRetries = MaxRetries;
    m_fetch->start(request);
}
