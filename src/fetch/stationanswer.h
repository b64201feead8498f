#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

// The server's answer for one station file, as it arrives in pieces:
//   HTTP/1.0 200 OK CR LF ... CR LF CR LF
//   2026/12/12 11:00 LF
//   LFSN 121100Z AUTO 24010KT 9999 FEW040 08/03 Q1015 LF
// It is judged only once it is whole, never on a half-arrived piece.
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
    };

    void clear();
    State append(QByteArrayView bytes);
    // The server has closed the connection: whatever is in is all there is.
    State serverClosed();

    // The status code of the status line, or -1 when it is not HTTP.
    int statusCode() const;
    bool isSuccess() const;
    QString statusLine() const;

    // Everything after the 17-character date line, as text; empty when the
    // body is shorter.
    QString reportLine() const;
    // The date of the date line ("2026/12/12 11:00", UTC), when it reads as one.
    std::optional<QDate> reportDate() const;

private:
    State judge() const;
    QByteArrayView body() const;

    QByteArray m_bytes;
    qsizetype m_headerEnd = -1;  // index of the first CR LF CR LF
    State m_state = State::Incomplete;
};
