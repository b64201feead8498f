#include "testsupport.h"

#include <QTcpSocket>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTcpServer>

#include <csignal>

namespace TestSupport {

QByteArray readWholeFile(const QString &path)
{
    QFile f(path);
    // An unreadable file gives an empty array, which looks the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncate keeps an older, longer file from leaving its tail behind; a short write counts as
    // failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    // Listening without a port lets the system choose one; when probe is destroyed on return, the
    // port is unbound again, and if listen failed, serverPort gives 0.
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes)
{
    // The current limit and SIGXFSZ handler are saved before either changes, so the destructor can
    // restore both; only the soft limit is lowered, so raising it back needs no privilege.
    getrlimit(RLIMIT_FSIZE, &m_saved);
    // SIGXFSZ would end the process by default; while it is ignored, a write past the limit
    // returns an error instead.
    m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_savedHandler);
}

std::unique_ptr<StandInServer> startStandIn(const QString &directory, StandInServer::Fault fault, quint16 port)
{
    StandInServer::Options options;
    options.directory = directory;
    options.fault = fault;
    options.port = port;
    options.slowPauseMs = 0;  // still one byte a write, without the wait
    auto server = std::make_unique<StandInServer>(options);
    // On failure the server is still returned, so callers get an object either way and the test
    // fails later, when it cannot connect.
    if (!server->listen())
        qWarning() << "stand-in server:" << server->errorString();
    return server;
}

ScriptedServer::ScriptedServer(Answer answer) : m_answer(std::move(answer))
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        QTcpSocket *peer = m_server.nextPendingConnection();
        // Each connection gets its own buffer, shared with its readyRead lambda, so partial reads
        // add up until the request ends with its blank line.
        auto buffer = std::make_shared<QByteArray>();
        connect(peer, &QTcpSocket::readyRead, peer, [this, peer, buffer] {
            *buffer += peer->readAll();
            if (!buffer->endsWith("\r\n\r\n"))
                return;
            requests.append(*buffer);
            // Disconnecting right after the answer ends each exchange; the disconnected signal
            // then deletes the peer, which also removes the lambdas that use it as their context.
            peer->write(m_answer(*buffer));
            peer->disconnectFromHost();
        });
        connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
    });
}

bool copySampleStations(const QString &directory)
{
    for (const char *code : {"LFSN", "LFSF", "LFSO"}) {
        const QString name = QStringLiteral("%1.TXT").arg(QLatin1String(code));
        // QFile::copy refuses to overwrite an existing file, so copying into a directory that
        // already holds these files returns false.
        if (!QFile::copy(QStringLiteral(CIRROLINK_SAMPLES_DIR "/") + name, QDir(directory).filePath(name)))
            return false;
    }
    // The forecasts of Nancy and Ochey; Frescaty has none.
    for (const char *code : {"LFSN", "LFSO"}) {
        const QString name = QStringLiteral("%1.TAF.TXT").arg(QLatin1String(code));
        if (!QFile::copy(QStringLiteral(CIRROLINK_SAMPLES_DIR "/") + name, QDir(directory).filePath(name)))
            return false;
    }
    return true;
}

namespace {

class FailingLink final : public QObject, public ServerLink
{
public:
    FailingLink(ServerLinkEvents events, LinkFailure failure, QObject *owner)
        : QObject(owner)
    {
        // Queued, so the failure reaches the events only after open has returned, as a socket
        // failing later would; the lambda holds its own copies of events and failure.
        QMetaObject::invokeMethod(this, [events, failure] { events.failed(failure); }, Qt::QueuedConnection);
    }
    void write(const QByteArray &) override {}
    QByteArray readAll() override { return {}; }
    quint16 localPort() const override { return 0; }
    bool boundLocalPort() const override { return false; }
    void close() override { deleteLater(); }
};

class FailingLinks final : public ServerLinks
{
public:
    // The flag is read on every open, so a test can switch it between connections; the bool must
    // outlive these links.
    FailingLinks(LinkFailure failure, const bool *failing)
        : m_failure(std::move(failure))
        , m_failing(failing)
        , m_sockets(makeSocketLinks())
    {
    }
    ServerLinkHandle open(const ReportServerEndpoint &endpoint, quint16 localPort, ServerLinkEvents events,
                          QObject *owner) override
    {
        if (*m_failing)
            return ServerLinkHandle(new FailingLink(std::move(events), m_failure, owner));
        return m_sockets->open(endpoint, localPort, std::move(events), owner);
    }

private:
    LinkFailure m_failure;
    const bool *m_failing = nullptr;
    std::unique_ptr<ServerLinks> m_sockets;
};

} // namespace

std::unique_ptr<ServerLinks> failingLinks(LinkFailure failure, const bool *failing)
{
    return std::make_unique<FailingLinks>(std::move(failure), failing);
}

CoreOptions coreOptions(const QString &bulletinDirectory, quint16 port)
{
    CoreOptions options;
    options.bulletinDirectory = bulletinDirectory;
    options.fetch.endpoint = ReportServerEndpoint::plain(QStringLiteral("127.0.0.1"), port);
    // An hour between ticks means no tick fires during a test unless the test asks for one.
    options.fetch.tickIntervalMs = 3600 * 1000;
    options.fetch.retryIntervalMs = 100;
    options.fetch.answerTimeoutMs = 5000;
    // The local clock reads one hour ahead of the UTC clock at the same moment, so results depend
    // neither on when nor in which zone tests run.
    options.fetch.clock = [] { return QDateTime(QDate(2026, 12, 12), QTime(14, 5, 33)); };
    options.fetch.todayUtc = [] { return QDate(2026, 12, 12); };
    options.fetch.clockUtc = [] { return QDateTime(QDate(2026, 12, 12), QTime(13, 5, 33), Qt::UTC); };
    // A bus never connected: no test sends its alerts to the desktop it runs on.
    options.notificationBus = QDBusConnection(QStringLiteral("cirrolink-tests-no-bus"));
    // The spacing between requests is shown by the fetch's own tests.
    options.addedStationSpacingMs = 0;
    return options;
}

WindowOptions windowOptions(const QString &bulletinDirectory, quint16 port, const bool *answer)
{
    WindowOptions options;
    // Assigns only the CoreOptions part of the window options, leaving the window's own fields at
    // their defaults until confirmExit is set below.
    static_cast<CoreOptions &>(options) = coreOptions(bulletinDirectory, port);
    // The pointer is read at each question, so a test can change its answer; null answers yes.
    options.confirmExit = [answer](QWidget *, const QString &) { return answer ? *answer : true; };
    return options;
}

int inkRows(const QImage &image, const QColor &ink)
{
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Closeness is the sum of the channel differences: with black ink, (20,20,20) sums to
            // 60 and counts, while (40,40,40) sums to 120 and does not; break counts each row
            // once.
            if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 90) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

int inkRowsAlone(const QLabel *label, const QColor &background, const QColor &ink, qreal ratio)
{
    // Three times the label's height leaves room for text that runs past the label; for a 100×20
    // label at ratio 2, the image is 200×120 device pixels, painted in logical units.
    QImage alone((QSizeF(label->width(), label->height() * 3) * ratio).toSize(), QImage::Format_RGB32);
    alone.setDevicePixelRatio(ratio);
    alone.fill(background);
    QPainter p(&alone);
    p.setFont(label->font());
    p.setPen(ink);
    const int flags = Qt::AlignLeft | Qt::AlignTop | (label->wordWrap() ? Qt::TextWordWrap : 0);
    p.drawText(label->contentsRect(), flags, label->text());
    p.end();
    return inkRows(alone, ink);
}

QImage cutOut(const QImage &shot, const QWidget *window, const QWidget *part)
{
    const qreal ratio = shot.devicePixelRatio();
    const QRect inWindow(part->mapTo(window, QPoint(0, 0)), part->size());
    // mapTo gives the offset in logical pixels, and the grab is in device pixels: a part at (10,5)
    // of 50×20 at ratio 2 is cut at (20,10), 100×40.
    return shot.copy(QRect(inWindow.topLeft() * ratio, inWindow.size() * ratio));
}

QList<StoredObservation> allKept(HistoryKeeper *history, const QString &station)
{
    // Waits up to ten seconds through fromHistory; an empty list means either no observations or
    // no answer.
    return fromHistory(history, [station](ObservationStore &store) { return store.all(station); });
}

std::optional<StoredObservation> latestKept(HistoryKeeper *history, const QString &station)
{
    // An empty optional means either no observation or no answer in time.
    return fromHistory(history, [station](ObservationStore &store) { return store.latest(station); });
}

} // namespace TestSupport
