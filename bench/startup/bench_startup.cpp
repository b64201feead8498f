// Time from process start to the first painted window, and the peak memory
// of the process by then: Cirrolink's window beside an empty Qt Widgets
// window and one holding a single button, all started the same way on the
// offscreen platform (or the one `--platform=NAME` names), and Cirrolink
// without a screen until its first bulletin. The last benchmark runs the four
// in turn and gives Cirrolink's ratios to the empty window: time, CPU, memory.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

// The platform plugin the probes run on: offscreen unless `--platform=NAME`
// asks for another (xcb under Xvfb, say).
QString g_platform = QStringLiteral("offscreen");

struct ProbeRun
{
    double milliseconds = 0;
    double peakKb = 0;
    double cpuMs = 0;
};

// Starts a probe and waits for its window: the time until it says so, and
// its peak memory by then.
std::optional<ProbeRun> runProbe(const char *program, const QString &workDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), g_platform);
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setWorkingDirectory(workDir);
    QElapsedTimer timer;
    timer.start();
    probe.start(QString::fromLatin1(program), {});
    QByteArray line;
    while (!line.contains('\n') && probe.waitForReadyRead(30000))
        line += probe.readAllStandardOutput();
    const double milliseconds = timer.nsecsElapsed() / 1e6;
    probe.waitForFinished(30000);
    if (!line.startsWith("shown "))
        return std::nullopt;
    const QList<QByteArray> said = line.mid(6).trimmed().split(' ');
    return ProbeRun{milliseconds, said.value(0).toDouble(), said.value(1).toDouble()};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void startProbe(benchmark::State &state, const char *program)
{
    QTemporaryDir workDir;  // the bulletin is written into the current directory
    double peakKb = 0;
    std::vector<double> cpu;
    for (auto _ : state) {
        const std::optional<ProbeRun> run = runProbe(program, workDir.path());
        if (!run) {
            state.SkipWithError("the probe did not show its window");
            return;
        }
        state.SetIterationTime(run->milliseconds / 1000);
        peakKb = run->peakKb;
        cpu.push_back(run->cpuMs);
    }
    state.counters["peak_kB"] = peakKb;
    state.counters["cpu_ms_median"] = median(cpu);
}

// The three windows in turn, so that a machine whose speed drifts during the
// run weighs on all three alike: the median of each, and the ratios to the
// empty window.
void BM_StartupInTurn(benchmark::State &state)
{
    QTemporaryDir workDir;
    const std::array<const char *, 4> programs = {PROBE_EMPTY_PATH, PROBE_ONE_BUTTON_PATH, PROBE_CIRROLINK_PATH,
                                                  PROBE_HEADLESS_PATH};
    std::array<std::vector<double>, 4> times;
    std::array<std::vector<double>, 4> cpu;
    std::array<double, 4> peaks = {};
    for (auto _ : state) {
        for (size_t i = 0; i < programs.size(); ++i) {
            const std::optional<ProbeRun> run = runProbe(programs[i], workDir.path());
            if (!run) {
                state.SkipWithError("a probe did not show its window");
                return;
            }
            times[i].push_back(run->milliseconds);
            cpu[i].push_back(run->cpuMs);
            peaks[i] = run->peakKb;
        }
    }
    const double empty = median(times[0]);
    state.counters["empty_ms"] = empty;
    state.counters["one_button_ms"] = median(times[1]);
    state.counters["cirrolink_ms"] = median(times[2]);
    state.counters["one_button_time_x"] = median(times[1]) / empty;
    state.counters["cirrolink_time_x"] = median(times[2]) / empty;
    state.counters["cirrolink_memory_x"] = peaks[2] / peaks[0];
    state.counters["cirrolink_cpu_x"] = median(cpu[2]) / median(cpu[0]);
    state.counters["empty_peak_kB"] = peaks[0];
    state.counters["cirrolink_peak_kB"] = peaks[2];
    state.counters["headless_ms"] = median(times[3]);
    state.counters["headless_time_x"] = median(times[3]) / empty;
    state.counters["headless_cpu_x"] = median(cpu[3]) / median(cpu[0]);
    state.counters["headless_memory_x"] = peaks[3] / peaks[0];
    state.counters["headless_peak_kB"] = peaks[3];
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

void BM_StartupHeadless(benchmark::State &state)
{
    startProbe(state, PROBE_HEADLESS_PATH);
}

} // namespace

BENCHMARK(BM_StartupEmptyWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartupOneButtonWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartupCirrolink)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartupHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartupInTurn)->Unit(benchmark::kMillisecond)->Iterations(40);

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
