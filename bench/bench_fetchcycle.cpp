// One full cycle of three stations against the stand-in server (a separate
// process on loopback), through the real window; and the program's CPU time
// while it waits between cycles, scaled to an hour.

#include "fetchcycle.h"
#include "benchsupport.h"
#include "formdizovurevi01.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>


namespace {

quint16 g_port = 0;
quint16 g_tlsPort = 0;

bool startServer(QProcess &server, quint16 port, const QStringList &extra)
{
    return BenchSupport::startServer(server, QStringLiteral(REPORT_SERVER_PATH), port, QStringLiteral(SAMPLES_DIR),
                                     extra);
}

// Both ports are set in main before any benchmark runs. The window answers yes to every exit
// question, and the TLS variant replaces the plain endpoint, adding the test authority only when
// its file can be read.
std::unique_ptr<FormDizovUrevi01> makeWindow(bool tls = false)
{
    WindowOptions options;
    options.confirmExit = [](QWidget *, const QString &) { return true; };
    options.fetch.endpoint = ReportServerEndpoint::plain(QStringLiteral("127.0.0.1"), g_port);
    if (tls) {
        options.fetch.endpoint = ReportServerEndpoint::tls(QStringLiteral("127.0.0.1"), g_tlsPort);
        QFile authority(QStringLiteral(TLS_DIR "/test-ca.pem"));
        if (authority.open(QIODevice::ReadOnly))
            options.fetch.extraAuthoritiesPem = authority.readAll();
    }
    auto window = std::make_unique<FormDizovUrevi01>(options);
    window->show();
    return window;
}

// Clicks Start and runs the event loop until the cycle has fetched its stations.
bool runCycle(FormDizovUrevi01 &window)
{
    // The signal and the 20-second guard are connected before Start is clicked, so the loop
    // listens from the first event; the guard's exit(1) makes exec return 1, and so makes runCycle
    // return false.
    auto *cycle = window.findChild<FetchCycle *>(QStringLiteral("FetchCycle"));
    QEventLoop loop;
    QObject::connect(cycle, &FetchCycle::cycleEnded, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, [&loop] { loop.exit(1); });
    window.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    return loop.exec() == 0;
}

// Argument 1 picks the TLS window. Only the cycle itself is timed: the Stop click falls after the
// time has been recorded.
void BM_FullCycle(benchmark::State &state)
{
    auto window = makeWindow(state.range(0) == 1);
    auto *startStop = window->findChild<QPushButton *>(QStringLiteral("Command1"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!runCycle(*window)) {
            state.SkipWithError("the cycle did not finish");
            return;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        startStop->click();  // Stop, so that the next Start begins a new cycle
    }
}

// Each iteration runs one cycle first, then measures only the wait that follows it.
void BM_WaitingCpuPerHour(benchmark::State &state)
{
    auto window = makeWindow();
    const int waitMs = int(state.range(0));
    for (auto _ : state) {
        if (!runCycle(*window)) {
            state.SkipWithError("the cycle did not finish");
            return;
        }
        const double before = BenchSupport::processCpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = BenchSupport::processCpuSeconds() - before;
        // CPU seconds times 1000 give milliseconds, scaled by 3600 seconds over the wait in
        // seconds; with a 10000 ms wait and 0.002 s of CPU, the measured value is 2 ms and the
        // hourly value 720 ms.
        state.counters["cpu_ms_per_hour"] = cpu * 1000 * 3600 * 1000 / waitMs;
        state.counters["cpu_ms_measured"] = cpu * 1000;
    }
}

} // namespace

// Argument 0: plain HTTP/1.0; 1: TLS, a fresh handshake per station.
BENCHMARK(BM_FullCycle)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
// One iteration of a 10-second wait.
BENCHMARK(BM_WaitingCpuPerHour)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    BenchSupport::offscreenUnlessNamed();
    QApplication app(argc, argv);
    QTemporaryDir workDir;  // the bulletin is written into the current directory
    QDir::setCurrent(workDir.path());

    // Each server gets its own free port, and both are known before any window is made.
    g_port = BenchSupport::freePort();
    g_tlsPort = BenchSupport::freePort();
    QProcess server;
    QProcess tlsServer;
    // The TLS server is started only if the plain one started; if either fails, the program exits
    // with 1 before any benchmark runs.
    if (!startServer(server, g_port, {})
        || !startServer(tlsServer, g_tlsPort,
                        {QStringLiteral("--tls-cert"), QStringLiteral(TLS_DIR "/localhost.pem"),
                         QStringLiteral("--tls-key"), QStringLiteral(TLS_DIR "/localhost-key.pem")})) {
        std::fputs("bench_fetchcycle: the stand-in server did not start\n", stderr);
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Both servers are killed and waited for, so no server process outlives the run.
    for (QProcess *p : {&server, &tlsServer}) {
        p->kill();
        p->waitForFinished();
    }
    return 0;
}
