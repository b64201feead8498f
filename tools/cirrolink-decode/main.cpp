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
#include <cstring>
#include <charconv>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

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

QString textOf(QByteArrayView line)
{
    // Reports are plain ASCII nearly always: no decoder needed.
    bool ascii = true;
    for (char c : line) {
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(line);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(line);
    if (utf8.hasError())
        return Windows1252::toUnicode(line);
    return text;
}

// Appends a JSON string in UTF-8 straight into the output: room for the
// longest writing is made once, then bytes are written through a pointer.
void appendJsonString(std::string &out, QStringView text)
{
    const size_t start = out.size();
    // At most six bytes a character ("\u001f"), and the two quotes.
    out.resize(start + size_t(text.size()) * 6 + 2);
    char *w = out.data() + start;
    *w++ = '"';
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    for (; p < end; ++p) {
        char32_t c = *p;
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
            if (QChar::isHighSurrogate(c) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
                c = QChar::surrogateToUcs4(char16_t(c), p[1]);
                ++p;
            } else if (QChar::isSurrogate(c)) {
                c = 0xFFFD;  // a lone half of a pair
            }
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
    out.resize(size_t(w - out.data()));
}

void appendJson(std::string &out, const MetarReport &r, const ObservationFacts &f, const QString &reading)
{
    bool first = true;
    const auto name = [&out, &first](const char *field) {
        out += first ? "{\"" : ",\"";
        first = false;
        out += field;
        out += "\":";
    };
    const auto text = [&](const char *field, QStringView value) {
        name(field);
        appendJsonString(out, value);
    };
    const auto number = [&](const char *field, int value) {
        name(field);
        char digits[16];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
        out.append(digits, end);
    };
    const auto optionalNumber = [&](const char *field, std::optional<int> value) {
        if (value)
            number(field, *value);
        else
            name(field), out += "null";
    };
    const auto optionalText = [&](const char *field, const QString &value) {
        if (value.isEmpty())
            name(field), out += "null";
        else
            text(field, value);
    };
    text("Station", r.Station);
    text("ReportDate", r.ReportDate);
    text("ReportTime", r.ReportTime);
    text("WindDirection", r.WindDirection);
    number("WindSpeed", r.WindSpeed);
    number("WindVariable", r.WindVariable);
    number("WindRangeFrom", r.WindRangeFrom);
    number("WindRangeTo", r.WindRangeTo);
    number("WindGust", r.WindGust);
    text("VisibilityText", r.VisibilityText);
    text("WeatherText", r.WeatherText);
    text("CeilingText", r.CeilingText);
    number("Temperature", r.Temperature);
    number("Pressure", r.Pressure);
    optionalNumber("VisibilityMetres", f.visibilityMetres);
    optionalNumber("CloudBaseFeet", f.cloudBaseFeet);
    optionalNumber("CeilingFeet", f.ceilingFeet);
    optionalText("ColourState", colourStateName(f.colourState));
    optionalText("FlightCategory", flightCategoryName(f.flightCategory));
    text("Text", reading);
    text("Trend", f.trend);
    out += "}\n";
}

QString isoText(const QDateTime &utc)
{
    return utc.isValid() ? utc.toUTC().toString(u"yyyy-MM-ddTHH:mm'Z'"_s) : QString();
}

void appendTafJson(std::string &out, const TafForecast &f)
{
    const auto text = [&out](const char *name, const QString &value, bool first = false) {
        out += first ? "{\"" : ",\"";
        out += name;
        out += "\":";
        if (value.isNull())
            out += "null";
        else
            appendJsonString(out, value);
    };
    const auto flag = [&out](const char *name, bool value) {
        out += ",\"";
        out += name;
        out += value ? "\":true" : "\":false";
    };
    const auto number = [&out](const char *name, const std::optional<int> &value) {
        out += ",\"";
        out += name;
        out += "\":";
        out += value ? std::to_string(*value) : std::string("null");
    };
    text("Station", f.station, true);
    text("Issued", isoText(f.issuedUtc));
    text("ValidFrom", isoText(f.validFromUtc));
    text("ValidTo", isoText(f.validToUtc));
    flag("Amended", f.amended);
    flag("Corrected", f.corrected);
    flag("Nil", f.nil);
    flag("Cancelled", f.cancelled);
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
        text("ColourState", state.isEmpty() ? QString() : state);
        text("FlightCategory", category.isEmpty() ? QString() : category);
        out += '}';
    }
    out += "],\"Hours\":[";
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

// Output goes out in large blocks rather than a write per report.
class Output
{
public:
    ~Output() { flush(); }
    std::string &buffer() { return m_buffer; }
    void maybeFlush()
    {
        if (m_buffer.size() >= 1 << 16)
            flush();
    }
    void flush()
    {
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), stdout);
        m_buffer.clear();
    }

private:
    std::string m_buffer;
};

void decodeLine(QByteArrayView line, QDate date, Output &output)
{
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return;
    const QString text = textOf(line);
    // One cut into typed groups for the record, the facts and the French.
    const MetarGroups groups(text);
    appendJson(output.buffer(), DecodeMetar(groups, date), observationFacts(groups), FrenchReading::bodyText(groups));
    output.maybeFlush();
}

} // namespace

int main(int argc, char *argv[])
{
    QDate date = QDateTime::currentDateTimeUtc().date();
    QList<QByteArrayView> reports;
    bool optionsEnded = false;
    bool forecasts = false;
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
                if (++i == argc) {
                    std::fputs("cirrolink-decode: --date needs a value (YYYY-MM-DD)\n", stderr);
                    return 2;
                }
                value = QByteArrayView(argv[i]);
            } else {
                value = arg.sliced(std::strlen("--date="));
            }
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
        if (!optionsEnded && arg.startsWith("--")) {
            std::fprintf(stderr, "cirrolink-decode: unknown option %s (see --help)\n", argv[i]);
            return 2;
        }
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
            for (const QByteArrayView r : reports)
                all += r.toByteArray() + '\n';
        }
        QStringList pieces;
        for (QString line : textOf(all).split(u'\n')) {
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (line.trimmed().isEmpty())
                continue;
            const QDateTime dateLine = QDateTime::fromString(line.trimmed(), u"yyyy/MM/dd HH:mm"_s);
            if (dateLine.isValid()) {
                date = dateLine.date();  // a station file says when it was written
                continue;
            }
            if ((line.startsWith(u' ') || line.startsWith(u'\t')) && !pieces.isEmpty())
                pieces.last() += u' ' + line.trimmed();
            else
                pieces.append(line.trimmed());
        }
        for (const QString &piece : pieces) {
            appendTafJson(output.buffer(), decodeTaf(piece, date));
            output.maybeFlush();
        }
        return 0;
    }
    if (!reports.isEmpty()) {
        for (const QByteArrayView report : reports)
            decodeLine(report, date, output);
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
        for (qsizetype nl = chunk.indexOf('\n'); nl >= 0; nl = chunk.indexOf('\n', from)) {
            if (pending.isEmpty()) {
                decodeLine(chunk.sliced(from, nl - from), date, output);
            } else {
                pending += chunk.sliced(from, nl - from);
                decodeLine(pending, date, output);
                pending.clear();
            }
            from = nl + 1;
        }
        pending += chunk.sliced(from);
    }
    if (std::ferror(stdin)) {
        output.flush();
        std::fputs("cirrolink-decode: cannot read standard input\n", stderr);
        return 1;
    }
    decodeLine(pending, date, output);
    return 0;
}
