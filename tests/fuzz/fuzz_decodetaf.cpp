// Feeds arbitrary bytes, read as the socket's Windows-1252, to the forecast
// decoder alone, then asks the decoded forecast every question the board
// asks of it: the state at an hour, the worst over a span, the next 24 hours.
#include "tafdecode.h"
#include "windows1252.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Windows1252::toUnicode(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    const TafForecast f = decodeTaf(text, QDate(2026, 12, 12));
    const QDateTime noon(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);
    const QList<ColourState> line = tafHourStates(f, noon, 24);
    const ColourState at = tafStateAt(f, noon.addSecs(3 * 3600));
    const ColourState worst = tafWorstStateBetween(f, f.validFromUtc, f.validToUtc);
    // Every text is read whole, so a bad length shows up under the sanitizers.
    qsizetype total = f.station.size() + f.temperatures.join(u' ').size() + f.unreadGroups.join(u' ').size()
        + line.size() + int(at) + int(worst);
    for (const TafPeriod &p : f.periods)
        total += p.text.size() + p.groups.join(u' ').size();
    volatile qsizetype sink = total;
    (void)sink;
    return 0;
}
