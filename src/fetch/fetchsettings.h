#pragma once

#include "reportserver.h"
#include "serverlink.h"

#include <QByteArray>
#include <QDateTime>

#include <functional>
#include <memory>

// A local port from 91 to 100, drawn at random for every connection.
quint16 drawLocalPort();

// The program's own connections: a socket each, TLS where the endpoint asks.
std::unique_ptr<ServerLinks> makeSocketLinks();

// What every fetch of a station file is given: where the files are, the
// intervals of its timers and the clocks it reads. Tests shorten the intervals
// and fix the clocks instead of waiting.
struct FetchSettings
{
    ReportServerEndpoint endpoint = ReportServerEndpoint::builtIn();
    int tickIntervalMs = 500;      // the activity light and the hour's count
    int ticksPerCycle = 7200;      // one hour of ticks between cycle starts
    int retryIntervalMs = 5000;    // a connection not made by then is tried again
    int answerTimeoutMs = 30000;   // an answer that brings no byte for that long is dropped
    int answerCapMs = 120000;      // and one that has not ended by then, however live
    // Local time, shown as the time of the last call.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    // The day the reports were fetched, in UTC, when the answer does not say.
    std::function<QDate()> todayUtc = [] { return QDateTime::currentDateTimeUtc().date(); };
    // Now, in UTC: when an answer was complete, and what a report's time is
    // held against.
    std::function<QDateTime()> clockUtc = [] { return QDateTime::currentDateTimeUtc(); };
    // Authorities trusted besides the system's and the endpoint's own, as
    // PEM text, so that tests can trust a throw-away one. Peers are always
    // verified.
    QByteArray extraAuthoritiesPem;
    // The local port to try first for each connection.
    std::function<quint16()> localPort = drawLocalPort;
    // The connections, made at the first one.
    ServerLinksSource links = makeSocketLinks;
};

// The endpoint the connections are opened to: the settings' own authorities
// added to the endpoint's.
ReportServerEndpoint linkEndpoint(const FetchSettings &settings);
