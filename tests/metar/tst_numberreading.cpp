/*
 * Checks NumberReading on plain text. isNumeric and readNumber must agree on what is a number, and
 * readWholeNumber rounds half to even and gives nothing outside -32768 to 32767. frenchGrouped
 * writes a qint64 with narrow no-break spaces between groups of three, but only from 10 000 on.
 */
#include "numberreading.h"

#include <QTest>

#include <limits>

using namespace Qt::Literals::StringLiterals;

class TestNumberReading : public QObject
{
    Q_OBJECT

private slots:
    void readings_data();
    void readings();
    void frenchGrouping_data();
    void frenchGrouping();
};

void TestNumberReading::readings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<bool>("whole");     // reads as a whole number
    QTest::addColumn<int>("value");      // when it does

    QTest::newRow("digits") << u"1015"_s << true << true << 1015;
    QTest::newRow("leading zeros") << u"0800"_s << true << true << 800;
    // White space around the number is allowed, but the "inner blank" row rejects a blank inside
    // it.
    QTest::newRow("surrounding white space") << u" \t12\r\n"_s << true << true << 12;
    QTest::newRow("plus sign") << u"+7"_s << true << true << 7;
    QTest::newRow("minus sign") << u"-3"_s << true << true << -3;
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2. Anything past
    // the half rounds away, as 2.51 gives 3.
    QTest::newRow("half to even down") << u"2.5"_s << true << true << 2;
    QTest::newRow("half to even up") << u"3.5"_s << true << true << 4;
    QTest::newRow("negative half to even") << u"-1.5"_s << true << true << -2;
    QTest::newRow("above half") << u"2.51"_s << true << true << 3;
    QTest::newRow("below half") << u"2.49"_s << true << true << 2;
    // ".6" has no digit before the point, yet it is numeric and rounds to 1.
    QTest::newRow("bare fraction") << u".6"_s << true << true << 1;
    QTest::newRow("lowest") << u"-32768"_s << true << true << -32768;
    QTest::newRow("highest") << u"32767"_s << true << true << 32767;
    // 32768 is still numeric but not whole. The two columns differ only for values out of range.
    QTest::newRow("just over") << u"32768"_s << true << false << 0;
    // 32767.5 rounds to the even 32768, which is out of range, so the range is checked after
    // rounding.
    QTest::newRow("rounds over") << u"32767.5"_s << true << false << 0;
    QTest::newRow("just under") << u"-32769"_s << true << false << 0;
    QTest::newRow("many leading zeros") << u"0000000001"_s << true << true << 1;
    QTest::newRow("huge") << u"99999999999999999999"_s << true << false << 0;
    // value is 0 in every row where whole is false, and it is then never read.
    QTest::newRow("empty") << u""_s << false << false << 0;
    QTest::newRow("blank") << u"  "_s << false << false << 0;
    QTest::newRow("sign only") << u"-"_s << false << false << 0;
    QTest::newRow("point only") << u"."_s << false << false << 0;
    QTest::newRow("letters") << u"R0"_s << false << false << 0;
    QTest::newRow("suffix") << u"9999NDV"_s << false << false << 0;
    QTest::newRow("inner blank") << u"1 2"_s << false << false << 0;
    // Exponent notation is rejected.
    QTest::newRow("exponent") << u"1e3"_s << false << false << 0;
    QTest::newRow("slashes") << u"///"_s << false << false << 0;
    QTest::newRow("end mark") << u"1015="_s << false << false << 0;
}

void TestNumberReading::readings()
{
    QFETCH(QString, text);
    QFETCH(bool, whole);
    QTEST(NumberReading::isNumeric(text), "numeric");
    // readNumber has a value exactly when isNumeric is true, in every row.
    QCOMPARE(NumberReading::readNumber(text).has_value(), NumberReading::isNumeric(text));
    const auto value = NumberReading::readWholeNumber(text);
    QCOMPARE(value.has_value(), whole);
    if (whole)
        QTEST(int(*value), "value");
}

void TestNumberReading::frenchGrouping_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    // Grouped from 10 000 on only, by a narrow no-break space, the sign outside the groups.
    QTest::newRow("0") << qint64(0) << u"0"_s;
    QTest::newRow("9999") << qint64(9999) << u"9999"_s;
    QTest::newRow("10000") << qint64(10000) << u"10\u202F000"_s;
    QTest::newRow("123456") << qint64(123456) << u"123\u202F456"_s;
    QTest::newRow("1234567") << qint64(1234567) << u"1\u202F234\u202F567"_s;
    QTest::newRow("-9999") << qint64(-9999) << u"-9999"_s;
    QTest::newRow("-100000") << qint64(-100000) << u"-100\u202F000"_s;
    // The lowest qint64 has no positive counterpart in qint64. The row expects it grouped whole
    // with its sign: a 9, then six groups of three.
    QTest::newRow("lowest") << std::numeric_limits<qint64>::min()
                            << u"-9\u202F223\u202F372\u202F036\u202F854\u202F775\u202F808"_s;
}

void TestNumberReading::frenchGrouping()
{
    QFETCH(qint64, value);
    QTEST(NumberReading::frenchGrouped(value), "text");
}

QTEST_GUILESS_MAIN(TestNumberReading)
#include "tst_numberreading.moc"
