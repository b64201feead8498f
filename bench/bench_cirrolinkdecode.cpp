// The command-line decoder end to end: reports per second over a file of real
// reports on standard input, and the peak memory of the process, for two
// input sizes so that one sees whether memory grows with the input.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace {

QByteArray repeatedCorpus(int count)
{
    QFile corpus(QStringLiteral(CORPUS_DIR "/reports.txt"));
    if (!corpus.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(corpus.fileName()));
    const QList<QByteArray> lines = corpus.readAll().trimmed().split('\n');
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += lines[i % lines.size()] + '\n';
    return out;
}

// Runs the tool once over `input`; returns its peak resident memory in kB
// and adds its processor time (user and system) to `cpuSeconds`.
long runOnce(const QString &input, double &cpuSeconds)
{
    const pid_t child = fork();
    if (child == 0) {
        const int in = open(input.toLocal8Bit().constData(), O_RDONLY);
        const int out = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(out, 1);
        execl(DECODE_PATH, DECODE_PATH, "--date", "2026-12-12", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    cpuSeconds += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return usage.ru_maxrss;
}

void BM_DecodeTool(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryFile input;
    if (!input.open()) {
        state.SkipWithError("no temporary file");
        return;
    }
    input.write(repeatedCorpus(count));
    input.flush();
    long peakKb = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        peakKb = runOnce(input.fileName(), cpuSeconds);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (peakKb < 0) {
            state.SkipWithError("the decoder failed");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    state.counters["peak_kB"] = double(peakKb);
    // Reports a second of the tool's own processor time: on a loaded
    // machine the wall time above counts the waits for a core too.
    state.counters["reports_per_cpu_second"] = double(state.iterations()) * count / cpuSeconds;
}

} // namespace

BENCHMARK(BM_DecodeTool)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
