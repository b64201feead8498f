/*
 * Checks observationFacts, which reads one METAR line into an ObservationFacts. The fields cover
 * visibility in metres, lowest cloud base and ceiling in feet, colour state, flight category,
 * wind, temperatures, QNH, present weather, a carried colour, unread groups and a French trend
 * text. Table rows compare values as strings, and colourStateOf and flightCategoryOf are probed on
 * both sides of every threshold. The last slot only checks that malformed lines return.
 */
#include "observationfacts.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// An absent optional becomes "-", so absence and a number fit one QString column.
QString orDash(std::optional<int> value)
{
    return value ? QString::number(*value) : u"-"_s;
}

} // namespace

class TestObservationFacts : public QObject
{
    Q_OBJECT

private slots:
    void visibilityCloudsStateAndCategory_data();
    void visibilityCloudsStateAndCategory();
    void colourStateThresholds_data();
    void colourStateThresholds();
    void flightCategoryThresholds_data();
    void flightCategoryThresholds();
    void windTemperaturePressureAndTheRest_data();
    void windTemperaturePressureAndTheRest();
    void trend_data();
    void trend();
    void hostileLinesNeverCrash();
};

void TestObservationFacts::visibilityCloudsStateAndCategory_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("visibility");  // metres, "-" for none
    QTest::addColumn<QString>("base");        // feet
    QTest::addColumn<QString>("ceiling");     // feet
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("category");

    auto row = [](const char *tag, const char *report, const char *vis, const char *base, const char *ceiling,
                  const char *state, const char *category) {
        // An empty state or category string is what the names give for no state and no category.
        QTest::newRow(tag) << QString::fromUtf8(report) << QString::fromLatin1(vis) << QString::fromLatin1(base)
                           << QString::fromLatin1(ceiling) << QString::fromLatin1(state)
                           << QString::fromLatin1(category);
    };
    // 9999 reads as 10000 m. FEW040 counts for neither base nor ceiling, so both come from BKN100.
    row("9999 and two layers", "LFSN 121100Z AUTO 24010KT 9999 FEW040 BKN100 08/03 Q1015", "10000", "10000",
        "10000", "BLU", "VFR");
    // CAVOK gives 10000 m and no cloud values.
    row("CAVOK", "LFSN 110900Z AUTO VRB02KT CAVOK M03/M06 Q1034=", "10000", "-", "-", "BLU", "VFR");
    // VV002 counts as a 200 ft base and ceiling. With 300 m, that makes RED and LIFR.
    row("fog and vertical visibility", "LFSN 120600Z AUTO 00000KT 0300 R21/0550N FG VV002 M01/M01 Q1030", "300",
        "200", "200", "RED", "LIFR");
    row("FEW is no base", "LFSB 121050Z AUTO 25009KT 9999 FEW044 06/01 Q1018", "10000", "-", "-", "BLU", "VFR");
    // SCT010 is a 1000 ft base but no ceiling. The category stays VFR, while the state drops to
    // GRN because 1000 ft is under WHT's 1500.
    row("SCT is a base, not a ceiling", "LFSF 121100Z AUTO 23009KT 9999 FEW035 SCT010 09/04 Q1014", "10000",
        "1000", "-", "GRN", "VFR");
    // The lowest layer wins whatever the order: SCT008 gives the 800 ft base and BKN012 the 1200
    // ft ceiling. 6000 m with 1200 ft makes MVFR, and 800 ft is at least GRN's 700.
    row("lowest layer, in any order", "LFSN 121100Z 24010KT 6000 OVC030 BKN012 SCT008 08/03 Q1015", "6000",
        "800", "1200", "GRN", "MVFR");
    // 4000NDV still reads as 4000 m. That is under 4828 m, so IFR, and at least 3700 m, so GRN.
    row("NDV", "LFSO 070900Z AUTO 02007KT 4000NDV SKC M05/M09 Q1038", "4000", "-", "-", "GRN", "IFR");
    // 1400 m is under YLO2's 1600 m, giving AMB, and the 400 ft ceiling is under 500, giving LIFR.
    row("minimum visibility is not the visibility", "LFSO 120700Z AUTO 00000KT 1400 1000 R26/1900N BR OVC004",
        "1400", "400", "400", "AMB", "LIFR");
    // Layers of unknown height and VV/// are skipped. Only SCT045 gives a height, which is a base
    // but not a ceiling.
    row("heights of /// ignored", "LFSF 051900Z AUTO 19005KT 9999 BKN/// VV/// SCT045/// 05/02 Q1020", "10000",
        "4500", "-", "BLU", "VFR");
    // A CB or TCU after the height does not hide it. FEW020CB still gives nothing, and BKN035TCU
    // gives 3500 ft.
    row("a cloud type after the height", "LFSN 101200Z 25015G28KT 9999 FEW020CB BKN035TCU 12/07 Q1006",
        "10000", "3500", "3500", "BLU", "VFR");
    row("trend groups are not the main body", "LFRS 121100Z 22018KT 9999 BKN035 12/10 Q0996 TEMPO 0800 OVC002",
        "10000", "3500", "3500", "BLU", "VFR");
    // The body ends at the first trend word: none of "0800 OVC002" counts.
    for (const char *word : {"FM1300", "TL1300", "AT1300", "INTER 1300/1500", "PROB30", "NOSIG", "BLU", "WHT TEMPO",
                             "BLACKRED", "YLO1", "BLACKAMB BECMG"}) {
        // Each trend word gets its own row with a tag built from it, and the same body must read
        // the same whatever ends it.
        const QByteArray tag = QByteArray("the body ends at ") + word;
        const QByteArray report = QByteArray("LFSO 121100Z 24010KT 9999 BKN035 08/03 Q1015 ") + word + " 0800 OVC002";
        row(tag.constData(), report.constData(), "10000", "3500", "3500", "BLU", "VFR");
    }
    // 10SM is 10 × 1609.344 = 16093.4, read as 16093 m. BKN001 after RMK is ignored.
    row("remarks are not the main body", "KJFK 121051Z 31015KT 10SM FEW050 06/M07 A3002 RMK BKN001", "16093",
        "-", "-", "BLU", "VFR");
    // 15SM is 24140 m. The 3000 ft ceiling is not above 3000, so the category is MVFR although the
    // visibility alone is VFR.
    row("whole miles", "CYUL 121100Z 27012KT 15SM -SN BKN030 OVC080 M08/M13 A3010", "24140", "3000", "3000",
        "BLU", "MVFR");
    // "1 1/2SM" joins two groups into 2414 m, which is under 2500 m for YLO2 and under 4828 m for
    // IFR.
    row("whole and a fraction", "KBOS 121054Z 04012KT 1 1/2SM -SN BR OVC008 M01/M02 A2990", "2414", "800", "800",
        "YLO2", "IFR");
    // M1/4SM reads as a quarter mile, 402 m, with its "less than" dropped.
    row("a fraction alone, M prefix ignored", "KBOS 121054Z 04012KT M1/4SM FG VV001 M01/M01 A2990", "402", "100",
        "100", "RED", "LIFR");
    // P6SM reads as 6 miles, 9656 m, with its "more than" dropped.
    row("P6SM", "KJFK 121051Z 31015KT P6SM SKC 06/M07 A3002", "9656", "-", "-", "BLU", "VFR");
    // A fraction whose value is far past any real visibility yields no visibility, and so no state
    // or category, though the clouds are still read.
    row("miles past any real visibility are none", "KBOS 121054Z 04012KT 1 13333333333333/2SM OVC008", "-",
        "800", "800", "", "");
    row("no visibility: no state", "LFSN 121100Z AUTO 24010KT BKN010 08/03 Q1015", "-", "1000", "1000", "", "");
    // An empty line leaves every value absent.
    row("empty line", "", "-", "-", "-", "", "");
}

void TestObservationFacts::visibilityCloudsStateAndCategory()
{
    QFETCH(QString, report);
    const ObservationFacts f = observationFacts(report);
    QTEST(orDash(f.visibilityMetres), "visibility");
    QTEST(orDash(f.cloudBaseFeet), "base");
    QTEST(orDash(f.ceilingFeet), "ceiling");
    QTEST(colourStateName(f.colourState), "state");
    QTEST(flightCategoryName(f.flightCategory), "category");
}

void TestObservationFacts::colourStateThresholds_data()
{
    QTest::addColumn<int>("metres");
    QTest::addColumn<int>("feet");  // -1: no cloud base
    QTest::addColumn<QString>("state");

    // Each entry gives a state, the state just below it, and its minimum metres and feet. Each
    // entry makes four rows: at both minima, a metre short, a hundred feet short, and with no
    // cloud base.
    const struct
    {
        const char *state;
        const char *below;
        int metres;
        int feet;
    } thresholds[] = {{"BLU", "WHT", 8000, 2500}, {"WHT", "GRN", 5000, 1500}, {"GRN", "YLO1", 3700, 700},
                      {"YLO1", "YLO2", 2500, 500}, {"YLO2", "AMB", 1600, 300}, {"AMB", "RED", 800, 200}};
    for (const auto &t : thresholds) {
        const QString state = QString::fromLatin1(t.state);
        const QString below = QString::fromLatin1(t.below);
        QTest::addRow("%s: at both", t.state) << t.metres << t.feet << state;
        QTest::addRow("%s: a metre short", t.state) << t.metres - 1 << t.feet << below;
        QTest::addRow("%s: a hundred feet short", t.state) << t.metres << t.feet - 100 << below;
        // With no base only visibility decides, so the state holds at its minimum metres.
        QTest::addRow("%s: no clouds", t.state) << t.metres << -1 << state;
    }
    // 799 m is under AMB's 800 m, which leaves RED even with no cloud.
    QTest::newRow("nothing left but RED") << 799 << -1 << u"RED"_s;
    QTest::newRow("far and clear") << 10000 << 99900 << u"BLU"_s;
}

void TestObservationFacts::colourStateThresholds()
{
    QFETCH(int, metres);
    QFETCH(int, feet);
    // A feet value of -1 becomes an absent base, and any other value is passed as it is.
    QTEST(colourStateName(colourStateOf(metres, feet < 0 ? std::nullopt : std::optional<int>(feet))), "state");
}

void TestObservationFacts::flightCategoryThresholds_data()
{
    QTest::addColumn<int>("metres");
    QTest::addColumn<int>("feet");  // -1: no ceiling
    QTest::addColumn<QString>("category");

    // The rows fix the category edges. For the ceiling, LIFR is under 500, IFR under 1000, and
    // MVFR up to 3000 included. For visibility, LIFR is under 1609 m, IFR under 4828 m, and MVFR
    // up to 8047 m included.
    QTest::newRow("ceiling 499") << 10000 << 499 << u"LIFR"_s;
    QTest::newRow("ceiling 500") << 10000 << 500 << u"IFR"_s;
    QTest::newRow("ceiling 999") << 10000 << 999 << u"IFR"_s;
    QTest::newRow("ceiling 1000") << 10000 << 1000 << u"MVFR"_s;
    QTest::newRow("ceiling 3000") << 10000 << 3000 << u"MVFR"_s;
    QTest::newRow("ceiling 3100") << 10000 << 3100 << u"VFR"_s;
    QTest::newRow("1608 m") << 1608 << -1 << u"LIFR"_s;
    QTest::newRow("1609 m") << 1609 << -1 << u"IFR"_s;
    QTest::newRow("4827 m") << 4827 << -1 << u"IFR"_s;
    QTest::newRow("4828 m") << 4828 << -1 << u"MVFR"_s;
    QTest::newRow("8047 m") << 8047 << -1 << u"MVFR"_s;
    QTest::newRow("8048 m") << 8048 << -1 << u"VFR"_s;
    // 3000 m alone gives IFR and 2000 ft alone gives MVFR, and the worse of the two wins.
    QTest::newRow("the worse of the two") << 3000 << 2000 << u"IFR"_s;
}

void TestObservationFacts::flightCategoryThresholds()
{
    QFETCH(int, metres);
    QFETCH(int, feet);
    QTEST(flightCategoryName(flightCategoryOf(metres, feet < 0 ? std::nullopt : std::optional<int>(feet))),
          "category");
}

void TestObservationFacts::windTemperaturePressureAndTheRest_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<ObservationFacts>("expected");

    // Only the fields below are compared; the table above covers the rest.
    ObservationFacts e;
    // Designated initializers leave the unnamed wind fields at their defaults, so the comparison
    // also checks that those stay unset.
    e.wind = {.reported = true, .direction = 240, .speedKt = 12, .gustKt = 22, .sectorFrom = 210, .sectorTo = 270};
    e.temperature = 9;
    e.dewPoint = -6;
    e.qnhHpa = 1012;
    e.presentWeather = {u"-RA"_s, u"BR"_s};
    QTest::newRow("wind, sector, weather, temperatures, QNH")
        << u"LFSN 121030Z AUTO 24012G22KT 210V270 9999 -RA BR BKN030 09/M06 Q1012"_s << e;

    // e is reset before each row so that nothing carries over from the row before.
    e = {};
    e.wind = {.reported = true, .variable = true, .speedKt = 3};
    e.temperature = -2;
    e.dewPoint = std::nullopt;
    e.qnhHpa = 1017;  // 30.02 inches
    // A3002 is 30.02 × 33.864 = 1016.6 hPa, read as 1017. "M02/" leaves the dew point absent.
    QTest::newRow("variable wind, no dew point, inches") << u"KJFK 121051Z VRB03KT 10SM FEW050 M02/ A3002"_s << e;

    e = {};
    e.wind = {.reported = true, .direction = 220, .speedKt = 10};
    e.temperature = 9;
    e.dewPoint = 4;
    e.qnhHpa = 1015;
    // BLACKYLO2 after the body is kept as the reported colour, and XYZ goes to unreadGroups.
    // 22005MPS is 5 m/s, 9.7 kt, stored as 10 kt.
    e.reportedColour = u"BLACKYLO2"_s;
    e.unreadGroups = {u"XYZ"_s};
    QTest::newRow("metres a second, a carried colour, an unread group")
        << u"LFSO 121100Z 22005MPS 9999 SCT030 09/04 Q1015 BLACKYLO2 XYZ"_s << e;
}

void TestObservationFacts::windTemperaturePressureAndTheRest()
{
    QFETCH(QString, report);
    QFETCH(ObservationFacts, expected);
    const ObservationFacts f = observationFacts(report);
    QCOMPARE(f.wind, expected.wind);
    QCOMPARE(f.temperature, expected.temperature);
    QCOMPARE(f.dewPoint, expected.dewPoint);
    QCOMPARE(f.qnhHpa, expected.qnhHpa);
    QCOMPARE(f.presentWeather, expected.presentWeather);
    QCOMPARE(f.reportedColour, expected.reportedColour);
    QCOMPARE(f.unreadGroups, expected.unreadGroups);
}

void TestObservationFacts::trend_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("trend");

    // Each change in the trend text ends with the state it leads to. That state uses the body's
    // values for whatever the change leaves out.
    const QString body = u"LFSN 121100Z 24010KT 9999 BKN035 08/03 Q1015 "_s;
    QTest::newRow("none") << u"LFSN 121100Z 24010KT 9999 BKN035 08/03 Q1015="_s << QString();
    QTest::newRow("NOSIG") << body + u"NOSIG="_s << u"pas d'évolution significative prévue"_s;
    // 4000 m with the body's BKN035 gives GRN: at least 3700 m and 700 ft, but short of WHT's 5000
    // m.
    QTest::newRow("TEMPO visibility and weather, the main clouds")
        << body + u"TEMPO 4000 -RA="_s
        << u"temporairement : visibilité 4000 m, pluie faible (état GRN)"_s;
    QTest::newRow("BECMG with times, wind and clouds")
        << body + u"BECMG FM1300 TL1500 27025G40KT BKN008"_s
        << u"évolution à partir de 13 h 00 UTC jusqu'à 15 h 00 UTC : vent 270° 25 kt (46 km/h), "
           u"rafales 40 kt (74 km/h), nuages fragmentés à 800 ft (240 m) (état GRN)"_s;
    QTest::newRow("NSW and NSC") << body + u"BECMG AT1400 NSW NSC"_s
                                 << u"évolution à 14 h 00 UTC : fin du temps significatif, pas de nuage significatif (état BLU)"_s;
    // Changes are joined by " ; ", and the text from RMK on is not read.
    QTest::newRow("two changes, remarks left out")
        << body + u"TEMPO 0800 FG BECMG 9999 RMK AO2"_s
        << u"temporairement : visibilité 800 m, brouillard (état AMB) ; "
           u"évolution : visibilité 10 km ou plus (état BLU)"_s;
    // PROB30 comes before the change it qualifies. 3000 m is under GRN's 3700, which gives YLO1.
    QTest::newRow("PROB30 TEMPO") << body + u"PROB30 TEMPO 3000 TSRA"_s
                                  << u"probabilité 30 %, temporairement : visibilité 3000 m, "
                                     u"orage avec pluie (état YLO1)"_s;
}

void TestObservationFacts::trend()
{
    QFETCH(QString, report);
    // Only the trend text is compared.
    QTEST(observationFacts(report).trend, "trend");
}

void TestObservationFacts::hostileLinesNeverCrash()
{
    // The lines include empty fractions, bare parts of groups, 5000 nines, non-ASCII and control
    // characters, and numbers too long for any integer.
    const QStringList lines = {u"TEMPO"_s,        u"PROB30"_s,     u"1 1/0SM"_s, u"0/0SM 9/SM /SM SM"_s,
                               u"VRBKT G KT"_s,   u"///////////"_s, u"M/M ///"_s, u"BECMG FM TL AT FM12"_s,
                               QString(5000, u'9'), u"\u00e9\u20ac \t\r\n="_s,
                               u"1 99999999999999999999/3SM 99999999999999999999SM 5/99999999999999999999SM"_s};
    for (const QString &line : lines) {
        observationFacts(line);
        // Each line is tried alone and after a header, so it is met both at the start and in the
        // body.
        observationFacts(u"LFSN 121100Z "_s + line);
    }
}

QTEST_GUILESS_MAIN(TestObservationFacts)
#include "tst_observationfacts.moc"
