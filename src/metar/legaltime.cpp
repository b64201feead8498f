#include "legaltime.h"

namespace LegalTime {

QDate lastOccurrence(int day, QDate reference)
{
    if (day < 1 || day > 31 || !reference.isValid())
        return {};
    // One conversion of the reference into its parts: every report reads this.
    int year = 0;
    int month = 0;
    int referenceDay = 0;
    reference.getDate(&year, &month, &referenceDay);
    if (day <= referenceDay)
        return QDate(year, month, day);
    do {
        if (--month == 0) {
            month = 12;
            --year;
            if (year == 0)  // there is no year 0: 1 BC comes before AD 1
                year = -1;
        }
    } while (QDate(year, month, 1).daysInMonth() < day);
    return QDate(year, month, day);
}

QDate lastSunday(int year, int month)
{
    if (year > 0) {
        // The day of the week by arithmetic rather than through the calendar:
        // Sakamoto's rule, 0 for Sunday.
        static constexpr int MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        static constexpr int Shift[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const int last = MonthDays[month - 1] + (month == 2 && leap ? 1 : 0);
        const int y = month < 3 ? year - 1 : year;
        const int weekday = (y + y / 4 - y / 100 + y / 400 + Shift[month - 1] + last) % 7;
        return QDate(year, month, last - weekday);
    }
    const QDate last = QDate(year, month, 1).addMonths(1).addDays(-1);
    // dayOfWeek: Monday 1 .. Sunday 7, so a Sunday steps back 0 days.
    return last.addDays(-(last.dayOfWeek() % 7));
}

int parisOffsetHours(const Moment &utc)
{
    const int year = utc.date.year();
    // Minutes since the start of the year's day, compared as (date, minutes).
    const auto before = [&utc](QDate day, int minutes) {
        return utc.date < day || (utc.date == day && utc.hour * 60 + utc.minute < minutes);
    };
    const bool summer = !before(lastSunday(year, 3), 60) && before(lastSunday(year, 10), 60);
    return summer ? 2 : 1;
}

Moment parisFromUtc(const Moment &utc)
{
    if (!utc.date.isValid())
        return {};
    Moment local = utc;
    local.hour += parisOffsetHours(utc);
    if (local.hour >= 24) {
        local.hour -= 24;
        local.date = local.date.addDays(1);
    }
    return local;
}

} // namespace LegalTime
