#pragma once

#include "fetchsettings.h"

#include <QAbstractSocket>
#include <QList>
#include <QSslError>

// The program's connections (makeSocketLinks): one socket per link, TLS where
// the endpoint asks for it. The fetches see them through ServerLinks only.

FetchFailure::Kind failureKindOf(QAbstractSocket::SocketError error);

// "nom d'hôte différent", "certificat expiré"… for the sign.
QString certificateProblem(QSslError::SslError error);
QString certificateProblems(const QList<QSslError> &errors);
