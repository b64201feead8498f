#pragma once

#include <QDate>

// Nancy's legal time: Central European Time, UTC+1, and summer time, UTC+2,
// from the last Sunday of March 01:00 UTC to the last Sunday of October
// 01:00 UTC. The rule is computed, not read from the machine's zone setting,
// so a report reads the same on every machine.
namespace LegalTime {

struct Moment
{
    QDate date;
    int hour = 0;
    int minute = 0;

    friend bool operator==(const Moment &, const Moment &) = default;
};

// A report's or forecast's day of the month, without month or year: the
// last such day on or before the reference date (day 31 read on 5 May is
// 31 March). Invalid for a day outside 1..31, an invalid reference, or a
// day that would fall before year 1.
QDate lastOccurrence(int day, QDate reference);

// The last Sunday of a month: the day summer time starts (March) or ends
// (October). Invalid before year 1.
QDate lastSunday(int year, int month);

// The offset from UTC, in hours, of Nancy's clocks at that UTC instant.
int parisOffsetHours(const Moment &utc);

// The UTC instant as Nancy's clocks read it; an invalid date, or one before
// year 1, gives an invalid one.
Moment parisFromUtc(const Moment &utc);

// The same rules on a calendar day's parts, for years 1 to 9999, without
// the calendar conversions of QDate: every report's time goes through them.
struct Day
{
    int year = 0;
    int month = 0;
    int day = 0;

    friend bool operator==(const Day &, const Day &) = default;
};

struct DayMoment
{
    Day day;
    int hour = 0;
    int minute = 0;

    friend bool operator==(const DayMoment &, const DayMoment &) = default;
};

// As lastOccurrence() above; false for a day outside 1..31 or a reference
// outside years 1..9999 (the caller then takes the QDate way).
bool lastOccurrence(int day, const Day &reference, Day &found);

// As parisFromUtc() above, for a day of years 1..9999.
DayMoment parisFromUtc(const DayMoment &utc);

} // namespace LegalTime
