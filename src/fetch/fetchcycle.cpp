#include "fetchcycle.h"

#include "decodemetar.h"
#include "stationvariables.h"

#include <QRandomGenerator>
#include <QTimer>

#include <limits>

quint16 drawLocalPort()
{
    return quint16(91 + QRandomGenerator::global()->bounded(10));
}

ReportServerEndpoint linkEndpoint(const FetchSettings &settings)
{
    ReportServerEndpoint endpoint = settings.endpoint;
    if (!settings.extraAuthoritiesPem.isEmpty())
        endpoint.extraAuthoritiesPem += '\n' + settings.extraAuthoritiesPem;
    return endpoint;
}

std::unique_ptr<ServerLinks> makeServerLinks(const FetchSettings &settings, FetchFailure *failure)
{
    QString why;
    std::unique_ptr<ServerLinks> links = settings.links ? settings.links(&why) : nullptr;
    if (!links) {
        *failure = {};
        failure->kind = FetchFailure::Kind::NoNetworkModule;
        failure->detail = why;
    }
    return links;
}

FetchCycle::FetchCycle(FetchSettings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("FetchCycle"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(m_settings.tickIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &FetchCycle::tick);

    RappeMetarlAuto = new QTimer(this);
    RappeMetarlAuto->setObjectName(QStringLiteral("RappeMetarlAuto"));
    RappeMetarlAuto->setInterval(m_settings.retryIntervalMs);
    connect(RappeMetarlAuto, &QTimer::timeout, this, &FetchCycle::onRetry);

    // Either guard drops an answer that does not end: the first counts
    // silence, the second the whole answer.
    const auto guard = [this](const char *name, int intervalMs, const QString &detail) {
        auto *timer = new QTimer(this);
        timer->setObjectName(QString::fromLatin1(name));
        timer->setSingleShot(true);
        timer->setInterval(intervalMs);
        connect(timer, &QTimer::timeout, this,
                [this, detail] { failAnswer(FetchFailure::Kind::Incomplete, detail); });
        return timer;
    };
    m_answerGuard = guard("answerGuard", m_settings.answerTimeoutMs,
                          QStringLiteral("no byte for %1 ms").arg(m_settings.answerTimeoutMs));
    m_answerCap = guard("answerCap", m_settings.answerCapMs,
                        QStringLiteral("not ended after %1 ms").arg(m_settings.answerCapMs));
}

FetchCycle::~FetchCycle()
{
    closeSocket();
}

void FetchCycle::start()
{
    m_retries = 0;
    RappeMetarlAuto->start();
    m_tickCount = 0;
    Timer1->start();
    Connect();
}

void FetchCycle::stop()
{
    closeSocket();
    Timer1->stop();
    RappeMetarlAuto->stop();
    m_answerGuard->stop();
    m_answerCap->stop();
    m_fetching = false;
    ++m_attempt;
}

quint16 FetchCycle::localPort() const
{
    return m_localPort;
}

void FetchCycle::Connect()
{
    // The station is fixed now: a selection that moves the cursor meanwhile
    // does not change which station the answer belongs to.
    m_station = qBound(0, int(StationCursor), StationCount - 1);
    m_fetching = true;
    ++m_attempt;
    m_failureReported = false;
    emit callStarted(m_settings.clock(), m_station);
    RappeMetarlAuto->start();
    m_answer.clear();
    m_answerGuard->stop();
    m_answerCap->stop();
    closeSocket();
    openConnection(true);
}

void FetchCycle::openConnection(bool bindLocalPort)
{
    // The network module is loaded at the first connection, not at start-up.
    // Where it cannot be, the sign says so and the retry timer, still armed,
    // tries again.
    if (!m_links) {
        FetchFailure failure;
        m_links = makeServerLinks(m_settings, &failure);
        if (!m_links) {
            failure.retried = true;
            reportFailure(failure);
            return;
        }
    }
    // The local port is drawn from 91..100. Where that port cannot be had (an
    // unprivileged user, a port in use) the system chooses one.
    ServerLinkEvents events;
    events.ready = [this] {
        m_localPort = W->localPort();
        sendRequest();
    };
    events.readable = [this] { onReadyRead(); };
    events.closed = [this] { onDisconnected(); };
    events.failed = [this](const LinkFailure &f) { onLinkFailed(f); };
    W = m_links->open(linkEndpoint(m_settings), bindLocalPort ? m_settings.localPort() : 0, std::move(events), this);
    m_boundLocalPort = W->boundLocalPort();
}

void FetchCycle::onLinkFailed(const LinkFailure &linkFailure)
{
    if (!m_fetching)
        return;
    if (m_awaitingAnswer) {
        // The close that ends every answer is read by onDisconnected; any
        // other failure while the answer comes cuts it.
        if (!linkFailure.serverClosed)
            onDisconnected();
        return;
    }
    // A drawn port that binds but cannot connect (a connection to the same
    // server from that port still closing) is tried once more from any port.
    const quint64 attempt = m_attempt;
    if (m_boundLocalPort && linkFailure.portTrouble) {
        m_boundLocalPort = false;
        // Not from inside the connection's own event: the next pass of the loop.
        QMetaObject::invokeMethod(this, [this, attempt] {
            if (attempt != m_attempt || !m_fetching || m_awaitingAnswer)
                return;
            closeSocket();
            openConnection(false);
        }, Qt::QueuedConnection);
        return;
    }
    // The connection was not made: say why at once, free it and its local
    // port, and let the retry timer, still armed, try again. A refused
    // certificate is told once: the failed handshake that follows says
    // nothing more.
    FetchFailure failure = linkFailure.fetchFailure();
    failure.retried = true;
    reportFailure(failure);
    QMetaObject::invokeMethod(this, [this, attempt] {
        if (attempt == m_attempt && !m_awaitingAnswer)
            closeSocket();
    }, Qt::QueuedConnection);
}

void FetchCycle::reportFailure(FetchFailure failure)
{
    // One attempt, one sign: the handshake error that follows a refused
    // certificate says nothing more.
    if (m_failureReported)
        return;
    m_failureReported = true;
    failure.retries = m_retries;
    emit fetchFailed(m_station, failure);
}

void FetchCycle::sendRequest()
{
    if (!m_fetching)
        return;
    W->write(stationRequest(m_settings.endpoint, stationCode(m_station)));
    RappeMetarlAuto->stop();
    m_awaitingAnswer = true;
    m_answerGuard->start();
    m_answerCap->start();
    emit requestSent(m_station);
}

void FetchCycle::onReadyRead()
{
    if (!m_awaitingAnswer) {
        W->readAll();
        return;
    }
    // A slow but live server keeps its answer: the guard counts silence.
    m_answerGuard->start();
    handle(m_answer.append(W->readAll()));
}

void FetchCycle::onDisconnected()
{
    if (!m_awaitingAnswer)
        return;
    // Bytes that came with the close are read first.
    const QByteArray rest = W->readAll();
    StationAnswer::State state = m_answer.append(rest);
    if (state == StationAnswer::State::Incomplete)
        state = m_answer.serverClosed();
    handle(state);
}

void FetchCycle::handle(StationAnswer::State state)
{
    switch (state) {
    case StationAnswer::State::Incomplete:
        return;
    case StationAnswer::State::Complete:
        finishAnswer();
        return;
    case StationAnswer::State::TooLarge:
        failAnswer(FetchFailure::Kind::TooLarge);
        return;
    case StationAnswer::State::ClosedEarly:
        failAnswer(FetchFailure::Kind::Incomplete, QStringLiteral("closed before the header end"));
        return;
    case StationAnswer::State::Cut:
        failAnswer(FetchFailure::Kind::Incomplete, QStringLiteral("closed before the body end"));
        return;
    }
}

void FetchCycle::failAnswer(FetchFailure::Kind kind, const QString &detail)
{
    closeSocket();
    m_answerGuard->stop();
    m_answerCap->stop();
    // Tried again like a connection that was not made.
    RappeMetarlAuto->start();
    FetchFailure failure;
    failure.kind = kind;
    failure.detail = detail;
    failure.retried = true;
    reportFailure(failure);
}

namespace {

// What a complete answer that is not a report says instead, in French for the
// sign, its first line as the server wrote it for the tool tip.
FetchFailure notAReport(const StationAnswer &answer, StationAnswer::Content content, const QString &code)
{
    using Content = StationAnswer::Content;
    FetchFailure failure;
    failure.kind = FetchFailure::Kind::Unexpected;
    switch (content) {
    case Content::Report:
        break;
    case Content::NoObservation:
        failure.kind = FetchFailure::Kind::NoObservation;
        failure.detail = answer.reportLine().trimmed();
        break;
    case Content::Refused:
        if (answer.statusCode() == 404) {
            failure.kind = FetchFailure::Kind::NotFound;
        } else if (answer.statusCode() < 0) {
            failure.precision = QStringLiteral("pas une réponse HTTP");
        } else {
            failure.precision = QStringLiteral("statut %1").arg(answer.statusCode());
        }
        failure.detail = answer.statusLine();
        break;
    case Content::Empty:
        failure.precision = QStringLiteral("fichier vide");
        break;
    case Content::NoReportLine:
        failure.precision = QStringLiteral("pas de ligne de rapport");
        break;
    case Content::OtherStation:
        failure.precision = QStringLiteral("pas un rapport de %1").arg(code);
        failure.detail = answer.reportLine().trimmed();
        break;
    }
    return failure;
}

} // namespace

void FetchCycle::finishAnswer()
{
    const int station = m_station;
    closeSocket();
    m_answerGuard->stop();
    m_answerCap->stop();
    const StationAnswer::Content content = m_answer.content(stationCode(station));
    if (content == StationAnswer::Content::Report) {
        m_retries = 0;
        const QDate fetched = m_answer.reportDate().value_or(m_settings.todayUtc());
        const QString line = m_answer.reportLine();
        QString bare = line;  // the line, without its line end
        while (bare.endsWith(u'\n') || bare.endsWith(u'\r'))
            bare.chop(1);
        emit observationReceived(
            station, StationObservation{bare, m_answer.reportDateTime().value_or(QDateTime()), m_settings.clockUtc()});
        emit reportReady(DecodeMetar(line, fetched), station);
    } else {
        // Nothing of it is decoded or shown as data; the next cycle asks again.
        reportFailure(notAReport(m_answer, content, stationCode(station)));
    }
    if (m_fetching)
        rotate(station);
}

void FetchCycle::rotate(int station)
{
    m_retries = 0;
    if (station >= StationCount - 1) {
        StationCursor = 0;
        m_fetching = false;
        emit cycleEnded();
        return;
    }
    StationCursor = qint16(station + 1);
    Connect();
}

void FetchCycle::tick()
{
    emit ticked();
    if (m_tickCount < std::numeric_limits<qint16>::max())
        ++m_tickCount;
    // A cycle still fetching station 1 or 2 finishes first; one stuck at
    // station 0 starts again.
    if (m_tickCount >= m_settings.ticksPerCycle && (!m_fetching || m_station == 0)) {
        StationCursor = 0;
        Connect();
        m_tickCount = 0;
    }
}

void FetchCycle::onRetry()
{
    if (!m_failureReported) {
        FetchFailure failure;
        failure.kind = FetchFailure::Kind::Timeout;
        failure.retried = true;
        reportFailure(failure);
    }
    closeSocket();
    ++m_retries;
    Connect();
    emit retrying(m_station);
}

void FetchCycle::closeSocket()
{
    m_awaitingAnswer = false;
    // Nothing the old connection still says reaches the cycle.
    W.reset();
}
