#pragma once

#include "serverlink.h"

#include <QAbstractSocket>
#include <QList>
#include <QSslError>

// The connections of the network module: one socket per link, TLS where the
// endpoint asks for it.
std::unique_ptr<ServerLinks> makeSocketLinks();

FetchFailure::Kind failureKindOf(QAbstractSocket::SocketError error);

// "nom d'hôte différent", "certificat expiré"… for the sign.
QString certificateProblem(QSslError::SslError error);
QString certificateProblems(const QList<QSslError> &errors);
