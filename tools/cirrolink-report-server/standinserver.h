#pragma once

#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

// A local stand-in for the station-report file server: it answers
//   GET http://<address>/pub/data/observations/metar/stations/<CODE>.TXT HTTP/1.0
// with the file <CODE>.TXT of its folder, in the shape the real server uses:
// the file's time as Last-Modified, 304 to an If-Modified-Since no older than
// it, and 404 for a station it does not have. A file can be published at a
// given time (by its clock), so that a new report appears while a client
// watches. Fault modes make it misbehave on purpose, for the fetch's
// reliability tests.
class StandInServer : public QObject
{
    Q_OBJECT

public:
    enum class Fault {
        None,
        Slow,        // one byte at a time, with a pause between bytes
        Silent,      // accepts and never answers
        CloseEarly,  // closes before the header's end
        Huge,        // a 10 MB body
        Garbage,     // bytes that are not HTTP, then closes
        Refuse,      // does not listen at all
        Cut,         // announces the whole file, sends half of it, then closes
        TooMany,     // 429 Too Many Requests, with the Retry-After of the options
    };

    struct Options
    {
        QString directory;
        Fault fault = Fault::None;
        int slowPauseMs = 2;
        QString redirectTo;  // when set, every station answer is a 301 to it
        QHostAddress address = QHostAddress::LocalHost;
        quint16 port = 0;
        // PEM files: when both are set, the server speaks TLS only.
        QString tlsCertificateFile;
        QString tlsKeyFile;
        // A connection that has not sent its request line by then is closed.
        int requestTimeoutMs = 10000;
        // Connections held at once; one more is closed at once.
        int connectionLimit = 64;
        // The Retry-After of the TooMany fault ("120", or an HTTP date).
        QByteArray retryAfter = "60";
        // Now, in UTC: when a publication is due.
        std::function<QDateTime()> clockUtc = [] { return QDateTime::currentDateTimeUtc(); };
    };

    explicit StandInServer(Options options, QObject *parent = nullptr);

    // False when the port cannot be had or the TLS files cannot be read.
    bool listen();
    quint16 port() const;
    QString errorString() const;
    void setFault(Fault fault) { m_options.fault = fault; }
    // From `atUtc` on (by the options' clock), the folder's file `fileName`
    // ("LFSN.TXT") holds `bytes`, and its time is `atUtc`.
    void publish(const QString &fileName, const QByteArray &bytes, const QDateTime &atUtc);
    // The whole request last received, its header lines with it.
    QByteArray lastRequest() const { return m_lastRequest; }
    int requestCount() const { return m_requests; }
    int openConnections() const { return m_open; }

    static bool parseFault(const QString &name, Fault *fault);

signals:
    void requestReceived(const QString &requestLine);

private:
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &request);
    void sendSlowly(QTcpSocket *socket, const QByteArray &bytes);
    QByteArray stationAnswer(const QByteArray &request);
    void publishDue();

    struct Publication
    {
        QString fileName;
        QByteArray bytes;
        QDateTime atUtc;
    };

    Options m_options;
    QTcpServer *m_server = nullptr;
    QString m_error;
    int m_requests = 0;
    int m_open = 0;
    QList<Publication> m_publications;
    QByteArray m_lastRequest;
};

// "Sat, 12 Dec 2026 11:04:00 GMT", as Last-Modified and If-Modified-Since write it.
QByteArray httpDate(const QDateTime &utc);
QDateTime readHttpDate(const QByteArray &text);
