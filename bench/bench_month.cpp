// Two months of hourly polling in fast motion, through the real window: 1,440
// cycles of the three stations against the stand-in server (a separate
// process on loopback), the clock injected and moved an hour a cycle, each
// station's report and forecast files rewritten for that hour, the history
// kept in a temporary folder and the board open, so that the history, the
// board's alerts and the panels all grow as they would. The process's
// resident memory (VmRSS) is printed after the first cycle and every 240
// cycles, with the lines the panels hold: they keep their last 10,000 lines,
// and once they are full the memory must stay flat.

#include "benchsupport.h"
#include "boardwindow.h"
#include "fetchcycle.h"
#include "cirrolinkcore.h"
#include "formdizovurevi01.h"
#include "historykeeper.h"
#include "observationstore.h"
#include "stationboard.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

quint16 g_port = 0;
QString g_files;  // the stand-in server's folder
QDateTime g_nowUtc;

const QStringList Codes = {QStringLiteral("LFSN"), QStringLiteral("LFSF"), QStringLiteral("LFSO")};

double rssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The station files of the hour `observed`: a report that changes its state
// now and then (so alerts are raised) and a forecast issued at that hour.
bool writeHour(const QDateTime &observed, int cycle)
{
    static const char *const tails[] = {
        "AUTO 24012G22KT 9999 -RA BKN030 OVC060 09/06 Q1012",
        "AUTO 24010KT 9999 FEW040 08/03 Q1015",
        "AUTO 00000KT 1400 BR OVC004 04/04 Q1021",
        "AUTO 22008KT 4000 -SHRA BKN012 08/07 Q1006",
    };
    const QString date = observed.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
    const QString group = observed.toString(QStringLiteral("ddHHmm'Z'"));
    const QDateTime from = observed.addSecs(3600);
    const QString validity = from.toString(QStringLiteral("ddHH")) + u'/' + from.addSecs(24 * 3600).toString(QStringLiteral("ddHH"));
    for (int s = 0; s < Codes.size(); ++s) {
        const QString report = QStringLiteral("%1\n%2 %3 %4\n").arg(date, Codes[s], group,
                                                                     QLatin1StringView(tails[(cycle / 6 + s) % 4]));
        const QString forecast = QStringLiteral("%1\nTAF %2 %3 %4 24010KT 9999 BKN030 TEMPO %4 4000 -RA BKN012\n")
                                     .arg(date, Codes[s], group, validity);
        QFile r(g_files + u'/' + Codes[s] + QStringLiteral(".TXT"));
        QFile f(g_files + u'/' + Codes[s] + QStringLiteral(".TAF.TXT"));
        if (!r.open(QIODevice::WriteOnly) || r.write(report.toLatin1()) < 0 || !f.open(QIODevice::WriteOnly)
            || f.write(forecast.toLatin1()) < 0)
            return false;
    }
    return true;
}

// Start, one cycle and its three forecasts, Stop: one hour of polling.
bool runHour(FormDizovUrevi01 &window)
{
    auto *cycle = window.findChild<FetchCycle *>(QStringLiteral("FetchCycle"));
    StationBoard *board = window.core()->stationBoard();
    auto *startStop = window.findChild<QPushButton *>(QStringLiteral("Command1"));
    QEventLoop loop;
    bool cycleEnded = false;
    const auto done = [&] {
        if (!cycleEnded)
            return false;
        for (int s = 0; s < Codes.size(); ++s) {
            if (board->card(s).forecastFetchedUtc != g_nowUtc)
                return false;
        }
        return true;
    };
    const QMetaObject::Connection ended = QObject::connect(cycle, &FetchCycle::cycleEnded, &loop, [&] {
        cycleEnded = true;
        if (done())
            loop.quit();
    });
    const QMetaObject::Connection changed = QObject::connect(board, &StationBoard::changed, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(20000, &loop, [&loop] { loop.exit(1); });
    startStop->click();
    const bool ok = loop.exec() == 0;
    QObject::disconnect(ended);
    QObject::disconnect(changed);
    startStop->click();
    return ok;
}

void BM_MonthOfPolling(benchmark::State &state)
{
    const int cycles = int(state.range(0));
    QTemporaryDir history;
    const QDateTime start(QDate(2026, 10, 1), QTime(0, 0), Qt::UTC);
    g_nowUtc = start.addSecs(5 * 60);
    WindowOptions options;
    options.confirmExit = [](QWidget *, const QString &) { return true; };
    options.fetch.endpoint = ReportServerEndpoint::plain(QStringLiteral("127.0.0.1"), g_port);
    options.fetch.clockUtc = [] { return g_nowUtc; };
    options.fetch.todayUtc = [] { return g_nowUtc.date(); };
    options.fetch.clock = [] { return g_nowUtc; };
    options.storeFolder = history.path();
    FormDizovUrevi01 window(options);
    window.show();
    window.findChild<QAction *>(QStringLiteral("tableau"))->trigger();

    double first = 0;
    for (auto _ : state) {
        for (int cycle = 0; cycle < cycles; ++cycle) {
            const QDateTime observed = start.addSecs(3600LL * cycle);
            g_nowUtc = observed.addSecs(5 * 60);
            if (!writeHour(observed, cycle) || !runHour(window)) {
                state.SkipWithError(qPrintable(QStringLiteral("cycle %1 did not finish").arg(cycle)));
                return;
            }
            if (cycle == 0)
                first = rssMiB();
            if (cycle == 0 || (cycle + 1) % 240 == 0)
                std::printf("cycle %4d  %s  RSS %.1f MiB  panel lines %d\n", cycle + 1,
                            qPrintable(g_nowUtc.toString(Qt::ISODate)), rssMiB(),
                            window.findChild<QPlainTextEdit *>(QStringLiteral("Text1"))->blockCount());
            std::fflush(stdout);
        }
    }
    state.counters["rss_start_MiB"] = first;
    state.counters["rss_end_MiB"] = rssMiB();
    qsizetype kept = -1;
    window.core()->history()->withStore([](ObservationStore &store) { return store.isOpen() ? store.all(Codes[0]).size() : 0; },
                                        &window, [&kept](qsizetype rows) { kept = rows; });
    while (kept < 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    state.counters["kept_rows"] = double(kept * 3);
}

} // namespace

BENCHMARK(BM_MonthOfPolling)->Arg(1440)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    BenchSupport::offscreenUnlessNamed();
    QApplication app(argc, argv);
    QTemporaryDir workDir;  // the bulletin is written into the current directory
    QDir::setCurrent(workDir.path());
    QTemporaryDir files;
    g_files = files.path();
    g_port = BenchSupport::freePort();
    QProcess server;
    if (!BenchSupport::startServer(server, QStringLiteral(REPORT_SERVER_PATH), g_port, g_files)) {
        std::fputs("bench_month: the stand-in server did not start\n", stderr);
        return 1;
    }
    return BenchSupport::runBenchmarks(argc, argv, server);
}
