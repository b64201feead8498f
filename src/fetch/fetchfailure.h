#pragma once

#include <QMetaType>
#include <QString>

// Why one station's fetch gave no report, in terms a person reads: the sign
// of the window names the station, the reason in French and the tries made.
struct FetchFailure
{
    enum class Kind {
        ConnectionRefused,   // nothing listens on the server's port
        HostNotFound,        // the name does not resolve
        NetworkUnreachable,  // no route to the server
        Timeout,             // no connection within the retry interval
        Certificate,         // the server's certificate failed the check
        ConnectionError,     // any other socket failure
        Incomplete,          // the answer was cut or never finished
        TooLarge,            // longer than any station file
        Unexpected,          // a 2xx answer that is not a report of that station, or another status
        NotFound,            // 404: the server has no file for the station
        NoObservation,       // a "NIL" report: the station sent nothing
        FutureTime,          // a report timed more than 10 minutes ahead of the clock
        Unreadable,          // a report line of control characters or bytes that are not ASCII
        UnreadableForecast,  // a forecast of the same
    };

    Kind kind = Kind::ConnectionError;
    // A French precision shown after the reason: the certificate's problems,
    // the status code, what the answer held instead of a report.
    QString precision;
    // The system's own words (often English), for the tool tip only.
    QString detail;
    // Tries made again for that station since its last good fetch.
    int retries = 0;
    // True when the station is tried again; false when the cycle moved on.
    bool retried = false;
    // What a 429 or 503 asked for in its Retry-After, in seconds; -1 when nothing.
    qint64 retryAfterSecs = -1;

    // The reason as the sign says it: "connexion refusée", "certificat refusé : …".
    QString reason() const;

    friend bool operator==(const FetchFailure &, const FetchFailure &) = default;
};
Q_DECLARE_METATYPE(FetchFailure)

// The whole line of the sign for one station: its code and name, the reason,
// and what happens next.
QString failureNotice(const QString &code, const QString &name, const FetchFailure &failure);
