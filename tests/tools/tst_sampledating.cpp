/*
 * Checks datedToNow, which rewrites a station sample file so that its date line and every time in
 * its report fall at a given moment. Each row gives the file, the moment and the expected bytes,
 * and movedToNow compares the result with them.
 */
#include "sampledating.h"

#include <QTest>

class TestSampleDating : public QObject
{
    Q_OBJECT

private slots:
    void movedToNow_data();
    void movedToNow();
};

void TestSampleDating::movedToNow_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QByteArray>("dated");
    const QDateTime now(QDate(2027, 3, 1), QTime(7, 42), Qt::UTC);
    // The moment 07:42 is taken down to 07:30, and the report's times move with the date line,
    // from 12 Dec 11:00 to 1 Mar 07:30, across the month's end.
    QTest::newRow("a report, to the half hour, across a month")
        << QByteArray("2026/12/12 11:00\nLFSN 121100Z AUTO 24010KT 9999 R26/1900N FEW040 08/03 Q1015\n") << now
        << QByteArray("2027/03/01 07:30\nLFSN 010730Z AUTO 24010KT 9999 R26/1900N FEW040 08/03 Q1015\n");
    // Every time shifts by the same amount as the date line (12 11:00 to 20 23:00). BECMG 1222
    // becomes 2110, FM130900 becomes 212100, and the validity end 1312 comes out as 2124, not
    // 2200.
    QTest::newRow("a forecast: validity, periods, FM, extremes, a day's end kept as 24")
        << QByteArray("2026/12/12 11:00\nTAF LFSN 121100Z 1212/1312 24010KT 9999 BKN030 TX12/1214Z\n"
                      "      BECMG 1222/1224 3000 BR\n      FM130900 27012KT CAVOK\n")
        << QDateTime(QDate(2026, 12, 20), QTime(23, 5), Qt::UTC)
        << QByteArray("2026/12/20 23:00\nTAF LFSN 202300Z 2100/2124 24010KT 9999 BKN030 TX12/2102Z\n"
                      "      BECMG 2110/2112 3000 BR\n      FM212100 27012KT CAVOK\n");
    // Without a leading date line the bytes come back unchanged.
    QTest::newRow("no date line: as it is") << QByteArray("LFSN 121100Z 24010KT\n") << now
                                            << QByteArray("LFSN 121100Z 24010KT\n");
}

void TestSampleDating::movedToNow()
{
    QFETCH(QByteArray, file);
    QFETCH(QDateTime, now);
    QTEST(datedToNow(file, now), "dated");
}

QTEST_GUILESS_MAIN(TestSampleDating)
#include "tst_sampledating.moc"
