#pragma once

#include "fetchfailure.h"
#include "fetchsettings.h"
#include "serverlink.h"
#include "stationanswer.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>

#include <optional>

class QTimer;

// Which file of a station is fetched: its latest report, or its latest
// forecast (TAF).
enum class StationFile { Report, Forecast };

// A station file as it came, once every check has passed.
struct FetchedFile
{
    StationFile file = StationFile::Report;
    QString code;
    // The report line with its line end, as the decoder takes it; for a
    // forecast every line after the date line.
    QString text;
    // The file's date line ("2026/12/12 11:00"), UTC; invalid when it does not read.
    QDateTime dateLineUtc;
    // A report's own day and time ("121100Z") as a UTC moment, the month and
    // year taken from the date line or the clock; for a forecast the date line.
    QDateTime observedUtc;
    QDateTime fetchedUtc;
    // The server's Last-Modified, for the next conditional request; empty when none.
    QByteArray lastModified;

    // The report line without its line end.
    QString bareLine() const;
    // True when the date line and the report's own time are more than an
    // hour apart: the report's own time is kept.
    bool dateLineDisagrees() const;
};
Q_DECLARE_METATYPE(FetchedFile)

// Fetches one station file: one GET over a fresh connection, the answer
// gathered until it is whole (StationAnswer), judged, and either handed over
// or turned into a failure with its French reason.
//
// A connection not made within the retry interval, or an answer that is cut,
// silent for too long or endless, is tried again on the retry timer, up to
// the request's limit; without a limit, an answer that came and failed that
// way AnswerFailuresInARow times (a file longer than any report, cut at the same
// place each time) is left until the station's next chance, so that the
// other stations are asked meanwhile. An answer that is whole but not the
// file asked for (a refusal, a proxy's page, another station's file, a "NIL"
// report, a report from the future or of unreadable bytes) is not tried
// again: nothing of it is shown, and the next fetch asks again. 429 and 503
// carry the server's Retry-After.
class StationFetch : public QObject
{
    Q_OBJECT

public:
    static constexpr int Unlimited = -1;

    struct Request
    {
        StationFile file = StationFile::Report;
        QString code;
        // The first connection from a drawn local port (91 to 100).
        bool bindLocalPort = false;
        // Tries made again after the first before the fetch gives up.
        int maxRetries = Unlimited;
        // Sent as If-Modified-Since: a 304 then says the file is unchanged.
        QByteArray ifModifiedSince;
        // Adds "User-Agent: Cirrolink/<version>".
        bool identify = false;
    };

    // A report whose own time is further ahead of the clock than this is
    // refused: it would stay the latest for ever.
    static constexpr qint64 FutureToleranceSecs = 10 * 60;
    // The date line and the report's own time may differ by this much.
    static constexpr qint64 DateLineToleranceSecs = 3600;
    // Answers of the station that came and failed, in a row, before it is left.
    // A server that answers nothing at all is the same for every station:
    // that is tried again without this limit.
    static constexpr int AnswerFailuresInARow = 3;

    explicit StationFetch(FetchSettings settings, QObject *parent = nullptr);
    ~StationFetch() override;

    // Starts the fetch, dropping any under way; `retries` are the tries
    // already made for it, as the failures count them.
    void start(const Request &request, int retries = 0);
    // The station asked for on the next try, for a cycle whose cursor moved.
    void retarget(const QString &code);
    // Drops the fetch under way: nothing more is told of it.
    void stop();

    bool isActive() const { return m_active; }
    int retries() const { return m_retries; }
    const Request &request() const { return m_request; }
    quint16 localPort() const { return m_localPort; }

    // The request's bytes: the plain or TLS shape of the endpoint, with the
    // conditional and identifying lines when asked for.
    static QByteArray requestBytes(const ReportServerEndpoint &endpoint, const Request &request);

signals:
    // A connection is being made: the first try and every try again.
    void attemptStarted();
    void requestSent();
    void received(const FetchedFile &file);
    // 304 to a conditional request: nothing new.
    void notModified();
    // No file from this try: `failure.retried` tells whether another follows.
    void failed(const FetchFailure &failure);
    // Sent when the retry timer ends a try, before the next one starts.
    void aboutToRetry();
    void retrying();

private:
    void attempt(bool bindLocalPort);
    void onRetryTimer();
    void onReady();
    void onReadable();
    void onClosed();
    void onLinkFailed(const LinkFailure &linkFailure);
    void handle(StationAnswer::State state);
    void failAnswer(FetchFailure::Kind kind, const QString &detail = {});
    void report(FetchFailure failure, bool retriable);
    void finishAnswer();
    void stopTimers();
    void closeLink();

    FetchSettings m_settings;
    Request m_request;
    QTimer *RappeMetarlAuto = nullptr;  // a try not answered by then is made again
    QTimer *m_answerGuard = nullptr;    // silence while the answer comes
    QTimer *m_answerCap = nullptr;      // the whole answer
    std::unique_ptr<ServerLinks> m_links;  // made at the first connection
    ServerLinkHandle m_link;
    StationAnswer m_answer;
    bool m_active = false;
    bool m_awaitingAnswer = false;
    bool m_boundLocalPort = false;
    bool m_failureReported = false;  // this try's failure is already told
    quint16 m_localPort = 0;
    quint64 m_attempt = 0;  // tells a late event of an earlier try apart
    int m_retries = 0;
    int m_answerFailures = 0;  // answers that came and failed, since start()
    bool m_answerBegun = false;  // a byte of this try's answer came
};

// A report line's own day and time ("LFSN 121130Z …") as a UTC moment: the
// day of month nearest `reference` that has that day. Empty when the line has
// no such group or it does not read.
std::optional<QDateTime> reportOwnTime(QByteArrayView reportLine, const QDateTime &reference);
// True when every byte before the line end is printable ASCII: no control
// character, no NUL, nothing above 126.
bool isReadableReportLine(QByteArrayView reportLine);
// The same for a forecast's lines, which keep their own layout: a line feed
// (CR LF too) ends a line and blanks or tabs indent the next; any other
// control character, NUL or byte above 126 makes it unreadable.
bool isReadableForecast(QByteArrayView text);
// A Retry-After value as seconds from `nowUtc`: delta seconds ("120") or an
// HTTP date ("Sun, 13 Dec 2026 07:05:00 GMT", and the two older forms); empty
// when it reads as neither. A date already past gives 0.
std::optional<qint64> retryAfterSeconds(QByteArrayView value, const QDateTime &nowUtc);
// An HTTP date as a UTC moment: the fixed form "Sun, 06 Nov 1994 08:49:37
// GMT" and the two obsolete ones, "Sunday, 06-Nov-94 08:49:37 GMT" and
// "Sun Nov  6 08:49:37 1994", each exactly as written there, its day name
// the date's own. Empty for anything else.
std::optional<QDateTime> parseHttpDate(QByteArrayView value);
// A UTC moment in the fixed form; empty for a date that cannot be written so.
QByteArray imfFixdate(const QDateTime &when);
// A server's date in any of the three forms, written again in the fixed
// one; empty when it is no HTTP date.
QByteArray fixedHttpDate(QByteArrayView value);
