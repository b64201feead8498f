#include "fetchcycle.h"

#include "decodemetar.h"
#include "stationvariables.h"

#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <limits>

quint16 drawLocalPort()
{
    return quint16(91 + QRandomGenerator::global()->bounded(10));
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

    m_answerGuard = new QTimer(this);
    m_answerGuard->setObjectName(QStringLiteral("answerGuard"));
    m_answerGuard->setSingleShot(true);
    m_answerGuard->setInterval(m_settings.answerTimeoutMs);
    connect(m_answerGuard, &QTimer::timeout, this,
            [this] { failAnswer(QStringLiteral("pas de réponse complète")); });

}

FetchCycle::~FetchCycle()
{
    closeSocket();
}

QSslSocket *FetchCycle::socket()
{
    // Made at the first call: a TLS socket loads the TLS library, which
    // start-up does not need.
    if (!W) {
        W = new QSslSocket(this);
        W->setObjectName(QStringLiteral("W"));
        connect(W, &QSslSocket::connected, this, &FetchCycle::onConnected);
        connect(W, &QSslSocket::encrypted, this, &FetchCycle::onEncrypted);
        connect(W, &QSslSocket::sslErrors, this, &FetchCycle::onSslErrors);
        connect(W, &QSslSocket::readyRead, this, &FetchCycle::onReadyRead);
        connect(W, &QSslSocket::disconnected, this, &FetchCycle::onDisconnected);
        connect(W, &QSslSocket::errorOccurred, this, &FetchCycle::onSocketError);
    }
    return W;
}

void FetchCycle::start()
{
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
    m_fetching = false;
    ++m_attempt;
}

quint16 FetchCycle::localPort() const
{
    return W ? W->localPort() : 0;
}

void FetchCycle::Connect()
{
    // The station is fixed now: a selection that moves the cursor meanwhile
    // does not change which station the answer belongs to.
    m_station = qBound(0, int(StationCursor), StationCount - 1);
    m_fetching = true;
    ++m_attempt;
    emit callStarted(m_settings.clock(), m_station);
    RappeMetarlAuto->start();
    m_answer.clear();
    m_answerGuard->stop();
    closeSocket();
    openConnection(true);
}

void FetchCycle::openConnection(bool bindLocalPort)
{
    // The local port is drawn from 91..100. Where that port cannot be had (an
    // unprivileged user, a port in use) the system chooses one.
    socket();
    m_boundLocalPort = false;
    if (bindLocalPort) {
        m_boundLocalPort = W->bind(QHostAddress::AnyIPv4, m_settings.localPort());
        if (!m_boundLocalPort)
            W->abort();
    }
    if (m_settings.endpoint.scheme == ReportServerEndpoint::Scheme::Tls) {
        // The system's authorities are loaded at the first call, not at start-up.
        if (!m_tlsConfigured) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
            tls.addCaCertificates(m_settings.endpoint.extraAuthorities);
            tls.addCaCertificates(m_settings.extraAuthorities);
            W->setSslConfiguration(tls);
            m_tlsConfigured = true;
        }
        W->connectToHostEncrypted(m_settings.endpoint.host, m_settings.endpoint.port);
    } else {
        W->connectToHost(m_settings.endpoint.host, m_settings.endpoint.port);
    }
}

void FetchCycle::onSocketError()
{
    // A drawn port that binds but cannot connect (a connection to the same
    // server from that port still closing) is tried once more from any port.
    const auto error = W->error();
    const bool portTrouble = error == QAbstractSocket::AddressInUseError
        || error == QAbstractSocket::SocketAddressNotAvailableError
        || error == QAbstractSocket::UnsupportedSocketOperationError
        || error == QAbstractSocket::SocketAccessError;
    if (m_fetching && !m_awaitingAnswer && m_boundLocalPort && portTrouble) {
        m_boundLocalPort = false;
        const quint64 attempt = m_attempt;
        // Not from inside the socket's own signal: the next pass of the loop.
        QMetaObject::invokeMethod(this, [this, attempt] {
            if (attempt != m_attempt || !m_fetching || m_awaitingAnswer)
                return;
            closeSocket();
            openConnection(false);
        }, Qt::QueuedConnection);
    }
}

void FetchCycle::onConnected()
{
    // Over TLS the request waits for the handshake.
    if (m_settings.endpoint.scheme == ReportServerEndpoint::Scheme::Plain)
        sendRequest();
}

void FetchCycle::onEncrypted()
{
    sendRequest();
}

void FetchCycle::onSslErrors(const QList<QSslError> &errors)
{
    // Never ignored: the handshake fails, the connection is dropped and the
    // retry timer, still armed, tries again.
    QStringList reasons;
    for (const QSslError &e : errors)
        reasons.append(e.errorString());
    emit answerFailed(m_station, QStringLiteral("certificat refusé (%1)").arg(reasons.join(u"; ")));
}

void FetchCycle::sendRequest()
{
    if (!m_fetching)
        return;
    W->write(stationRequest(m_settings.endpoint, stationCode(m_station)));
    RappeMetarlAuto->stop();
    m_awaitingAnswer = true;
    m_answerGuard->start();
    emit requestSent(m_station);
}

void FetchCycle::onReadyRead()
{
    if (!m_awaitingAnswer) {
        W->readAll();
        return;
    }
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
        failAnswer(QStringLiteral("réponse trop longue"));
        return;
    case StationAnswer::State::ClosedEarly:
        failAnswer(QStringLiteral("connexion fermée avant la fin de l'en-tête"));
        return;
    }
}

void FetchCycle::failAnswer(const QString &reason)
{
    closeSocket();
    m_answerGuard->stop();
    // Tried again like a connection that was not made.
    RappeMetarlAuto->start();
    emit answerFailed(m_station, reason);
}

void FetchCycle::finishAnswer()
{
    const int station = m_station;
    closeSocket();
    m_answerGuard->stop();
    if (m_answer.isSuccess()) {
        const QDate fetched = m_answer.reportDate().value_or(m_settings.todayUtc());
        emit reportReady(DecodeMetar(m_answer.reportLine(), fetched), station);
    } else {
        emit answerRefused(station, m_answer.statusLine());
    }
    if (m_fetching)
        rotate(station);
}

void FetchCycle::rotate(int station)
{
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
    closeSocket();
    Connect();
    emit retrying(m_station);
}

void FetchCycle::closeSocket()
{
    m_awaitingAnswer = false;
    if (W)
        W->abort();
}
