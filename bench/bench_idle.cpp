// The program at rest: polling runs (a cycle of three stations against the
// stand-in server, then the wait for the next hour, the activity light
// blinking every 500 ms) and nothing else happens. Its CPU time over a
// minute and more of real time, scaled to an hour, with the station board
// closed and open, and how often each window was painted meanwhile: the board
// only when what it shows changed (its ages once a minute).

#include "fetchcycle.h"
#include "formdizovurevi01.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>

namespace {

quint16 g_port = 0;

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Counts the paint events of the main window and of the board.
class PaintCounter : public QObject
{
public:
    int main = 0;
    int board = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (auto *w = qobject_cast<QWidget *>(watched)) {
                if (w->window()->objectName() == QStringLiteral("BoardWindow"))
                    ++board;
                else
                    ++main;
            }
        }
        return false;
    }
};

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Argument 0: board closed, 1: board open; 1: seconds measured.
void BM_IdleCpuPerHour(benchmark::State &state)
{
    const bool boardOpen = state.range(0) == 1;
    const int seconds = int(state.range(1));
    QTemporaryDir history;
    WindowOptions options;
    options.confirmExit = [](QWidget *) { return true; };
    options.fetch.endpoint = ReportServerEndpoint::plain(QStringLiteral("127.0.0.1"), g_port);
    options.storeFolder = history.path();
    FormDizovUrevi01 window(options);
    window.show();
    auto *cycle = window.findChild<FetchCycle *>(QStringLiteral("FetchCycle"));
    {
        QEventLoop loop;
        QObject::connect(cycle, &FetchCycle::cycleEnded, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, [&loop] { loop.exit(1); });
        window.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        if (loop.exec() != 0) {
            state.SkipWithError("the cycle did not finish");
            return;
        }
    }
    if (boardOpen)
        window.findChild<QAction *>(QStringLiteral("tableau"))->trigger();
    wait(3000);  // the forecasts and the first paints
    PaintCounter paints;
    qApp->installEventFilter(&paints);
    int wakeups = 0;
    const QMetaObject::Connection awake = QObject::connect(QAbstractEventDispatcher::instance(),
                                                           &QAbstractEventDispatcher::awake, [&wakeups] { ++wakeups; });
    for (auto _ : state) {
        const double before = processCpuSeconds();
        wait(seconds * 1000);
        const double cpu = processCpuSeconds() - before;
        state.counters["cpu_ms_per_hour"] = cpu * 1000 * 3600 / seconds;
        state.counters["cpu_ms_measured"] = cpu * 1000;
    }
    qApp->removeEventFilter(&paints);
    QObject::disconnect(awake);
    state.counters["wakeups_per_min"] = wakeups * 60.0 / seconds;
    state.counters["main_paints_per_min"] = paints.main * 60.0 / seconds;
    state.counters["board_paints_per_min"] = paints.board * 60.0 / seconds;
}

} // namespace

// Two minutes each: the board's ages change twice.
BENCHMARK(BM_IdleCpuPerHour)->Args({0, 120})->Args({1, 120})->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir workDir;  // the bulletin is written into the current directory
    QDir::setCurrent(workDir.path());
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        g_port = probe.serverPort();
    }
    QProcess server;
    server.start(QStringLiteral(REPORT_SERVER_PATH),
                 {QStringLiteral("--port"), QString::number(g_port), QStringLiteral("--dir"), QStringLiteral(SAMPLES_DIR)});
    if (!server.waitForStarted() || !server.waitForReadyRead(5000)) {
        std::fputs("bench_idle: the stand-in server did not start\n", stderr);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.kill();
    server.waitForFinished();
    return 0;
}
