// Feeds arbitrary bytes, read as the socket's Windows-1252, to the decoder.
#include "decodemetar.h"
#include "windows1252.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Windows1252::toUnicode(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    const MetarReport report = DecodeMetar(text, QDate(2026, 12, 12));
    // Every text field is read whole, so a bad length shows up under the sanitizers.
    volatile qsizetype sink = report.Station.size() + report.ReportDate.size() + report.ReportTime.size()
        + report.VisibilityText.size() + report.WeatherText.size() + report.CeilingText.size();
    (void)sink;
    return 0;
}
