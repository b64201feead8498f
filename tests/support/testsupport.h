#pragma once

// Helpers shared by the tests, each written once: files read and written
// whole, a free loopback port, a file-size limit for a scope, and the
// stand-in server and the main window made the way the tests need them.

#include "cirrolinkcore.h"
#include "formdizovurevi01.h"
#include "historykeeper.h"
#include "observationstore.h"
#include "standinserver.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTcpServer>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
#include <sys/resource.h>

namespace TestSupport {

QByteArray readWholeFile(const QString &path);
bool writeWholeFile(const QString &path, const QByteArray &bytes);

// A loopback port that nothing listens on at the moment of the call.
quint16 freeLoopbackPort();

// Keeps every file this process writes under `bytes` for a scope, a full disk
// that even root cannot write past; the signal the kernel sends on the way is
// ignored meanwhile, so the write fails with an error instead.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit &) = delete;
    ScopedFileSizeLimit &operator=(const ScopedFileSizeLimit &) = delete;

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

// The stand-in report server on a loopback port, serving `directory`; a
// warning names the reason when it cannot listen.
std::unique_ptr<StandInServer> startStandIn(const QString &directory,
                                            StandInServer::Fault fault = StandInServer::Fault::None,
                                            quint16 port = 0);

// A report server on a loopback port that answers each whole request (up to
// its blank line) with what `answer` gives for it, then closes; every request
// is kept, in order.
class ScriptedServer : public QObject
{
public:
    using Answer = std::function<QByteArray(const QByteArray &request)>;

    explicit ScriptedServer(Answer answer);
    quint16 port() const { return m_server.serverPort(); }

    QList<QByteArray> requests;

private:
    QTcpServer m_server;
    Answer m_answer;
};

// Copies the sample station files into `directory`, with the forecasts of
// Nancy and Ochey.
bool copySampleStations(const QString &directory);

// Connections that fail with `failure` on the next pass of the event loop
// while `*failing` is true, and are the program's own sockets otherwise: the
// ServerLinks seam with a stand-in behind it.
std::unique_ptr<ServerLinks> failingLinks(LinkFailure failure, const bool *failing);

// Options of the core for tests: its bulletin in `bulletinDirectory`, the
// plain stand-in at `port`, short retries, ticks only when a test asks, a
// fixed clock, and a notification bus never connected.
CoreOptions coreOptions(const QString &bulletinDirectory, quint16 port);

// Options of a main window for tests: its bulletin in `bulletinDirectory`, the
// plain stand-in at `port`, short retries, ticks only when a test asks, a
// fixed clock, and an exit question answered by `*answer` (Yes when null).
WindowOptions windowOptions(const QString &bulletinDirectory, quint16 port, const bool *answer = nullptr);

// Rows of a picture holding pixels close to `ink`: how tall a text drawn in it is.
int inkRows(const QImage &image, const QColor &ink);
// The same for a label's text drawn alone, in its font, with room to spare:
// what a grab of the label must hold at least, if nothing of it is cut.
int inkRowsAlone(const QLabel *label, const QColor &background, const QColor &ink, qreal ratio);
// The part of a grab of `window` where `part` lies.
QImage cutOut(const QImage &shot, const QWidget *window, const QWidget *part);

// What `work(ObservationStore &)` reads on the history's thread, the event
// loop turning meanwhile; a default result when nothing answered.
template <typename Work>
auto fromHistory(HistoryKeeper *history, Work work)
{
    using Result = std::invoke_result_t<Work &, ObservationStore &>;
    std::optional<Result> got;
    QObject context;
    history->withStore(work, &context, [&got](Result result) { got = std::move(result); });
    if (!QTest::qWaitFor([&got] { return got.has_value(); }, 10000))
        qWarning("The history did not answer");
    return got.value_or(Result{});
}

// The station's observations as the history keeps them, and its latest.
QList<StoredObservation> allKept(HistoryKeeper *history, const QString &station);
std::optional<StoredObservation> latestKept(HistoryKeeper *history, const QString &station);

} // namespace TestSupport
