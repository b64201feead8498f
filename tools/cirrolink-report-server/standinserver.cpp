/*
 * Serves station files from a folder over plain HTTP/1.0 or TLS, one request per connection. The
 * constructor picks a plain or TLS listener, and listen() loads the TLS material and binds. Each
 * accepted socket goes through serve(), which enforces the connection limit and an idle timer and
 * buffers until a blank line. It then goes to answer(), which misbehaves as the fault mode says or
 * sends stationAnswer(). stationAnswer() first writes any publication now due, so a published file
 * appears on the first request after its time.
 */
#include "standinserver.h"

#include <QDir>
#include <QLocale>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// The most bytes buffered without finding a blank line. Past it, the connection is aborted.
constexpr qsizetype RequestLimit = 8192;

// Content-Length is always the real body size. Each line in extraHeaders must end with CR LF
// itself.
QByteArray response(const QByteArray &status, const QByteArray &contentType, const QByteArray &body,
                    const QByteArray &extraHeaders = {})
{
    return "HTTP/1.0 " + status + "\r\n"
        + "Server: cirrolink-report-server\r\n"
        + "Content-Type: " + contentType + "\r\n"
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
        + extraHeaders
        + "Connection: close\r\n"
        + "\r\n" + body;
}

// The value of a header line of the request, any case; empty when none.
QByteArray firstLine(const QByteArray &request)
{
    // Returns the request line without its line ending. A request with no LF is taken whole.
    const qsizetype end = request.indexOf('\n');
    QByteArray line = end < 0 ? request : request.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

QByteArray requestHeader(const QByteArray &request, const QByteArray &name)
{
    // The first matching line wins, and trimmed() strips the CR. The request line's "http:" splits
    // as "GET http", which never equals a header name.
    for (const QByteArray &line : request.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Used with the C locale, so day and month names are English whatever the system locale.
const QString HttpDateFormat = QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'");

} // namespace

QByteArray httpDate(const QDateTime &utc)
{
    return QLocale::c().toString(utc.toUTC(), HttpDateFormat).toLatin1();
}

QDateTime readHttpDate(const QByteArray &text)
{
    // Only this exact form parses. Anything else is invalid, and stationAnswer then answers as if
    // no If-Modified-Since came. setTimeSpec keeps the parsed wall-clock time but labels it UTC.
    QDateTime when = QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()), HttpDateFormat);
    if (when.isValid())
        when.setTimeSpec(Qt::UTC);
    return when;
}

StandInServer::StandInServer(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // TLS is chosen by the certificate option alone. The key is checked in listen().
    if (m_options.tlsCertificateFile.isEmpty())
        m_server = new QTcpServer(this);
    else
        m_server = new QSslServer(this);
    // Over TLS a connection is pending once its handshake is done.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // Takes every pending socket, since one signal can stand for several connections.
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

bool StandInServer::listen()
{
    if (auto *tlsServer = qobject_cast<QSslServer *>(m_server)) {
        QFile certFile(m_options.tlsCertificateFile);
        QFile keyFile(m_options.tlsKeyFile);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("cannot read the TLS certificate or key");
            return false;
        }
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        // The key is read as RSA only. Another key type gives a null key and the error below.
        const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
        if (chain.isEmpty() || key.isNull()) {
            m_error = QStringLiteral("the TLS certificate or key is not PEM");
            return false;
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients bring no certificate
        tlsServer->setSslConfiguration(tls);
    }
    // The TLS files are still checked, but nothing is bound, so no socket ever reaches serve().
    if (m_options.fault == Fault::Refuse)
        return true;
    if (!m_server->listen(m_options.address, m_options.port)) {
        m_error = m_server->errorString();
        return false;
    }
    return true;
}

quint16 StandInServer::port() const
{
    // After listening on port 0, this gives the port the system picked.
    return m_server->isListening() ? m_server->serverPort() : m_options.port;
}

QString StandInServer::errorString() const
{
    return m_error;
}

bool StandInServer::parseFault(const QString &name, Fault *fault)
{
    // Names match exactly, case included. On no match, *fault is left as it was.
    static const QList<std::pair<QString, Fault>> names = {
        {QStringLiteral("slow"), Fault::Slow},           {QStringLiteral("silent"), Fault::Silent},
        {QStringLiteral("close-early"), Fault::CloseEarly}, {QStringLiteral("huge"), Fault::Huge},
        {QStringLiteral("garbage"), Fault::Garbage},     {QStringLiteral("refuse"), Fault::Refuse},
        {QStringLiteral("cut"), Fault::Cut},             {QStringLiteral("too-many"), Fault::TooMany},
    };
    for (const auto &[n, f] : names) {
        if (n == name) {
            *fault = f;
            return true;
        }
    }
    return false;
}

void StandInServer::serve(QTcpSocket *socket)
{
    // A connection over the limit is dropped before it is counted.
    if (m_open >= m_options.connectionLimit) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_open;
    // The count drops only when the socket object is destroyed, so a socket still writing its
    // answer stays counted.
    connect(socket, &QObject::destroyed, this, [this] { --m_open; });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);

    // A peer that connects and sends nothing holds no connection for ever.
    auto *idle = new QTimer(socket);
    // The timer is a child of the socket and dies with it. It is stopped once the header is
    // complete, so a silent-mode connection then stays open until the peer closes it.
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    idle->start(m_options.requestTimeoutMs);

    // Shared so that the buffer persists across readyRead calls. `reading` lets the lambda
    // disconnect itself.
    auto request = std::make_shared<QByteArray>();
    auto reading = std::make_shared<QMetaObject::Connection>();
    *reading = connect(socket, &QTcpSocket::readyRead, this, [this, socket, request, idle, reading] {
        request->append(socket->readAll());
        // Lines may end with CR LF or a bare LF.
        qsizetype end = request->indexOf("\r\n\r\n");
        if (end < 0)
            end = request->indexOf("\n\n");
        if (end < 0) {
            // Only a request with no blank line yet counts against the limit.
            if (request->size() > RequestLimit)
                socket->abort();
            return;
        }
        idle->stop();
        // One request per connection. Only the reading stops: the count of
        // open connections still hears the socket go.
        disconnect(*reading);
        // The blank line and any bytes after it, such as a body, are dropped.
        answer(socket, request->left(end));
    });
}

void StandInServer::answer(QTcpSocket *socket, const QByteArray &request)
{
    const QByteArray requestLine = firstLine(request);
    // Counted for every complete request, fault modes included.
    ++m_requests;
    m_lastRequest = request;
    emit requestReceived(QString::fromLatin1(requestLine));

    switch (m_options.fault) {
    case Fault::Silent:
    case Fault::Refuse:
        return;
    case Fault::CloseEarly:
        // A status and one header line, with no blank line, so the header never ends.
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n");
        socket->disconnectFromHost();
        return;
    case Fault::Garbage: {
        // bounded(1, 256) yields bytes 1–255. The replace has the same length and removes any CR
        // LF CR LF, though a bare LF LF can still occur.
        QByteArray noise(4096, Qt::Uninitialized);
        for (char &c : noise)
            c = char(QRandomGenerator::global()->bounded(1, 256));
        noise.replace("\r\n\r\n", "\r\n--");
        socket->write(noise);
        socket->disconnectFromHost();
        return;
    }
    case Fault::Huge: {
        QByteArray body = "2026/12/12 11:00\n";
        // 10 MiB of 'X' after a date line. Content-Length states the true size.
        body += QByteArray(10 * 1024 * 1024, 'X');
        body += '\n';
        socket->write(response("200 OK", "text/plain", body));
        socket->disconnectFromHost();
        return;
    }
    case Fault::TooMany:
        socket->write(response("429 Too Many Requests", "text/html", "<html><body>Too Many Requests</body></html>\n",
                               "Retry-After: " + m_options.retryAfter + "\r\n"));
        socket->disconnectFromHost();
        return;
    case Fault::Slow:
        sendSlowly(socket, stationAnswer(request));
        return;
    case Fault::Cut: {
        const QByteArray whole = stationAnswer(request);
        // Every answer contains a blank line. For a 200 with a 100-byte body, the header and 50
        // bytes are sent while Content-Length says 100. A 304 has no body, so it goes out whole.
        const qsizetype bodyStart = whole.indexOf("\r\n\r\n") + 4;
        socket->write(whole.left(bodyStart + (whole.size() - bodyStart) / 2));
        socket->disconnectFromHost();
        return;
    }
    case Fault::None:
        socket->write(stationAnswer(request));
        socket->disconnectFromHost();
        return;
    }
}

void StandInServer::sendSlowly(QTcpSocket *socket, const QByteArray &bytes)
{
    auto *timer = new QTimer(socket);
    // One byte per tick, so an answer of N bytes takes about N × pause.
    timer->setInterval(m_options.slowPauseMs);
    auto sent = std::make_shared<qsizetype>(0);
    // The socket is the context, so ticks stop when the socket is destroyed.
    connect(timer, &QTimer::timeout, socket, [socket, timer, bytes, sent] {
        if (*sent >= bytes.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(bytes.mid((*sent)++, 1));
        socket->flush();
    });
    timer->start();
}

void StandInServer::publish(const QString &fileName, const QByteArray &bytes, const QDateTime &atUtc)
{
    // Nothing is written here. publishDue() applies the publication on a later request.
    m_publications.append({fileName, bytes, atUtc.toUTC()});
}

void StandInServer::publishDue()
{
    // Read from the options so that a test can drive the time.
    const QDateTime now = m_options.clockUtc();
    // `i` advances only past a publication kept for later, since removeAt shifts the rest down.
    for (qsizetype i = 0; i < m_publications.size();) {
        const Publication &p = m_publications[i];
        if (p.atUtc > now) {
            ++i;
            continue;
        }
        QFile file(QDir(m_options.directory).filePath(p.fileName));
        // The new file is always newer than the one it replaces, whatever
        // clock the old one was written by: a client that has it asks again.
        QDateTime time = p.atUtc;
        if (file.exists()) {
            const QDateTime before = QFileInfo(file).lastModified().toUTC();
            // Old file at 11:40:00 and publication due at 11:33:00: the new file is stamped
            // 11:40:01.
            if (before >= time)
                time = before.addSecs(1);
        }
        // The publication is removed whether or not the write succeeds, and it is never retried.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(p.bytes);
            file.flush();  // the time is set after the last write, or the write would move it
            file.setFileTime(time, QFileDevice::FileModificationTime);
        }
        m_publications.removeAt(i);
    }
}

QByteArray StandInServer::stationAnswer(const QByteArray &request)
{
    const QByteArray requestLine = firstLine(request);
    // Publications are applied only here, when a station is asked for, not on a timer.
    publishDue();
    // The old absolute form and the path alone are both accepted, with or
    // without the "/pub" prefix of the old server.
    // Forecasts come from "<CODE>.TAF.TXT" in the same folder.
    static const QRegularExpression form(QStringLiteral(
        "^GET (?:https?://[^/ ]+)?(?:/pub)?/data/(observations/metar|forecasts/taf)/stations/([A-Z0-9]{4})\\.TXT"
        " HTTP/1\\.[01]$"));
    // Exactly four upper-case letters or digits and HTTP/1.0 or 1.1 are required. Anything else,
    // lower case included, gets 400.
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(requestLine));
    if (!match.hasMatch())
        return response("400 Bad Request", "text/html", "<html><body>Bad Request</body></html>\n");
    // The redirect comes after the syntax check and before any file lookup, so it does not matter
    // whether the station exists.
    if (!m_options.redirectTo.isEmpty()) {
        return response("301 Moved Permanently", "text/html", "<html><body>Moved</body></html>\n",
                        "Location: " + m_options.redirectTo.toLatin1() + "\r\n");
    }
    const bool forecast = match.captured(1) == u"forecasts/taf";
    // ".../forecasts/taf/stations/LFSN.TXT" reads LFSN.TAF.TXT.
    QFile file(QDir(m_options.directory)
                   .filePath(match.captured(2) + (forecast ? QStringLiteral(".TAF.TXT") : QStringLiteral(".TXT"))));
    if (!file.open(QIODevice::ReadOnly))
        return response("404 Not Found", "text/html", "<html><body>Not Found</body></html>\n");
    // HTTP dates count whole seconds.
    QDateTime modified = file.fileTime(QFileDevice::FileModificationTime).toUTC();
    // Without this, a file at 11:04:00.600 would look newer than an If-Modified-Since of 11:04:00
    // and never get 304.
    modified = modified.addMSecs(-modified.time().msec());
    const QByteArray lastModified = "Last-Modified: " + httpDate(modified) + "\r\n";
    const QDateTime since = readHttpDate(requestHeader(request, "If-Modified-Since"));
    // A file of exactly the client's time also gets 304.
    if (since.isValid() && modified <= since) {
        return "HTTP/1.0 304 Not Modified\r\nServer: cirrolink-report-server\r\n" + lastModified
            + "Connection: close\r\n\r\n";
    }
    return response("200 OK", "text/plain", file.readAll(), lastModified);
}
