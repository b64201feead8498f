/*
 * Tests StationBoard, which keeps one card per station from reports, forecasts and failed fetches,
 * grades each card's freshness against an injected clock, and signals alerts when something that
 * counts changes. Each test builds a board with a clock lambda; tests that move time capture a
 * local QDateTime by reference and call refresh() so the board re-grades. Alerts are caught with
 * QSignalSpy on alertRaised and read as BoardAlert values from each emission's first argument.
 * Cards are addressed by index, which follows the current station list.
 */
#include "stationboard.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime Noon(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

QList<StationBoard::Station> threeStations()
{
    return {{u"LFSN"_s, u"Nancy"_s}, {u"LFSF"_s, u"Frescaty"_s}, {u"LFSO"_s, u"Ochey"_s}};
}

BoardObservation observed(const QString &line, const QDateTime &when)
{
    // Sets the third field 300 s after the report time; freshnessThresholds shows that age is
    // counted from the second field, not the third.
    return BoardObservation{line, when, when.addSecs(300)};
}

// The board grades this report BLU and VFR with QNH 1015; it is the baseline for the change and
// forecast tests.
const QString Clear = u"LFSN 121100Z 24010KT 9999 FEW040 08/03 Q1015"_s;

} // namespace

Q_DECLARE_METATYPE(BoardAlert::Kind)

class TestStationBoard : public QObject
{
    Q_OBJECT

private slots:
    void ageText_data();
    void ageText();
    void freshnessThresholds_data();
    void freshnessThresholds();
    void missingFileIsMute();
    void alertRules_data();
    void alertRules();
    void turningOldAndMuteAlertsOnce();
    void muteThenOldAgain();
    void marksStayUntilLookedAt();
    void worstState();
    void correctionIsMarked();
    void worseForecastAlerts_data();
    void worseForecastAlerts();
    void stationsAddedMovedAndTakenAway();
    void aNameIsNeverAFormat();
};

void TestStationBoard::worseForecastAlerts_data()
{
    QTest::addColumn<QString>("first");   // empty: none before, the report stands in
    QTest::addColumn<QString>("second");
    QTest::addColumn<QStringList>("alerts");

    const QString clear = u"TAF LFSN 121100Z 1212/1318 24010KT 9999 FEW040"_s;
    // A TEMPO that starts at 15 h falls within 6 h of noon, and the alert names its start hour;
    // the one from 20 h is 8 h out and raises nothing.
    QTest::newRow("fog within 6 h")
        << clear << u"TAF AMD LFSN 121130Z 1212/1318 24010KT 9999 FEW040 TEMPO 1215/1217 0500 FG"_s
        << QStringList{u"Nancy : RED prévu à 15 h UTC (jusqu'ici BLU)"_s};
    QTest::newRow("fog after 6 h: no alert")
        << clear << u"TAF AMD LFSN 121130Z 1212/1318 24010KT 9999 FEW040 TEMPO 1220/1222 0500 FG"_s << QStringList();
    QTest::newRow("better: no alert")
        << u"TAF LFSN 121100Z 1212/1318 24010KT 3000 BR BKN008"_s << clear << QStringList();
    QTest::newRow("the same forecast again: no alert")
        << u"TAF LFSN 121100Z 1212/1318 24010KT 9999 FEW040 TEMPO 1215/1217 0500 FG"_s
        << u"TAF LFSN 121100Z 1212/1318 24010KT 9999 FEW040 TEMPO 1215/1217 0500 FG"_s << QStringList();
    // With no forecast before, the alert names 12 h, the first hour the forecast covers.
    QTest::newRow("the first forecast, worse than the report")
        << QString() << u"TAF LFSN 121100Z 1212/1318 24010KT 3000 BR BKN008"_s
        << QStringList{u"Nancy : YLO1 prévu à 12 h UTC (jusqu'ici BLU)"_s};
    // The TEMPO's fog at 16 h is listed before the FM's fog of 14 h: the alert gives the earlier.
    QTest::newRow("the same fog twice, the later listed first")
        << clear << u"TAF AMD LFSN 121130Z 1212/1318 24010KT 9999 FEW040 TEMPO 1216/1218 0500 FG FM121400 0500 FG"_s
        << QStringList{u"Nancy : RED prévu à 14 h UTC (jusqu'ici BLU)"_s};
}

void TestStationBoard::worseForecastAlerts()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    StationBoard board(threeStations(), [] { return Noon; });
    // The current report gives the state a forecast is compared against.
    board.recordObservation(0, observed(Clear, Noon));
    QSignalSpy alerts(&board, &StationBoard::alertRaised);
    if (!first.isEmpty())
        board.recordForecast(0, first, Noon.addSecs(-3600), Noon);
    // Drops whatever the first forecast raised, so that only the second forecast's alerts are
    // checked.
    alerts.clear();
    board.recordForecast(0, second, Noon.addSecs(-1800), Noon);
    QStringList texts;
    for (const QList<QVariant> &a : alerts)
        texts.append(a[0].value<BoardAlert>().text);
    QTEST(texts, "alerts");
    // Whatever the forecast says, the line holds 24 entries.
    QCOMPARE(board.forecastLine(0).size(), 24);
}

void TestStationBoard::ageText_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // Under a minute reads as just now; minutes are floored, so 5 min 59 s shows 5 min; 72 min
    // shows as 1 h 12 and 125 min as 2 h 05, with the minutes padded; past a day only days and
    // hours show, and the minutes and seconds are dropped.
    QTest::newRow("just now") << qint64(59) << u"à l'instant"_s;
    QTest::newRow("minutes") << qint64(5 * 60 + 59) << u"il y a 5 min"_s;
    QTest::newRow("an hour and minutes") << qint64(72 * 60) << u"il y a 1 h 12"_s;
    QTest::newRow("minutes padded") << qint64(125 * 60) << u"il y a 2 h 05"_s;
    QTest::newRow("days") << qint64((2 * 24 + 3) * 3600 + 59) << u"il y a 2 j 3 h"_s;
    // A negative age, from a clock behind the report time, is clamped to just now.
    QTest::newRow("a clock behind the report") << qint64(-600) << u"à l'instant"_s;
}

void TestStationBoard::ageText()
{
    QFETCH(qint64, seconds);
    QTEST(::ageText(seconds), "text");
}

void TestStationBoard::freshnessThresholds_data()
{
    QTest::addColumn<int>("ageMinutes");
    QTest::addColumn<Freshness>("freshness");
    // Both bounds are inclusive: 90 min is still current and 24 h still old, and one minute more
    // moves to the next grade.
    QTest::newRow("new") << 0 << Freshness::Current;
    QTest::newRow("90 min") << 90 << Freshness::Current;
    QTest::newRow("91 min") << 91 << Freshness::Old;
    QTest::newRow("24 h") << 24 * 60 << Freshness::Old;
    QTest::newRow("24 h 1 min") << 24 * 60 + 1 << Freshness::Mute;
    QTest::newRow("two months") << 61 * 24 * 60 << Freshness::Mute;
}

void TestStationBoard::freshnessThresholds()
{
    QFETCH(int, ageMinutes);
    QDateTime now = Noon;
    StationBoard board(threeStations(), [&now] { return now; });
    // Before any report the station has no grade at all, which is not the same as Mute.
    QCOMPARE(board.freshness(0), Freshness::None);
    board.recordObservation(0, observed(Clear, Noon));
    now = Noon.addSecs(qint64(ageMinutes) * 60);
    QTEST(board.freshness(0), "freshness");
    // The card's age text is the free ageText of the seconds since the report time.
    QCOMPARE(board.ageText(0), ::ageText(qint64(ageMinutes) * 60));
}

void TestStationBoard::missingFileIsMute()
{
    // A station that did report, and whose file then goes: "muet".
    StationBoard board(threeStations(), [] { return Noon; });
    board.recordObservation(1, observed(Clear, Noon.addSecs(-3600)));
    QSignalSpy alerts(&board, &StationBoard::alertRaised);
    // The last argument true says the file itself is gone, which makes the station mute at once
    // with one alert, though its report is only an hour old.
    board.recordFailure(1, Noon, u"fichier absent (statut 404)"_s, true);
    QCOMPARE(board.freshness(1), Freshness::Mute);
    QCOMPARE(alerts.size(), 1);
    QCOMPARE(alerts[0][0].value<BoardAlert>().text, u"Frescaty : muet, son fichier a disparu du serveur"_s);
    QCOMPARE(board.card(1).lastFetch->succeeded, false);
    QCOMPARE(board.card(1).lastFetch->reason, u"fichier absent (statut 404)"_s);

    // A failed connection after that says nothing of the file: still mute.
    board.recordFailure(1, Noon.addSecs(60), u"connexion refusée"_s, false);
    QCOMPARE(board.freshness(1), Freshness::Mute);
    QCOMPARE(board.card(1).lastFetch->reason, u"connexion refusée"_s);

    // Its file back with a fresh report: current again.
    board.recordObservation(1, observed(Clear, Noon.addSecs(120)));
    QCOMPARE(board.freshness(1), Freshness::Current);
    QVERIFY(board.card(1).lastFetch->succeeded);
}

void TestStationBoard::alertRules_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("alerts");

    QTest::newRow("unchanged report") << Clear << Clear << QStringList();
    // Changed wind and temperature and a QNH 1 hPa higher raise nothing.
    QTest::newRow("a new report, nothing that counts changed")
        << Clear << u"LFSN 121130Z 25012KT 9999 FEW045 09/03 Q1016"_s << QStringList();
    QTest::newRow("colour state only")
        << Clear << u"LFSN 121130Z 24010KT 9999 SCT020 08/03 Q1015"_s
        << QStringList{u"Nancy : passe de BLU à WHT"_s};
    QTest::newRow("flight category only")
        << Clear << u"LFSN 121130Z 24010KT 9999 BKN030 08/03 Q1015"_s
        << QStringList{u"Nancy : catégorie de vol passe de VFR à MVFR"_s};
    // A QNH fall of 3 hPa alerts; the next row shows that a rise of 2 does not.
    QTest::newRow("QNH down 3") << Clear << u"LFSN 121130Z 24010KT 9999 FEW040 08/03 Q1012"_s
                                << QStringList{u"Nancy : QNH passe de 1015 à 1012 hPa"_s};
    QTest::newRow("QNH up 2 is not enough")
        << Clear << u"LFSN 121130Z 24010KT 9999 FEW040 08/03 Q1017"_s << QStringList();
    // One report can raise two alerts: the colour state comes first, then the flight category.
    QTest::newRow("state and category together")
        << Clear << u"LFSN 121130Z 00000KT 0300 FG VV002 M01/M01 Q1015"_s
        << QStringList{u"Nancy : passe de BLU à RED"_s, u"Nancy : catégorie de vol passe de VFR à LIFR"_s};
}

void TestStationBoard::alertRules()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    StationBoard board(threeStations(), [] { return Noon; });
    QSignalSpy alerts(&board, &StationBoard::alertRaised);
    board.recordObservation(0, observed(before, Noon.addSecs(-1800)));
    QCOMPARE(alerts.size(), 0);  // a first report is no change
    // When the text is unchanged, reusing the old time makes this a repeat of the same report;
    // otherwise it is a newer report at Noon.
    board.recordObservation(0, observed(after, after == before ? Noon.addSecs(-1800) : Noon));
    QStringList texts;
    for (const QList<QVariant> &a : alerts)
        texts.append(a[0].value<BoardAlert>().text);
    QTEST(texts, "alerts");
    // Any alert marks the card, and no alert leaves it unmarked.
    QCOMPARE(board.card(0).marked, !texts.isEmpty());
}

void TestStationBoard::turningOldAndMuteAlertsOnce()
{
    QDateTime now = Noon;
    StationBoard board(threeStations(), [&now] { return now; });
    QSignalSpy alerts(&board, &StationBoard::alertRaised);
    board.recordObservation(2, observed(Clear, Noon));

    now = Noon.addSecs(91 * 60);
    // Two refreshes past 90 min give a single TurnedOld, because a change of grade alerts once,
    // not on every refresh.
    board.refresh();
    board.refresh();
    QCOMPARE(alerts.size(), 1);
    QCOMPARE(alerts[0][0].value<BoardAlert>().kind, BoardAlert::Kind::TurnedOld);
    QCOMPARE(alerts[0][0].value<BoardAlert>().text, u"Ochey : dernier rapport ancien, plus de 90 min"_s);

    // 25 h after the report the station is past 24 h, so it turns mute, again alerting once.
    now = Noon.addSecs(25 * 3600);
    board.refresh();
    board.refresh();
    QCOMPARE(alerts.size(), 2);
    QCOMPARE(alerts[1][0].value<BoardAlert>().kind, BoardAlert::Kind::TurnedMute);

    // A fresh report, then old again: a new alert.
    board.recordObservation(2, observed(Clear, now));
    now = now.addSecs(91 * 60);
    board.refresh();
    QCOMPARE(alerts.size(), 3);
    QCOMPARE(alerts[2][0].value<BoardAlert>().kind, BoardAlert::Kind::TurnedOld);
}

void TestStationBoard::muteThenOldAgain()
{
    QDateTime now = Noon;
    StationBoard board(threeStations(), [&now] { return now; });
    QSignalSpy alerts(&board, &StationBoard::alertRaised);
    board.recordObservation(1, observed(Clear, Noon));
    now = Noon.addSecs(91 * 60);
    board.refresh();
    now = Noon.addSecs(25 * 3600);
    board.refresh();

    // A report two hours old ends the silence: "ancien" is better than
    // "muet", so it says nothing; silent again, it is "muet" once more.
    board.recordObservation(1, observed(Clear, now.addSecs(-2 * 3600)));
    QCOMPARE(board.freshness(1), Freshness::Old);
    board.refresh();
    // The clock moves to Noon+48 h, so the report is 25 h old and a second TurnedMute follows.
    now = now.addSecs(23 * 3600);
    board.refresh();
    QCOMPARE(board.freshness(1), Freshness::Mute);

    QList<BoardAlert::Kind> kinds;
    QStringList texts;
    for (const QList<QVariant> &a : alerts) {
        kinds.append(a[0].value<BoardAlert>().kind);
        texts.append(a[0].value<BoardAlert>().text);
    }
    const QList<BoardAlert::Kind> expected = {BoardAlert::Kind::TurnedOld, BoardAlert::Kind::TurnedMute,
                                              BoardAlert::Kind::TurnedMute};
    QCOMPARE(kinds, expected);
    QCOMPARE(texts.first(), u"Frescaty : dernier rapport ancien, plus de 90 min"_s);
    QCOMPARE(texts.last(), u"Frescaty : muet, aucun rapport depuis plus de 24 h"_s);
}

void TestStationBoard::marksStayUntilLookedAt()
{
    StationBoard board(threeStations(), [] { return Noon; });
    board.recordObservation(0, observed(Clear, Noon.addSecs(-600)));
    board.recordObservation(0, observed(u"LFSN 121130Z 24010KT 9999 BKN020 08/03 Q1015"_s, Noon));
    QVERIFY(board.card(0).marked);
    // refresh() leaves marks alone; only acknowledge() clears them, and it emits changed once.
    board.refresh();
    QVERIFY(board.card(0).marked);
    QSignalSpy changed(&board, &StationBoard::changed);
    board.acknowledge();
    QVERIFY(!board.card(0).marked);
    QCOMPARE(changed.size(), 1);
}

void TestStationBoard::worstState()
{
    StationBoard board(threeStations(), [] { return Noon; });
    QCOMPARE(board.worstState(), ColourState::None);
    board.recordObservation(0, observed(Clear, Noon));
    QCOMPARE(board.worstState(), ColourState::Blu);
    board.recordObservation(2, observed(u"LFSO 121100Z 00000KT 1400 BR OVC004 04/04 Q1021"_s, Noon));
    QCOMPARE(board.worstState(), ColourState::Amb);
    // A further report leaves the result Amb, because the worst state over all stations is kept.
    board.recordObservation(1, observed(u"LFSF 121100Z 00000KT 4000 BR BKN010 04/04 Q1021"_s, Noon));
    QCOMPARE(board.worstState(), ColourState::Amb);
}

void TestStationBoard::correctionIsMarked()
{
    StationBoard board(threeStations(), [] { return Noon; });
    const QDateTime eleven = Noon.addSecs(-3600);
    board.recordObservation(0, observed(Clear, eleven));
    QVERIFY(!board.card(0).observation->corrected);
    // An identical repeat for the same time is not a correction.
    board.recordObservation(0, observed(Clear, eleven));  // the same again
    QVERIFY(!board.card(0).observation->corrected);
    // A COR report for the same time is marked as corrected, and it stays marked when repeated.
    board.recordObservation(0, observed(u"LFSN 121100Z COR 24010KT 9999 BKN040 08/03 Q1015"_s, eleven));
    QVERIFY(board.card(0).observation->corrected);
    board.recordObservation(0, observed(u"LFSN 121100Z COR 24010KT 9999 BKN040 08/03 Q1015"_s, eleven));
    QVERIFY(board.card(0).observation->corrected);  // still the corrected one
    // A report for a later hour clears the mark.
    board.recordObservation(0, observed(u"LFSN 121200Z 24010KT 9999 BKN040 08/03 Q1015"_s, Noon));
    QVERIFY(!board.card(0).observation->corrected);  // the next hour's
    // Restored from the history, as the store marks it.
    BoardObservation restored = observed(Clear, eleven);
    restored.corrected = true;
    // restoreObservation keeps the corrected flag it is given.
    board.restoreObservation(1, restored);
    QVERIFY(board.card(1).observation->corrected);
}

void TestStationBoard::stationsAddedMovedAndTakenAway()
{
    StationBoard board(threeStations(), [] { return Noon; });
    board.recordObservation(2, observed(u"LFSO 121100Z 24010KT 9999 FEW040 08/03 Q1015"_s, Noon.addSecs(-3600)));
    QSignalSpy stationsChanged(&board, &StationBoard::stationsChanged);
    auto stations = threeStations();
    stations.append({u"LFJL"_s, u"Metz-Nancy-Lorraine"_s});
    // The added station takes the next index, 3.
    board.setStations(stations);
    board.recordObservation(3, observed(u"LFJL 121100Z 20005KT 3000 BR OVC004 05/05 Q1012"_s, Noon.addSecs(-3600)));
    QCOMPARE(board.card(3).facts.visibilityMetres, 3000);

    // Metz moved before Ochey, then Frescaty taken away: each keeps its own report.
    board.setStations({stations[0], stations[3], stations[2]});
    // Each setStations call emits stationsChanged once.
    QCOMPARE(stationsChanged.size(), 2);
    QCOMPARE(board.count(), 3);
    QCOMPARE(board.indexOf(u"LFJL"_s), 1);
    QCOMPARE(board.indexOf(u"LFSF"_s), -1);
    // Cards follow the station code: Metz's report is now at index 1, and Ochey's 9999 reads as
    // 10000 m.
    QCOMPARE(board.card(1).facts.visibilityMetres, 3000);
    QCOMPARE(board.card(2).facts.visibilityMetres, 10000);
    // Nancy never reported, so its card still has no observation.
    QVERIFY(!board.card(0).observation);

    // Put back, Frescaty starts again from nothing.
    board.setStations(stations);
    QVERIFY(!board.card(1).observation);
    QCOMPARE(board.card(1).name, u"Frescaty"_s);
}

void TestStationBoard::aNameIsNeverAFormat()
{
    // A name from a hand-edited settings file, holding what arg() would
    // substitute into: every alert shows it as it is.
    QDateTime now = Noon;
    const QString name = u"Na%2ncy %1 %L1"_s;
    StationBoard board({{u"LFSN"_s, name}}, [&now] { return now; });
    QSignalSpy alerts(&board, &StationBoard::alertRaised);
    board.recordObservation(0, observed(Clear, Noon.addSecs(-1800)));
    // Only the QNH differs from Clear, falling 3 hPa, so the first alert is the QNH one.
    board.recordObservation(0, observed(u"LFSN 121130Z 24010KT 9999 FEW040 08/03 Q1012"_s, Noon));
    now = Noon.addSecs(91 * 60);
    board.refresh();
    now = Noon.addSecs(25 * 3600);
    board.refresh();
    QStringList texts;
    for (const QList<QVariant> &a : alerts)
        texts.append(a[0].value<BoardAlert>().text);
    // The three alerts come in the order they were raised: QNH, then old, then mute.
    QCOMPARE(texts, (QStringList{name + u" : QNH passe de 1015 à 1012 hPa"_s,
                                 name + u" : dernier rapport ancien, plus de 90 min"_s,
                                 name + u" : muet, aucun rapport depuis plus de 24 h"_s}));
}

QTEST_GUILESS_MAIN(TestStationBoard)
#include "tst_stationboard.moc"
