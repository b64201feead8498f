#pragma once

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

} // namespace NumberReading
