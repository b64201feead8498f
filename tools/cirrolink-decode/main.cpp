// cirrolink-decode: decodes reports at the terminal, one JSON object per report.

#include "decodemetar.h"
#include "windows1252.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QStringDecoder>

#include <cstdio>
#include <cstring>

namespace {

constexpr char Usage[] =
    "Usage: cirrolink-decode [--date YYYY-MM-DD] [REPORT ...]\n"
    "\n"
    "Decodes METAR reports into the fields Cirrolink shows, one JSON object per\n"
    "report on standard output (UTF-8), fields under their own names:\n"
    "Station, ReportDate, ReportTime, WindDirection, WindSpeed, WindVariable,\n"
    "WindRangeFrom, WindRangeTo, WindGust, VisibilityText, WeatherText,\n"
    "CeilingText, Temperature, Pressure.\n"
    "\n"
    "Reports are read from the arguments or, when there are none, from standard\n"
    "input, one per line (LF or CR LF line ends; empty lines are skipped).\n"
    "A line that is not valid UTF-8 is read as Windows-1252.\n"
    "\n"
    "Options:\n"
    "  --date YYYY-MM-DD  the day the reports were fetched, in UTC; it supplies\n"
    "                     the month and year of each report (default: today, UTC)\n"
    "  -h, --help         show this help\n";

QString textOf(QByteArrayView line)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(line);
    if (utf8.hasError())
        return Windows1252::toUnicode(line);
    return text;
}

void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += "\\\""; break;
        case u'\\': out += "\\\\"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        default:
            if (c.unicode() < 0x20)
                out += QByteArray("\\u") + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
            else
                out += QString(c).toUtf8();
        }
    }
    out += '"';
}

QByteArray toJson(const MetarReport &r)
{
    QByteArray out;
    auto text = [&out](const char *name, const QString &value) {
        out += out.isEmpty() ? "{\"" : ",\"";
        out += name;
        out += "\":";
        appendJsonString(out, value);
    };
    auto number = [&out](const char *name, qint16 value) {
        out += ",\"";
        out += name;
        out += "\":";
        out += QByteArray::number(value);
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
    out += "}\n";
    return out;
}

void decodeLine(QByteArrayView line, QDate date)
{
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return;
    const QByteArray json = toJson(DecodeMetar(textOf(line), date));
    std::fwrite(json.constData(), 1, json.size(), stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QDate date = QDateTime::currentDateTimeUtc().date();
    QList<QByteArrayView> reports;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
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

    if (!reports.isEmpty()) {
        for (const QByteArrayView report : reports)
            decodeLine(report, date);
        return 0;
    }

    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        std::fputs("cirrolink-decode: cannot read standard input\n", stderr);
        return 1;
    }
    while (!in.atEnd()) {
        QByteArray line = in.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        decodeLine(line, date);
    }
    return 0;
}
