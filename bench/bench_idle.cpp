// The program at rest: polling runs (a cycle of three stations against the
// stand-in server, then the wait for the next hour, the activity light
// blinking every 500 ms) and nothing else happens. Its CPU time over a
// minute and more of real time, scaled to an hour, with the station board
// closed and open, and how often each window was painted meanwhile: the board
// only when what it shows changed (its ages once a minute).
//
// Beside it, the floor: a bare window whose only work is a 16-pixel light
// switched every 500 ms, and a 500 ms timer with nothing to do. Each tick
// wakes the process and repaints the light, which the program must do; what
// it costs on a given machine is what those two rows measure. And Cirrolink
// without a screen, the watch off and on: no window, no light to paint.

#include "addedstationsfetch.h"
#include "benchsupport.h"
#include "fetchcycle.h"
#include "formdizovurevi01.h"
#include "headlessservice.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFrame>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>


using namespace Qt::Literals::StringLiterals;

namespace {

quint16 g_port = 0;

// Counts the paint events of the main window and of the board. It watches
// each of their widgets rather than the whole application, so that the
// counting adds next to nothing to the CPU time measured.
class PaintCounter : public QObject
{
public:
    int main = 0;
    int board = 0;

    void watch(QWidget *window)
    {
        window->installEventFilter(this);
        for (QWidget *w : window->findChildren<QWidget *>())
            w->installEventFilter(this);
    }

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

// The process's CPU time over `seconds` of waiting, and scaled to an hour.
void measureCpu(benchmark::State &state, int seconds)
{
    for (auto _ : state) {
        const double before = BenchSupport::processCpuSeconds();
        wait(seconds * 1000);
        const double cpu = BenchSupport::processCpuSeconds() - before;
        state.counters["cpu_ms_per_hour"] = cpu * 1000 * 3600 / seconds;
        state.counters["cpu_ms_measured"] = cpu * 1000;
    }
}

// Argument 0: board closed, 1: board open, 2: board open with the fifty added
// stations it holds at most; 1: seconds measured.
void BM_IdleCpuPerHour(benchmark::State &state)
{
    const bool boardOpen = state.range(0) >= 1;
    const int seconds = int(state.range(1));
    QTemporaryDir history;
    QSettings settings(history.filePath(u"cirrolink.ini"_s), QSettings::IniFormat);
    if (state.range(0) == 2) {
        settings.beginWriteArray(u"board/addedStations"_s);
        for (int i = 0; i < 10000; ++i) {
            settings.setArrayIndex(i);
            settings.setValue(u"code"_s, u"K%1"_s.arg(i, 3, 36, QChar(u'0')).toUpper());
        }
        settings.endArray();
    }
    WindowOptions options;
    options.settings = &settings;
    options.addedStationSpacingMs = 50;
    options.confirmExit = [](QWidget *, const QString &) { return true; };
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
    // The added stations are asked for after the cycle, one after another:
    // their answers come before the rest is measured.
    if (auto *added = window.findChild<AddedStationsFetch *>(); added && state.range(0) == 2) {
        QEventLoop loop;
        QObject::connect(added, &AddedStationsFetch::runEnded, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, [&loop] { loop.exit(1); });
        if (loop.exec() != 0) {
            state.SkipWithError("the added stations were not all asked for");
            return;
        }
    }
    if (boardOpen)
        window.findChild<QAction *>(QStringLiteral("tableau"))->trigger();
    wait(3000);  // the forecasts and the first paints
    PaintCounter paints;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            paints.watch(w);
    }
    int wakeups = 0;
    const QMetaObject::Connection awake = QObject::connect(QAbstractEventDispatcher::instance(),
                                                           &QAbstractEventDispatcher::awake, [&wakeups] { ++wakeups; });
    measureCpu(state, seconds);
    QObject::disconnect(awake);
    state.counters["wakeups_per_min"] = wakeups * 60.0 / seconds;
    state.counters["main_paints_per_min"] = paints.main * 60.0 / seconds;
    state.counters["board_paints_per_min"] = paints.board * 60.0 / seconds;
}

// Cirrolink without a screen at rest after a cycle: argument 0: the watch
// off, 1: on; 1: seconds measured.
void BM_IdleHeadlessCpuPerHour(benchmark::State &state)
{
    const bool watch = state.range(0) == 1;
    const int seconds = int(state.range(1));
    QTemporaryDir folder;
    CoreOptions options;
    options.fetch.endpoint = ReportServerEndpoint::plain(QStringLiteral("127.0.0.1"), g_port);
    options.storeFolder = folder.filePath(QStringLiteral("history"));
    options.bulletinDirectory = folder.path();
    options.watch = watch;
    int lines = 0;
    HeadlessService service(options, 0, [&lines](const QByteArray &) { ++lines; });
    auto *cycle = service.findChild<FetchCycle *>(QStringLiteral("FetchCycle"));
    {
        QEventLoop loop;
        QObject::connect(cycle, &FetchCycle::cycleEnded, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, [&loop] { loop.exit(1); });
        service.run();
        if (loop.exec() != 0) {
            state.SkipWithError("the cycle did not finish");
            return;
        }
    }
    wait(3000);  // the forecasts
    int wakeups = 0;
    const QMetaObject::Connection awake = QObject::connect(QAbstractEventDispatcher::instance(),
                                                           &QAbstractEventDispatcher::awake, [&wakeups] { ++wakeups; });
    const int linesBefore = lines;
    measureCpu(state, seconds);
    QObject::disconnect(awake);
    state.counters["wakeups_per_min"] = wakeups * 60.0 / seconds;
    state.counters["log_lines_per_min"] = (lines - linesBefore) * 60.0 / seconds;
    service.stop();
}

// Argument 0: the timer alone, 1: the timer switching a light; 1: seconds.
void BM_IdleFloor(benchmark::State &state)
{
    const bool light = state.range(0) == 1;
    const int seconds = int(state.range(1));
    QWidget window;
    window.resize(400, 300);
    auto *led = new QFrame(&window);
    led->setGeometry(8, 16, 9, 17);
    led->setAutoFillBackground(true);
    window.show();
    QTimer tick;
    tick.setInterval(500);
    QObject::connect(&tick, &QTimer::timeout, led, [led, light] {
        if (!light)
            return;
        QPalette p = led->palette();
        p.setColor(QPalette::Window, p.color(QPalette::Window) == QColor(255, 0, 0) ? QColor(128, 0, 0) : QColor(255, 0, 0));
        led->setPalette(p);
    });
    tick.start();
    wait(3000);
    measureCpu(state, seconds);
}

} // namespace

// Two minutes each: the board's ages change twice.
BENCHMARK(BM_IdleCpuPerHour)->Args({0, 120})->Args({1, 120})->Args({2, 120})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleHeadlessCpuPerHour)->Args({0, 120})->Args({1, 120})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleFloor)->Args({0, 120})->Args({1, 120})->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    BenchSupport::offscreenUnlessNamed();
    QApplication app(argc, argv);
    QTemporaryDir workDir;  // the bulletin is written into the current directory
    QDir::setCurrent(workDir.path());
    g_port = BenchSupport::freePort();
    QProcess server;
    if (!BenchSupport::startServer(server, QStringLiteral(REPORT_SERVER_PATH), g_port, QStringLiteral(SAMPLES_DIR))) {
        std::fputs("bench_idle: the stand-in server did not start\n", stderr);
        return 1;
    }
    return BenchSupport::runBenchmarks(argc, argv, server);
}
