#include "fetchfailure.h"

#include "plaintext.h"

QString FetchFailure::reason() const
{
    QString text;
    switch (kind) {
    case Kind::ConnectionRefused: text = QStringLiteral("connexion refusée"); break;
    case Kind::HostNotFound: text = QStringLiteral("hôte inconnu"); break;
    case Kind::NetworkUnreachable: text = QStringLiteral("réseau injoignable"); break;
    case Kind::Timeout: text = QStringLiteral("pas de connexion dans le délai"); break;
    case Kind::Certificate: text = QStringLiteral("certificat refusé"); break;
    case Kind::ConnectionError: text = QStringLiteral("erreur de connexion"); break;
    case Kind::Incomplete: text = QStringLiteral("pas de réponse complète"); break;
    case Kind::TooLarge: text = QStringLiteral("réponse trop longue"); break;
    case Kind::Unexpected: text = QStringLiteral("réponse inattendue"); break;
    case Kind::NotFound: text = QStringLiteral("fichier introuvable (404)"); break;
    case Kind::NoObservation: text = QStringLiteral("pas d'observation"); break;
    }
    if (!precision.isEmpty())
        text += QStringLiteral(" : ") + PlainText::forDisplay(precision, 100);
    return text;
}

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

QString failureNotice(const QString &code, const QString &name, const FetchFailure &failure)
{
    QString text = QStringLiteral("%1 (%2) : %3").arg(name.trimmed(), code, failure.reason());
    if (failure.retries == 1)
        text += QStringLiteral(" — 1 nouvel essai fait");
    else if (failure.retries > 1)
        text += QStringLiteral(" — %1 nouveaux essais faits").arg(failure.retries);
    text += failure.retried ? QStringLiteral(", nouvel essai en cours")
                            : QStringLiteral(", redemandé au prochain cycle");
    return text;
}
