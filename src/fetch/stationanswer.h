#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// The server's answer for one station file, as it arrives in pieces:
//   HTTP/1.0 200 OK CR LF Content-Length: 69 CR LF CR LF
//   2026/12/12 11:00 LF
//   LFSN 121100Z AUTO 24010KT 9999 FEW040 08/03 Q1015 LF
// It is judged only once it is whole, never on a half-arrived piece: whole
// means as long as its Content-Length says, or, without one, its report line
// ended by its line feed (the station file always ends with one).
class StationAnswer
{
public:
    // Past this an answer is not a station file: it is dropped as failed.
    static constexpr qsizetype SizeLimit = 64 * 1024;

    enum class State {
        Incomplete,   // wait for more
        Complete,     // judge it now
        TooLarge,     // failed: larger than any station file
        ClosedEarly,  // failed: the server closed before the header end
        Cut,          // failed: the server closed before the body's end
    };

    // What a complete answer holds.
    enum class Content {
        Report,         // a report of the station asked for
        NoObservation,  // "LFSN 121100Z NIL": the station sent nothing
        Refused,        // a status other than 2xx
        Empty,          // a 2xx answer with no body
        NoReportLine,   // a body without a second line
        OtherStation,   // a line that is not a report of that station: a proxy's page, another file
    };

    // How an answer without Content-Length is known to be whole.
    enum class Framing {
        ReportLine,  // at the line feed of its report line
        Close,       // only at the server's close, its last line ended (a forecast's lines run on)
    };

    void clear(Framing framing = Framing::ReportLine);
    State append(QByteArrayView bytes);
    // The server has closed the connection: whatever is in is all there is.
    State serverClosed();

    // The status code of the status line, or -1 when it is not HTTP.
    int statusCode() const;
    bool isSuccess() const;
    QString statusLine() const;
    // The announced body length, when the header gives a readable one.
    std::optional<qsizetype> contentLength() const;
    // The value of the first header line of that name (any case), trimmed;
    // empty when there is none or the header has not all come.
    QByteArray headerValue(QByteArrayView name) const;

    Content content(QStringView stationCode) const;
    // The same for a forecast file: its text must be the station's forecast
    // ("TAF", "AMD" or "COR" may come before the code).
    Content forecastContent(QStringView stationCode) const;
    // Everything after the date line, every line of the forecast.
    QString forecastText() const;
    // The same lines as the bytes that came.
    QByteArrayView forecastBytes() const;

    // The body's second line with its line feed, a "METAR " or "SPECI "
    // before the station code left out; empty when there is none.
    QString reportLine() const;
    // The same line as the bytes that came.
    QByteArrayView reportBytes() const;
    // The date of the date line ("2026/12/12 11:00", UTC), when it reads as one.
    std::optional<QDate> reportDate() const;
    // The whole date line as a UTC moment.
    std::optional<QDateTime> reportDateTime() const;

private:
    State judge() const;
    QByteArrayView body() const;

    QByteArray m_bytes;
    qsizetype m_headerEnd = -1;  // index of the first CR LF CR LF
    std::optional<qsizetype> m_contentLength;
    State m_state = State::Incomplete;
    Framing m_framing = Framing::ReportLine;
};
