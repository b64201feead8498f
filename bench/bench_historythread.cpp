// How long the window's thread is held by the history, as the longest gap
// between two turns of its event loop (a 1 ms timer that notes the longest
// interval it saw), in the two cases that used to freeze the window:
//   - another copy holds the file's lock while four reports are kept (the
//     first write's busy wait, then one try a cycle);
//   - 20,000 rows waiting after a long outage are caught up once the file
//     can be written again.
// Each is run twice: "keeper" through the history's own thread as the
// program runs it, "direct" with the same store calls made on the window's
// thread, as the program made them before. Beside them the floor on this
// machine: the meter while another thread only spins.

#include "historykeeper.h"
#include "observationstore.h"
#include "signs.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>

#include <chrono>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int CatchUpRows = 20000;
const QDateTime Start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);

StoredObservation rowAt(int n)
{
    const QDateTime at = Start.addSecs(1800LL * n);
    return {u"LFSN"_s, at, at,
            u"LFSN %1Z AUTO 24012G22KT 9999 -RA BKN030 OVC060 09/06 Q1012"_s.arg(at.toString(u"ddHHmm"_s))};
}

// The longest interval between two ticks of a 1 ms timer of this thread.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const auto now = std::chrono::steady_clock::now();
            m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_last = std::chrono::steady_clock::now();
        m_timer.start();
    }
    // The wait since the last tick counts too: a call that held the thread
    // to the end has no tick after it.
    double stop()
    {
        m_timer.stop();
        const auto now = std::chrono::steady_clock::now();
        return std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
    }

private:
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_last;
    double m_longest = 0;
};

// Turns the event loop until `done` says so.
void turnUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Runs `call` from the event loop, as a slot of the window would.
void fromTheLoop(const std::function<void()> &call)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        call();
        ran = true;
    });
    turnUntil([&ran] { return ran; });
}

// Another program in the middle of its own write.
struct HeldLock
{
    explicit HeldLock(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"holder"_s);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery(db).exec(u"BEGIN EXCLUSIVE"_s);
    }
    ~HeldLock()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(u"holder"_s, false);
            QSqlQuery(db).exec(u"ROLLBACK"_s);
            db.close();
        }
        QSqlDatabase::removeDatabase(u"holder"_s);
    }
};

void BM_ReportsKeptUnderAHeldLock(benchmark::State &state)
{
    const bool direct = state.range(0) == 1;
    for (auto _ : state) {
        QTemporaryDir dir;
        Signs signs;
        HistoryKeeper keeper(dir.path(), {}, &signs);
        ObservationStore store(dir.filePath(u"direct"_s));
        QString message, error;
        if (direct) {
            store.open(&message);
        } else {
            keeper.open();
            turnUntil([&keeper] { return keeper.isAvailable(); });
        }
        HeldLock lock(direct ? store.path() : keeper.path());
        StallMeter meter;
        meter.start();
        for (int n = 0; n < 4; ++n) {
            if (direct) {
                fromTheLoop([&] { store.store(rowAt(n), &error); });
            } else {
                bool answered = false;
                keeper.keep(rowAt(n), &keeper, [&answered](HistoryKeeper::Outcome) { answered = true; });
                turnUntil([&answered] { return answered; });
            }
        }
        state.counters["longest_stall_ms"] = meter.stop();
    }
}
BENCHMARK(BM_ReportsKeptUnderAHeldLock)->ArgName("direct")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TwentyThousandWaitingRowsCaughtUp(benchmark::State &state)
{
    const bool direct = state.range(0) == 1;
    for (auto _ : state) {
        QTemporaryDir dir;
        // The history's path taken by a folder: every row waits in memory.
        const QString folder = dir.filePath(u"history"_s);
        QDir().mkpath(folder + u"/observations.sqlite"_s);
        Signs signs;
        HistoryKeeper keeper(folder, {}, &signs);
        ObservationStore store(folder);
        QString message, error;
        if (direct) {
            store.open(&message);
            for (int n = 0; n < CatchUpRows; ++n)
                store.store(rowAt(n), &error);
        } else {
            keeper.open();
            int answered = 0;
            for (int n = 0; n < CatchUpRows; ++n)
                keeper.keep(rowAt(n), &keeper, [&answered](HistoryKeeper::Outcome) { ++answered; });
            turnUntil([&answered] { return answered == CatchUpRows; });
        }
        // Mended: the next try writes them all.
        QDir(folder + u"/observations.sqlite"_s).removeRecursively();
        StallMeter meter;
        meter.start();
        if (direct) {
            fromTheLoop([&] { store.retryPending(&error); });
            state.counters["rows_left"] = double(store.pendingCount());
        } else {
            keeper.findChild<QTimer *>(u"storeRetry"_s)->start(1);
            turnUntil([&keeper] { return keeper.waitingCount() == 0 && keeper.isAvailable(); });
            state.counters["rows_left"] = double(keeper.waitingCount());
        }
        state.counters["longest_stall_ms"] = meter.stop();
    }
}
BENCHMARK(BM_TwentyThousandWaitingRowsCaughtUp)
    ->ArgName("direct")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The floor on this machine: the same meter while another thread of the
// process spins on the CPU for as long as a catch-up takes, touching no file.
void BM_FloorBesideABusyThread(benchmark::State &state)
{
    for (auto _ : state) {
        std::atomic<bool> done{false};
        StallMeter meter;
        meter.start();
        QThread *busy = QThread::create([&done] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            volatile quint64 n = 0;
            while (std::chrono::steady_clock::now() < end)
                n = n + 1;
            done = true;
        });
        busy->start();
        turnUntil([&done] { return done.load(); });
        busy->wait();
        delete busy;
        state.counters["longest_stall_ms"] = meter.stop();
    }
}
BENCHMARK(BM_FloorBesideABusyThread)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
