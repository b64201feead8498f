// cirrolink-decode: decodes reports at the terminal, one JSON object per report.

#include "decodemetar.h"
#include "frenchreading.h"
#include "metargroups.h"
#include "observationfacts.h"
#include "tafdecode.h"
#include "windows1252.h"

#include <QByteArray>
#include <QDate>
#include <QStringDecoder>

#include <cstdio>
#include <memory>
#include <cstring>
#include <bit>
#include <charconv>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// Printed for -h or --help. It also names the fields, in the order that appendJson and
// appendTafJson write them.
constexpr char Usage[] =
    "Usage: cirrolink-decode [--date YYYY-MM-DD] [REPORT ...]\n"
    "       cirrolink-decode --taf [--date YYYY-MM-DD] [FORECAST ...]\n"
    "\n"
    "Decodes METAR reports into the fields Cirrolink shows, one JSON object per\n"
    "report on standard output (UTF-8), fields under their own names:\n"
    "Station, ReportDate, ReportTime, WindDirection, WindSpeed, WindVariable,\n"
    "WindRangeFrom, WindRangeTo, WindGust, VisibilityText, WeatherText,\n"
    "CeilingText, Temperature, Pressure; then the facts read off the report:\n"
    "VisibilityMetres, CloudBaseFeet, CeilingFeet (numbers or null),\n"
    "ColourState (BLU, WHT, GRN, YLO1, YLO2, AMB, RED or null), FlightCategory\n"
    "(VFR, MVFR, IFR, LIFR or null), Text (the body of the report in French:\n"
    "wind, visibility, runway ranges, weather, clouds, temperatures, pressure)\n"
    "and Trend (in French, or empty).\n"
    "\n"
    "Reports are read from the arguments or, when there are none, from standard\n"
    "input, one per line (LF or CR LF line ends; empty lines are skipped).\n"
    "A line that is not valid UTF-8 is read as Windows-1252.\n"
    "\n"
    "With --taf, forecasts (TAF) are read instead, one per line or as a station\n"
    "file's body (a date line, then the forecast, its continuation lines\n"
    "indented), and each gives one JSON object: Station, Issued, ValidFrom,\n"
    "ValidTo (UTC, ISO 8601), Amended, Corrected, Nil, Cancelled, Unreadable\n"
    "(why the forecast cannot be read, in French, or null), Temperatures,\n"
    "Periods, each with Kind, From, To, Text (French), VisibilityMetres,\n"
    "CeilingFeet, ColourState and FlightCategory, and Hours: each hour of the\n"
    "validity with From, ColourState and FlightCategory, the worst of the hour,\n"
    "as the board's forecast line draws it.\n"
    "\n"
    "Options:\n"
    "  --date YYYY-MM-DD  the day the reports were fetched, in UTC; it supplies\n"
    "                     the month and year of each report (default: today, UTC)\n"
    "  --taf              read forecasts instead of reports\n"
    "  -v, --version      show the version\n"
    "  -h, --help         show this help\n";

// The text of a line, read into `text` (reused from line to line, so that a
// plain line costs no allocation).
void readText(QByteArrayView line, QString &text)
{
    // Reports are plain ASCII nearly always: no decoder needed.
    bool ascii = true;
    // Any byte from 0x80 up sends the line to the decoders.
    for (char c : line) {
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        // Each byte is widened to one UTF-16 unit. resize keeps the buffer of a longer earlier
        // line, and data() gives write access to it.
        text.resize(line.size());
        char16_t *w = reinterpret_cast<char16_t *>(text.data());
        for (char c : line)
            *w++ = char16_t(uchar(c));
        return;
    }
    // Stateless: each line decodes on its own, with nothing carried over from the line before.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(line);
    // If any byte is not valid UTF-8, the whole line is read again as Windows-1252, not just the
    // faulty bytes.
    if (utf8.hasError())
        text = Windows1252::toUnicode(line);
}

// A fresh string on each call; used for the forecast input, which is read whole.
QString textOf(QByteArrayView line)
{
    QString text;
    readText(line, text);
    return text;
}

// The output bytes, gathered in one buffer reused from report to report and
// written out in large blocks rather than a write per report. Room is made
// before a field is written, so the bytes go in through a plain pointer.
class Output
{
public:
    // Starts with room for a flush's worth plus 16 KiB, so a report that carries the buffer past
    // the flush size usually fits without growing.
    Output() : m_data(new char[InitialCapacity]), m_capacity(InitialCapacity) {}
    ~Output() { flush(); }
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    // A pointer where at least `bytes` bytes may be written; wrote() says
    // where the writing ended.
    char *room(size_t bytes)
    {
        // Capacity doubles until the request fits, and the bytes so far are copied over. For
        // example, from 81920 with 80000 used, asking for 4000 gives 163840. Pointers from an
        // earlier room() are stale after a growth.
        if (m_size + bytes > m_capacity) {
            size_t capacity = m_capacity * 2;
            while (m_size + bytes > capacity)
                capacity *= 2;
            std::unique_ptr<char[]> data(new char[capacity]);
            std::memcpy(data.get(), m_data.get(), m_size);
            m_data = std::move(data);
            m_capacity = capacity;
        }
        // m_size is not moved here; after writing, the caller must call wrote() or add to m_size.
        return m_data.get() + m_size;
    }
    // end must lie in the buffer returned by the latest room() call.
    void wrote(const char *end) { m_size = size_t(end - m_data.get()); }

    void append(const char *bytes, size_t size)
    {
        std::memcpy(room(size), bytes, size);
        m_size += size;
    }
    // A literal: its length is known at compile time.
    template <size_t N>
    Output &operator+=(const char (&literal)[N])
    {
        // N counts the literal's terminating NUL, which is left out.
        append(literal, N - 1);
        return *this;
    }
    void appendText(const char *text) { append(text, std::strlen(text)); }
    Output &operator+=(char c)
    {
        *room(1) = c;
        ++m_size;
        return *this;
    }
    void appendNumber(int value)
    {
        // Sixteen bytes hold any int; the longest, -2147483648, is eleven characters.
        char *w = room(16);
        wrote(std::to_chars(w, w + 16, value).ptr);
    }

    void maybeFlush()
    {
        // Called after each report, so output is written only between whole reports, once 64 KiB
        // or more has gathered.
        if (m_size >= FlushSize)
            flush();
    }
    void flush()
    {
        // The destructor calls this too, so whatever is left goes out when the Output in main is
        // destroyed on return.
        std::fwrite(m_data.get(), 1, m_size, stdout);
        m_size = 0;
    }

private:
    static constexpr size_t FlushSize = size_t(1) << 16;
    static constexpr size_t InitialCapacity = FlushSize + (size_t(1) << 14);
    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity;
};

// Appends a JSON string in UTF-8 straight into the output: room for the
// longest writing is made once, then bytes are written through a pointer.
void appendJsonString(Output &out, QStringView text)
{
    // At most six bytes a character ("\u001f"), and the two quotes.
    char *w = out.room(size_t(text.size()) * 6 + 2);
    *w++ = '"';
    // A surrogate pair takes two units and writes four bytes, and any other unit writes at most
    // six, so the writing stays within the room reserved above.
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    for (; p < end; ++p) {
#ifdef __SSE2__
        // Eight characters at a time while none needs more than its low byte:
        // printable ASCII other than the quote and the backslash ("vent 240°"
        // goes eight by eight up to the degree sign).
        while (end - p >= 8) {
            // The loop runs only while eight units remain, so the load stays inside the text.
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // Compared as signed: a character from U+8000 up is below 0x20.
            const __m128i special = _mm_or_si128(
                _mm_or_si128(_mm_cmplt_epi16(chars, _mm_set1_epi16(0x20)),
                             _mm_cmpgt_epi16(chars, _mm_set1_epi16(0x7F))),
                _mm_or_si128(_mm_cmpeq_epi16(chars, _mm_set1_epi16('"')),
                             _mm_cmpeq_epi16(chars, _mm_set1_epi16('\\'))));
            // movemask gives two bits per 16-bit lane, both set when that lane is special.
            const unsigned mask = unsigned(_mm_movemask_epi8(special));
            // All eight bytes are stored (the room allows it); the pointer
            // moves past the plain ones only, up to the first special one.
            _mm_storel_epi64(reinterpret_cast<__m128i *>(w), _mm_packus_epi16(chars, chars));
            // Half the trailing-zero count is the index of the first special lane. For example, a
            // mask of 0x0300 gives 8/2 = 4, so lanes 0 to 3 are taken as plain.
            const int plain = mask ? std::countr_zero(mask) / 2 : 8;
            w += plain;
            p += plain;
            if (mask)
                break;
        }
        // The text may end exactly on a block of eight. Otherwise p points at a special unit, or
        // at the few units left over, for the code below.
        if (p == end)
            break;
#endif
        char32_t c = *p;
        // Printable ASCII, DEL included, goes out as is, except the two characters that need a
        // backslash.
        if (c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\') {
            *w++ = char(c);
            continue;
        }
        switch (c) {
        case u'"': *w++ = '\\'; *w++ = '"'; continue;
        case u'\\': *w++ = '\\'; *w++ = '\\'; continue;
        case u'\n': *w++ = '\\'; *w++ = 'n'; continue;
        case u'\r': *w++ = '\\'; *w++ = 'r'; continue;
        case u'\t': *w++ = '\\'; *w++ = 't'; continue;
        default: break;
        }
        if (c < 0x20) {
            static constexpr char Hex[] = "0123456789abcdef";
            for (const char x : {'\\', 'u', '0', '0'})
                *w++ = x;
            *w++ = Hex[c >> 4];
            *w++ = Hex[c & 0xF];
        } else if (c < 0x800) {
            *w++ = char(0xC0 | (c >> 6));
            *w++ = char(0x80 | (c & 0x3F));
        } else {
            // A high half followed by a low half is joined into one code point, and both units are
            // used up.
            if (QChar::isHighSurrogate(c) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
                c = QChar::surrogateToUcs4(char16_t(c), p[1]);
                ++p;
            } else if (QChar::isSurrogate(c)) {
                c = 0xFFFD;  // a lone half of a pair
            }
            // Code points up to U+FFFF, U+FFFD included, take three bytes and those above take
            // four. The last two continuation bytes are written the same way for both.
            if (c < 0x10000) {
                *w++ = char(0xE0 | (c >> 12));
            } else {
                *w++ = char(0xF0 | (c >> 18));
                *w++ = char(0x80 | ((c >> 12) & 0x3F));
            }
            *w++ = char(0x80 | ((c >> 6) & 0x3F));
            *w++ = char(0x80 | (c & 0x3F));
        }
    }
    *w++ = '"';
    // The size is set from where the writing ended, which is within the room reserved at the
    // start.
    out.wrote(w);
}

// Writes one report as one JSON line, in the order the help text lists. The record's numbers are
// always written as numbers, while missing facts become null.
void appendJson(Output &out, const MetarReport &r, const ObservationFacts &f, const QString &reading)
{
    // Each key goes in with its punctuation as one literal: ",\"WindSpeed\":".
    const auto optionalNumber = [&out](std::optional<int> value) {
        if (value)
            out.appendNumber(*value);
        else
            out += "null";
    };
    const auto optionalText = [&out](const QString &value) {
        // A state or category with no name (empty) is written as null.
        if (value.isEmpty())
            out += "null";
        else
            appendJsonString(out, value);
    };
    out += "{\"Station\":";
    appendJsonString(out, r.Station);
    out += ",\"ReportDate\":";
    appendJsonString(out, r.ReportDate);
    out += ",\"ReportTime\":";
    appendJsonString(out, r.ReportTime);
    out += ",\"WindDirection\":";
    appendJsonString(out, r.WindDirection);
    out += ",\"WindSpeed\":";
    out.appendNumber(r.WindSpeed);
    out += ",\"WindVariable\":";
    out.appendNumber(r.WindVariable);
    out += ",\"WindRangeFrom\":";
    out.appendNumber(r.WindRangeFrom);
    out += ",\"WindRangeTo\":";
    out.appendNumber(r.WindRangeTo);
    out += ",\"WindGust\":";
    out.appendNumber(r.WindGust);
    out += ",\"VisibilityText\":";
    appendJsonString(out, r.VisibilityText);
    out += ",\"WeatherText\":";
    appendJsonString(out, r.WeatherText);
    out += ",\"CeilingText\":";
    appendJsonString(out, r.CeilingText);
    out += ",\"Temperature\":";
    out.appendNumber(r.Temperature);
    out += ",\"Pressure\":";
    out.appendNumber(r.Pressure);
    out += ",\"VisibilityMetres\":";
    optionalNumber(f.visibilityMetres);
    out += ",\"CloudBaseFeet\":";
    optionalNumber(f.cloudBaseFeet);
    out += ",\"CeilingFeet\":";
    optionalNumber(f.ceilingFeet);
    out += ",\"ColourState\":";
    optionalText(colourStateName(f.colourState));
    out += ",\"FlightCategory\":";
    optionalText(flightCategoryName(f.flightCategory));
    out += ",\"Text\":";
    appendJsonString(out, reading);
    out += ",\"Trend\":";
    appendJsonString(out, f.trend);
    out += "}\n";
}

QString isoText(const QDateTime &utc)
{
    // An invalid time gives a null string, which the forecast writer turns into JSON null. Times
    // are given to the minute with a literal Z, as in 2026-12-21T00:00Z.
    return utc.isValid() ? utc.toUTC().toString(u"yyyy-MM-ddTHH:mm'Z'"_s) : QString();
}

void appendTafJson(Output &out, const TafForecast &f)
{
    // With first set, the key opens a new object; this is used for the forecast, each period and
    // each hour. Only a null string becomes null, so an empty but non-null value is written as "".
    const auto text = [&out](const char *name, const QString &value, bool first = false) {
        if (first)
            out += "{\"";
        else
            out += ",\"";
        out.appendText(name);
        out += "\":";
        if (value.isNull())
            out += "null";
        else
            appendJsonString(out, value);
    };
    const auto flag = [&out](const char *name, bool value) {
        out += ",\"";
        out.appendText(name);
        if (value)
            out += "\":true";
        else
            out += "\":false";
    };
    const auto number = [&out](const char *name, const std::optional<int> &value) {
        out += ",\"";
        out.appendText(name);
        out += "\":";
        if (value)
            out.appendNumber(*value);
        else
            out += "null";
    };
    text("Station", f.station, true);
    text("Issued", isoText(f.issuedUtc));
    text("ValidFrom", isoText(f.validFromUtc));
    text("ValidTo", isoText(f.validToUtc));
    flag("Amended", f.amended);
    flag("Corrected", f.corrected);
    flag("Nil", f.nil);
    flag("Cancelled", f.cancelled);
    // An empty reason is turned into a null string so that it comes out as null rather than "".
    text("Unreadable", f.unreadable.isEmpty() ? QString() : f.unreadable);
    out += ",\"Temperatures\":[";
    for (qsizetype i = 0; i < f.temperatures.size(); ++i) {
        if (i)
            out += ',';
        appendJsonString(out, f.temperatures[i]);
    }
    out += "],\"Periods\":[";
    for (qsizetype i = 0; i < f.periods.size(); ++i) {
        const TafPeriod &p = f.periods[i];
        if (i)
            out += ',';
        QString kind;
        switch (p.kind) {
        case TafPeriod::Kind::Base: kind = u"BASE"_s; break;
        case TafPeriod::Kind::From: kind = u"FM"_s; break;
        case TafPeriod::Kind::Becoming: kind = u"BECMG"_s; break;
        case TafPeriod::Kind::Temporary: kind = u"TEMPO"_s; break;
        case TafPeriod::Kind::Probability:
            // For example PROB30, or PROB30 TEMPO when the period is also temporary.
            kind = u"PROB%1"_s.arg(p.probability) + (p.temporary ? u" TEMPO"_s : QString());
            break;
        }
        text("Kind", kind, true);
        text("From", isoText(p.fromUtc));
        text("To", isoText(p.toUtc));
        text("Text", p.text);
        number("VisibilityMetres", p.visibilityMetres);
        number("CeilingFeet", p.ceilingFeet);
        const QString state = colourStateName(p.colourState);
        const QString category = flightCategoryName(p.flightCategory);
        // Unnamed states and categories become null strings, so they are written as null.
        text("ColourState", state.isEmpty() ? QString() : state);
        text("FlightCategory", category.isEmpty() ? QString() : category);
        out += '}';
    }
    out += "],\"Hours\":[";
    // One entry per hour of validity, counted from the validity's start.
    const QList<TafHour> hours = tafHours(f, f.validFromUtc, tafValidityHours(f));
    for (qsizetype i = 0; i < hours.size(); ++i) {
        const TafHour &h = hours[i];
        const QString state = colourStateName(h.colourState);
        const QString category = flightCategoryName(h.flightCategory);
        if (i)
            out += ',';
        text("From", isoText(h.fromUtc), true);
        text("ColourState", state.isEmpty() ? QString() : state);
        text("FlightCategory", category.isEmpty() ? QString() : category);
        out += '}';
    }
    out += "]}\n";
}

void decodeLine(QByteArrayView line, QDate date, QString &text, Output &output)
{
    // The CR of a CR LF line end is dropped, for arguments and standard input alike, and a line
    // left empty gives no output.
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return;
    readText(line, text);
    // One cut into typed groups for the record, the facts and the French.
    const MetarGroups groups(text);
    // date supplies the month and year of the decoded record.
    appendJson(output, DecodeMetar(groups, date), observationFacts(groups), FrenchReading::bodyText(groups));
    output.maybeFlush();
}

} // namespace

int main(int argc, char *argv[])
{
    // Today in UTC, unless --date replaces it or, for forecasts, a date line does.
    QDate date = QDateTime::currentDateTimeUtc().date();
    QList<QByteArrayView> reports;
    bool optionsEnded = false;
    bool forecasts = false;
    // Options and reports may come in any order, and --taf anywhere applies to them all. After
    // "--", every argument is a report, even one that begins with dashes.
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        if (!optionsEnded && (arg == "-v" || arg == "--version")) {
            std::puts("cirrolink-decode " CIRROLINK_VERSION);
            return 0;
        }
        if (!optionsEnded && (arg == "-h" || arg == "--help")) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (!optionsEnded && (arg == "--date" || arg.startsWith("--date="))) {
            QByteArrayView value;
            if (arg == "--date") {
                // The value is the next argument. i moves onto it, so the error message below
                // names the value.
                if (++i == argc) {
                    std::fputs("cirrolink-decode: --date needs a value (YYYY-MM-DD)\n", stderr);
                    return 2;
                }
                value = QByteArrayView(argv[i]);
            } else {
                value = arg.sliced(std::strlen("--date="));
            }
            // Only the ISO form YYYY-MM-DD is accepted; a bad value ends the run with status 2.
            date = QDate::fromString(QString::fromLatin1(value), Qt::ISODate);
            if (!date.isValid()) {
                std::fprintf(stderr, "cirrolink-decode: not a date (YYYY-MM-DD): %s\n", argv[i]);
                return 2;
            }
            continue;
        }
        if (!optionsEnded && arg == "--taf") {
            forecasts = true;
            continue;
        }
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // An unknown long option is an error, while a single-dash word other than -v and -h is
        // taken as a report.
        if (!optionsEnded && arg.startsWith("--")) {
            std::fprintf(stderr, "cirrolink-decode: unknown option %s (see --help)\n", argv[i]);
            return 2;
        }
        // Views into argv, which stay valid for the whole run.
        reports.append(arg);
    }

    Output output;
    if (forecasts) {
        // Forecasts are short and few: read whole, then split into forecasts,
        // an indented line going on with the one before.
        QByteArray all;
        if (reports.isEmpty()) {
            std::vector<char> block(1 << 16);
            for (size_t got; (got = std::fread(block.data(), 1, block.size(), stdin)) > 0;)
                all.append(block.data(), qsizetype(got));
        } else {
            // Each argument becomes one line of the joined input.
            for (const QByteArrayView r : reports)
                all += r.toByteArray() + '\n';
        }
        QStringList pieces;
        // The input is decoded as a whole, so if any of it is not valid UTF-8, all of it is read
        // as Windows-1252.
        for (QString line : textOf(all).split(u'\n')) {
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (line.trimmed().isEmpty())
                continue;
            // A line that is only a date and time, as a station file begins, is not a forecast.
            // Forecasts are decoded after this loop, so the last such line gives the date for all
            // of them.
            const QDateTime dateLine = QDateTime::fromString(line.trimmed(), u"yyyy/MM/dd HH:mm"_s);
            if (dateLine.isValid()) {
                date = dateLine.date();  // a station file says when it was written
                continue;
            }
            // An indented line continues the forecast before it, joined with one space; with no
            // forecast before it, it starts one.
            if ((line.startsWith(u' ') || line.startsWith(u'\t')) && !pieces.isEmpty())
                pieces.last() += u' ' + line.trimmed();
            else
                pieces.append(line.trimmed());
        }
        for (const QString &piece : pieces) {
            appendTafJson(output, decodeTaf(piece, date));
            output.maybeFlush();
        }
        return 0;
    }
    QString text;  // each line's text, its room reused
    if (!reports.isEmpty()) {
        // Each argument is one report.
        for (const QByteArrayView report : reports)
            decodeLine(report, date, text, output);
        return 0;
    }

    // Standard input in large blocks, split into lines here: memory stays
    // flat whatever the input's size, and a line may run across blocks.
    QByteArray pending;
    std::vector<char> block(1 << 16);
    for (;;) {
        const size_t got = std::fread(block.data(), 1, block.size(), stdin);
        if (got == 0)
            break;
        QByteArrayView chunk(block.data(), qsizetype(got));
        qsizetype from = 0;
        // Every complete line in the block is decoded. A line wholly inside the block is read in
        // place; one begun in an earlier block is first completed in pending.
        for (qsizetype nl = chunk.indexOf('\n'); nl >= 0; nl = chunk.indexOf('\n', from)) {
            if (pending.isEmpty()) {
                decodeLine(chunk.sliced(from, nl - from), date, text, output);
            } else {
                pending += chunk.sliced(from, nl - from);
                decodeLine(pending, date, text, output);
                pending.clear();
            }
            from = nl + 1;
        }
        // The tail after the last LF waits for the next block.
        pending += chunk.sliced(from);
    }
    // A read error ends the loop just as end of input does. What was decoded so far is written out
    // before the message, and the status is 1.
    if (std::ferror(stdin)) {
        output.flush();
        std::fputs("cirrolink-decode: cannot read standard input\n", stderr);
        return 1;
    }
    // Decodes a last line that has no LF. When the input ended in LF, pending is empty and nothing
    // is written.
    decodeLine(pending, date, text, output);
    return 0;
}
