// Keeping one answer in the history, as the window does on its own thread:
// the time of each store (a transaction with its commit) and its 50th and
// 99th percentiles, over a history that grows as weeks of polling make it.

#include "observationstore.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

void BM_StoreOneAnswer(benchmark::State &state)
{
    QTemporaryDir dir;
    ObservationStore store(dir.path());
    QString message;
    if (!store.open(&message)) {
        state.SkipWithError(qPrintable(message));
        return;
    }
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    const QStringList codes = {QStringLiteral("LFSN"), QStringLiteral("LFSF"), QStringLiteral("LFSO")};
    const QString report = QStringLiteral("LFSN 121100Z AUTO 24012G22KT 210V270 9999 -RA BKN030 OVC060 09/06 Q1012");
    std::vector<double> micros;
    qint64 n = 0;
    for (auto _ : state) {
        const StoredObservation o{codes[n % 3], start.addSecs(3600 * (n / 3)), start.addSecs(3600 * (n / 3) + 300),
                                  report};
        ++n;
        const auto t0 = std::chrono::steady_clock::now();
        QString error;
        const bool ok = store.store(o, &error);
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(us / 1e6);
        if (!ok) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        micros.push_back(us);
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&micros](double q) { return micros[std::min(micros.size() - 1, size_t(q * micros.size()))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
}

} // namespace

// 2000 answers: nearly a month of three stations an hour.
BENCHMARK(BM_StoreOneAnswer)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
