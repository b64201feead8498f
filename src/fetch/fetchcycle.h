#pragma once

#include "fetchfailure.h"
#include "networkmodule.h"
#include "reportserver.h"
#include "serverlink.h"
#include "stationanswer.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>

class QTimer;
struct MetarReport;

// A local port from 91 to 100, drawn at random for every connection.
quint16 drawLocalPort();

// A station's report as it came: the report line, the moment its file says
// it was observed, and the moment the answer was complete (both UTC).
struct StationObservation
{
    QString reportLine;
    QDateTime observedUtc;  // invalid when the file's date line does not read
    QDateTime fetchedUtc;
};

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
    // Now, in UTC: when an answer was complete.
    std::function<QDateTime()> clockUtc = [] { return QDateTime::currentDateTimeUtc(); };
    // Authorities trusted besides the system's and the endpoint's own, as
    // PEM text, so that tests can trust a throw-away one. Peers are always
    // verified.
    QByteArray extraAuthoritiesPem;
    // The local port to try first for each connection.
    std::function<quint16()> localPort = drawLocalPort;
    // The connections, made at the first one: the installed network module.
    ServerLinksSource links = loadInstalledServerLinks;
};

// The endpoint the connections are opened to: the settings' own authorities
// added to the endpoint's.
ReportServerEndpoint linkEndpoint(const FetchSettings &settings);
// The settings' connections; null when they cannot be made, `failure` then
// saying why.
std::unique_ptr<ServerLinks> makeServerLinks(const FetchSettings &settings, FetchFailure *failure);

// The fetch cycle: Start fetches the station at the cursor and the ones after
// it, one at a time, then waits; every hour (counted from the previous cycle's
// start) a new cycle begins at station 0. A connection not made within the
// retry interval is tried again, without limit, until Stop.
//
// One fetch is one GET over a fresh connection. The answer is gathered until
// it is whole; a refusal (404, a redirect) is reported and the cycle moves on;
// an answer that never completes is dropped and the station tried again.
class FetchCycle : public QObject
{
    Q_OBJECT

public:
    explicit FetchCycle(FetchSettings settings = {}, QObject *parent = nullptr);
    ~FetchCycle() override;

    void start();
    void stop();

    // Starts one fetch of the station at the cursor, dropping any under way.
    void Connect();

    // One beat of Timer1: the light, the hour's count and the hourly start.
    // Tests deliver beats themselves rather than wait for them.
    void tick();

    bool isFetching() const { return m_fetching; }
    qint16 tickCount() const { return m_tickCount; }
    quint16 localPort() const;

signals:
    void callStarted(const QDateTime &when, int station);
    void requestSent(int station);
    void reportReady(const MetarReport &report, int station);
    // Sent just before reportReady, with the report as received.
    void observationReceived(int station, const StationObservation &observation);
    // The fetch of a station gave no report: `failure.retried` tells whether
    // it is tried again or the cycle moved on.
    void fetchFailed(int station, const FetchFailure &failure);
    void retrying(int station);
    void ticked();
    void cycleEnded();

private:
    void onRetry();
    void sendRequest();
    void onReadyRead();
    void onDisconnected();
    void onLinkFailed(const LinkFailure &linkFailure);
    void handle(StationAnswer::State state);
    void failAnswer(FetchFailure::Kind kind, const QString &detail = {});
    void reportFailure(FetchFailure failure);
    void finishAnswer();
    void rotate(int station);
    void closeSocket();
    void openConnection(bool bindLocalPort);

    FetchSettings m_settings;
    QTimer *Timer1 = nullptr;
    QTimer *RappeMetarlAuto = nullptr;
    QTimer *m_answerGuard = nullptr;  // silence while the answer comes
    QTimer *m_answerCap = nullptr;    // the whole answer
    std::unique_ptr<ServerLinks> m_links;  // made at the first connection
    ServerLinkHandle W;
    StationAnswer m_answer;
    qint16 m_tickCount = 0;
    int m_station = 0;
    bool m_fetching = false;
    bool m_awaitingAnswer = false;
    bool m_boundLocalPort = false;
    quint16 m_localPort = 0;  // of the last connection made
    quint64 m_attempt = 0;  // tells a late event of an earlier attempt apart
    int m_retries = 0;      // tries again of the current station
    bool m_failureReported = false;  // this attempt's failure is already told
};
