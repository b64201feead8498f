/*
 * Shifts a station file in time so that its date line falls on the current half hour. The first
 * line gives the file's own time; one shift in seconds leads from it to the target. Every later
 * whitespace-separated group that matches a report time, a validity span, an FM group or a TX/TN
 * group is resolved to a full time near the file's date, shifted, and written back. Other groups
 * and all spacing are kept.
 */
#include "sampledating.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

using namespace Qt::Literals::StringLiterals;

namespace {

// The day of the month `day` nearest to `reference`, at that hour and minute.
QDateTime near(const QDateTime &reference, int day, int hour, int minute)
{
    // Tries this month, then the next, then the previous one. For a reference on March 2 and day
    // 30: March 30 is 28 days off, April 30 is further, and February is clamped to its last day,
    // 1–2 days off, so February wins.
    for (int months : {0, 1, -1}) {
        const QDate base = reference.date().addMonths(months);
        const QDate date(base.year(), base.month(), std::min(day, base.daysInMonth()));
        const QDateTime candidate(date, QTime(0, 0), Qt::UTC);
        if (std::abs(candidate.daysTo(reference)) <= 15)
            return candidate.addSecs(hour * 3600LL + minute * 60LL);  // "…24" is the next day's midnight
    }
    // None is within 15 days. The caller then keeps the group as it was.
    return QDateTime();
}

QString two(int n)
{
    return QString::number(n).rightJustified(2, u'0');
}

// "DDHH", with 24 kept as the end of a day ("1224", not "1300").
QString dayHour(const QDateTime &t, bool endOfDay)
{
    // A midnight that ends a span is written as the previous day's hour 24: the 13th at 00:00
    // becomes "1224".
    if (endOfDay && t.time() == QTime(0, 0)) {
        const QDate before = t.date().addDays(-1);
        return two(before.day()) + u"24"_s;
    }
    return two(t.date().day()) + two(t.time().hour());
}

} // namespace

QByteArray datedToNow(const QByteArray &file, const QDateTime &nowUtc)
{
    const QString text = QString::fromLatin1(file);
    const qsizetype firstBreak = text.indexOf(u'\n');
    // trimmed() also drops a CR that ends the date line, and that CR is not written back.
    const QDateTime written = QDateTime::fromString(text.left(firstBreak).trimmed(), u"yyyy/MM/dd HH:mm"_s);
    if (firstBreak < 0 || !written.isValid())
        return file;
    // The parsed wall-clock time is taken as UTC.
    const QDateTime from(written.date(), written.time(), Qt::UTC);
    const QDateTime now = nowUtc.toUTC();
    // The target is rounded down to a half hour: 11:44 becomes 11:30 and 11:29 becomes 11:00.
    const QDateTime to(now.date(), QTime(now.time().hour(), now.time().minute() < 30 ? 0 : 30), Qt::UTC);
    const qint64 shift = from.secsTo(to);

    static const QRegularExpression time(u"^(\\d{2})(\\d{2})(\\d{2})Z$"_s);
    static const QRegularExpression span(u"^(\\d{2})(\\d{2})/(\\d{2})(\\d{2})$"_s);
    static const QRegularExpression fromGroup(u"^FM(\\d{2})(\\d{2})(\\d{2})$"_s);
    static const QRegularExpression extreme(u"^(T[XN]M?\\d{2}/)(\\d{2})(\\d{2})Z$"_s);
    // Groups are resolved against the file's own date, not the target, and are then moved by the
    // shared shift.
    const auto moved = [&](int day, int hour, int minute) { return near(from, day, hour, minute).addSecs(shift); };

    QString out = to.toString(u"yyyy/MM/dd HH:mm"_s);
    // Every line after the date line, group by group, its spacing kept.
    static const QRegularExpression token(u"\\S+"_s);
    // `rest` starts at the date line's LF, so the line break stays after the new date line.
    QString rest = text.mid(firstBreak);
    QString result;
    qsizetype last = 0;
    auto it = token.globalMatch(rest);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += rest.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString g = m.captured();
        QString replaced = g;
        // With a 2-day shift, "121100Z" becomes "141100Z".
        if (const auto t = time.match(g); t.hasMatch()) {
            const QDateTime d = moved(t.captured(1).toInt(), t.captured(2).toInt(), t.captured(3).toInt());
            if (d.isValid())
                replaced = dayHour(d, false) + two(d.time().minute()) + u'Z';
        } else if (const auto s = span.match(g); s.hasMatch()) {
            const QDateTime a = moved(s.captured(1).toInt(), s.captured(2).toInt(), 0);
            const QDateTime b = moved(s.captured(3).toInt(), s.captured(4).toInt(), 0);
            if (a.isValid() && b.isValid())
                replaced = dayHour(a, false) + u'/' + dayHour(b, true);
        } else if (const auto f = fromGroup.match(g); f.hasMatch()) {
            const QDateTime d = moved(f.captured(1).toInt(), f.captured(2).toInt(), f.captured(3).toInt());
            if (d.isValid())
                replaced = u"FM"_s + dayHour(d, false) + two(d.time().minute());
        } else if (const auto x = extreme.match(g); x.hasMatch()) {
            const QDateTime d = moved(x.captured(2).toInt(), x.captured(3).toInt(), 0);
            if (d.isValid())
                replaced = x.captured(1) + dayHour(d, false) + u'Z';
        }
        result += replaced;
    }
    result += rest.mid(last);
    return (out + result).toLatin1();
}
