/*
 * Checks the flight-rules module with Qt Test data-driven slots, where each _data slot fills a
 * table and its paired slot fetches one row and checks it. One pair checks the French meanings of
 * colour states and flight categories: they must state their thresholds and keep each number
 * joined to its unit by a no-break space. The other pair checks that worseState, worseCategory and
 * isWorse agree on the worse of two values in either argument order, with None never winning.
 */
#include "flightrules.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestFlightRules : public QObject
{
    Q_OBJECT

private slots:
    void meaningsSayTheThresholds_data();
    void meaningsSayTheThresholds();
    void worseOfTwo_data();
    void worseOfTwo();
};

void TestFlightRules::meaningsSayTheThresholds_data()
{
    // meaning is the module's own text, while expected is written with ordinary spaces. The test
    // slot swaps each U+00A0 for a plain space before it compares them.
    QTest::addColumn<QString>("meaning");
    QTest::addColumn<QString>("expected");
    // Written with ordinary blanks here; the module keeps a number with its unit.
    QTest::newRow("BLU, the best: its own minima") << colourStateMeaning(ColourState::Blu)
        << u"BLU : visibilité d'au moins 8 000 m et base des nuages d'au moins 2 500 ft"_s;
    QTest::newRow("WHT, between BLU's and its own") << colourStateMeaning(ColourState::Wht)
        << u"WHT : visibilité sous 8 000 m ou base des nuages sous 2 500 ft, avec au moins 5 000 m et 1 500 ft"_s;
    QTest::newRow("AMB") << colourStateMeaning(ColourState::Amb)
        << u"AMB : visibilité sous 1 600 m ou base des nuages sous 300 ft, avec au moins 800 m et 200 ft"_s;
    QTest::newRow("RED, the worst: under AMB's") << colourStateMeaning(ColourState::Red)
        << u"RED : visibilité sous 800 m ou base des nuages sous 200 ft"_s;
    // An absent state must give an empty string, and the replace in the test slot leaves an empty
    // string empty.
    QTest::newRow("no state") << colourStateMeaning(ColourState::None) << QString();
    // Category texts put the mile value in brackets after the metres: 8 047 m for 5 miles, 4 828 m
    // for 3 and 1 609 m for 1.
    QTest::newRow("VFR") << flightCategoryMeaning(FlightCategory::Vfr)
        << u"VFR : visibilité de plus de 8 047 m (5 milles) et plafond au-dessus de 3 000 ft"_s;
    QTest::newRow("MVFR") << flightCategoryMeaning(FlightCategory::Mvfr)
        << u"MVFR : visibilité de 8 047 m (5 milles) ou moins ou plafond de 3 000 ft ou moins, "
           u"avec au moins 4 828 m et 1 000 ft"_s;
    QTest::newRow("IFR") << flightCategoryMeaning(FlightCategory::Ifr)
        << u"IFR : visibilité sous 4 828 m (3 milles) ou plafond sous 1 000 ft, avec au moins 1 609 m et 500 ft"_s;
    QTest::newRow("LIFR") << flightCategoryMeaning(FlightCategory::Lifr)
        << u"LIFR : visibilité sous 1 609 m (1 mille) ou plafond sous 500 ft"_s;
    QTest::newRow("no category") << flightCategoryMeaning(FlightCategory::None) << QString();
}

void TestFlightRules::meaningsSayTheThresholds()
{
    QFETCH(QString, meaning);
    QFETCH(QString, expected);
    // A line break would part a number from its unit in a tool tip.
    QVERIFY(!meaning.contains(u"0 m"_s) && !meaning.contains(u"0 ft"_s));
    // replace works on the fetched copy and turns every U+00A0 into a plain space, so the text can
    // be compared with the readable expected form.
    QCOMPARE(meaning.replace(QChar(0x00a0), u' '), expected);
}

void TestFlightRules::worseOfTwo_data()
{
    // Colour states and flight categories share each row, but their three columns are checked
    // independently.
    QTest::addColumn<ColourState>("a");
    QTest::addColumn<ColourState>("b");
    QTest::addColumn<ColourState>("worse");
    QTest::addColumn<FlightCategory>("c");
    QTest::addColumn<FlightCategory>("d");
    QTest::addColumn<FlightCategory>("worseCategory");
    QTest::newRow("RED over BLU, LIFR over VFR") << ColourState::Blu << ColourState::Red << ColourState::Red
                                                 << FlightCategory::Vfr << FlightCategory::Lifr << FlightCategory::Lifr;
    // Here the worse value is given first, as Amb and as Ifr. Combined with the swapped calls in
    // the test slot, both positions are covered.
    QTest::newRow("either way round") << ColourState::Amb << ColourState::Ylo1 << ColourState::Amb
                                      << FlightCategory::Ifr << FlightCategory::Mvfr << FlightCategory::Ifr;
    // None ranks below every state, yet it is no state at all: it never wins.
    QTest::newRow("none is not worse") << ColourState::None << ColourState::Blu << ColourState::Blu
                                       << FlightCategory::Vfr << FlightCategory::None << FlightCategory::Vfr;
    // With both values None the result stays None. In the test slot other then equals worse, so
    // isWorse must be false both ways.
    QTest::newRow("none of both") << ColourState::None << ColourState::None << ColourState::None
                                  << FlightCategory::None << FlightCategory::None << FlightCategory::None;
}

void TestFlightRules::worseOfTwo()
{
    QFETCH(ColourState, a);
    QFETCH(ColourState, b);
    QFETCH(FlightCategory, c);
    QFETCH(FlightCategory, d);
    // Each function is called with its arguments both ways round, so a result that depended on
    // order would fail one of the two calls.
    QTEST(worseState(a, b), "worse");
    QTEST(worseState(b, a), "worse");
    QTEST(worseCategory(c, d), "worseCategory");
    QTEST(worseCategory(d, c), "worseCategory");
    QFETCH(ColourState, worse);
    // other is the one that did not win: b when a won, otherwise a. When both are equal, it is a.
    const ColourState other = worse == a ? b : a;
    // isWorse is strict: it is true only when the two differ and the loser is a real state. For
    // "none is not worse", worse is Blu and other is None, so false is expected. For "RED over
    // BLU", other is Blu, so true is expected.
    QCOMPARE(isWorse(worse, other), worse != other && other != ColourState::None);
    // Whatever the row, the loser is never worse than the winner.
    QVERIFY(!isWorse(other, worse));
}

QTEST_GUILESS_MAIN(TestFlightRules)
#include "tst_flightrules.moc"
