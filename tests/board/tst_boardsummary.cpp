/*
 * Checks how BoardSummary turns a StationBoard's state into sorted rows, one-line texts, tips and
 * a legend, and how the board rates freshness and groups alerts. Each board test builds a
 * StationBoard from a station list and a clock lambda pinned at or near Noon. It then feeds the
 * board observations, fetch failures or forecasts and inspects the rows or the spied signals. The
 * stand helper and the Standing struct describe a station's situation in one data-table cell. The
 * pure formatters trendOf, periodTimeText, visibilityText and cutLongGroups are called directly,
 * without a board.
 */
#include "boardsummary.h"
#include "stationboard.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed UTC reference instant. Every board clock returns it or a small offset from it, so report
// ages come out as exact minute counts such as "il y a 30 min".
const QDateTime Noon(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

// The list position is the station index passed to every record call. Row numbers follow it too:
// index 5 shows as number 6.
QList<StationBoard::Station> threeStations()
{
    return {{u"LFSN"_s, u"Nancy"_s}, {u"LFSF"_s, u"Frescaty"_s}, {u"LFSO"_s, u"Ochey"_s}};
}

// Builds a BoardObservation from the line, its time, and that time plus 300 seconds.
BoardObservation observed(const QString &line, const QDateTime &when)
{
    return BoardObservation{line, when, when.addSecs(300)};
}

} // namespace

namespace {

// How a station of the freshness table stands: a report this many minutes
// old (negative: none), its file gone since, or never found at all.
struct Standing
{
    // Negative means no observation is recorded. Otherwise the report is timed this many minutes
    // before Noon.
    int ageMinutes = -1;
    // When true, a 404 failure is recorded at Noon after any observation, so the missing file is
    // newer than the report.
    bool fileGone = false;
};

// Composes a report line as code, a ddhhmm'Z' group and the body, and records it. For example,
// ageMinutes 150 gives a time 9000 s before Noon, hence hour 09 and minute 30. With ageMinutes -1
// and fileGone set, only the failure is recorded, which the tables expect to read as never
// published.
void stand(StationBoard &board, int station, const QString &body, const Standing &standing)
{
    const QString code = board.card(station).code;
    if (standing.ageMinutes >= 0) {
        // The 64-bit literal keeps the multiplication in qint64 before addSecs.
        const QDateTime when = Noon.addSecs(-60LL * standing.ageMinutes);
        board.recordObservation(station, observed(code + when.toString(u" ddhhmm'Z' "_s) + body, when));
    }
    if (standing.fileGone)
        board.recordFailure(station, Noon, u"fichier introuvable (404)"_s, true);
}

// Body the tables expect to rate BLU when current.
const QString Clear = u"24010KT 9999 FEW040 08/03 Q1015"_s;
// Fog body the tables expect to rate RED and LIFR.
const QString Fog = u"00000KT 0300 FG VV002 M01/M01 Q1015"_s;

} // namespace

// These declarations let the types serve as QTest data columns and pass through QVariant for
// QFETCH and QTEST.
Q_DECLARE_METATYPE(Standing)
Q_DECLARE_METATYPE(BadgeStyle)
Q_DECLARE_METATYPE(ColourState)
Q_DECLARE_METATYPE(TrendDirection)
Q_DECLARE_METATYPE(ForecastAge)

class TestBoardSummary : public QObject
{
    Q_OBJECT

private slots:
    void neverPublishedIsNoAlarm();
    void restoredReportsRaiseNothing();
    void oneReportGathersItsAlerts();
    void forecastAge_data();
    void forecastAge();
    void rowsWorstFirst();
    void staleReportsDoNotReadAsCurrent_data();
    void staleReportsDoNotReadAsCurrent();
    void staleReportsSortAfterCurrentOnes();
    void forecastColumn_data();
    void forecastColumn();
    void badgeTipsSayTheThresholds();
    void trend_data();
    void trend();
    void periodTimes_data();
    void periodTimes();
    void visibilityText_data();
    void visibilityText();
    void longGroupsAreCut_data();
    void longGroupsAreCut();
};

// A station with only 404 failures and no report is Unpublished. It raises no alert and sorts
// last. Its first observation makes it Current, and that still raises no alert.
void TestBoardSummary::neverPublishedIsNoAlarm()
{
    StationBoard board(threeStations(), [] { return Noon; });
    QSignalSpy alerts(&board, &StationBoard::alertRaised);
    board.recordFailure(1, Noon, u"fichier introuvable (404)"_s, true);
    board.recordFailure(1, Noon.addSecs(3600), u"fichier introuvable (404)"_s, true);
    board.refresh();
    QCOMPARE(board.freshness(1), Freshness::Unpublished);
    QCOMPARE(StationBoard::freshnessText(board.freshness(1)), u"aucun message publié"_s);
    QCOMPARE(alerts.size(), 0);
    const QList<SummaryRow> rows = BoardSummary::rows(board);
    QCOMPARE(rows.last().code, u"LFSF"_s);
    QCOMPARE(rows.last().age, u"aucun message publié"_s);

    // Its first report at last: a station like the others.
    board.recordObservation(1, observed(u"LFSF 121200Z 24010KT 9999 FEW040 08/03 Q1015"_s, Noon));
    QCOMPARE(board.freshness(1), Freshness::Current);
    QCOMPARE(alerts.size(), 0);
}

void TestBoardSummary::restoredReportsRaiseNothing()
{
    // Two days old in the history: shown "muet" at start-up, but no alert
    // and so no notification; a station that reported before is "muet" when
    // its file is missing, never "aucun message publié".
    StationBoard board(threeStations(), [] { return Noon; });
    // Two spies watch both signals: a restored history entry must trigger neither the single alert
    // nor the grouped one.
    QSignalSpy alerts(&board, &StationBoard::alertRaised);
    QSignalSpy gathered(&board, &StationBoard::alertsGathered);
    board.restoreObservation(2, observed(u"LFSO 101100Z 00000KT 0300 FG VV002 M01/M01 Q1015"_s, Noon.addDays(-2)));
    board.refresh();
    board.recordFailure(2, Noon, u"fichier introuvable (404)"_s, true);
    // With an earlier restored report, the 404 gives Mute rather than Unpublished. The restored
    // fog still sets the card's colour state to Red.
    QCOMPARE(board.freshness(2), Freshness::Mute);
    QCOMPARE(alerts.size(), 0);
    QCOMPARE(gathered.size(), 0);
    QCOMPARE(board.card(2).facts.colourState, ColourState::Red);
}

// The first report at each station sets a baseline and groups nothing. The second report at
// station 0 changes state, category and QNH at once. That change emits one alertsGathered carrying
// the station index and three alerts in that order, with only the QNH alert non-critical.
void TestBoardSummary::oneReportGathersItsAlerts()
{
    StationBoard board(threeStations(), [] { return Noon; });
    QSignalSpy gathered(&board, &StationBoard::alertsGathered);
    board.recordObservation(0, observed(u"LFSN 121100Z 24010KT 9999 FEW040 08/03 Q1015"_s, Noon.addSecs(-3600)));
    board.recordObservation(2, observed(u"LFSO 121100Z 24010KT 9999 FEW040 08/03 Q1015"_s, Noon.addSecs(-3600)));
    QCOMPARE(gathered.size(), 0);
    board.recordObservation(0, observed(u"LFSN 121200Z 00000KT 0300 FG VV002 M01/M01 Q1010"_s, Noon));
    QCOMPARE(gathered.size(), 1);
    QCOMPARE(gathered[0][0].toInt(), 0);
    const auto alerts = gathered[0][1].value<QList<BoardAlert>>();
    QCOMPARE(alerts.size(), 3);  // state, category and QNH, together
    QVERIFY(alerts[0].critical && alerts[1].critical);
    QVERIFY(!alerts[2].critical);
    QCOMPARE(alerts[0].text, u"Nancy : passe de BLU à RED"_s);
    // The QNH alert is last in the group yet first in recentAlerts(). recentAlertCritical(0) is
    // false like that QNH alert, and position 2 is critical.
    QCOMPARE(board.recentAlerts().first(), u"12 h 00 UTC — Nancy : QNH passe de 1015 à 1010 hPa"_s);
    QVERIFY(!board.recentAlertCritical(0));
    QVERIFY(board.recentAlertCritical(2));

    // A better state is no critical alert.
    board.recordObservation(2, observed(u"LFSO 121200Z 24010KT 9999 SCT020 08/03 Q1015"_s, Noon));
    // The second emission carries station 2. Its first alert is not critical, because the new
    // report is rated better than the old.
    QCOMPARE(gathered.size(), 2);
    QCOMPARE(gathered[1][0].toInt(), 2);
    QVERIFY(!gathered[1][1].value<QList<BoardAlert>>().first().critical);
}

// Each row gives a forecast text, the expected ForecastAge and the coming-column text. "Fresh" was
// issued an hour before Noon, the "ancienne" one eight hours before.
void TestBoardSummary::forecastAge_data()
{
    QTest::addColumn<QString>("forecast");
    QTest::addColumn<ForecastAge>("age");
    QTest::addColumn<QString>("coming");
    QTest::newRow("fresh") << u"TAF LFSN 121100Z 1212/1318 24010KT 9999 BKN030 TEMPO 1214/1216 1500 BR"_s
                           << ForecastAge::Current << u"AMB à 14 h"_s;
    QTest::newRow("issued 8 h ago: ancienne")
        << u"TAF LFSN 120400Z 1206/1312 24010KT 9999 BKN030 TEMPO 1215/1217 0500 FG"_s << ForecastAge::Old
        << u"RED à 15 h"_s;
    // The TEMPO's fog at 16 h is listed before the FM's fog of 14 h: the earlier hour is said.
    QTest::newRow("the same fog twice, the later listed first")
        << u"TAF LFSN 121100Z 1212/1318 24010KT 9999 FEW040 TEMPO 1216/1218 0500 FG FM121400 0500 FG"_s
        << ForecastAge::Current << u"RED à 14 h"_s;
    // The validity 1112/1212 ends at Noon, and the clock stands ten minutes later. The forecast is
    // therefore Expired and contributes nothing, shown as a dash.
    QTest::newRow("over: périmée, nothing forecast")
        << u"TAF LFSN 111100Z 1112/1212 24010KT 0500 FG"_s << ForecastAge::Expired << u"—"_s;
}

void TestBoardSummary::forecastAge()
{
    QFETCH(QString, forecast);
    // The clock is ten minutes past Noon, so the forecast issued at 1100 is 70 minutes old.
    StationBoard board(threeStations(), [] { return Noon.addSecs(600); });
    board.recordObservation(0, observed(u"LFSN 121200Z 24010KT 9999 FEW040 08/03 Q1015"_s, Noon));
    // The forecast is recorded with a null first time and Noon as the second.
    board.recordForecast(0, forecast, QDateTime(), Noon);
    QTEST(board.forecastAge(0), "age");
    QTEST(BoardSummary::rows(board).first().comingText, "coming");
}

// The failing LFSN has no report, so its state is None and it sorts last. The AMB LIFR LFSO comes
// first and the BLU LFSF second. Formatting is checked along the way: 1400 m reads "1,4 km",
// OVC004 reads "400 ft", and FEW040 alone gives no ceiling, "aucun".
void TestBoardSummary::rowsWorstFirst()
{
    StationBoard board(threeStations(), [] { return Noon; });
    board.recordFailure(0, Noon, u"fichier introuvable (404)"_s, true);
    board.recordObservation(1, observed(u"LFSF 121150Z 24010KT 9999 FEW040 08/03 Q1015 NOSIG"_s, Noon.addSecs(-600)));
    board.recordObservation(2, observed(u"LFSO 121130Z 00000KT 1400 BR OVC004 04/04 Q1021 BECMG 3000"_s,
                                        Noon.addSecs(-1800)));
    const QList<SummaryRow> rows = BoardSummary::rows(board);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].code, u"LFSO"_s);
    QCOMPARE(rows[0].state, ColourState::Amb);
    QCOMPARE(rows[0].category, FlightCategory::Lifr);
    QCOMPARE(rows[0].age, u"il y a 30 min"_s);
    QCOMPARE(rows[0].visibility, u"1,4 km"_s);
    QCOMPARE(rows[0].ceiling, u"400 ft"_s);
    // BECMG 3000 after 1400 m visibility reads as improving; NOSIG on LFSF reads as Steady.
    QCOMPARE(rows[0].trend, TrendDirection::Better);
    QCOMPARE(rows[1].code, u"LFSF"_s);
    QCOMPARE(rows[1].trend, TrendDirection::Steady);
    QCOMPARE(rows[1].ceiling, u"aucun"_s);
    QCOMPARE(rows[2].code, u"LFSN"_s);
    QCOMPARE(rows[2].state, ColourState::None);
    QCOMPARE(BoardSummary::lines(rows).first(),
             u"LFSO Ochey · AMB · LIFR · il y a 30 min · visibilité 1,4 km · plafond 400 ft · tendance ↗"_s);
    // From ten thousand on, the digits grouped as French writes them.
    board.recordObservation(1, observed(u"LFSF 121155Z 24010KT 9999 BKN120 08/03 Q1015"_s, Noon.addSecs(-300)));
    // BKN120 is a 12000 ft ceiling. The thousands are separated by a narrow no-break space,
    // U+202F.
    QCOMPARE(BoardSummary::rows(board).at(1).ceiling, u"12\u202F000 ft"_s);
}

// Columns: report body, Standing, expected state, badge style, stale word and age text. BLU at 90
// minutes is still Bright while RED at 130 is Dimmed, so the rows place the "ancien" boundary
// above 90 and at most 130 minutes. At 25 h the word becomes "muet".
void TestBoardSummary::staleReportsDoNotReadAsCurrent_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<Standing>("standing");
    QTest::addColumn<ColourState>("state");
    QTest::addColumn<BadgeStyle>("badges");
    QTest::addColumn<QString>("staleWord");
    QTest::addColumn<QString>("age");
    QTest::newRow("current BLU") << Clear << Standing{30} << ColourState::Blu << BadgeStyle::Bright << QString()
                                 << u"il y a 30 min"_s;
    QTest::newRow("BLU, 90 minutes: still current")
        << Clear << Standing{90} << ColourState::Blu << BadgeStyle::Bright << QString() << u"il y a 1 h 30"_s;
    QTest::newRow("BLU, ancien") << Clear << Standing{150} << ColourState::Blu << BadgeStyle::Dimmed << u"ancien"_s
                                 << u"il y a 2 h 30"_s;
    QTest::newRow("BLU, muet") << Clear << Standing{25 * 60} << ColourState::Blu << BadgeStyle::Dimmed << u"muet"_s
                               << u"il y a 1 j 1 h"_s;
    QTest::newRow("BLU, its file gone since") << Clear << Standing{20, true} << ColourState::Blu
                                              << BadgeStyle::Dimmed << u"muet"_s << u"il y a 20 min"_s;
    QTest::newRow("current RED") << Fog << Standing{10} << ColourState::Red << BadgeStyle::Bright << QString()
                                 << u"il y a 10 min"_s;
    QTest::newRow("RED, ancien") << Fog << Standing{130} << ColourState::Red << BadgeStyle::Dimmed << u"ancien"_s
                                 << u"il y a 2 h 10"_s;
    // Neither a report nor a failure: no state and Bright badges. A lone 404 differs only in its
    // age text.
    QTest::newRow("no report yet") << QString() << Standing{} << ColourState::None << BadgeStyle::Bright << QString()
                                   << u"aucun rapport"_s;
    QTest::newRow("never published") << QString() << Standing{-1, true} << ColourState::None << BadgeStyle::Bright
                                     << QString() << u"aucun message publié"_s;
}

void TestBoardSummary::staleReportsDoNotReadAsCurrent()
{
    QFETCH(QString, body);
    QFETCH(Standing, standing);
    QFETCH(BadgeStyle, badges);
    QFETCH(QString, staleWord);
    StationBoard board(threeStations(), [] { return Noon; });
    stand(board, 0, body, standing);
    const SummaryRow row = BoardSummary::row(board, 0);
    QTEST(row.state, "state");
    QCOMPARE(row.badges, badges);
    QCOMPARE(row.staleWord, staleWord);
    QTEST(row.age, "age");
    // The tips say it too, and the tray's line.
    QCOMPARE(row.stateTip.contains(u"ne dit plus"_s) || row.stateTip.contains(u"a pu changer"_s),
             badges == BadgeStyle::Dimmed);
    // A stale word must also appear in the tray line as its own " · "-separated field.
    if (!staleWord.isEmpty())
        QVERIFY(BoardSummary::lines({row}).first().contains(u" · "_s + staleWord + u" · "_s));
}

// Seven stations, one per kind of standing. The expected order is current rows by state first,
// then stale rows by state, then the station with nothing yet, and the never-published station
// last.
void TestBoardSummary::staleReportsSortAfterCurrentOnes()
{
    const QList<StationBoard::Station> stations = {
        {u"LFSN"_s, u"Nancy"_s},    {u"LFSF"_s, u"Frescaty"_s}, {u"LFSO"_s, u"Ochey"_s},  {u"LFJL"_s, u"Metz"_s},
        {u"LFSG"_s, u"Épinal"_s},   {u"LFST"_s, u"Strasbourg"_s}, {u"ELLX"_s, u"Luxembourg"_s}};
    StationBoard board(stations, [] { return Noon; });
    stand(board, 0, Clear, Standing{20});        // current BLU
    stand(board, 1, QString(), Standing{-1, true});  // never published
    stand(board, 2, Fog, Standing{150});         // ancien RED
    stand(board, 3, Clear, Standing{25 * 60});   // muet BLU
    // LFSG: nothing yet
    stand(board, 5, u"00000KT 1400 BR OVC004 04/04 Q1021"_s, Standing{10});  // current AMB
    stand(board, 6, Clear, Standing{5, true});   // BLU, file gone since
    QStringList order;
    for (const SummaryRow &r : BoardSummary::rows(board))
        order.append(r.code);
    // Current by state; then stale by state, then none, never published last.
    QCOMPARE(order, (QStringList{u"LFST"_s, u"LFSN"_s, u"LFSO"_s, u"LFJL"_s, u"ELLX"_s, u"LFSG"_s, u"LFSF"_s}));
    // Numbers follow the board, not the sort.
    QCOMPARE(BoardSummary::rows(board).constFirst().number, 6);
}

// The forecast column is a sentinel. "404" calls recordNoForecast, "failed" calls
// recordForecastFailure, empty records nothing, and any other text is recorded as a forecast. The
// note appears only when a current observation is worse than the forecast. A RED report 150
// minutes old is not compared.
void TestBoardSummary::forecastColumn_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("ageMinutes");
    // "404": the server has none; "failed": its ask failed; empty: none come yet.
    QTest::addColumn<QString>("forecast");
    QTest::addColumn<QString>("coming");
    QTest::addColumn<QString>("note");
    const QString amb = u"TAF LFSN 121100Z 1212/1318 24010KT 9999 BKN030 TEMPO 1214/1216 1500 BR"_s;
    QTest::newRow("RED observed, AMB forecast: said") << Fog << 10 << amb << u"AMB à 14 h"_s
                                                      << u"observation pire que la prévision"_s;
    QTest::newRow("GRN observed, AMB forecast") << u"24010KT 4000 BR BKN010 08/03 Q1015"_s << 10 << amb
                                                << u"AMB à 14 h"_s << QString();
    QTest::newRow("RED observed and forecast")
        << Fog << 10 << u"TAF LFSN 121100Z 1212/1318 00000KT 0300 FG VV002"_s << u"RED à 12 h"_s << QString();
    QTest::newRow("RED of an old report: not compared") << Fog << 150 << amb << u"AMB à 14 h"_s << QString();
    QTest::newRow("forecast not come yet") << Clear << 10 << QString() << u"prévision en attente"_s << QString();
    QTest::newRow("no forecast on the server") << Clear << 10 << u"404"_s << u"—"_s << QString();
    QTest::newRow("its ask failed") << Clear << 10 << u"failed"_s << u"prévision indisponible"_s << QString();
    QTest::newRow("a forecast that cannot be read") << Clear << 10 << u"BONJOUR"_s << u"—"_s << QString();
}

void TestBoardSummary::forecastColumn()
{
    QFETCH(QString, body);
    QFETCH(int, ageMinutes);
    QFETCH(QString, forecast);
    StationBoard board(threeStations(), [] { return Noon; });
    stand(board, 0, body, Standing{ageMinutes});
    // The order of the tests matters: the sentinels are checked before the generic non-empty
    // branch, which would otherwise record them as forecast text.
    if (forecast == u"404")
        board.recordNoForecast(0);
    else if (forecast == u"failed")
        board.recordForecastFailure(0, u"connexion refusée"_s);
    else if (!forecast.isEmpty())
        board.recordForecast(0, forecast, QDateTime(), Noon);
    const SummaryRow row = BoardSummary::rows(board).constFirst();
    QCOMPARE(row.code, u"LFSN"_s);
    QTEST(row.comingText, "coming");
    QTEST(row.comingNote, "note");
    QVERIFY(!row.comingTip.isEmpty());
    // Whatever the row, the column header must name the six-hour window and the UTC time base.
    QVERIFY(BoardSummary::comingHeader().contains(u"6 prochaines heures"_s));
    QVERIFY(BoardSummary::comingHeader().contains(u"UTC"_s));
}

// The tips of a current RED LIFR row equal the library's meaning strings. The legend must contain
// the meaning of all seven colour states and all four flight categories. The failing name serves
// as the message.
void TestBoardSummary::badgeTipsSayTheThresholds()
{
    // A current RED LIFR: its meanings; the legend lists every state and category.
    StationBoard board(threeStations(), [] { return Noon; });
    stand(board, 0, Fog, Standing{10});
    const SummaryRow row = BoardSummary::rows(board).constFirst();
    QCOMPARE(row.stateTip, colourStateMeaning(ColourState::Red));
    QCOMPARE(row.categoryTip, flightCategoryMeaning(FlightCategory::Lifr));
    const QString legend = BoardSummary::legend().join(u'\n');
    for (ColourState s : {ColourState::Blu, ColourState::Wht, ColourState::Grn, ColourState::Ylo1, ColourState::Ylo2,
                          ColourState::Amb, ColourState::Red})
        QVERIFY2(legend.contains(colourStateMeaning(s)), qPrintable(colourStateName(s)));
    for (FlightCategory c : {FlightCategory::Vfr, FlightCategory::Mvfr, FlightCategory::Ifr, FlightCategory::Lifr})
        QVERIFY2(legend.contains(flightCategoryMeaning(c)), qPrintable(flightCategoryName(c)));
    // Wrapped, it never leaves a quotation mark or a unit alone at a line's end or start.
    QVERIFY(!legend.contains(u"« "_s) && !legend.contains(u" »"_s));
    // Numbers and their units are joined by a no-break space, U+00A0, so wrapping cannot split
    // them.
    QVERIFY(legend.contains(u"90\u00A0min"_s) && legend.contains(u"24\u00A0h"_s));
}

// Each row pairs a raw report with the trend expected from its trend groups. A wind-only BECMG
// counts as Steady.
void TestBoardSummary::trend_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<TrendDirection>("trend");
    QTest::newRow("none") << u"LFSN 121100Z 24010KT 9999 FEW040 08/03 Q1015"_s << TrendDirection::None;
    QTest::newRow("NOSIG") << u"LFSN 121100Z 24010KT 9999 FEW040 08/03 Q1015 NOSIG="_s << TrendDirection::Steady;
    QTest::newRow("fog coming") << u"LFSN 121100Z 24010KT 9999 FEW040 08/03 Q1015 TEMPO 0800 FG"_s
                                << TrendDirection::Worse;
    QTest::newRow("clearing, with its hour")
        << u"LFSN 121100Z 24010KT 1400 BR OVC004 08/03 Q1015 BECMG FM1200 9999 NSW SCT030"_s << TrendDirection::Better;
    QTest::newRow("wind only") << u"LFSN 121100Z 24010KT 9999 FEW040 08/03 Q1015 BECMG 27025KT"_s
                               << TrendDirection::Steady;
    // When both directions appear, the worse one wins: the BECMG clearing is outweighed by the
    // TEMPO fog.
    QTest::newRow("better then worse: worse counts")
        << u"LFSN 121100Z 24010KT 4000 BR BKN012 08/03 Q1015 BECMG 9999 TEMPO 0500 FG"_s << TrendDirection::Worse;
    // TEMPO after RMK lies inside the remarks and is ignored, so the trend stays None.
    QTest::newRow("remarks are no trend")
        << u"LFSN 121100Z 24010KT 9999 FEW040 08/03 Q1015 RMK TEMPO 0500"_s << TrendDirection::None;
}

void TestBoardSummary::trend()
{
    QFETCH(QString, report);
    // trendOf is given both the raw text and its parsed facts, so changes can be judged against
    // the current conditions.
    QTEST(BoardSummary::trendOf(report, observationFacts(report)), "trend");
}

// Offsets are in minutes from Noon, which also serves as "now". A period whose end is at or before
// now gives empty text. One that has started and not ended reads "en cours". A future start gives
// a countdown in minutes or in hours and minutes.
void TestBoardSummary::periodTimes_data()
{
    QTest::addColumn<int>("fromMinutes");  // from noon
    QTest::addColumn<int>("toMinutes");
    QTest::addColumn<QString>("text");
    QTest::newRow("finished") << -180 << -60 << QString();
    QTest::newRow("ends now") << -180 << 0 << QString();
    QTest::newRow("in force") << -60 << 120 << u"en cours"_s;
    QTest::newRow("begins now") << 0 << 120 << u"en cours"_s;
    QTest::newRow("in 4 h") << 240 << 300 << u"dans 4 h"_s;
    QTest::newRow("in 25 min") << 25 << 300 << u"dans 25 min"_s;
    QTest::newRow("in 1 h 30") << 90 << 300 << u"dans 1 h 30"_s;
}

void TestBoardSummary::periodTimes()
{
    QFETCH(int, fromMinutes);
    QFETCH(int, toMinutes);
    TafPeriod p;
    // As in stand, the 64-bit literal keeps the seconds product in qint64.
    p.fromUtc = Noon.addSecs(60LL * fromMinutes);
    p.toUtc = Noon.addSecs(60LL * toMinutes);
    QTEST(BoardSummary::periodTimeText(p, Noon), "text");
}

// Below a kilometre the value stays in metres. Above, it is shown in kilometres with a decimal
// comma, and the 9999 code reads as ten kilometres or more.
void TestBoardSummary::visibilityText_data()
{
    QTest::addColumn<int>("metres");
    QTest::addColumn<QString>("text");
    QTest::newRow("fog") << 300 << u"300 m"_s;
    QTest::newRow("mist") << 1400 << u"1,4 km"_s;
    QTest::newRow("haze") << 7000 << u"7 km"_s;
    QTest::newRow("9999") << 9999 << u"10 km ou plus"_s;
}

void TestBoardSummary::visibilityText()
{
    QFETCH(int, metres);
    QTEST(BoardSummary::visibilityText(metres), "text");
}

// Any run of non-space characters longer than GroupLimit is cut to GroupLimit characters plus an
// ellipsis. A run of exactly GroupLimit is kept whole, and the spaces, line breaks and indentation
// between runs are kept.
void TestBoardSummary::longGroupsAreCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString forty(BoardSummary::GroupLimit, u'A');
    QTest::newRow("real groups whole") << u"R27L/P1500VP2000U BKN010CB"_s << u"R27L/P1500VP2000U BKN010CB"_s;
    QTest::newRow("a group at the limit whole") << forty << forty;
    QTest::newRow("one more: cut") << forty + u'B' << forty + u'…';
    // A single 62000-character group between normal groups shrinks to GroupLimit digits and an
    // ellipsis. The groups around it are untouched.
    QTest::newRow("62,000 characters among groups")
        << u"LFSN 121130Z "_s + QString(62000, u'9') + u" Q1015"_s
        << u"LFSN 121130Z "_s + QString(BoardSummary::GroupLimit, u'9') + u"… Q1015"_s;
    QTest::newRow("line breaks and indentation kept")
        << u"TAF LFSN\n      TEMPO "_s + forty + u"CC\n  FM"_s
        << u"TAF LFSN\n      TEMPO "_s + forty + u"…\n  FM"_s;
    // GroupLimit - 1 letters plus two emoji make GroupLimit + 1 characters, counting each
    // surrogate pair as one. The cut therefore falls after the first emoji and never splits a
    // pair.
    QTest::newRow("a pair of surrogates is one character")
        << QString(BoardSummary::GroupLimit - 1, u'A') + u"🚉🚉"_s
        << QString(BoardSummary::GroupLimit - 1, u'A') + u"🚉…"_s;
}

void TestBoardSummary::longGroupsAreCut()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(BoardSummary::cutLongGroups(text), shown);
}

// Generates main with a QCoreApplication and no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestBoardSummary)
#include "tst_boardsummary.moc"
