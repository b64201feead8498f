/*
 * Tests the TAF decoder through its public functions. decodeTaf takes a forecast text and a
 * reference date and returns a TafForecast holding the header, the dated periods with their French
 * text, every group marked read or unread, and a reason when the text is unreadable. tafStateAt,
 * tafHours, tafHourStates and tafValidityHours then turn that forecast into colour states and
 * flight categories, either at one instant or hour by hour. Most tests are data-driven: a _data
 * slot adds named rows, and its partner slot fetches each row, decodes it and compares with QTEST.
 * The reference date gives the month and year that the text's day numbers lack.
 */
#include "tafdecode.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Reference date for most decodes. With it, a day 30 or 01 in a text is placed around the month's
// end before it, as the "issued last month" and "across the month's end" rows expect.
const QDate December12(2026, 12, 12);

// Builds an expected UTC instant in the reference year, so each expectation reads as month, day,
// hour and minute.
QDateTime utc(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::UTC);
}

// A period as one line: its span in UTC and its French text.
QString line(const TafPeriod &p)
{
    // Only the day of month is printed, so a period across the month's end reads as "30 18:00 – 01
    // 18:00". The rows compare against exactly this format.
    return p.fromUtc.toString(u"dd HH:mm"_s) + u" – "_s + p.toUtc.toString(u"dd HH:mm"_s) + u" | "_s + p.text;
}

} // namespace

// Each slot decodes its own text, so no test depends on state left by another.
class TestTafDecode : public QObject
{
    Q_OBJECT

private slots:
    void periods_data();
    void periods();
    void header_data();
    void header();
    void stateHourByHour();
    void hourLineTakesTheWorstInEachHour();
    void hostileTextsNeverCrash();
    void hours_data();
    void hours();
    void impossibleTimes_data();
    void impossibleTimes();
    void unreadChangesAreMarked();
};

// tafHourStates here starts at a half hour. Each entry covers one hour from that start and takes
// the worst state met anywhere in it. Entry 1 (12:30–13:30) meets the TEMPO from 13 and is RED;
// entry 2 still holds the TEMPO until 14. Entry 7 (18:30–19:30) lies wholly past the validity and
// is None.
void TestTafDecode::hourLineTakesTheWorstInEachHour()
{
    const TafForecast f = decodeTaf(u"TAF LFSO 121100Z 1212/1218 24010KT 9999 BKN030 "
                                    u"TEMPO 1213/1214 0700 FG BECMG 1215/1216 4000 BR BKN010"_s,
                                    December12);
    // From 11:30: half an hour before the validity, then an hour of fog, then the BECMG.
    const QList<ColourState> line = tafHourStates(f, utc(12, 12, 11, 30), 8);
    // Entry 0 is only half inside the validity, yet it takes the base's BLU rather than None.
    const QList<ColourState> expected = {ColourState::Blu,  // 11:30–12:30: the validity begins at 12
                                         ColourState::Red,  // 12:30–13:30 takes in the TEMPO from 13
                                         ColourState::Red,  // 13:30–14:30
                                         ColourState::Grn,  // 14:30–15:30: the BECMG from 15 gives GRN
                                         ColourState::Grn,
                                         ColourState::Grn,
                                         ColourState::Grn,  // 17:30–18:30: until the end at 18
                                         ColourState::None};
    // One state is returned per requested hour, past the validity too, so 8 entries. Comparing the
    // sizes first keeps the loop inside both lists.
    QCOMPARE(line.size(), expected.size());
    // Entries are checked one at a time, so a failure names the hour index and the state that was
    // got.
    for (int i = 0; i < line.size(); ++i)
        QVERIFY2(line[i] == expected[i], qPrintable(u"hour %1: %2"_s.arg(i).arg(colourStateName(line[i]))));
}

// Each row lists one string per period in decode order: the base first, then each change in text
// order, all formatted by line(). Every text gives km/h beside kt and metres beside feet, and ends
// with the colour state and flight category.
void TestTafDecode::periods_data()
{
    QTest::addColumn<QString>("taf");
    QTest::addColumn<QStringList>("periods");

    // FM130900 ends the base at 13 09:00 and opens a new base that runs to the validity's end. The
    // TX and TN temperature groups give no period. PROB40 TEMPO gives a single period. The day is
    // named only when it differs from the validity's first day: "le 13" and "du 13", but "de 15
    // h".
    QTest::newRow("TEMPO, BECMG, PROB40 TEMPO, FM, temperatures")
        << u"TAF LFSO 121100Z 1212/1312 24010KT 9999 BKN030 TEMPO 1215/1218 4000 -RA BKN012 "
           u"BECMG 1220/1222 VRB03KT PROB40 TEMPO 1302/1308 0800 FG FM130900 27015G25KT CAVOK "
           u"TX12/1214Z TNM02/1306Z="_s
        << QStringList{
               u"12 12:00 – 13 09:00 | prévision du 12 à 12 h au 13 à 9 h UTC : vent 240° 10 kt (19 km/h), "
               u"visibilité 10 km ou plus, nuages fragmentés à 3000 ft (910 m) (BLU, MVFR)"_s,
               u"12 15:00 – 12 18:00 | de 15 h à 18 h UTC, temporairement : visibilité 4000 m, "
               u"pluie faible, nuages fragmentés à 1200 ft (370 m) (GRN, IFR)"_s,
               u"12 20:00 – 12 22:00 | de 20 h à 22 h UTC, évolution : vent de direction variable 3 kt (6 km/h) "
               u"(BLU, MVFR)"_s,
               u"13 02:00 – 13 08:00 | le 13 de 2 h à 8 h UTC, probabilité 40 %, temporairement : "
               u"visibilité 800 m, brouillard (AMB, LIFR)"_s,
               u"13 09:00 – 13 12:00 | à partir du 13 à 9 h UTC : vent 270° 15 kt (28 km/h), "
               u"rafales 25 kt (46 km/h), CAVOK : visibilité 10 km ou plus, pas de nuage significatif, "
               u"pas de temps significatif (BLU, VFR)"_s};
    // The validity 3018/0118 crosses the month's end. Line breaks are read as spaces, and AMD adds
    // nothing to the period texts. PROB30 without TEMPO gives "probabilité 30 %" with no
    // "temporairement".
    QTest::newRow("amended, across the month's end, on several lines, PROB30 alone")
        << u"TAF AMD LFSN 301700Z 3018/0118 20008KT 9999 SCT040\n"
           u"      BECMG 3020/3022 3000 BR OVC008\n"
           u"      PROB30 0103/0108 0300 FG VV001="_s
        << QStringList{
               u"30 18:00 – 01 18:00 | prévision du 30 à 18 h au 1 à 18 h UTC : vent 200° 8 kt (15 km/h), "
               u"visibilité 10 km ou plus, nuages épars à 4000 ft (1220 m) (BLU, VFR)"_s,
               u"30 20:00 – 30 22:00 | de 20 h à 22 h UTC, évolution : visibilité 3000 m, "
               u"brume, ciel couvert à 800 ft (240 m) (YLO1, IFR)"_s,
               u"01 03:00 – 01 08:00 | le 1 de 3 h à 8 h UTC, probabilité 30 % : visibilité 300 m, "
               u"brouillard, ciel invisible, visibilité verticale 100 ft (30 m) (RED, LIFR)"_s};
    // The TEMPO names no cloud. Its text lists none, yet its state is YLO1 and its category IFR,
    // the base's clouds being kept under it. FM122130 cuts the base at 21:30, and the time is
    // written "21 h 30".
    QTest::newRow("FM with minutes, NSC, the base's clouds kept by a TEMPO without any")
        << u"TAF LFSN 121100Z 1212/1312 24010KT 9999 BKN015 TEMPO 1213/1216 3000 -DZ "
           u"FM122130 VRB02KT 2000 BR NSC"_s
        << QStringList{
               u"12 12:00 – 12 21:30 | prévision de 12 h à 21 h 30 UTC : vent 240° 10 kt (19 km/h), "
               u"visibilité 10 km ou plus, nuages fragmentés à 1500 ft (460 m) (WHT, MVFR)"_s,
               u"12 13:00 – 12 16:00 | de 13 h à 16 h UTC, temporairement : visibilité 3000 m, "
               u"bruine faible (YLO1, IFR)"_s,
               u"12 21:30 – 13 12:00 | à partir de 21 h 30 UTC : vent de direction variable 2 kt (4 km/h), "
               u"visibilité 2000 m, brume, pas de nuage significatif (YLO2, IFR)"_s};
    // After NSW the BECMG's text is only "fin du temps significatif". Its state stays WHT, MVFR,
    // because the 6 km and BKN020 still hold.
    QTest::newRow("NSW ends the weather") << u"TAF LFSN 121100Z 1212/1312 24010KT 6000 -RA BKN020 BECMG 1214/1216 NSW"_s
                                          << QStringList{
                                                 u"12 12:00 – 13 12:00 | prévision du 12 à 12 h au 13 à 12 h UTC : "
                                                 u"vent 240° 10 kt (19 km/h), visibilité 6 km, "
                                                 u"pluie faible, nuages fragmentés à 2000 ft (610 m) (WHT, MVFR)"_s,
                                                 u"12 14:00 – 12 16:00 | de 14 h à 16 h UTC, évolution : "
                                                 u"fin du temps significatif (WHT, MVFR)"_s};
}

// valid is checked before the periods are read. QTEST then compares the whole list with the row,
// so the order of the periods counts.
void TestTafDecode::periods()
{
    QFETCH(QString, taf);
    const TafForecast f = decodeTaf(taf, December12);
    QVERIFY(f.valid);
    QStringList lines;
    for (const TafPeriod &p : f.periods)
        lines.append(line(p));
    QTEST(lines, "periods");
}

// header() builds the flags letters in the fixed order a, c, n, x, so "ax" means amended and
// cancelled.
void TestTafDecode::header_data()
{
    QTest::addColumn<QString>("taf");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QDateTime>("issued");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QString>("flags");  // a: amended, c: corrected, n: NIL, x: cancelled

    QTest::newRow("plain") << u"TAF LFSO 121100Z 1212/1312 24010KT 9999 BKN030"_s << u"LFSO"_s
                           << utc(12, 12, 11) << utc(12, 12, 12) << utc(12, 13, 12) << QString();
    // A text without the leading TAF word still decodes. An end hour of 24 is read as 00:00 on the
    // next day.
    QTest::newRow("no TAF word, end at 24 h")
        << u"LFSN 120500Z 1206/1224 24010KT CAVOK"_s << u"LFSN"_s << utc(12, 12, 5) << utc(12, 12, 6)
        << utc(12, 13, 0) << QString();
    QTest::newRow("COR") << u"TAF COR LFSN 121100Z 1212/1312 24010KT CAVOK"_s << u"LFSN"_s << utc(12, 12, 11)
                         << utc(12, 12, 12) << utc(12, 13, 12) << u"c"_s;
    // With the reference on the 12th, day 30 is read in the month before, and the end day 01 in
    // the reference month.
    QTest::newRow("issued last month") << u"TAF LFSN 301700Z 3018/0118 20008KT 9999 SCT040"_s << u"LFSN"_s
                                       << utc(11, 30, 17) << utc(11, 30, 18) << utc(12, 1, 18) << QString();
    // NIL has no validity, so from and to are null QDateTime values, yet the forecast is still
    // valid.
    QTest::newRow("NIL") << u"TAF LFSF 121100Z NIL="_s << u"LFSF"_s << utc(12, 12, 11) << QDateTime()
                         << QDateTime() << u"n"_s;
    // CNL keeps the validity read from the header, while the forecast is marked cancelled.
    QTest::newRow("CNL") << u"TAF AMD LFSN 121300Z 1212/1312 CNL="_s << u"LFSN"_s << utc(12, 12, 13)
                         << utc(12, 12, 12) << utc(12, 13, 12) << u"ax"_s;
}

// For a NIL or cancelled forecast, no period may be produced at all.
void TestTafDecode::header()
{
    QFETCH(QString, taf);
    const TafForecast f = decodeTaf(taf, December12);
    QVERIFY(f.valid);
    QTEST(f.station, "station");
    QTEST(f.issuedUtc, "issued");
    QTEST(f.validFromUtc, "from");
    QTEST(f.validToUtc, "to");
    QString flags;
    if (f.amended)
        flags += u'a';
    if (f.corrected)
        flags += u'c';
    if (f.nil)
        flags += u'n';
    if (f.cancelled)
        flags += u'x';
    QTEST(flags, "flags");
    if (f.nil || f.cancelled)
        QVERIFY(f.periods.isEmpty());
}

// tafStateAt is checked at single instants, including the edges. A TEMPO's end hour is outside it,
// and so is the validity's end. A worsening BECMG counts from its start, and FM starts a new base
// at its hour.
void TestTafDecode::stateHourByHour()
{
    // The worst of what is in force: the base as changed, and a TEMPO within its hours.
    const TafForecast f = decodeTaf(u"TAF LFSO 121100Z 1212/1312 24010KT 9999 BKN030 TEMPO 1215/1218 4000 BKN012 "
                                    u"BECMG 1220/1222 1400 BR OVC004 FM130600 CAVOK"_s,
                                    December12);
    const QList<std::pair<QDateTime, ColourState>> expected = {
        {utc(12, 12, 11), ColourState::None},  // before the validity
        {utc(12, 12, 12), ColourState::Blu},
        {utc(12, 12, 15), ColourState::Grn},   // TEMPO
        {utc(12, 12, 17, 59), ColourState::Grn},
        {utc(12, 12, 18), ColourState::Blu},   // its end is not in it
        {utc(12, 12, 20), ColourState::Amb},   // BECMG from its start
        {utc(12, 13, 5), ColourState::Amb},
        {utc(12, 13, 6), ColourState::Blu},    // FM: a new base
        {utc(12, 13, 12), ColourState::None},  // past the validity
    };
    // On failure, the message names the instant in ISO form.
    for (const auto &[when, state] : expected)
        QVERIFY2(tafStateAt(f, when) == state, qPrintable(when.toString(Qt::ISODate)));
}

// The first loop only requires that decoding and state lookup return. Their results are not
// checked.
void TestTafDecode::hostileTextsNeverCrash()
{
    // The texts cover an empty text, lone header words, day 99, an impossible period, change words
    // without contents, empty temperature groups, an FM time out of range, and 10000 digits in one
    // group.
    const QStringList texts = {u""_s, u"TAF"_s, u"TAF AMD COR"_s, u"TAF LFSN 991100Z 1212/1312"_s,
                               u"TAF LFSN 121100Z 3299/0000 TEMPO"_s, u"TAF LFSN 121100Z 1212/1312 FM PROB99 TEMPO BECMG"_s,
                               u"TAF LFSN 121100Z 1212/1312 TX/Z TNM/1306Z FM999999"_s, QString(10000, u'9')};
    for (const QString &t : texts) {
        const TafForecast f = decodeTaf(t, December12);
        // The result is discarded; the call runs the state lookup on whatever the decoder made of
        // the text.
        tafStateAt(f, utc(12, 12, 15));
    }

    // A text far longer than any forecast is read only as far as one goes.
    QString endless = u"TAF LFSN 121100Z 1212/1312 24010KT 9999 BKN030"_s;
    // 5000 identical TEMPO groups. The test expects at most 40 periods, the rest listed in
    // unreadGroups, and the forecast still valid.
    for (int i = 0; i < 5000; ++i)
        endless += u" TEMPO 1215/1218 0500 FG"_s;
    const TafForecast f = decodeTaf(endless, December12);
    QVERIFY(f.valid);
    QVERIFY(f.periods.size() <= 40);
    QVERIFY(!f.unreadGroups.isEmpty());
    // Even with groups left unread, tafHourStates returns exactly the 24 entries asked for.
    QCOMPARE(tafHourStates(f, utc(12, 12, 12), 24).size(), 24);
}

// states and categories are space-separated names, one per validity hour from validFromUtc, so
// their counts equal tafValidityHours.
void TestTafDecode::hours_data()
{
    QTest::addColumn<QString>("taf");
    QTest::addColumn<QDate>("reference");
    QTest::addColumn<QString>("states");      // one a validity hour
    QTest::addColumn<QString>("categories");

    // The fog may last until the BECMG's end at 08 h: drawn BLU from 06 h, it misled.
    QTest::newRow("BECMG improving: the worse until its end")
        << u"TAF EGUW 030549Z 0306/0315 03005KT 0500 PRFG NSC BECMG 0306/0308 9999 NSW"_s << QDate(2026, 12, 3)
        << u"RED RED BLU BLU BLU BLU BLU BLU BLU"_s << u"LIFR LIFR VFR VFR VFR VFR VFR VFR VFR"_s;
    // Validity 12–16 gives 4 hours. The BECMG worsens, so YLO1 applies from hour 13, its start.
    QTest::newRow("BECMG worsening: the worse from its start")
        << u"TAF LFSN 121100Z 1212/1216 24010KT 9999 SCT040 BECMG 1213/1215 3000 BR OVC006"_s << December12
        << u"BLU YLO1 YLO1 YLO1"_s << u"VFR IFR IFR IFR"_s;
    // The TEMPO lies over both conditions the BECMG leaves possible at 14 h.
    QTest::newRow("BECMG before a TEMPO")
        << u"TAF LFSN 121100Z 1212/1218 24010KT 9999 BKN030 BECMG 1213/1215 4000 BR BKN008 TEMPO 1214/1216 1500 BR"_s
        << December12 << u"BLU GRN AMB AMB GRN GRN"_s << u"MVFR IFR LIFR LIFR IFR IFR"_s;
    // FM121430 falls inside hour 14. That hour takes the worse of its two halves, so YLO2 starts
    // at the third entry.
    QTest::newRow("FM with minutes: the hour takes the worse")
        << u"TAF LFSN 121100Z 1212/1218 24010KT 9999 SCT040 FM121430 27015KT 2000 BR OVC005"_s << December12
        << u"BLU BLU YLO2 YLO2 YLO2 YLO2"_s << u"VFR VFR IFR IFR IFR IFR"_s;
    // FM and its time written as two groups decode the same as FM121430 above.
    QTest::newRow("FM written apart from its time")
        << u"TAF LFSN 121100Z 1212/1218 24010KT 9999 SCT040 FM 121430 27015KT 2000 BR OVC005"_s << December12
        << u"BLU BLU YLO2 YLO2 YLO2 YLO2"_s << u"VFR VFR IFR IFR IFR IFR"_s;
    // Validity 3022/0104 gives hours 22, 23, 00, 01, 02 and 03. The TEMPO 0100/0102 gives RED to
    // entries 2 and 3.
    QTest::newRow("across the month's end")
        << u"TAF LFSN 302100Z 3022/0104 20008KT 9999 SCT040 TEMPO 0100/0102 0300 FG"_s << December12
        << u"BLU BLU RED RED BLU BLU"_s << u"VFR VFR LIFR LIFR VFR VFR"_s;
    // INTER 1215/1216 gives RED at hour 15. PROB50 is not read, so hour 17 stays BLU despite its
    // 0100 FG.
    QTest::newRow("PROB30, INTER; PROB50 not read")
        << u"TAF LFSN 121100Z 1212/1218 24010KT 9999 SCT040 PROB30 1213/1214 3000 BR INTER 1215/1216 0700 FG "
           u"PROB50 1217/1218 0100 FG"_s
        << December12 << u"BLU YLO1 BLU RED BLU BLU"_s << u"VFR IFR VFR LIFR VFR VFR"_s;
    // The PROB40 TEMPO holds only for hour 13; hour 14 is back to the base's BLU.
    QTest::newRow("PROB40 TEMPO leaves nothing after it")
        << u"TAF LFSN 121100Z 1212/1216 24010KT 9999 SCT040 PROB40 TEMPO 1213/1214 0300 FG VV001"_s << December12
        << u"BLU RED BLU BLU"_s << u"VFR LIFR VFR VFR"_s;
    // Validity 12–15 gives 3 hours. The TEMPO 1214/1218 shows only in hour 14, and the list stops
    // at the validity's end.
    QTest::newRow("a TEMPO past the validity counts within it")
        << u"TAF LFSN 121100Z 1212/1215 24010KT 9999 SCT040 TEMPO 1214/1218 0800 FG"_s << December12
        << u"BLU BLU AMB"_s << u"VFR VFR LIFR"_s;
    // A TEMPO leaves unnamed what is in force at each of its moments: from
    // 20:15 its 3 SM lie under CAVOK, not under the OVC006 of its start.
    QTest::newRow("TEMPO over an FM inside it")
        << u"TAF LFSN 121100Z 1212/1312 24010KT 9999 FEW010 FM121430 4000 BR OVC006 FM122015 CAVOK "
           u"TEMPO 1220/1224 3SM BR"_s
        << December12
        << u"BLU BLU YLO1 YLO1 YLO1 YLO1 YLO1 YLO1 YLO1 GRN GRN GRN BLU BLU BLU BLU BLU BLU BLU BLU BLU BLU BLU BLU"_s
        << u"VFR VFR IFR IFR IFR IFR IFR IFR IFR MVFR MVFR MVFR VFR VFR VFR VFR VFR VFR VFR VFR VFR VFR VFR VFR"_s;
    // The TEMPO names only wind: from 08 h on the 19th the BECMG's 3100 m hold under it, not the 0800 FZFG of 07 h.
    QTest::newRow("TEMPO over a BECMG's end inside it")
        << u"TAF UAAA 181700Z 1818/1918 16004MPS 0800 FZFG SCT011 BKN100 TEMPO 1818/1906 0200 VV001 "
           u"BECMG 1907/1908 04005MPS 3100 BR TEMPO 1907/1912 27007MPS FM191200 18004MPS 0600"_s
        << QDate(2026, 12, 18)
        << u"RED RED RED RED RED RED RED RED RED RED RED RED AMB AMB YLO1 YLO1 YLO1 YLO1 RED RED RED RED RED RED"_s
        << u"LIFR LIFR LIFR LIFR LIFR LIFR LIFR LIFR LIFR LIFR LIFR LIFR LIFR LIFR IFR IFR IFR IFR LIFR LIFR LIFR LIFR "
           u"LIFR LIFR"_s;
    // Hour 99 makes FM129900 unreadable, so the base holds for every hour.
    QTest::newRow("FM at an impossible hour is not read")
        << u"TAF LFSN 121100Z 1212/1215 24010KT 9999 SCT040 FM129900 0800 FG"_s << December12
        << u"BLU BLU BLU"_s << u"VFR VFR VFR"_s;
    // End hour 99 makes the period impossible, so the TEMPO is dropped and the base holds.
    QTest::newRow("TEMPO with an impossible period is not read")
        << u"TAF LFSN 121100Z 1212/1215 24010KT 9999 SCT040 TEMPO 1213/1299 0800 FG"_s << December12
        << u"BLU BLU BLU"_s << u"VFR VFR VFR"_s;
    // A BECMG with no period is dropped whole, its 0800 FG included.
    QTest::newRow("BECMG without a period is not read")
        << u"TAF LFSN 121100Z 1212/1215 24010KT 9999 SCT040 BECMG 0800 FG"_s << December12
        << u"BLU BLU BLU"_s << u"VFR VFR VFR"_s;
}

// Each row decodes with its own reference date. If it fails, the unreadable reason is printed.
void TestTafDecode::hours()
{
    QFETCH(QString, taf);
    QFETCH(QDate, reference);
    const TafForecast f = decodeTaf(taf, reference);
    QVERIFY2(f.valid, qPrintable(f.unreadable));
    QStringList states;
    QStringList categories;
    // tafHours is asked for exactly the validity hours, starting at the validity's first hour.
    const QList<TafHour> line = tafHours(f, f.validFromUtc, tafValidityHours(f));
    for (const TafHour &h : line) {
        states.append(colourStateName(h.colourState));
        categories.append(flightCategoryName(h.flightCategory));
    }
    QTEST(states.join(u' '), "states");
    QTEST(categories.join(u' '), "categories");
    // The board's line is the same function's.
    const QList<ColourState> board = tafHourStates(f, f.validFromUtc, int(line.size()));
    // tafHourStates over the same hours must give the same colour as each TafHour.
    for (qsizetype i = 0; i < line.size(); ++i)
        QCOMPARE(board[i], line[i].colourState);
}

// Only the header varies between rows; a shared body follows it. An empty reason means the
// forecast must read.
void TestTafDecode::impossibleTimes_data()
{
    QTest::addColumn<QString>("taf");
    QTest::addColumn<QString>("reason");  // empty: the forecast reads

    const QString body = u" 24010KT 9999 SCT040 TEMPO 1214/1216 0800 FG"_s;
    // The arguments are UTF-8 C strings because the reasons hold accented letters.
    const auto row = [&body](const char *tag, const char *head, const char *reason) {
        QTest::newRow(tag) << QString::fromUtf8(head) + body << QString::fromUtf8(reason);
    };
    // A validity of 1312/1212 was drawn as 720 hours.
    row("ends before it starts", "TAF LFSN 121100Z 1312/1212", "prévision illisible : validité 1312/1212 impossible");
    row("ends as it starts", "TAF LFSN 121100Z 1212/1212", "prévision illisible : validité 1212/1212 impossible");
    // 1212/1320 spans 32 hours and is refused, while 1212/1318, exactly 30 hours, reads.
    row("longer than 30 hours", "TAF LFSN 121100Z 1212/1320", "prévision illisible : validité 1212/1320 impossible");
    row("30 hours", "TAF LFSN 121100Z 1212/1318", "");
    // Hour 25 is refused, while hour 24 reads as the day's end.
    row("hour 25", "TAF LFSN 121100Z 1225/1306", "prévision illisible : validité 1225/1306 impossible");
    row("hour 24 is the day's end", "TAF LFSN 121100Z 1212/1224", "");
    row("day 32", "TAF LFSN 121100Z 3212/3218", "prévision illisible : validité 3212/3218 impossible");
    row("day 00", "TAF LFSN 121100Z 0012/0018", "prévision illisible : validité 0012/0018 impossible");
    // 1318 starts 31 hours after the issue at 12 11:00.
    row("more than a day after the issue", "TAF LFSN 121100Z 1318/1406",
        "prévision illisible : validité 1318/1406 impossible");
    // 1200 starts 11 hours before the issue at 11:00. The AMD row starting at 06, 5 hours before,
    // reads.
    row("more than 6 hours before the issue", "TAF LFSN 121100Z 1200/1224",
        "prévision illisible : validité 1200/1224 impossible");
    row("an amendment 5 hours into its validity", "TAF AMD LFSN 121100Z 1206/1306", "");
    // The issue group is checked on its own, and the message quotes it whole.
    row("issue minute 60", "TAF LFSN 121160Z 1212/1312", "prévision illisible : heure d'émission 121160Z impossible");
    row("issue hour 24", "TAF LFSN 122400Z 1300/1324", "prévision illisible : heure d'émission 122400Z impossible");
    row("issue day 32", "TAF LFSN 321100Z 1212/1312", "prévision illisible : heure d'émission 321100Z impossible");
    // Each of these rows lacks one header field, and the reason names which one.
    row("no validity", "TAF LFSN 121100Z", "prévision illisible : pas de validité");
    row("no issue time", "TAF LFSN 1212/1312", "prévision illisible : pas d'heure d'émission");
    row("no station", "TAF 121100Z 1212/1312", "prévision illisible : pas d'indicatif de station");
}

// The reason must match exactly, and valid must be true only when the reason is empty.
void TestTafDecode::impossibleTimes()
{
    QFETCH(QString, taf);
    QFETCH(QString, reason);
    const TafForecast f = decodeTaf(taf, December12);
    QCOMPARE(f.unreadable, reason);
    QCOMPARE(f.valid, reason.isEmpty());
    if (!reason.isEmpty()) {
        // No periods, no hours: nothing is drawn from an impossible time.
        QVERIFY(f.periods.isEmpty());
        QCOMPARE(tafValidityHours(f), 0);
        // 48 hours from midnight on the 12th cover every row's validity. Entries are still
        // returned, but each must be None.
        for (const TafHour &h : tafHours(f, utc(12, 12, 0), 48))
            QCOMPARE(h.colourState, ColourState::None);
    }
}

// Every group of the text appears in f.groups with its read flag. FM129900 is unreadable, so its
// contents go unread too. Inside the TEMPO only XX goes unread, and the TEMPO is kept. PROB50 is
// not read, so its period and contents go unread.
void TestTafDecode::unreadChangesAreMarked()
{
    const TafForecast f = decodeTaf(u"TAF LFSN 121100Z 1212/1218 24010KT 9999 SCT040 FM129900 0800 FG "
                                    u"TEMPO 1214/1215 3000 XX BR PROB50 1216/1217 0100 FG="_s,
                                    December12);
    QVERIFY(f.valid);
    QStringList unread;
    for (const TafGroup &g : f.groups) {
        if (!g.read)
            unread.append(g.text);
    }
    // Unread groups are listed in text order, and FG appears twice as two separate groups.
    QCOMPARE(unread, (QStringList{u"FM129900"_s, u"0800"_s, u"FG"_s, u"XX"_s, u"PROB50"_s, u"1216/1217"_s,
                                  u"0100"_s, u"FG"_s}));
    QCOMPARE(f.periods.size(), 2);  // the base and the TEMPO
    // The TEMPO's text does not gain the phrase "sans précision" from its unread XX.
    QVERIFY(!f.periods[1].text.contains(u"sans précision"));
}

// QTEST_GUILESS_MAIN runs the slots without a GUI application. The moc include is needed because
// the Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TestTafDecode)
#include "tst_tafdecode.moc"
