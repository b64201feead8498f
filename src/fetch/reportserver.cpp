/*
 * Builds endpoint descriptions, either the built-in one from build-time settings or plain and TLS
 * ones from a host and port, and the raw HTTP/1.0 GET requests for a station's report or forecast
 * file. Both request functions share one builder that differs only in the path prefix.
 */
#include "reportserver.h"

#include "reportserverconfig.h"

ReportServerEndpoint ReportServerEndpoint::builtIn()
{
    ReportServerEndpoint e;
    // The build-time settings fill every field, the trusted authorities included; plain() keeps
    // the struct's default prefixes, while tls() sets its own.
    e.scheme = CIRROLINK_REPORT_SERVER_TLS ? Scheme::Tls : Scheme::Plain;
    e.host = QStringLiteral(CIRROLINK_REPORT_SERVER_HOST);
    e.address = QStringLiteral(CIRROLINK_REPORT_SERVER_ADDRESS);
    e.port = CIRROLINK_REPORT_SERVER_PORT;
    e.pathPrefix = QStringLiteral(CIRROLINK_REPORT_SERVER_PATH);
    e.forecastPathPrefix = QStringLiteral(CIRROLINK_TAF_PATH);
    e.extraAuthoritiesPem = QByteArray(ReportServerAuthoritiesPem);
    return e;
}

ReportServerEndpoint ReportServerEndpoint::plain(const QString &host, quint16 port)
{
    ReportServerEndpoint e;
    e.host = host;
    // The plain request writes `address` into its absolute URL, so here one host name serves both
    // the socket and the URL.
    e.address = host;
    e.port = port;
    return e;
}

ReportServerEndpoint ReportServerEndpoint::tls(const QString &host, quint16 port)
{
    ReportServerEndpoint e;
    e.scheme = Scheme::Tls;
    e.host = host;
    e.address = host;
    e.port = port;
    e.pathPrefix = QStringLiteral("/data/observations/metar/stations/");
    e.forecastPathPrefix = QStringLiteral("/data/forecasts/taf/stations/");
    return e;
}

namespace {

QByteArray fileRequest(const ReportServerEndpoint &endpoint, const QString &prefix, QStringView stationCode)
{
    // Example: prefix "/data/observations/metar/stations/" and code "LFSN" give
    // "/data/observations/metar/stations/LFSN.TXT".
    const QByteArray file = prefix.toLatin1() + stationCode.toLatin1() + ".TXT";
    const QByteArray accept = "Accept: */*\r\n"
                              "Accept: text/html\r\n";
    // Over TLS the request line carries only the path, and the host goes in a Host header; plain
    // requests name the host through `address` in an absolute URL. Either way the request ends
    // with an empty CR LF line, and requestBytes relies on that when it inserts header lines two
    // bytes before the end.
    if (endpoint.scheme == ReportServerEndpoint::Scheme::Tls)
        return "GET " + file + " HTTP/1.0\r\n" + "Host: " + endpoint.host.toLatin1() + "\r\n" + accept + "\r\n";
    return "GET http://" + endpoint.address.toLatin1() + file + " HTTP/1.0\r\n" + accept + "\r\n";
}

} // namespace

QByteArray stationRequest(const ReportServerEndpoint &endpoint, QStringView stationCode)
{
    return fileRequest(endpoint, endpoint.pathPrefix, stationCode);
}

QByteArray forecastRequest(const ReportServerEndpoint &endpoint, QStringView stationCode)
{
    return fileRequest(endpoint, endpoint.forecastPathPrefix, stationCode);
}
