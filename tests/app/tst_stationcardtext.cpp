/*
 * Table-driven checks, run without a GUI, of StationCardText's text helpers. These cover digit
 * grouping with no-break spaces, rounded countdowns, and the visibility, clouds and
 * remaining-reading lines built from a METAR report. Expected strings are written with the
 * placeholders "_" and "~", which grouped() turns into the real spaces, so the tables stay
 * readable. For the observation lines, facts are parsed once per row and shared by the visibility
 * and clouds helpers.
 */
#include "stationcardtext.h"

#include "observationfacts.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestStationCardText : public QObject
{
    Q_OBJECT

private slots:
    void groupedDigits_data();
    void groupedDigits();
    void countdown_data();
    void countdown();
    void observationLines_data();
    void observationLines();
};

namespace {

// "_" stands for the narrow no-break space between thousands, "~" for the
// no-break space between a number and its unit.
QString grouped(QString text)
{
    // The two replacements are independent: "12_000~ft" becomes "12", U+202F, "000", U+00A0, "ft".
    return text.replace(u'_', QChar(0x202f)).replace(u'~', QChar(0x00a0));
}

} // namespace

void TestStationCardText::groupedDigits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Grouping starts at five digits, so 12000 is grouped but 3660 is not, while both numbers get
    // a no-break space before their unit.
    QTest::newRow("from ten thousand") << u"à 12000 ft (3660 m)"_s << grouped(u"à 12_000~ft (3660~m)"_s);
    QTest::newRow("exactly ten thousand") << u"10000"_s << grouped(u"10_000"_s);
    QTest::newRow("six digits") << u"123456 m"_s << grouped(u"123_456~m"_s);
    QTest::newRow("four digits stay whole") << u"QNH 1013 hPa, 9999"_s << grouped(u"QNH 1013~hPa, 9999"_s);
    // Digits inside report groups such as the time 121130Z or P12000 are left as written, with no
    // grouping.
    QTest::newRow("a group as written") << u"121130Z R27/P12000 FM130800"_s << u"121130Z R27/P12000 FM130800"_s;
    QTest::newRow("a decimal") << u"1,4 km"_s << grouped(u"1,4~km"_s);
    // "mètres" is not taken as a unit, so the space before it stays an ordinary one.
    QTest::newRow("a word, not a unit") << u"piste 26 : 800 mètres"_s << u"piste 26 : 800 mètres"_s;
}

void TestStationCardText::groupedDigits()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(StationCardText::groupedDigits(text), expected);
}

void TestStationCardText::countdown_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("expected");
    // These rows pin the rounding. Above about an hour it goes to the whole hour or the half hour:
    // 1 h 29 gives 1 h 30, 1 h 05 gives 1 h. Below that it goes to five minutes (23 min gives 25).
    // Near at hand it rounds up to the minute: 160 s gives 3 min and 10 s gives 1 min.
    QTest::newRow("3 h 59 is 4 h") << (3 * 3600 + 59 * 60) << u"dans 4 h"_s;
    QTest::newRow("4 h 20 is 4 h") << (4 * 3600 + 20 * 60) << u"dans 4 h"_s;
    QTest::newRow("25 min") << 25 * 60 << u"dans 25 min"_s;
    QTest::newRow("23 min to five") << 23 * 60 << u"dans 25 min"_s;
    QTest::newRow("close at hand, to the minute") << 3 * 60 - 20 << u"dans 3 min"_s;
    QTest::newRow("seconds") << 10 << u"dans 1 min"_s;
    QTest::newRow("58 min is an hour") << 58 * 60 << u"dans 1 h"_s;
    QTest::newRow("1 h 29 to the half hour") << (3600 + 29 * 60) << u"dans 1 h 30"_s;
    QTest::newRow("1 h 05 is 1 h") << (3600 + 5 * 60) << u"dans 1 h"_s;
    QTest::newRow("2 h 50 is 3 h") << (2 * 3600 + 50 * 60) << u"dans 3 h"_s;
}

void TestStationCardText::countdown()
{
    QFETCH(int, seconds);
    QFETCH(QString, expected);
    QCOMPARE(StationCardText::countdown(seconds), expected);
}

void TestStationCardText::observationLines_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("visibility");
    QTest::addColumn<QString>("clouds");
    QTest::addColumn<QString>("reading");
    // Every clouds line ends with this ceiling line, whether a ceiling exists or not.
    const QString ceiling = u"plafond (première couche BKN/OVC) : "_s;
    // One rounding for one height: 10000 ft is 3050 m in the layer and in the ceiling.
    QTest::newRow("9999, a FEW under the ceiling")
        << u"LFSN 121130Z 24012KT 9999 FEW040 BKN100 09/08 Q1008"_s << grouped(u"10~km ou plus"_s)
        << grouped(u"quelques nuages à 4000~ft (1220~m), nuages fragmentés à 10_000~ft (3050~m)\n"_s + ceiling
                   + u"10_000~ft (3050~m)"_s)
        << u"—"_s;
    // With only a FEW layer there is no BKN or OVC layer, so the ceiling reads "aucun".
    QTest::newRow("no ceiling") << u"LFSN 121130Z 24012KT 0800 FEW040 09/08 Q1008"_s << grouped(u"800~m"_s)
                                << grouped(u"quelques nuages à 4000~ft (1220~m)\n"_s + ceiling + u"aucun"_s) << u"—"_s;
    QTest::newRow("CAVOK") << u"LFSO 121100Z 00000KT CAVOK M03/M06 Q1034"_s << grouped(u"10~km ou plus"_s)
                           << u"pas de nuage significatif (CAVOK)\n"_s + ceiling + u"aucun"_s << u"—"_s;
    // With no cloud group in the report, only the ceiling line remains.
    QTest::newRow("no cloud group") << u"LFSN 121130Z 24012KT 1400 09/08 Q1008"_s << grouped(u"1,4~km"_s)
                                    << ceiling + u"aucun"_s << u"—"_s;
    // The reading keeps what no line above says, once.
    QTest::newRow("the rest of the report")
        << u"LFSN 121130Z AUTO 24012KT 0800 0600SW R26/0800U BR OVC004 09/08 Q1008 RERA BLU"_s
        << grouped(u"800~m, visibilité minimale 600~m vers le sud-ouest"_s)
        << grouped(u"ciel couvert à 400~ft (120~m)\n"_s + ceiling + u"400~ft (120~m)"_s)
        << grouped(u"observation automatique, portée visuelle de piste 26 : 800~m, en hausse, pluie récente"_s);
}

void TestStationCardText::observationLines()
{
    QFETCH(QString, report);
    // The facts are parsed once and given to both visibility and clouds, while reading works from
    // the report alone.
    const ObservationFacts facts = observationFacts(report);
    QTEST(StationCardText::visibility(report, facts), "visibility");
    QTEST(StationCardText::clouds(report, facts), "clouds");
    QTEST(StationCardText::reading(report), "reading");
}

// The helpers build only strings, so no QApplication is needed.
QTEST_GUILESS_MAIN(TestStationCardText)
#include "tst_stationcardtext.moc"
