/*
 * Implements ServerLinks over QSslSocket. SocketLinks builds one TLS configuration on the first
 * TLS connection and hands it to each SocketLink, and SocketLink turns socket signals into the
 * ServerLinkEvents callbacks. Socket and certificate errors become a LinkFailure: a FetchFailure
 * kind, a French precision for certificate problems and the system's message as detail. close()
 * detaches the signals and defers deletion, so a callback may close its own link.
 */
#include "socketlinks.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

#include <optional>

// RemoteHostClosedError maps to Incomplete, because a close in the middle of an answer cuts it;
// the three SSL errors map to Certificate, and anything not listed maps to ConnectionError.
FetchFailure::Kind failureKindOf(QAbstractSocket::SocketError error)
{
    using Kind = FetchFailure::Kind;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return Kind::ConnectionRefused;
    case QAbstractSocket::HostNotFoundError: return Kind::HostNotFound;
    case QAbstractSocket::NetworkError: return Kind::NetworkUnreachable;
    case QAbstractSocket::SocketTimeoutError: return Kind::Timeout;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInvalidUserDataError:
    case QAbstractSocket::SslInternalError: return Kind::Certificate;
    case QAbstractSocket::RemoteHostClosedError: return Kind::Incomplete;
    default: return Kind::ConnectionError;
    }
}

QString certificateProblem(QSslError::SslError error)
{
    switch (error) {
    case QSslError::HostNameMismatch: return QStringLiteral("nom d'hôte différent");
    case QSslError::CertificateExpired: return QStringLiteral("certificat expiré");
    case QSslError::CertificateNotYetValid: return QStringLiteral("certificat pas encore valide");
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted: return QStringLiteral("autorité non reconnue");
    case QSslError::CertificateRevoked: return QStringLiteral("certificat révoqué");
    case QSslError::NoPeerCertificate: return QStringLiteral("aucun certificat");
    default: return QStringLiteral("certificat invalide");
    }
}

// Several SSL errors share one phrase, and each phrase is kept once, in the order first seen;
// SelfSignedCertificate plus CertificateUntrusted give a single phrase.
QString certificateProblems(const QList<QSslError> &errors)
{
    QStringList problems;
    for (const QSslError &e : errors) {
        const QString p = certificateProblem(e.error());
        if (!problems.contains(p))
            problems.append(p);
    }
    return problems.join(QStringLiteral(", "));
}


namespace {

class SocketLink final : public QObject, public ServerLink
{
public:
    SocketLink(ServerLinkEvents events, QObject *owner)
        : QObject(owner)
        , m_events(std::move(events))
    {
    }

    void open(const ReportServerEndpoint &endpoint, quint16 localPort, const QSslConfiguration *tls)
    {
        // The socket is a child of the link, so the link's deleteLater frees it too.
        m_socket = new QSslSocket(this);
        // A refused bind leaves the socket unusable: a fresh one connects
        // from a port the system chooses.
        if (localPort != 0) {
            // The bind result is kept for boundLocalPort(), so the fetch knows whether a later
            // port trouble concerns the port it drew.
            m_boundLocalPort = m_socket->bind(QHostAddress::AnyIPv4, localPort);
            if (!m_boundLocalPort) {
                delete m_socket;
                m_socket = new QSslSocket(this);
            }
        }
        const bool overTls = endpoint.scheme == ReportServerEndpoint::Scheme::Tls;
        if (overTls) {
            // `tls` is read only on this branch, and SocketLinks::open passes a non-null
            // configuration whenever the scheme is TLS.
            m_socket->setSslConfiguration(*tls);
            // Over TLS, ready is told only after the handshake, not at the TCP connect, so the
            // request is never written before encryption is in place.
            connect(m_socket, &QSslSocket::encrypted, this, [this] { m_events.ready(); });
            connect(m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
                // Never ignored: the handshake fails and the connection is dropped.
                QStringList details;
                for (const QSslError &e : errors)
                    details.append(e.errorString());
                LinkFailure failure;
                failure.kind = FetchFailure::Kind::Certificate;
                failure.precision = certificateProblems(errors);
                failure.detail = details.join(u"; ");
                // The failed handshake that follows raises errorOccurred as well; the fetch's
                // report() drops that second failure, since one is already told for the try.
                m_events.failed(failure);
            });
        } else {
            connect(m_socket, &QSslSocket::connected, this, [this] { m_events.ready(); });
        }
        connect(m_socket, &QSslSocket::readyRead, this, [this] { m_events.readable(); });
        connect(m_socket, &QSslSocket::disconnected, this, [this] { m_events.closed(); });
        // errorOccurred also fires when the server closes at the end of an answer; serverClosed
        // marks that case so the fetch can leave it to the closed event.
        connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            LinkFailure failure;
            failure.kind = failureKindOf(error);
            failure.detail = m_socket->errorString();
            failure.serverClosed = error == QAbstractSocket::RemoteHostClosedError;
            // These errors point at the local address or port, which lets the fetch retry once
            // from a port the system chooses.
            failure.portTrouble = error == QAbstractSocket::AddressInUseError
                || error == QAbstractSocket::SocketAddressNotAvailableError
                || error == QAbstractSocket::UnsupportedSocketOperationError
                || error == QAbstractSocket::SocketAccessError;
            m_events.failed(failure);
        });
        if (overTls)
            m_socket->connectToHostEncrypted(endpoint.host, endpoint.port);
        else
            m_socket->connectToHost(endpoint.host, endpoint.port);
    }

    void write(const QByteArray &bytes) override { m_socket->write(bytes); }
    QByteArray readAll() override { return m_socket->readAll(); }
    quint16 localPort() const override { return m_socket->localPort(); }
    bool boundLocalPort() const override { return m_boundLocalPort; }

    // Once disconnect(this) has run, none of the lambdas above can fire, so nothing reaches
    // m_events after close; abort drops the connection without flushing.
    void close() override
    {
        // The handlers may be running: the link and its socket go on the
        // next pass of the loop, and nothing they say reaches anyone.
        m_socket->disconnect(this);
        m_socket->abort();
        deleteLater();
    }

private:
    ServerLinkEvents m_events;
    QSslSocket *m_socket = nullptr;
    bool m_boundLocalPort = false;
};

class SocketLinks final : public ServerLinks
{
public:
    // The configuration is built once, from the first TLS endpoint's extra authorities, and reused
    // for every later link of this SocketLinks.
    ServerLinkHandle open(const ReportServerEndpoint &endpoint, quint16 localPort, ServerLinkEvents events,
                          QObject *owner) override
    {
        // The system's authorities are read at the first TLS connection.
        if (endpoint.scheme == ReportServerEndpoint::Scheme::Tls && !m_tls) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
            // An empty or blank PEM adds nothing, so only the system's authorities are trusted.
            if (!endpoint.extraAuthoritiesPem.trimmed().isEmpty())
                tls.addCaCertificates(QSslCertificate::fromData(endpoint.extraAuthoritiesPem));
            m_tls = tls;
        }
        auto *link = new SocketLink(std::move(events), owner);
        // m_tls stays empty until a TLS endpoint is seen; plain links get null, which
        // SocketLink::open never reads.
        link->open(endpoint, localPort, m_tls ? &*m_tls : nullptr);
        // The handle's deleter calls close(), so dropping the handle aborts the connection and
        // schedules deletion instead of deleting the link directly.
        return ServerLinkHandle(link);
    }

private:
    std::optional<QSslConfiguration> m_tls;
};

} // namespace

// Each call returns a fresh SocketLinks with its own, not yet built, TLS configuration.
std::unique_ptr<ServerLinks> makeSocketLinks()
{
    return std::make_unique<SocketLinks>();
}
