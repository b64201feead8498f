#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Where the station files are asked for. The program's own endpoint is fixed
// at build time; tests point the fetch at a local server instead.
struct ReportServerEndpoint
{
    enum class Scheme { Plain, Tls };

    Scheme scheme = Scheme::Plain;
    QString host;     // given to the socket; the Host header over TLS
    QString address;  // written into the plain request's absolute URL
    quint16 port = 80;
    QString pathPrefix = QStringLiteral("/pub/data/observations/metar/stations/");
    // Where the same server keeps each station's latest forecast (TAF).
    QString forecastPathPrefix = QStringLiteral("/pub/data/forecasts/taf/stations/");
    // Authorities trusted besides the system's, for a private mirror, as
    // PEM text; read only when a TLS connection is made.
    QByteArray extraAuthoritiesPem;

    // The endpoint this build was made for.
    static ReportServerEndpoint builtIn();
    // The old plain shape (the address is the host), and the TLS shape of
    // today's public server, with their usual path prefixes.
    static ReportServerEndpoint plain(const QString &host, quint16 port);
    static ReportServerEndpoint tls(const QString &host, quint16 port);
};

// The request for one station file, every line ended by CR LF. Plain: the
// absolute URL and two Accept lines, no Host header. TLS: the path, the Host
// header, then the same two Accept lines.
QByteArray stationRequest(const ReportServerEndpoint &endpoint, QStringView stationCode);
// The same for the station's forecast file.
QByteArray forecastRequest(const ReportServerEndpoint &endpoint, QStringView stationCode);
