#include "forecastfetch.h"

#include "stationvariables.h"

#include <QTimer>

ForecastFetch::ForecastFetch(FetchSettings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("ForecastFetch"));
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    m_retry->setInterval(m_settings.retryIntervalMs);
    connect(m_retry, &QTimer::timeout, this, [this] {
        // No connection within the interval: the same as a refused one.
        FetchFailure failure;
        failure.kind = FetchFailure::Kind::Timeout;
        fail(failure);
    });
    const auto guard = [this](int intervalMs, const QString &detail) {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(intervalMs);
        connect(timer, &QTimer::timeout, this, [this, detail] {
            FetchFailure failure;
            failure.kind = FetchFailure::Kind::Incomplete;
            failure.detail = detail;
            fail(failure);
        });
        return timer;
    };
    m_guard = guard(m_settings.answerTimeoutMs, QStringLiteral("no byte for %1 ms").arg(m_settings.answerTimeoutMs));
    m_cap = guard(m_settings.answerCapMs, QStringLiteral("not ended after %1 ms").arg(m_settings.answerCapMs));
}

ForecastFetch::~ForecastFetch()
{
    closeSocket();
}

void ForecastFetch::request(int station)
{
    if (station < 0 || station >= StationCount || station == m_station || m_queue.contains(station))
        return;
    m_queue.append(station);
    if (m_station < 0)
        next();
}

void ForecastFetch::stop()
{
    m_queue.clear();
    closeSocket();
    m_retry->stop();
    m_guard->stop();
    m_cap->stop();
    m_station = -1;
}

void ForecastFetch::next()
{
    m_station = -1;
    if (m_queue.isEmpty())
        return;
    m_station = m_queue.takeFirst();
    m_retries = 0;
    connectNow();
}

void ForecastFetch::connectNow()
{
    closeSocket();
    m_answer.clear();
    m_requestSent = false;
    m_retry->start();
    if (!m_links) {
        FetchFailure failure;
        m_links = makeServerLinks(m_settings, &failure);
        if (!m_links) {
            // Told from the next pass of the loop, as a refused connection is.
            QMetaObject::invokeMethod(this, [this, failure] { fail(failure); }, Qt::QueuedConnection);
            return;
        }
    }
    ServerLinkEvents events;
    events.ready = [this] {
        m_socket->write(forecastRequest(m_settings.endpoint, stationCode(m_station)));
        m_requestSent = true;
        m_retry->stop();
        m_guard->start();
        m_cap->start();
    };
    events.readable = [this] { onReadyRead(); };
    events.closed = [this] { onDisconnected(); };
    events.failed = [this](const LinkFailure &f) { onLinkFailed(f); };
    m_socket = m_links->open(linkEndpoint(m_settings), 0, std::move(events), this);
}

void ForecastFetch::onReadyRead()
{
    if (!m_requestSent) {
        m_socket->readAll();
        return;
    }
    m_guard->start();
    const StationAnswer::State state = m_answer.append(m_socket->readAll());
    // A forecast runs over several lines: without an announced length only
    // the server's close ends it.
    if (state == StationAnswer::State::Complete && m_answer.contentLength())
        finish();
    else if (state == StationAnswer::State::TooLarge) {
        FetchFailure failure;
        failure.kind = FetchFailure::Kind::TooLarge;
        fail(failure);
    }
}

void ForecastFetch::onDisconnected()
{
    if (!m_requestSent || !m_socket)
        return;
    StationAnswer::State state = m_answer.append(m_socket->readAll());
    if (state == StationAnswer::State::Incomplete || state == StationAnswer::State::Complete)
        state = m_answer.serverClosed();
    if (state == StationAnswer::State::Complete) {
        finish();
        return;
    }
    FetchFailure failure;
    failure.kind = state == StationAnswer::State::TooLarge ? FetchFailure::Kind::TooLarge : FetchFailure::Kind::Incomplete;
    fail(failure);
}

void ForecastFetch::onLinkFailed(const LinkFailure &linkFailure)
{
    if (!m_socket)
        return;
    if (m_requestSent) {
        if (!linkFailure.serverClosed)
            onDisconnected();
        return;
    }
    fail(linkFailure.fetchFailure());
}

void ForecastFetch::finish()
{
    const int station = m_station;
    m_guard->stop();
    m_cap->stop();
    m_retry->stop();
    const StationAnswer::Content content = m_answer.forecastContent(stationCode(station));
    StationForecast forecast{m_answer.forecastText(), m_answer.reportDateTime().value_or(QDateTime()),
                             m_settings.clockUtc()};
    const int status = m_answer.statusCode();
    const QString statusLine = m_answer.statusLine();
    closeSocket();
    using Content = StationAnswer::Content;
    if (content == Content::Report || content == Content::NoObservation) {
        emit forecastReceived(station, forecast);
    } else if (content == Content::Refused && status == 404) {
        emit forecastMissing(station);
    } else {
        FetchFailure failure;
        failure.kind = FetchFailure::Kind::Unexpected;
        failure.precision = content == Content::Refused ? QStringLiteral("statut %1").arg(status)
            : content == Content::Empty                 ? QStringLiteral("fichier vide")
                                                        : QStringLiteral("pas une prévision de %1").arg(stationCode(station));
        failure.detail = statusLine;
        emit forecastFailed(station, failure);
    }
    // The next one on the next pass of the loop, not from inside the socket's signal.
    QMetaObject::invokeMethod(this, &ForecastFetch::next, Qt::QueuedConnection);
}

void ForecastFetch::fail(FetchFailure failure)
{
    const int station = m_station;
    if (station < 0)
        return;
    closeSocket();
    m_guard->stop();
    m_cap->stop();
    m_retry->stop();
    failure.retries = m_retries;
    failure.retried = m_retries < MaxRetries;
    emit forecastFailed(station, failure);
    if (failure.retried) {
        ++m_retries;
        // Tried again after the retry interval, on a fresh connection.
        QTimer::singleShot(m_settings.retryIntervalMs, this, [this, station] {
            if (m_station == station && !m_socket)
                connectNow();
        });
        return;
    }
    QMetaObject::invokeMethod(this, &ForecastFetch::next, Qt::QueuedConnection);
}

void ForecastFetch::closeSocket()
{
    m_requestSent = false;
    m_socket.reset();
}
