#include "legaltime.h"

#include <QTest>

Q_DECLARE_METATYPE(LegalTime::Moment)

// Nancy's clocks by the rule alone. The years whose last day of March or
// October is itself a Sunday are where a rule that looks for "the Sunday
// before the 31st" goes wrong by a week; the test runs under any zone
// (TZ=America/New_York too) and must read the same.
class TestLegalTime : public QObject
{
    Q_OBJECT

private slots:
    void lastSunday_data();
    void lastSunday();
    void offsetAroundTheChange_data();
    void offsetAroundTheChange();
    void localDateCrossesMidnight_data();
    void localDateCrossesMidnight();
    void dayPartsAgreeWithDates_data();
    void dayPartsAgreeWithDates();
    void nothingBeforeYearOne();
};

void TestLegalTime::lastSunday_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<QDate>("sunday");
    QTest::newRow("2024 March: the 31st is a Sunday") << 2024 << 3 << QDate(2024, 3, 31);
    QTest::newRow("2019 March: the 31st is a Sunday") << 2019 << 3 << QDate(2019, 3, 31);
    QTest::newRow("2030 March: the 31st is a Sunday") << 2030 << 3 << QDate(2030, 3, 31);
    QTest::newRow("2021 October: the 31st is a Sunday") << 2021 << 10 << QDate(2021, 10, 31);
    QTest::newRow("2027 October: the 31st is a Sunday") << 2027 << 10 << QDate(2027, 10, 31);
    QTest::newRow("2010 October: the 31st is a Sunday") << 2010 << 10 << QDate(2010, 10, 31);
    QTest::newRow("2020 October: the 31st a Saturday") << 2020 << 10 << QDate(2020, 10, 25);
    QTest::newRow("2025 March: the 31st a Monday") << 2025 << 3 << QDate(2025, 3, 30);
    QTest::newRow("2026 March") << 2026 << 3 << QDate(2026, 3, 29);
    QTest::newRow("2026 October") << 2026 << 10 << QDate(2026, 10, 25);
}

void TestLegalTime::lastSunday()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(QDate, sunday);
    QCOMPARE(LegalTime::lastSunday(year, month), sunday);
    QCOMPARE(sunday.dayOfWeek(), 7);
}

void TestLegalTime::offsetAroundTheChange_data()
{
    // The change is at 01:00 UTC both ways: the minute before and the minute of it.
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("offset");
    QTest::newRow("2024-03-31 00:59 UTC, still winter") << QDate(2024, 3, 31) << 0 << 59 << 1;
    QTest::newRow("2024-03-31 01:00 UTC, summer") << QDate(2024, 3, 31) << 1 << 0 << 2;
    QTest::newRow("2024-03-24 12:00 UTC, a week before, winter") << QDate(2024, 3, 24) << 12 << 0 << 1;
    QTest::newRow("2019-03-31 01:00 UTC, summer") << QDate(2019, 3, 31) << 1 << 0 << 2;
    QTest::newRow("2019-03-30 23:59 UTC, winter") << QDate(2019, 3, 30) << 23 << 59 << 1;
    QTest::newRow("2021-10-31 00:59 UTC, still summer") << QDate(2021, 10, 31) << 0 << 59 << 2;
    QTest::newRow("2021-10-31 01:00 UTC, winter") << QDate(2021, 10, 31) << 1 << 0 << 1;
    QTest::newRow("2021-10-24 12:00 UTC, a week before, summer") << QDate(2021, 10, 24) << 12 << 0 << 2;
    QTest::newRow("2027-10-31 00:30 UTC, summer") << QDate(2027, 10, 31) << 0 << 30 << 2;
    QTest::newRow("2027-10-31 23:00 UTC, winter") << QDate(2027, 10, 31) << 23 << 0 << 1;
    QTest::newRow("2020-10-25 00:59 UTC, summer") << QDate(2020, 10, 25) << 0 << 59 << 2;
    QTest::newRow("2020-10-25 01:00 UTC, winter") << QDate(2020, 10, 25) << 1 << 0 << 1;
    QTest::newRow("2020-10-31 12:00 UTC, winter") << QDate(2020, 10, 31) << 12 << 0 << 1;
}

void TestLegalTime::offsetAroundTheChange()
{
    QFETCH(QDate, date);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, offset);
    QCOMPARE(LegalTime::parisOffsetHours({date, hour, minute}), offset);
}

void TestLegalTime::localDateCrossesMidnight_data()
{
    QTest::addColumn<LegalTime::Moment>("utc");
    QTest::addColumn<LegalTime::Moment>("paris");
    QTest::newRow("2024-03-31 22:30 UTC is 1 April at Nancy")
        << LegalTime::Moment{QDate(2024, 3, 31), 22, 30} << LegalTime::Moment{QDate(2024, 4, 1), 0, 30};
    QTest::newRow("2021-10-31 23:15 UTC is 1 November at Nancy")
        << LegalTime::Moment{QDate(2021, 10, 31), 23, 15} << LegalTime::Moment{QDate(2021, 11, 1), 0, 15};
    QTest::newRow("2021-10-30 22:15 UTC is the 31st at Nancy, summer")
        << LegalTime::Moment{QDate(2021, 10, 30), 22, 15} << LegalTime::Moment{QDate(2021, 10, 31), 0, 15};
    QTest::newRow("new year") << LegalTime::Moment{QDate(2026, 12, 31), 23, 30}
                              << LegalTime::Moment{QDate(2027, 1, 1), 0, 30};
    QTest::newRow("no date") << LegalTime::Moment{} << LegalTime::Moment{};
    QTest::newRow("before year 1: no date") << LegalTime::Moment{QDate(-1, 12, 31), 23, 30} << LegalTime::Moment{};
}

void TestLegalTime::localDateCrossesMidnight()
{
    QFETCH(LegalTime::Moment, utc);
    QFETCH(LegalTime::Moment, paris);
    QCOMPARE(LegalTime::parisFromUtc(utc), paris);
}

// The day-parts rules (the decoder's fast way) against the QDate ones, over
// whole years around the changes, month ends, leap days and the year's end:
// every reference day, every report day 1..31 and the hours around midnight
// and 01:00 UTC.
void TestLegalTime::dayPartsAgreeWithDates_data()
{
    QTest::addColumn<int>("year");
    QTest::newRow("2026") << 2026;
    QTest::newRow("leap 2024") << 2024;
    QTest::newRow("century 2100") << 2100;
    QTest::newRow("leap century 2000") << 2000;
    QTest::newRow("year 1") << 1;
    QTest::newRow("year 9999") << 9999;
}

void TestLegalTime::dayPartsAgreeWithDates()
{
    QFETCH(int, year);
    for (QDate reference(year, 1, 1); reference.isValid() && reference.year() == year;
         reference = reference.addDays(1)) {
        const LegalTime::Day ref{reference.year(), reference.month(), reference.day()};
        for (int day = 0; day <= 32; ++day) {
            const QDate expected = LegalTime::lastOccurrence(day, reference);
            LegalTime::Day found;
            const bool ok = LegalTime::lastOccurrence(day, ref, found);
            if (!ok) {
                // Only a day out of range, or one before year 1: no date either way.
                QVERIFY2(!expected.isValid(), qPrintable(reference.toString(Qt::ISODate)));
                continue;
            }
            QCOMPARE(QDate(found.year, found.month, found.day), expected);
        }
        for (const int hour : {0, 1, 21, 22, 23}) {
            for (const int minute : {0, 59}) {
                const LegalTime::Moment local = LegalTime::parisFromUtc({reference, hour, minute});
                const LegalTime::DayMoment parts = LegalTime::parisFromUtc({ref, hour, minute});
                QCOMPARE(QDate(parts.day.year, parts.day.month, parts.day.day), local.date);
                QCOMPARE(parts.hour, local.hour);
                QCOMPARE(parts.minute, local.minute);
            }
        }
    }
}

// A reference on the calendar's first days asks for a day before it: no
// date, the decoder then shows the day as written.
void TestLegalTime::nothingBeforeYearOne()
{
    QCOMPARE(LegalTime::lastOccurrence(31, QDate(1, 1, 5)), QDate());
    QCOMPARE(LegalTime::lastOccurrence(5, QDate(1, 1, 5)), QDate(1, 1, 5));
    QCOMPARE(LegalTime::lastOccurrence(31, QDate(1, 2, 5)), QDate(1, 1, 31));
    QCOMPARE(LegalTime::lastSunday(0, 3), QDate());
    QCOMPARE(LegalTime::lastSunday(1, 3), QDate(1, 3, 25));
}

QTEST_GUILESS_MAIN(TestLegalTime)
#include "tst_legaltime.moc"
