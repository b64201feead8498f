// Feeds arbitrary bytes, read as the socket's Windows-1252, to the decoder,
// to the facts read off a report line, and to the forecast decoder.
#include "decodemetar.h"
#include "observationfacts.h"
#include "tafdecode.h"
#include "windows1252.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Windows1252::toUnicode(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    const MetarReport report = DecodeMetar(text, QDate(2026, 12, 12));
    const ObservationFacts facts = observationFacts(text);
    const TafForecast forecast = decodeTaf(text, QDate(2026, 12, 12));
    const QList<ColourState> line = tafHourStates(forecast, QDateTime(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC), 24);
    // Every text is read whole, so a bad length shows up under the sanitizers.
    qsizetype total = report.Station.size() + report.ReportDate.size() + report.ReportTime.size()
        + report.VisibilityText.size() + report.WeatherText.size() + report.CeilingText.size()
        + facts.trend.size() + facts.unreadGroups.join(u' ').size() + line.size();
    for (const TafPeriod &p : forecast.periods)
        total += p.text.size();
    volatile qsizetype sink = total;
    (void)sink;
    return 0;
}
