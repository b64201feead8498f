// Time from process start to the first painted window, and the peak memory
// of the process by then: Cirrolink's window beside an empty Qt Widgets
// window, both started the same way on the offscreen platform (or the one
// `--platform=NAME` names).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The platform plugin the probes run on: offscreen unless `--platform=NAME`
// asks for another (xcb under Xvfb, say).
QString g_platform = QStringLiteral("offscreen");

void startProbe(benchmark::State &state, const char *program)
{
    QTemporaryDir workDir;  // the bulletin is written into the current directory
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), g_platform);
    double peakKb = 0;
    for (auto _ : state) {
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.setWorkingDirectory(workDir.path());
        QElapsedTimer timer;
        timer.start();
        probe.start(QString::fromLatin1(program), {});
        QByteArray line;
        while (!line.contains('\n') && probe.waitForReadyRead(30000))
            line += probe.readAllStandardOutput();
        const double seconds = timer.nsecsElapsed() / 1e9;
        probe.waitForFinished(30000);
        if (!line.startsWith("shown ")) {
            state.SkipWithError("the probe did not show its window");
            return;
        }
        state.SetIterationTime(seconds);
        peakKb = line.mid(6).trimmed().toDouble();
    }
    state.counters["peak_kB"] = peakKb;
}

void BM_StartupEmptyWindow(benchmark::State &state)
{
    startProbe(state, PROBE_EMPTY_PATH);
}

void BM_StartupOneButtonWindow(benchmark::State &state)
{
    startProbe(state, PROBE_ONE_BUTTON_PATH);
}

void BM_StartupCirrolink(benchmark::State &state)
{
    startProbe(state, PROBE_CIRROLINK_PATH);
}

} // namespace

BENCHMARK(BM_StartupEmptyWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartupOneButtonWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartupCirrolink)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--platform="))
            g_platform = QString::fromLocal8Bit(arg.mid(11));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
