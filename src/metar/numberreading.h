#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// How the decoder reads numbers out of report groups: plain decimal text,
// white space around it ignored, an optional sign and an optional decimal
// point ("0800", " 12\n", "-3", "2.5"). Exponents, thousands separators and
// anything else do not read as a number.
namespace NumberReading {

// Whole number in -32768..32767; a fraction is rounded to the nearest whole
// number, an exact half to the even neighbour ("2.5" gives 2, "3.5" gives 4).
std::optional<qint16> readWholeNumber(QStringView text);

// True when the text reads as a number at all, with no rounding and no range.
bool isNumeric(QStringView text);

// The number with its fraction kept and no range limit.
std::optional<double> readNumber(QStringView text);

// Appends a whole number, zero-padded to at least `width` digits (20 at the
// most), through `out.append(QStringView)`: written from the right into a
// buffer and appended at once, with no temporary string.
template <class Text>
void appendWholeNumber(Text &out, qint64 value, int width = 1)
{
    quint64 magnitude = value < 0 ? 0ull - quint64(value) : quint64(value);
    char16_t digits[24];
    int at = 24;
    do {
        digits[--at] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (24 - at < width && at > 1)
        digits[--at] = u'0';
    if (value < 0)
        digits[--at] = u'-';
    out.append(QStringView(digits + at, 24 - at));
}

// A whole number as French writes it: "1234", then grouped by three with
// a narrow no-break space from 10 000 on ("12\u202F345", "-10\u202F000").
QString frenchGrouped(qint64 value);

} // namespace NumberReading
