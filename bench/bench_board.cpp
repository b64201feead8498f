// The station board with fifty stations, each with 48 hours of history: what
// a new report costs the window (the board redrawn and painted), and what a
// station added costs (every card made again); and the board opened on its
// three stations, and on the most a settings file can give it. Run on the
// offscreen platform unless another is asked for.

#include "boardwindow.h"
#include "historykeeper.h"
#include "observationstore.h"
#include "signs.h"
#include "stationboard.h"
#include "stationroster.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int Stations = 50;
const QDateTime Now(QDate(2026, 12, 12), QTime(13, 5), Qt::UTC);

QString code(int i)
{
    return u"K%1"_s.arg(i, 3, 10, QChar(u'0'));
}

QString report(int station, const QDateTime &observed, int visibility)
{
    return u"%1 %2Z 24010KT %3 -RA BKN012 OVC030 08/03 Q1015"_s.arg(code(station))
        .arg(observed.toString(u"ddHHmm"_s))
        .arg(visibility, 4, 10, QChar(u'0'));
}

struct Fixture
{
    Fixture()
    {
        QList<StationBoard::Station> list;
        for (int i = 0; i < Stations; ++i)
            list.append({code(i), u"Station %1"_s.arg(i)});
        board = std::make_unique<StationBoard>(list, [] { return Now; });
        {
            ObservationStore store(dir.filePath(u"history"_s));
            QString message, error;
            store.open(&message);
            for (int i = 0; i < Stations; ++i) {
                for (int hour = 48; hour >= 1; --hour) {
                    const QDateTime observed = Now.addSecs(-3600LL * hour);
                    store.store({code(i), observed, observed.addSecs(300), report(i, observed, 9999 - hour * 100)},
                                &error);
                }
                board->recordForecast(
                    i, u"TAF %1 121100Z 1212/1318 24010KT 9999 FEW040 TEMPO 1215/1217 0500 FG"_s.arg(code(i)), Now,
                    Now);
            }
        }
        // The strips are read on the history's thread: what the window's
        // thread pays is the drawing.
        history = std::make_unique<HistoryKeeper>(dir.filePath(u"history"_s), [] { return Now; }, &signs);
        history->open();
        while (!history->isAvailable())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        window = std::make_unique<BoardWindow>(board.get());
        window->setHistory(history.get());
        window->show();
        QApplication::processEvents();
    }

    QTemporaryDir dir;
    std::unique_ptr<StationBoard> board;
    Signs signs;
    std::unique_ptr<HistoryKeeper> history;
    std::unique_ptr<BoardWindow> window;
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// One station's new report: the board as the window shows it afterwards.
void BM_NewReportOnABoardOfFifty(benchmark::State &state)
{
    Fixture &f = fixture();
    int n = 0;
    for (auto _ : state) {
        const int station = n % Stations;
        const int visibility = (n % 2) ? 800 : 9999;
        f.board->recordObservation(station, BoardObservation{report(station, Now.addSecs(-300), visibility),
                                                             Now.addSecs(-300), Now});
        f.window->repaint();
        QApplication::processEvents();
        ++n;
    }
}
BENCHMARK(BM_NewReportOnABoardOfFifty)->Unit(benchmark::kMillisecond);

// A fifty-first station added, then taken away again.
void BM_StationAddedToABoardOfFifty(benchmark::State &state)
{
    Fixture &f = fixture();
    QList<StationBoard::Station> list;
    for (int i = 0; i < Stations; ++i)
        list.append({code(i), u"Station %1"_s.arg(i)});
    QList<StationBoard::Station> more = list;
    more.append({u"LFJL"_s, u"Metz"_s});
    for (auto _ : state) {
        f.board->setStations(more);
        QApplication::processEvents();
        state.PauseTiming();
        f.board->setStations(list);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StationAddedToABoardOfFifty)->Unit(benchmark::kMillisecond);

// A report of 9,000 "+TSRA" groups, then an ordinary one, on a board of three:
// what the window takes to show them, painted.
void BM_ReportOfNineThousandGroups(benchmark::State &state)
{
    StationBoard board({{u"LFSN"_s, u"Nancy"_s}, {u"LFSF"_s, u"Frescaty"_s}, {u"LFSO"_s, u"Ochey"_s}},
                       [] { return Now; });
    BoardWindow window(&board);
    window.show();
    QApplication::processEvents();
    QStringList storm{u"LFSN"_s, u"121300Z"_s, u"24012KT"_s, u"3000"_s};
    for (int i = 0; i < 9000; ++i)
        storm.append(u"+TSRA"_s);
    storm.append(u"BKN010CB"_s);
    const QString big = storm.join(u' ');
    const QString plain = u"LFSN 121300Z 24010KT 9999 FEW040 08/03 Q1015"_s;
    int n = 0;
    for (auto _ : state) {
        board.recordObservation(0, BoardObservation{n % 2 ? plain : big, Now.addSecs(-60 * (n + 1)), Now});
        window.repaint();
        QApplication::processEvents();
        ++n;
    }
}
BENCHMARK(BM_ReportOfNineThousandGroups)->Unit(benchmark::kMillisecond);

// The board opened (made, shown, laid out and painted) on the three fixed
// stations, then with a settings file naming ten thousand added ones, of
// which the board keeps the first fifty. Every station has a report and a
// forecast.
void BM_BoardOpens(benchmark::State &state)
{
    const int named = int(state.range(0));
    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"cirrolink.ini"_s), QSettings::IniFormat);
    settings.beginWriteArray(u"board/addedStations"_s);
    for (int i = 0; i < named; ++i) {
        settings.setArrayIndex(i);
        settings.setValue(u"code"_s, u"K%1"_s.arg(i, 3, 36, QChar(u'0')).toUpper());
        settings.setValue(u"name"_s, u"Station %1"_s.arg(i));
    }
    settings.endArray();
    const StationRoster roster({{u"LFSN"_s, u"Nancy"_s}, {u"LFSF"_s, u"Frescaty"_s}, {u"LFSO"_s, u"Ochey"_s}},
                               &settings);
    QList<StationBoard::Station> list;
    for (const auto &entry : roster.entries())
        list.append({entry.code, entry.name});
    StationBoard board(list, [] { return Now; });
    for (int i = 0; i < board.count(); ++i) {
        const QString c = board.card(i).code;
        board.recordObservation(i, BoardObservation{c + u" 121300Z 24010KT 9999 -RA BKN012 OVC030 08/03 Q1015"_s,
                                                    Now.addSecs(-300), Now});
        board.recordForecast(i, u"TAF %1 121100Z 1212/1318 24010KT 9999 FEW040 TEMPO 1215/1217 0500 FG"_s.arg(c), Now,
                             Now);
    }
    for (auto _ : state) {
        BoardWindow window(&board);
        window.show();
        window.repaint();
        QApplication::processEvents();
    }
    state.counters["stations"] = board.count();
}
BENCHMARK(BM_BoardOpens)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
