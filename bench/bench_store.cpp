// The history as years of polling make it: keeping one answer (a transaction
// with its commit, its 50th and 99th percentiles), opening the store with no,
// one and ten years of three stations kept (it must take as long with ten as
// with none), and exporting a station's rows to CSV with one, three and ten
// years (the time, and the peak memory of the process during the export).

#include "observationexport.h"
#include "observationstore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace {

const QStringList Codes = {QStringLiteral("LFSN"), QStringLiteral("LFSF"), QStringLiteral("LFSO")};
const QDateTime End(QDate(2026, 12, 12), QTime(11, 0), Qt::UTC);

// Reports of every kind the facts read, each given its own time group.
QString reportAt(const QString &code, const QDateTime &utc, qint64 n)
{
    static const char *const tails[] = {
        "AUTO 24012G22KT 210V270 9999 -RA BKN030 OVC060 09/06 Q1012",
        "AUTO VRB02KT CAVOK M03/M06 Q1034",
        "00000KT 1400 1000 R26/1900N BR OVC004 02/02 Q1021",
        "26014KT 9999 FEW040 SCT100 11/01 Q1018 NOSIG",
        "22008KT 4000 -SHRA BKN012 OVC030 08/07 Q1006 TEMPO 1500 RA BKN006",
        "AUTO 03008KT 9999NDV NCD 06/M02 Q1027",
        "31025G38KT 3000 TSRA FEW020CB BKN040 16/12 Q1002 BECMG NSW",
        "AUTO 18004KT 0800 FG VV002 04/04 Q1021",
    };
    return QStringLiteral("%1 %2%3%4Z %5")
        .arg(code)
        .arg(utc.date().day(), 2, 10, QChar(u'0'))
        .arg(utc.time().hour(), 2, 10, QChar(u'0'))
        .arg(utc.time().minute(), 2, 10, QChar(u'0'))
        .arg(QLatin1StringView(tails[n % 8]));
}

// A folder holding `years` years of three stations an hour up to End, made
// once for the run (ten years: 262,800 rows, about 40 MB).
QString historyOf(int years)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> made;
    auto &dir = made[years];
    if (dir)
        return dir->path();
    dir = std::make_unique<QTemporaryDir>();
    {
        ObservationStore store(dir->path());
        QString message;
        if (!store.open(&message))
            qFatal("%s", qPrintable(message));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(dir->path() + QStringLiteral("/observations.sqlite"));
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("BEGIN"));
        q.prepare(QStringLiteral("INSERT INTO observation VALUES (?, ?, ?, ?)"));
        const qint64 hours = qint64(years) * 365 * 24;
        for (qint64 h = hours; h > 0; --h) {
            const QDateTime observed = End.addSecs(-3600 * h);
            for (const QString &code : Codes) {
                q.addBindValue(code);
                q.addBindValue(ObservationStore::timeText(observed));
                q.addBindValue(ObservationStore::timeText(observed.addSecs(300)));
                q.addBindValue(reportAt(code, observed, h));
                q.exec();
            }
        }
        q.exec(QStringLiteral("COMMIT"));
        q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return dir->path();
}

// The process's peak resident memory (VmHWM), in MiB; reset with resetPeak().
double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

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
    const QString report = QStringLiteral("LFSN 121100Z AUTO 24012G22KT 210V270 9999 -RA BKN030 OVC060 09/06 Q1012");
    std::vector<double> micros;
    qint64 n = 0;
    for (auto _ : state) {
        const StoredObservation o{Codes[n % 3], start.addSecs(3600 * (n / 3)), start.addSecs(3600 * (n / 3) + 300),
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

// What the program does at its start: open, then each station's last report.
void BM_OpenHistory(benchmark::State &state)
{
    const int years = int(state.range(0));
    const QString folder = historyOf(years);
    for (auto _ : state) {
        ObservationStore store(folder);
        QString message;
        if (!store.open(&message) || !message.isEmpty()) {
            state.SkipWithError(qPrintable(message));
            return;
        }
        for (const QString &code : Codes)
            benchmark::DoNotOptimize(store.latest(code));
    }
    state.counters["years"] = years;
    state.counters["file_MB"] = QFile(folder + QStringLiteral("/observations.sqlite")).size() / 1e6;
}

// One station's whole history to a file, as "Exporter…" does on its thread.
void BM_ExportStation(benchmark::State &state)
{
    const int years = int(state.range(0));
    const QString folder = historyOf(years);
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("LFSN-observations.csv"));
    const double before = peakMiB();
    resetPeak();
    qint64 rows = 0;
    for (auto _ : state) {
        QString error;
        const ExportOutcome outcome = exportObservationsCsv(folder + QStringLiteral("/observations.sqlite"),
                                                            QStringLiteral("LFSN"), target,
                                                            [&rows](qint64 done, qint64) {
                                                                rows = done;
                                                                return true;
                                                            },
                                                            &error);
        if (outcome != ExportOutcome::Written) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    state.counters["rows"] = double(rows);
    state.counters["csv_MB"] = QFile(target).size() / 1e6;
    state.counters["peak_MiB"] = peakMiB();
    state.counters["peak_before_MiB"] = before;
}

// The three stations' histories, one file after another.
void BM_ExportThreeStations(benchmark::State &state)
{
    const int years = int(state.range(0));
    const QString folder = historyOf(years);
    QTemporaryDir out;
    resetPeak();
    for (auto _ : state) {
        for (const QString &code : Codes) {
            QString error;
            if (exportObservationsCsv(folder + QStringLiteral("/observations.sqlite"), code,
                                      out.filePath(code + QStringLiteral(".csv")), {}, &error)
                != ExportOutcome::Written) {
                state.SkipWithError(qPrintable(error));
                return;
            }
        }
    }
    state.counters["peak_MiB"] = peakMiB();
}

} // namespace

// 2000 answers: nearly a month of three stations an hour.
BENCHMARK(BM_StoreOneAnswer)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenHistory)->Arg(0)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportStation)->Arg(1)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ExportThreeStations)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);  // the SQL driver's plugin is found through it
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
