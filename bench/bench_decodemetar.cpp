// Decoding speed against a baseline that only splits the same reports (and
// forecasts) at blanks.
// Heap allocations are counted per report, to check that groups are read as
// views rather than copied.

#include "decodemetar.h"
#include "metargroups.h"
#include "observationfacts.h"
#include "tafdecode.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QStringTokenizer>

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<std::size_t> g_allocations{0};
}

// Qt allocates its strings with malloc, so count there (glibc lets a program
// stand in for malloc and reach the real one under its internal name).
extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);

void *malloc(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void *calloc(std::size_t n, std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void *realloc(void *p, std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}

namespace {

// The decoder's test corpus: real reports, one per line.
QStringList benchmarkReports()
{
    QFile file(QStringLiteral(CORPUS_DIR "/reports.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    QStringList reports;
    while (!file.atEnd())
        reports.append(QString::fromUtf8(file.readLine()).trimmed());
    return reports;
}

const QDate ReferenceDate(2026, 12, 12);

template <typename Work>
void runOverReports(benchmark::State &state, Work work)
{
    const QStringList reports = benchmarkReports();
    qsizetype tokens = 0;
    for (const QString &r : reports)
        tokens += r.count(u' ') + 1;
    const std::size_t before = g_allocations.load();
    for (auto _ : state) {
        for (const QString &r : reports)
            work(r);
    }
    const double reportsDone = double(state.iterations()) * reports.size();
    state.SetItemsProcessed(int64_t(reportsDone));
    state.counters["ns_per_report"] =
        benchmark::Counter(reportsDone, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_report"] = double(g_allocations.load() - before) / reportsDone;
    state.counters["tokens_per_report"] = double(tokens) / reports.size();
}

void BM_DecodeMetar(benchmark::State &state)
{
    runOverReports(state, [](const QString &r) { benchmark::DoNotOptimize(DecodeMetar(r, ReferenceDate)); });
}

// The facts of the same reports: they are read beside every decoding and
// should cost no more than it.
void BM_ObservationFacts(benchmark::State &state)
{
    runOverReports(state, [](const QString &r) { benchmark::DoNotOptimize(observationFacts(r)); });
}

// Decode plus facts as cirrolink-decode reads a report: one cut into typed
// groups, read by both. The target: at most 12 times the plain split
// into views below.
void BM_DecodeAndFacts(benchmark::State &state)
{
    runOverReports(state, [](const QString &r) {
        const MetarGroups groups(r);
        benchmark::DoNotOptimize(DecodeMetar(groups, ReferenceDate));
        benchmark::DoNotOptimize(observationFacts(groups));
    });
}

// The ordinary split: a list of token strings.
void BM_SplitAtBlanks(benchmark::State &state)
{
    runOverReports(state, [](const QString &r) { benchmark::DoNotOptimize(r.split(u' ')); });
}

// The cheapest split: walk the tokens as views and touch each one.
void BM_SplitAtBlanksViews(benchmark::State &state)
{
    runOverReports(state, [](const QString &r) {
        qsizetype total = 0;
        for (const QStringView token : QStringTokenizer(r, u' '))
            total += token.size();
        benchmark::DoNotOptimize(total);
    });
}

// The forecast corpus: real-shaped forecasts, one per line.
QStringList benchmarkForecasts()
{
    QFile file(QStringLiteral(CORPUS_DIR "/forecasts.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    QStringList forecasts;
    while (!file.atEnd())
        forecasts.append(QString::fromUtf8(file.readLine()).trimmed());
    return forecasts;
}

template <typename Work>
void runOverForecasts(benchmark::State &state, Work work)
{
    const QStringList forecasts = benchmarkForecasts();
    for (auto _ : state) {
        for (const QString &f : forecasts)
            work(f);
    }
    const double done = double(state.iterations()) * forecasts.size();
    state.SetItemsProcessed(int64_t(done));
    state.counters["ns_per_forecast"] =
        benchmark::Counter(done, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Forecasts decoded into periods, texts and states. The target: at
// most 40 times the plain split of the same forecasts into views below.
void BM_DecodeTaf(benchmark::State &state)
{
    runOverForecasts(state, [](const QString &f) { benchmark::DoNotOptimize(decodeTaf(f, ReferenceDate)); });
}

// The same forecasts decoded and drawn hour by hour, as the board does.
void BM_DecodeTafAndHours(benchmark::State &state)
{
    runOverForecasts(state, [](const QString &f) {
        const TafForecast taf = decodeTaf(f, ReferenceDate);
        benchmark::DoNotOptimize(tafHours(taf, taf.validFromUtc, tafValidityHours(taf)));
    });
}

void BM_SplitForecastsViews(benchmark::State &state)
{
    runOverForecasts(state, [](const QString &f) {
        qsizetype total = 0;
        for (const QStringView token : QStringTokenizer(f, u' '))
            total += token.size();
        benchmark::DoNotOptimize(total);
    });
}

} // namespace

BENCHMARK(BM_DecodeMetar);
BENCHMARK(BM_ObservationFacts);
BENCHMARK(BM_DecodeAndFacts);
BENCHMARK(BM_SplitAtBlanks);
BENCHMARK(BM_SplitAtBlanksViews);
BENCHMARK(BM_DecodeTaf);
BENCHMARK(BM_DecodeTafAndHours);
BENCHMARK(BM_SplitForecastsViews);

BENCHMARK_MAIN();
