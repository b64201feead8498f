#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Where the station files are asked for. The program's own endpoint is fixed
// at build time; tests point the fetch at a local server instead.
struct ReportServerEndpoint
{
    QString host;     // given to the socket
    QString address;  // written into the request's absolute URL
    quint16 port = 80;
    QString pathPrefix = QStringLiteral("/pub/data/observations/metar/stations/");

    // The endpoint this build was made for.
    static ReportServerEndpoint builtIn();
};

// The request for one station file: an absolute URL and two Accept lines,
// no Host header, every line ended by CR LF.
QByteArray stationRequest(const ReportServerEndpoint &endpoint, QStringView stationCode);
