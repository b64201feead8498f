#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A local stand-in for the station-report file server: it answers
//   GET http://<address>/pub/data/observations/metar/stations/<CODE>.TXT HTTP/1.0
// with the file <CODE>.TXT of its folder, in the shape the real server uses,
// and 404 for a station it does not have. Fault modes make it misbehave on
// purpose, for the fetch's reliability tests.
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
    };

    explicit StandInServer(Options options, QObject *parent = nullptr);

    // False when the port cannot be had or the TLS files cannot be read.
    bool listen();
    quint16 port() const;
    QString errorString() const;
    void setFault(Fault fault) { m_options.fault = fault; }
    int requestCount() const { return m_requests; }
    int openConnections() const { return m_open; }

    static bool parseFault(const QString &name, Fault *fault);

signals:
    void requestReceived(const QString &requestLine);

private:
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &requestLine);
    void sendSlowly(QTcpSocket *socket, const QByteArray &bytes);
    QByteArray stationAnswer(const QByteArray &requestLine) const;

    Options m_options;
    QTcpServer *m_server = nullptr;
    QString m_error;
    int m_requests = 0;
    int m_open = 0;
};
