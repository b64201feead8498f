// Feeds arbitrary answers to the framing, in pieces whose sizes the first
// byte chooses, then judges them as the fetches of reports and forecasts do.
#include "stationanswer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    StationAnswer answer;
    StationAnswer::State state = StationAnswer::State::Incomplete;
    for (qsizetype at = 0; at < bytes.size() && state == StationAnswer::State::Incomplete; at += piece)
        state = answer.append(bytes.sliced(at, qMin(piece, bytes.size() - at)));
    if (state == StationAnswer::State::Incomplete)
        state = answer.serverClosed();
    if (state == StationAnswer::State::Complete) {
        volatile int sink = int(answer.content(u"LFSN")) + answer.statusCode() + int(answer.reportLine().size())
            + int(answer.reportDate().has_value()) + int(answer.forecastContent(u"LFSN"))
            + int(answer.forecastText().size());
        (void)sink;
    }
    return 0;
}
