/*
 * Turns a fetch failure into the French words of the window's sign. reason() maps each kind to a
 * fixed phrase and appends the precision. failureNotice() puts the station's name and code before
 * that reason, and the tries made and what happens next after it.
 */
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
    case Kind::FutureTime: text = QStringLiteral("heure du message dans le futur"); break;
    case Kind::Unreadable: text = QStringLiteral("message illisible"); break;
    case Kind::UnreadableForecast: text = QStringLiteral("prévision illisible"); break;
    }
    // Without a precision the text is the bare phrase, with no trailing colon.
    if (!precision.isEmpty())
        text += QStringLiteral(" : ") + PlainText::forDisplay(precision, 100);
    return text;
}

QString failureNotice(const QString &code, const QString &name, const FetchFailure &failure)
{
    // Example: name " Paris ", code LFPG, a timeout with 2 retries that is retried gives "Paris
    // (LFPG) : pas de connexion dans le délai — 2 nouveaux essais faits, nouvel essai en cours".
    QString text = QStringLiteral("%1 (%2) : %3").arg(name.trimmed(), code, failure.reason());
    // Singular and plural are spelled apart; zero retries adds nothing.
    if (failure.retries == 1)
        text += QStringLiteral(" — 1 nouvel essai fait");
    else if (failure.retries > 1)
        text += QStringLiteral(" — %1 nouveaux essais faits").arg(failure.retries);
    text += failure.retried ? QStringLiteral(", nouvel essai en cours")
                            : QStringLiteral(", redemandé au prochain cycle");
    return text;
}
