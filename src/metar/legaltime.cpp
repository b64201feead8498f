#include "legaltime.h"

namespace LegalTime {

QDate lastOccurrence(int day, QDate reference)
{
    if (day < 1 || day > 31 || !reference.isValid())
        return {};
    if (day <= reference.day())
        return QDate(reference.year(), reference.month(), day);
    QDate month(reference.year(), reference.month(), 1);
    do {
        month = month.addMonths(-1);
    } while (month.daysInMonth() < day);
    return QDate(month.year(), month.month(), day);
}

QDate lastSunday(int year, int month)
{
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
