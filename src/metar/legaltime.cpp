#include "legaltime.h"

namespace {

bool leapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return MonthDays[month - 1] + (month == 2 && leapYear(year) ? 1 : 0);
}

// The day of the month of the last Sunday, by arithmetic: Sakamoto's rule,
// 0 for Sunday. Years from 1 on.
int lastSundayOfMonth(int year, int month)
{
    static constexpr int Shift[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    const int last = daysInMonth(year, month);
    const int y = month < 3 ? year - 1 : year;
    const int weekday = (y + y / 4 - y / 100 + y / 400 + Shift[month - 1] + last) % 7;
    return last - weekday;
}

// Summer time, from the last Sunday of March 01:00 UTC to the last Sunday of
// October 01:00 UTC, for a day of years 1 on and its minutes since midnight UTC.
bool summerTime(int year, int month, int day, int minutes)
{
    if (month == 3) {
        const int start = lastSundayOfMonth(year, 3);
        return day > start || (day == start && minutes >= 60);
    }
    if (month == 10) {
        const int end = lastSundayOfMonth(year, 10);
        return day < end || (day == end && minutes < 60);
    }
    return month > 3 && month < 10;
}

} // namespace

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
            // "31" read on 1 January of year 1: no report was ever made before it.
            if (--year == 0)
                return {};
        }
    } while (QDate(year, month, 1).daysInMonth() < day);
    return QDate(year, month, day);
}

QDate lastSunday(int year, int month)
{
    if (year < 1 || month < 1 || month > 12)
        return {};
    return QDate(year, month, lastSundayOfMonth(year, month));
}

int parisOffsetHours(const Moment &utc)
{
    int year = 0;
    int month = 0;
    int day = 0;
    utc.date.getDate(&year, &month, &day);
    if (year < 1)
        return 1;  // no summer time before the calendar's first year
    return summerTime(year, month, day, utc.hour * 60 + utc.minute) ? 2 : 1;
}

Moment parisFromUtc(const Moment &utc)
{
    if (!utc.date.isValid() || utc.date.year() < 1)
        return {};
    Moment local = utc;
    local.hour += parisOffsetHours(utc);
    if (local.hour >= 24) {
        local.hour -= 24;
        local.date = local.date.addDays(1);
    }
    return local;
}

bool lastOccurrence(int day, const Day &reference, Day &found)
{
    if (day < 1 || day > 31 || reference.year < 1 || reference.year > 9999 || reference.month < 1
        || reference.month > 12 || reference.day < 1 || reference.day > daysInMonth(reference.year, reference.month))
        return false;
    found = {reference.year, reference.month, day};
    if (day <= reference.day)
        return true;
    do {
        if (--found.month == 0) {
            found.month = 12;
            if (--found.year == 0)
                return false;  // before year 1: no date either way
        }
    } while (daysInMonth(found.year, found.month) < day);
    return true;
}

DayMoment parisFromUtc(const DayMoment &utc)
{
    const Day &d = utc.day;
    const bool summer = summerTime(d.year, d.month, d.day, utc.hour * 60 + utc.minute);
    DayMoment local = utc;
    local.hour += summer ? 2 : 1;
    if (local.hour >= 24) {
        local.hour -= 24;
        if (++local.day.day > daysInMonth(d.year, d.month)) {
            local.day.day = 1;
            if (++local.day.month > 12) {
                local.day.month = 1;
                ++local.day.year;
            }
        }
    }
    return local;
}

} // namespace LegalTime
