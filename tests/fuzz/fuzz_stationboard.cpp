// The board's reading: arbitrary bytes, cut at the first two line feeds into
// two reports and a forecast, go to the station board as fetches hand them
// over, so that the facts read off a report, the alerts its changes raise and
// the forecast line all meet text no server should send.
#include "stationboard.h"
#include "windows1252.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Windows1252::toUnicode(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QStringList parts = text.split(u'\n');
    const QString first = parts.value(0);
    const QString second = parts.value(1);
    const QString forecast = parts.mid(2).join(u'\n');

    const QDateTime noon(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);
    StationBoard board({{QStringLiteral("LFSN"), QStringLiteral("Nancy")}}, [noon] { return noon; });
    board.recordObservation(0, BoardObservation{first, noon.addSecs(-3600), noon.addSecs(-3000)});
    board.recordForecast(0, forecast, noon.addSecs(-1800), noon.addSecs(-1700));
    board.recordObservation(0, BoardObservation{second, QDateTime(), noon});
    board.refresh();
    const QList<ColourState> line = board.forecastLine(0);
    volatile qsizetype sink = board.ageText(0).size() + board.recentAlerts().join(u'\n').size() + line.size()
        + int(board.worstState()) + int(board.freshness(0)) + board.card(0).facts.unreadGroups.size();
    (void)sink;
    return 0;
}
