/*
 * Tests HistoryStrip, which turns timestamped reports into 48 hourly slots ending with the hour
 * that holds the current time, and maps times, hours and measurements onto positions on a strip.
 * The first test gives one list of reports and a fixed clock, then checks which reports land in
 * slots, which slots stay gaps and what each filled slot holds. The second test computes every
 * position in the data function and only compares it in the test body, so one tolerance check
 * serves all rows.
 */
#include "historystrip.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// At 12:20 the last slot is the 12:00 hour, so the 48 slots start at 13:00 two days earlier.
const QDateTime Now(QDate(2026, 12, 12), QTime(12, 20), Qt::UTC);

QString at(int hour, int minute, const char *rest)
{
    // Builds a report line for day 12 with hour and minute zero-padded: at(9, 5, "x") gives "LFSN
    // 120905Z x".
    return u"LFSN 12%1%2Z "_s.arg(hour, 2, 10, QChar(u'0')).arg(minute, 2, 10, QChar(u'0')) + QString::fromLatin1(rest);
}

} // namespace

class TestHistoryStrip : public QObject
{
    Q_OBJECT

private slots:
    void slotsOfTheLast48Hours();
    void positions_data();
    void positions();
};

void TestHistoryStrip::slotsOfTheLast48Hours()
{
    // Gives 12:minute on the 12th moved back hoursBack hours, so when(2, 30) is 10:30 that day, in
    // slot 45.
    const auto when = [](int hoursBack, int minute) {
        return QDateTime(QDate(2026, 12, 12), QTime(12, minute), Qt::UTC).addSecs(-3600LL * hoursBack);
    };
    const QList<std::pair<QDateTime, QString>> kept = {
        {when(48, 0), at(12, 0, "24010KT 9999 FEW040")},       // before the first slot: left out
        {when(47, 0), at(13, 0, "24010KT 0300 FG VV002")},     // the first slot
        {when(2, 0), at(10, 0, "24010KT 9999 BKN020")},
        {when(2, 30), at(10, 30, "24010KT 4000 BR BKN008")},   // the same hour, later: it stands
        {when(0, 0), at(12, 0, "24010KT 9999 OVC030")},        // the last slot
        {when(-1, 0), at(13, 0, "24010KT 9999")},              // ahead of the clock: left out
        {QDateTime(), u"no time"_s},
    };
    const QList<HistoryStrip::Hour> strip = HistoryStrip::hours(kept, Now);
    QCOMPARE(strip.size(), 48);
    QCOMPARE(strip.first().startUtc, QDateTime(QDate(2026, 12, 10), QTime(13, 0), Qt::UTC));
    QCOMPARE(strip.last().startUtc, QDateTime(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC));

    QVERIFY(!strip[0].gap);
    QCOMPARE(strip[0].state, ColourState::Red);
    QCOMPARE(strip[0].visibilityMetres, 300);
    QCOMPARE(strip[0].ceilingFeet, 200);
    QVERIFY(strip[1].gap);
    // Slot 45 is the 10:00 hour, and of its two reports the 10:30 one is kept.
    QCOMPARE(strip[45].report, at(10, 30, "24010KT 4000 BR BKN008"));
    QCOMPARE(strip[45].state, ColourState::Grn);
    QCOMPARE(strip[47].ceilingFeet, 3000);
    int gaps = 0;
    for (const HistoryStrip::Hour &h : strip)
        gaps += h.gap;
    // Slots 0, 45 and 47 are filled, so 48 - 3 = 45 are gaps; the early, future and timeless
    // entries fill none.
    QCOMPARE(gaps, 45);
}

void TestHistoryStrip::positions_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");

    const QDateTime first(QDate(2026, 12, 10), QTime(13, 0), Qt::UTC);
    // With a 480 px width each hour is 10 px, so 24 h lands at 240 and the end of the 48 h at the
    // full width.
    QTest::newRow("x of the first hour") << HistoryStrip::xOf(first, first, 480) << 0.0;
    QTest::newRow("x half way") << HistoryStrip::xOf(first.addSecs(24 * 3600), first, 480) << 240.0;
    QTest::newRow("x of the end") << HistoryStrip::xOf(first.addSecs(48 * 3600), first, 480) << 480.0;
    // hourAt returns an int, cast so every row fits the double columns; -1 means x lies outside 0
    // to width - 1.
    QTest::newRow("hour under x 0") << double(HistoryStrip::hourAt(0, 480)) << 0.0;
    QTest::newRow("hour under x 479") << double(HistoryStrip::hourAt(479, 480)) << 47.0;
    QTest::newRow("no hour past the end") << double(HistoryStrip::hourAt(480, 480)) << -1.0;
    QTest::newRow("no hour before the start") << double(HistoryStrip::hourAt(-1, 480)) << -1.0;
    QTest::newRow("10 km at the top") << HistoryStrip::yOfMetres(10000, 100) << 0.0;
    QTest::newRow("beyond 10 km stays at the top") << HistoryStrip::yOfMetres(24000, 100) << 0.0;
    QTest::newRow("50 m at the bottom") << HistoryStrip::yOfMetres(50, 100) << 100.0;
    QTest::newRow("0 m stays at the bottom") << HistoryStrip::yOfMetres(0, 100) << 100.0;
    QTest::newRow("1000 ft half way on a log scale") << HistoryStrip::yOfFeet(1000, 100) << 50.0;
}

void TestHistoryStrip::positions()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    // Compares within 1e-9 rather than exactly, and prints the actual value on failure.
    QVERIFY2(qAbs(value - expected) < 1e-9, qPrintable(QString::number(value)));
}

QTEST_GUILESS_MAIN(TestHistoryStrip)
#include "tst_historystrip.moc"
