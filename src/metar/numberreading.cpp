/*
 * Reads numbers out of report text along two paths: a short run of plain digits is read directly,
 * and anything else goes through parse, which trims blanks and splits the text into a sign, whole
 * digits and fraction digits. readWholeNumber rounds half to even on those digits and checks the
 * qint16 range, readNumber builds a double from them, and frenchGrouped formats through
 * appendWholeNumber before inserting narrow no-break spaces.
 */
#include "numberreading.h"

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

struct DecimalText
{
    bool negative = false;
    QStringView integerDigits;
    QStringView fractionDigits;
};

// Accepts an optional sign, digits, then an optional point with digits after it, with nothing left
// over once blanks at both ends are trimmed; at least one digit is needed, so "5." and ".5" read
// but "." and "-" do not.
std::optional<DecimalText> parse(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;

    DecimalText d;
    qsizetype i = begin;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        d.negative = text[i] == u'-';
        ++i;
    }
    const qsizetype intStart = i;
    while (i < end && isDigit(text[i]))
        ++i;
    d.integerDigits = text.sliced(intStart, i - intStart);
    if (i < end && text[i] == u'.') {
        ++i;
        const qsizetype fracStart = i;
        while (i < end && isDigit(text[i]))
            ++i;
        d.fractionDigits = text.sliced(fracStart, i - fracStart);
    }
    if (i != end || (d.integerDigits.isEmpty() && d.fractionDigits.isEmpty()))
        return std::nullopt;
    return d;
}

// The value of a group of plain digits, at most `maxDigits` of them (so that
// it fits an int); nothing for any other text, which takes the long way.
std::optional<qint32> plainDigits(QStringView text, qsizetype maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    qint32 value = 0;
    for (const QChar c : text) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

namespace NumberReading {

std::optional<qint16> readWholeNumber(QStringView text)
{
    // Most groups are plain digits ("240", "1015"): read them directly.
    if (const auto plain = plainDigits(text, 5))
        return *plain <= 32767 ? std::optional<qint16>(qint16(*plain)) : std::nullopt;
    // Reached for signs, points, blanks or more than five digits; a plain run above 32767 was
    // already refused above and never gets here.
    const auto d = parse(text);
    if (!d)
        return std::nullopt;

    QStringView digits = d->integerDigits;
    // Leading zeros go before the five-digit limit is checked, so "000012" reads as 12 while
    // "123456" is refused.
    while (!digits.isEmpty() && digits.front() == u'0')
        digits = digits.sliced(1);
    if (digits.size() > 5)
        return std::nullopt;
    qint32 value = 0;
    for (const QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');

    // Round half to even on the decimal text itself, so "0.5" is exactly a half.
    const QStringView frac = d->fractionDigits;
    if (!frac.isEmpty()) {
        const QChar first = frac.front();
        bool restNonZero = false;
        for (const QChar c : frac.sliced(1))
            restNonZero = restNonZero || c != u'0';
        // Rounds up past a half, or on an exact half when the whole part is odd: "3.5" gives 4,
        // "2.5" stays 2, "2.51" gives 3; the sign comes after, so "-2.5" gives -2.
        if (first > u'5' || (first == u'5' && (restNonZero || value % 2 == 1)))
            ++value;
    }
    if (d->negative)
        value = -value;
    if (value < -32768 || value > 32767)
        return std::nullopt;
    return qint16(value);
}

bool isNumeric(QStringView text)
{
    return parse(text).has_value();
}

std::optional<double> readNumber(QStringView text)
{
    // Nine digits still fit a qint32, so up to 999999999 is read directly; longer runs build the
    // double digit by digit.
    if (const auto plain = plainDigits(text, 9))
        return double(*plain);
    const auto d = parse(text);
    if (!d)
        return std::nullopt;
    double value = 0;
    for (const QChar c : d->integerDigits)
        value = value * 10 + (c.unicode() - u'0');
    double scale = 0.1;
    for (const QChar c : d->fractionDigits) {
        value += (c.unicode() - u'0') * scale;
        scale /= 10;
    }
    return d->negative ? -value : value;
}

} // namespace NumberReading

QString NumberReading::frenchGrouped(qint64 value)
{
    QString digits;
    appendWholeNumber(digits, value);
    const qsizetype sign = value < 0 ? 1 : 0;
    // Four digits or fewer, the sign not counted, stay ungrouped ("1234").
    if (digits.size() - sign < 5)
        return digits;
    // Inserts every three digits from the right, stopping before the sign: "-10000" gets one space
    // at index 3, giving "-10 000".
    for (qsizetype at = digits.size() - 3; at > sign; at -= 3)
        digits.insert(at, QChar(0x202F));
    return digits;
}
