#include "reportserver.h"

#include "reportserverconfig.h"

ReportServerEndpoint ReportServerEndpoint::builtIn()
{
    ReportServerEndpoint e;
    e.host = QStringLiteral(CIRROLINK_REPORT_SERVER_HOST);
    e.address = QStringLiteral(CIRROLINK_REPORT_SERVER_ADDRESS);
    e.port = CIRROLINK_REPORT_SERVER_PORT;
    return e;
}

QByteArray stationRequest(const ReportServerEndpoint &endpoint, QStringView stationCode)
{
    return "GET http://" + endpoint.address.toLatin1() + endpoint.pathPrefix.toLatin1()
        + stationCode.toLatin1() + ".TXT HTTP/1.0\r\n"
        + "Accept: */*\r\n"
        + "Accept: text/html\r\n"
        + "\r\n";
}
