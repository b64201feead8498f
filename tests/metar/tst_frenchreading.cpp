/*
 * Tests the French reading of METAR text: single weather codes, typed groups of the report body,
 * whole reports through bodyReading, and the typing itself done by MetarGroups. MetarGroups cuts a
 * QString into groups, each with a GroupKind and a view into the original text.
 * FrenchReading::words turns a range of those groups into phrases and hands back the groups it
 * could not read. A last slot glues random pieces and feeds them to bodyReading, observationFacts,
 * decodeTaf and tafHours, only to see that each call returns.
 */
#include "frenchreading.h"
#include "metargroups.h"
#include "observationfacts.h"
#include "tafdecode.h"

#include <QRandomGenerator>

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestFrenchReading : public QObject
{
    Q_OBJECT

private slots:
    void weatherCodes_data();
    void weatherCodes();
    void everyCodeHasWords();
    void groupsOfTheBody_data();
    void groupsOfTheBody();
    void storyAndDangerAreNeverLeftOut_data();
    void storyAndDangerAreNeverLeftOut();
    void groupsAreTypedOnce_data();
    void groupsAreTypedOnce();
    void randomTextsNeverCrash();
};

void TestFrenchReading::weatherCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("words");

    // Each row's tag is the code itself, so a failure names the code. Both strings are read as
    // UTF-8 because of the accented words.
    const auto row = [](const char *code, const char *words) {
        QTest::newRow(code) << QString::fromUtf8(code) << QString::fromUtf8(words);
    };
    // Precipitation, with its intensity.
    row("-DZ", "bruine faible");
    row("RA", "pluie");
    row("+RA", "pluie forte");
    row("SN", "neige");
    row("SG", "neige en grains");
    row("IC", "cristaux de glace");
    row("PL", "granules de glace");
    row("GR", "grêle");
    row("GS", "grésil");
    row("UP", "précipitations inconnues");
    // With two phenomena after one intensity, the intensity word follows both nouns and is made
    // plural ("faibles").
    row("-RASN", "pluie et neige faibles");
    // Obscuration.
    row("BR", "brume");
    row("FG", "brouillard");
    row("FU", "fumée");
    row("VA", "cendres volcaniques");
    row("DU", "poussière généralisée");
    row("SA", "sable");
    row("HZ", "brume sèche");
    row("PY", "embruns");
    // Others.
    row("PO", "tourbillons de poussière ou de sable");
    row("SQ", "grains");
    row("FC", "nuage en entonnoir");
    // With FC, "+" changes the words entirely instead of adding an intensity word.
    row("+FC", "tornade ou trombe");
    row("SS", "tempête de sable");
    row("+DS", "tempête de poussière forte");
    // Descriptors.
    row("MIFG", "brouillard en couche mince");
    row("BCFG", "bancs de brouillard");
    row("PRFG", "brouillard partiel");
    row("DRSN", "neige chassée près du sol");
    row("BLSN", "neige soulevée par le vent");
    // SH turns the phenomenon into "averses de …" and puts the plural intensity at the end.
    row("-SHRA", "averses de pluie faibles");
    row("+SHRASN", "averses de pluie et neige fortes");
    row("TS", "orage");
    // TS followed by a phenomenon reads "orage avec …", and the intensity goes with the
    // phenomenon.
    row("+TSRA", "orage avec pluie forte");
    row("TSGR", "orage avec grêle");
    row("FZFG", "brouillard givrant");
    row("-FZDZ", "bruine verglaçante faible");
    row("FZRA", "pluie verglaçante");
    // Vicinity, recent, not observed.
    row("VCSH", "averses au voisinage");
    row("VCTS", "orage au voisinage");
    row("VCFG", "brouillard au voisinage");
    row("RERA", "pluie récente");
    row("RETS", "orage récent");
    // "//" is not a letter code; it marks present weather as not observed.
    row("//", "temps présent non observé");
}

void TestFrenchReading::weatherCodes()
{
    QFETCH(QString, code);
    // QTEST compares the result with the row's "words" column without a separate QFETCH.
    QTEST(FrenchReading::weather(code), "words");
}

void TestFrenchReading::everyCodeHasWords()
{
    // Every phenomenon, alone and after each descriptor, with each intensity:
    // words, never the code itself.
    const QStringList phenomena = {u"DZ"_s, u"RA"_s, u"SN"_s, u"SG"_s, u"IC"_s, u"PL"_s, u"GR"_s, u"GS"_s,
                                   u"UP"_s, u"BR"_s, u"FG"_s, u"FU"_s, u"VA"_s, u"DU"_s, u"SA"_s, u"HZ"_s,
                                   u"PY"_s, u"PO"_s, u"SQ"_s, u"FC"_s, u"SS"_s, u"DS"_s};
    // The empty QString means no descriptor, so each phenomenon is also tried bare.
    const QStringList descriptors = {QString(), u"MI"_s, u"BC"_s, u"PR"_s, u"DR"_s,
                                     u"BL"_s,   u"SH"_s, u"TS"_s, u"FZ"_s};
    // 5 prefixes × 9 descriptors × 22 phenomena make 990 codes, each read once.
    for (const QString &prefix : {QString(), u"-"_s, u"+"_s, u"VC"_s, u"RE"_s}) {
        for (const QString &descriptor : descriptors) {
            for (const QString &phenomenon : phenomena) {
                const QString code = prefix + descriptor + phenomenon;
                const QString words = FrenchReading::weather(code);
                // contains is case-sensitive, so lowercase French words never match an upper-case
                // code like RA. Finding the code in the result means the code was echoed. No
                // result may contain "sans précision" either.
                QVERIFY2(!words.isEmpty() && !words.contains(phenomenon) && !words.contains(u"sans précision"),
                         qPrintable(code + u" → "_s + words));
                // The empty descriptor would be found in any text, so the descriptor check runs
                // only when there is one.
                if (!descriptor.isEmpty())
                    QVERIFY2(!words.contains(descriptor), qPrintable(code + u" → "_s + words));
            }
        }
    }
}

void TestFrenchReading::groupsOfTheBody_data()
{
    QTest::addColumn<QString>("groups");
    QTest::addColumn<QString>("words");

    // Unlike the weather rows, the tag here is a description, and the groups text may hold several
    // groups.
    const auto row = [](const char *tag, const char *groups, const char *words) {
        QTest::newRow(tag) << QString::fromUtf8(groups) << QString::fromUtf8(words);
    };
    // Heights are in hundreds of feet, so 008 is 800 ft. Metres are rounded to tens: 800 × 0.3048
    // = 243.8, read as 240 m.
    row("cloud base in feet and metres, cumulonimbus", "BKN008CB",
        "nuages fragmentés de cumulonimbus à 800 ft (240 m)");
    row("towering cumulus", "SCT030TCU", "nuages épars de cumulus bourgeonnants à 3000 ft (910 m)");
    row("few, overcast", "FEW040 OVC100", "quelques nuages à 4000 ft (1220 m), ciel couvert à 10000 ft (3050 m)");
    row("no height, no type", "BKN/// SCT045///",
        "nuages fragmentés à hauteur inconnue, nuages épars à 4500 ft (1370 m) (type non observé)");
    row("vertical visibility of 100 ft is 30 m, not 0", "VV001", "ciel invisible, visibilité verticale 100 ft (30 m)");
    row("vertical visibility not measured", "VV///", "ciel invisible, visibilité verticale non mesurée");
    // Each of the four no-cloud words gets its own phrase. CLR's 12000 ft is 3657.6 m, read as
    // 3660.
    row("no clouds in four words", "NSC NCD SKC CLR",
        "pas de nuage significatif, aucun nuage détecté, ciel clair, aucun nuage sous 12000 ft (3660 m)");
    row("CAVOK and NSW", "CAVOK NSW",
        "CAVOK : visibilité 10 km ou plus, pas de nuage significatif, pas de temps significatif, "
        "fin du temps significatif");
    // 6000 reads as "6 km", while 4000 in a later row stays in metres.
    row("metres without leading zeros", "0800", "visibilité 800 m");
    row("kilometres", "6000", "visibilité 6 km");
    row("9999", "9999", "visibilité 10 km ou plus");
    row("NDV", "9999NDV", "visibilité 10 km ou plus (pas de variation selon la direction signalée)");
    row("not measured", "////", "visibilité non mesurée");
    row("minimum visibility with its direction", "4000 1500SW",
        "visibilité 4000 m, visibilité minimale 1500 m vers le sud-ouest");
    row("minimum visibility without one", "1400 1000", "visibilité 1400 m, visibilité minimale 1000 m");
    // Mile visibilities keep the miles as written and add metres: 1.5 × 1609.344 = 2414 m.
    row("whole and fraction of a mile", "1 1/2SM", "visibilité 1 1/2 SM (2414 m)");
    // 6 SM is 9656 m, given as 9,7 km with a French decimal comma. A quarter mile is 402.3, read
    // as 402, and 15 SM is 24140 m, read as 24 km.
    row("more than six miles", "P6SM", "visibilité plus de 6 SM (plus de 9,7 km)");
    row("less than a quarter mile", "M1/4SM", "visibilité moins de 1/4 SM (moins de 402 m)");
    row("whole miles past 10 km", "15SM", "visibilité 15 SM (24 km)");
    // Runway range has the form R, runway, a slash, then the value. A final U, N or D reads as
    // rising, no change or falling, and a leading P or M as more than or less than.
    row("RVR rising", "R26/0800U", "portée visuelle de piste 26 : 800 m, en hausse");
    row("RVR above, no change", "R08L/P2000N", "portée visuelle de piste 08L : plus de 2000 m, sans changement");
    row("RVR below", "R27/M0050", "portée visuelle de piste 27 : moins de 50 m");
    row("RVR varying, falling", "R26/0600V1200D", "portée visuelle de piste 26 : de 600 m à 1200 m, en baisse");
    // Values in FT get metres rounded to tens: 2000 ft is 609.6 m, read as 610.
    row("RVR in feet", "R04R/2000V3000FT", "portée visuelle de piste 04R : de 2000 ft (610 m) à 3000 ft (910 m)");
    // Knots get km/h at 1.852 per knot: 12 kt is 22.2, read as 22, and 25 kt is 46.3, read as 46.
    // 3 kt gives 5.6, read as 6.
    row("wind, gusts, sector", "24012G25KT 210V270",
        "vent 240° 12 kt (22 km/h), rafales 25 kt (46 km/h), direction variable de 210° à 270°");
    row("calm, variable, metres a second", "00000KT VRB03KT 05005MPS",
        "vent calme, vent de direction variable 3 kt (6 km/h), vent 050° 5 m/s (18 km/h)");
    // M marks a negative temperature. A2992 is 29.92 inHg, which is 1013.2 hPa, read as 1013.
    row("temperatures, QNH in hPa and inches", "M02/M05 Q1015 A2992",
        "température -2 °C, point de rosée -5 °C, QNH 1015 hPa, QNH 29,92 inHg (1013 hPa)");
    row("wind shear", "WS R27 WS ALL RWY", "cisaillement de vent piste 27, cisaillement de vent sur toutes les pistes");
}

void TestFrenchReading::groupsOfTheBody()
{
    QFETCH(QString, groups);
    // The second argument is false here, as for the SHRA row further down, so the first group is
    // not taken as a station.
    const MetarGroups typed(groups, false);
    QStringList unread;
    // words takes an iterator range over the typed groups and fills unread with the groups it
    // could not turn into words.
    const QStringList words = FrenchReading::words(typed.groups.cbegin(), typed.groups.cend(), &unread);
    QTEST(words.join(u", "_s), "words");
    // Every group in these rows must be read, and any unread ones are printed on failure.
    QVERIFY2(unread.isEmpty(), qPrintable(unread.join(u' ')));
}

void TestFrenchReading::storyAndDangerAreNeverLeftOut_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("unsaid");

    // The seed's words read "+TSRA BKN008CB" as "Pluie importante": the storm went missing.
    QTest::newRow("thunderstorm and cumulonimbus")
        << u"LFSO 101600Z 27020G35KT 4000 +TSRA BKN008CB 14/12 Q0994"_s
        << QStringList{u"orage avec pluie forte"_s, u"cumulonimbus à 800 ft (240 m)"_s} << QStringList{};
    // Each report lists phrases that must appear and phrases that must not. bodyReading gets the
    // whole line, station and time included.
    QTest::newRow("freezing rain and towering cumulus")
        << u"LFSN 120600Z 36005KT 3000 -FZRA SCT015TCU OVC030 M01/M02 Q1020"_s
        << QStringList{u"pluie verglaçante faible"_s, u"cumulus bourgeonnants"_s} << QStringList{};
    // The seed gave "max 1 mètres".
    QTest::newRow("miles kept") << u"KBOS 121054Z 04012KT 1 1/2SM -SN OVC008 M01/M02 A2990"_s
                                << QStringList{u"visibilité 1 1/2 SM (2414 m)"_s} << QStringList{u"max 1"_s};
    // FM1300 ends the body, so the fog and 800 m after it must not be read as the observation.
    QTest::newRow("the trend is not the body")
        << u"LFSN 121100Z 24010KT 9999 BKN035 08/03 Q1015 FM1300 0800 FG OVC002"_s
        << QStringList{u"visibilité 10 km ou plus"_s} << QStringList{u"brouillard"_s, u"800 m"_s};
    // A colour group such as BLU also ends the body and is not read itself, so the fog under TEMPO
    // after it is absent.
    QTest::newRow("the colour ends the body") << u"LFSO 121100Z 24010KT 9999 BKN035 08/03 Q1015 BLU TEMPO 0800 FG"_s
                                              << QStringList{u"QNH 1015 hPa"_s}
                                              << QStringList{u"brouillard"_s, u"BLU"_s};
}

void TestFrenchReading::storyAndDangerAreNeverLeftOut()
{
    QFETCH(QString, report);
    QFETCH(QStringList, said);
    QFETCH(QStringList, unsaid);
    // bodyReading returns a single text, and it is checked here by substring only.
    const QString text = bodyReading(report);
    for (const QString &s : said)
        QVERIFY2(text.contains(s), qPrintable(text));
    for (const QString &s : unsaid)
        QVERIFY2(!text.contains(s), qPrintable(text));
    QVERIFY2(!text.contains(u"sans précision"), qPrintable(text));
}

void TestFrenchReading::groupsAreTypedOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kinds");  // one letter a group, see below

    // The end mark "=" is stuck to Q1015 and makes no group of its own. The test slot also checks
    // that it is cut from Q1015's text.
    QTest::newRow("report with end mark") << u"METAR LFSN 061030Z AUTO 24010KT 9999 -RA BKN030 08/03 Q1015="_s
                                          << u"r s t a W V X C T P"_s;
    // Tabs, CR LF and a double blank all separate groups without making empty ones.
    QTest::newRow("blanks of every kind") << u"LFSN\t061030Z\r\n 24010KT  9999"_s << u"s t W V"_s;
    // "1 1/2SM" stays two groups, whole miles then miles. "//" alone is not-observed weather.
    QTest::newRow("miles, RVR, recent weather")
        << u"KBOS 121054Z 1 1/2SM R04/2000V3000FT RERA //"_s << u"s t 1 M R E /"_s;
    // RMK gets its own kind, and BLACKRED after it is still typed as a colour.
    QTest::newRow("trend words") << u"LFSN 121100Z NOSIG BECMG TEMPO INTER PROB30 FM1300 TL1500 AT1400 RMK BLACKRED"_s
                                 << u"s t n b p i 3 f l @ k c"_s;
    // In a forecast, FM written apart from its time gives FromWord then ChangeTime. AMD is
    // Amended, 1212/1312 is the validity and TX12/1214Z is a forecast temperature.
    QTest::newRow("forecast") << u"TAF AMD LFSN 121100Z 1212/1312 FM 130800 TX12/1214Z"_s << u"r m s t d F 6 x"_s;
    // Without a header, SHRA is typed as weather and not taken as a station.
    QTest::newRow("no station in conditions") << u"SHRA"_s << u"X"_s;
}

void TestFrenchReading::groupsAreTypedOnce()
{
    QFETCH(QString, text);
    // Each kind maps to one character so that a row's kinds read as a short string. Kinds not
    // listed give "?", which no row expects.
    const auto letter = [](GroupKind k) -> QChar {
        switch (k) {
        case GroupKind::ReportWord: return u'r';
        case GroupKind::Station: return u's';
        case GroupKind::Time: return u't';
        case GroupKind::Auto: return u'a';
        case GroupKind::Amended: return u'm';
        case GroupKind::Wind: return u'W';
        case GroupKind::Visibility: return u'V';
        case GroupKind::Weather: return u'X';
        case GroupKind::RecentWeather: return u'E';
        case GroupKind::NotObserved: return u'/';
        case GroupKind::Cloud: return u'C';
        case GroupKind::Temperatures: return u'T';
        case GroupKind::Pressure: return u'P';
        case GroupKind::WholeMiles: return u'1';
        case GroupKind::Miles: return u'M';
        case GroupKind::RunwayRange: return u'R';
        case GroupKind::NoSignificantChange: return u'n';
        case GroupKind::Becoming: return u'b';
        case GroupKind::Temporary: return u'p';
        case GroupKind::Intermittent: return u'i';
        case GroupKind::Probability: return u'3';
        case GroupKind::From: return u'f';
        case GroupKind::Until: return u'l';
        case GroupKind::At: return u'@';
        case GroupKind::Remark: return u'k';
        case GroupKind::Colour: return u'c';
        case GroupKind::Validity: return u'd';
        case GroupKind::FromWord: return u'F';
        case GroupKind::ChangeTime: return u'6';
        case GroupKind::ForecastTemperature: return u'x';
        default: return u'?';
        }
    };
    // Only the SHRA row is typed without a header.
    const bool headed = text != u"SHRA";
    const MetarGroups typed(text, headed);
    QStringList kinds;
    for (const MetarGroup &g : typed.groups)
        kinds.append(letter(g.kind));
    QTEST(kinds.join(u' '), "kinds");
    // Views into the text, the end mark left out.
    for (const MetarGroup &g : typed.groups) {
        // Each group's text must lie inside the buffer of text, which shows that groups point into
        // it, and no group may end in "=".
        const QChar *begin = text.constData();
        QVERIFY(g.text.data() >= begin && g.text.data() + g.text.size() <= begin + text.size());
        QVERIFY(!g.text.endsWith(u'='));
    }
}

void TestFrenchReading::randomTextsNeverCrash()
{
    // Groups cut from real ones and glued at random: every reader meets
    // half-groups ("R26/", "FM12", "1/SM", "TX/Z") at every place.
    const QStringList pieces = {u"R26/"_s, u"0800"_s, u"V"_s, u"U"_s, u"P"_s, u"M"_s, u"FT"_s, u"FM"_s, u"TL"_s,
                                u"12"_s, u"/"_s, u"SM"_s, u"KT"_s, u"MPS"_s, u"G"_s, u"VRB"_s, u"BKN"_s, u"CB"_s,
                                u"///"_s, u"VV"_s, u"TX"_s, u"Z"_s, u"+"_s, u"-"_s, u"TS"_s, u"RA"_s, u"RE"_s,
                                u"VC"_s, u"SH"_s, u"WS"_s, u"RWY"_s, u"ALL"_s, u"Q"_s, u"A"_s, u"NDV"_s, u"SW"_s,
                                u"PROB"_s, u"30"_s, u"TEMPO"_s, u"BECMG"_s, u"INTER"_s, u"BLACK"_s, u"BLU"_s,
                                u"1"_s, u" "_s, u" "_s, u" "_s, u"="_s, u"\t"_s, u"1212/1318"_s, u"121100Z"_s};
    // The fixed seed makes every run glue the same 4000 texts, so a crash can be replayed.
    QRandomGenerator rng(20261213);
    for (int n = 0; n < 4000; ++n) {
        QString text;
        // bounded(40) gives 0 to 39 pieces, so the empty text is tried too.
        const int count = rng.bounded(40);
        for (int i = 0; i < count; ++i)
            text += pieces[rng.bounded(pieces.size())];
        // The results are dropped; all that counts is that each call returns.
        bodyReading(u"LFSN 121100Z "_s + text);
        observationFacts(text);
        // decodeTaf gets the random text first after a valid header and then alone. tafHours is
        // asked for hours over whatever validity decodeTaf made of it.
        const TafForecast f = decodeTaf(u"TAF LFSN 121100Z 1212/1318 "_s + text, QDate(2026, 12, 12));
        tafHours(f, f.validFromUtc, tafValidityHours(f));
        decodeTaf(text, QDate(2026, 12, 12));
    }
}

QTEST_GUILESS_MAIN(TestFrenchReading)
#include "tst_frenchreading.moc"
