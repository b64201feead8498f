/*
 * Tests the decoder tool by running it as a separate process through runDecoder, with arguments
 * and standard input, then checking its exit code and its output. The tool prints one JSON object
 * per line; objects() parses them in order, so cases index reports by the order of their input
 * lines. The cases cover observations with --date, many lines read from standard input, forecasts
 * with --taf including their hourly states and a reference corpus checked by hand, the reason a
 * forecast is unreadable, a refused date, and the help text.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Run
{
    // Stays -1 when the process did not start or did not exit normally, so such a run fails the
    // exit-code check.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runDecoder(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess p;
    p.start(QStringLiteral(CIRROLINK_DECODE_PATH), arguments);
    if (!p.waitForStarted())
        return {};
    p.write(input);
    // Closing the write channel marks the end of input; without it, a decoder reading standard
    // input would wait until the timeout.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    // A crash is reported as -1 instead of whatever exit code the process left behind.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

QList<QJsonObject> objects(const QByteArray &out)
{
    QList<QJsonObject> list;
    for (const QByteArray &line : out.split('\n')) {
        // Blank lines are skipped, including the empty piece after the final newline.
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError)
            qWarning() << "not JSON:" << line;
        // A line that is not JSON is warned about but still added, as an empty object, so indexes
        // stay in step with the output lines.
        list.append(doc.object());
    }
    return list;
}

} // namespace

class TestCirrolinkDecode : public QObject
{
    Q_OBJECT

private slots:
    void decodesArgumentsWithEveryField();
    void readsLinesFromStandardInput();
    void readsForecasts();
    void printsEachHourOfAForecast();
    void forecastCorpusMatchesItsReference();
    void saysWhyAForecastIsUnreadable();
    void readsTheBodyInFrench();
    void badDateIsRefused();
    void helpExplains();
};

void TestCirrolinkDecode::decodesArgumentsWithEveryField()
{
    // Only the day comes from the report; the month and year come from --date.
    const Run run = runDecoder({u"--date"_s, u"2026-12-12"_s,
                                u"LFSN 061030Z VRB03KT 180V240 9999 -RA FEW040 BKN100 08/03 Q1015 NOSIG"_s});
    QCOMPARE(run.exitCode, 0);
    // The whole line is compared byte for byte, so key order, escaping and the final newline all
    // count; VRB gives an empty direction, a negative WindSpeed and WindVariable -1.
    QCOMPARE(run.out,
             u"{\"Station\":\"LFSN\",\"ReportDate\":\"06/12/2026\",\"ReportTime\":\"11:30\","
             "\"WindDirection\":\"\",\"WindSpeed\":-3,\"WindVariable\":-1,\"WindRangeFrom\":180,"
             "\"WindRangeTo\":240,\"WindGust\":0,\"VisibilityText\":\"supérieure à 10 Km\","
             "\"WeatherText\":\" Pluie faible\",\"CeilingText\":\"Quelques nuages à 1200 mètres.\\r\\n"
             "Nuages fragmentés à 3000 mètres.\\r\\n\",\"Temperature\":8,\"Pressure\":1015,"
             "\"VisibilityMetres\":10000,\"CloudBaseFeet\":10000,\"CeilingFeet\":10000,\"ColourState\":\"BLU\","
             "\"FlightCategory\":\"VFR\",\"Text\":\"vent de direction variable 3 kt (6 km/h), "
             "direction variable de 180° à 240°, visibilité 10 km ou plus, pluie faible, "
             "quelques nuages à 4000 ft (1220 m), nuages fragmentés à 10000 ft (3050 m), "
             "température 8 °C, point de rosée 3 °C, QNH 1015 hPa\","
             "\"Trend\":\"pas d'évolution significative prévue\"}\n"_s
                 .toUtf8());
}

void TestCirrolinkDecode::readsLinesFromStandardInput()
{
    // CR LF and LF line ends, an empty line, and a line in Windows-1252 bytes.
    const QByteArray input = "LFSN 061030Z 24010KT 9999 08/03 Q1015\r\n"
                             "\n"
                             "LFSF 301030Z 24010KT 5000 OVC010 08/03 Q1015\n"
                             "\xE9t\xE9 061030Z\n"
                             "LFSO 061030Z \"quoted\\\" 9999";
    const Run run = runDecoder({u"--date=2026-12-01"_s}, input);
    QCOMPARE(run.exitCode, 0);
    const QList<QJsonObject> list = objects(run.out);
    // Four objects from five lines, because the empty line yields none.
    QCOMPARE(list.size(), 4);
    QCOMPARE(list[0].value("Pressure").toInt(), 1015);
    QCOMPARE(list[0].value("Station").toString(), u"LFSN"_s);
    // With --date on day 01, a report dated day 30 is placed in the month before.
    QCOMPARE(list[1].value("ReportDate").toString(), u"30/11/2026"_s);
    QCOMPARE(list[1].value("CeilingText").toString(), u"Ciel couvert à 300 mètres.\r\n"_s);
    // The Windows-1252 bytes must come out as an accented station name.
    QCOMPARE(list[2].value("Station").toString(), u"été"_s);
    QCOMPARE(list[3].value("VisibilityText").toString(), QString());
    // Facts that a report does not give are null, not 0.
    for (const char *name : {"VisibilityMetres", "CloudBaseFeet", "CeilingFeet", "ColourState", "FlightCategory"})
        QVERIFY2(list[2].value(QLatin1StringView(name)).isNull(), name);
    // OVC010 is a ceiling of 1000 ft, which gives MVFR.
    QCOMPARE(list[1].value("CeilingFeet").toInt(), 1000);
    QCOMPARE(list[1].value("FlightCategory").toString(), u"MVFR"_s);

    // Lines read in blocks: a long input keeps every line, in order, whole.
    QByteArray many;
    for (int i = 0; i < 5000; ++i)
        many += "LFSN 06" + QByteArray::number(1000 + i % 1000).right(4) + "Z 24010KT 9999 08/03 Q" +
                QByteArray::number(1000 + i % 50) + "\n";
    const Run long_ = runDecoder({u"--date=2026-12-12"_s}, many);
    QCOMPARE(long_.exitCode, 0);
    const QList<QJsonObject> all = objects(long_.out);
    QCOMPARE(all.size(), 5000);
    for (int i = 0; i < 5000; ++i)
        QCOMPARE(all[i].value("Pressure").toInt(), 1000 + i % 50);
}

void TestCirrolinkDecode::readsForecasts()
{
    // A station file's body: its date line, then a forecast over several lines; then a NIL one.
    const QByteArray input = "2026/11/30 17:00\n"
                             "TAF AMD LFSN 301700Z 3018/0118 20008KT 9999 SCT040\n"
                             "      BECMG 3020/3022 3000 BR OVC008=\n"
                             "TAF LFSF 301700Z NIL=\n";
    // The date line starts the body; the indented line continues the same forecast, and "=" ends
    // each one.
    const Run run = runDecoder({u"--taf"_s, u"--date=2026-12-12"_s}, input);
    QCOMPARE(run.exitCode, 0);
    const QList<QJsonObject> list = objects(run.out);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].value("Station").toString(), u"LFSN"_s);
    QCOMPARE(list[0].value("Issued").toString(), u"2026-11-30T17:00Z"_s);
    // The validity 3018/0118 ends on day 01 at 18 h, which follows the issue day 30, so it falls
    // in the next month.
    QCOMPARE(list[0].value("ValidTo").toString(), u"2026-12-01T18:00Z"_s);
    QVERIFY(list[0].value("Amended").toBool());
    const QJsonArray periods = list[0].value("Periods").toArray();
    // Two periods: the base conditions and the BECMG change.
    QCOMPARE(periods.size(), 2);
    const QJsonObject becoming = periods[1].toObject();
    QCOMPARE(becoming.value("Kind").toString(), u"BECMG"_s);
    QCOMPARE(becoming.value("From").toString(), u"2026-11-30T20:00Z"_s);
    QCOMPARE(becoming.value("Text").toString(),
             u"de 20 h à 22 h UTC, évolution : visibilité 3000 m, brume, "
             u"ciel couvert à 800 ft (240 m) (YLO1, IFR)"_s);
    QCOMPARE(becoming.value("CeilingFeet").toInt(), 800);
    QCOMPARE(becoming.value("ColourState").toString(), u"YLO1"_s);
    QVERIFY(list[1].value("Nil").toBool());
    // A NIL forecast has no validity, so ValidFrom is null rather than a time.
    QVERIFY(list[1].value("ValidFrom").isNull());
    QVERIFY(list[0].value("Unreadable").isNull());
}

void TestCirrolinkDecode::printsEachHourOfAForecast()
{
    // Fog until the end of the BECMG at 08 h: the hours say so, as the board draws them.
    const Run run = runDecoder({u"--taf"_s, u"--date=2026-12-03"_s,
                                u"TAF EGUW 030549Z 0306/0315 03005KT 0500 PRFG NSC BECMG 0306/0308 9999 NSW"_s});
    QCOMPARE(run.exitCode, 0);
    const QList<QJsonObject> list = objects(run.out);
    QCOMPARE(list.size(), 1);
    const QJsonArray hours = list[0].value("Hours").toArray();
    // Validity 0306/0315 gives nine hourly entries, from 06 h through 14 h.
    QCOMPARE(hours.size(), 9);
    QCOMPARE(hours[0].toObject(), (QJsonObject{{"From", u"2026-12-03T06:00Z"_s}, {"ColourState", u"RED"_s},
                                              {"FlightCategory", u"LIFR"_s}}));
    // 07 h is still RED because the change counts only from the end of BECMG 0306/0308, at 08 h.
    QCOMPARE(hours[1].toObject().value("ColourState").toString(), u"RED"_s);
    QCOMPARE(hours[2].toObject(), (QJsonObject{{"From", u"2026-12-03T08:00Z"_s}, {"ColourState", u"BLU"_s},
                                              {"FlightCategory", u"VFR"_s}}));
    QCOMPARE(hours[8].toObject().value("From").toString(), u"2026-12-03T14:00Z"_s);
}

void TestCirrolinkDecode::forecastCorpusMatchesItsReference()
{
    // Forecasts shaped as real ones (BECMG, TEMPO, PROB, INTER, FM with
    // minutes and apart, miles, impossible times, NIL), and their whole
    // records as checked by hand.
    QFile forecasts(QStringLiteral(CORPUS_DIR "/forecasts.txt"));
    QFile reference(QStringLiteral(CORPUS_DIR "/forecasts.jsonl"));
    QVERIFY(forecasts.open(QIODevice::ReadOnly));
    QVERIFY(reference.open(QIODevice::ReadOnly));
    const Run run = runDecoder({u"--taf"_s, u"--date=2026-12-12"_s}, forecasts.readAll());
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> got = run.out.split('\n');
    const QList<QByteArray> want = reference.readAll().split('\n');
    // Both outputs end with a newline, so the empty last piece is counted on both sides; comparing
    // line by line then reports the first line that differs.
    QCOMPARE(got.size(), want.size());
    for (qsizetype i = 0; i < got.size(); ++i)
        QCOMPARE(got[i], want[i]);
}

void TestCirrolinkDecode::saysWhyAForecastIsUnreadable()
{
    const Run run = runDecoder({u"--taf"_s, u"--date=2026-12-12"_s,
                                u"TAF LFSN 121100Z 1312/1212 24010KT 9999 BKN030 TEMPO 1215/1218 0800 FG"_s});
    QCOMPARE(run.exitCode, 0);
    const QList<QJsonObject> list = objects(run.out);
    QCOMPARE(list.size(), 1);
    // The validity ends before it begins, so the forecast is refused with that reason, yet the run
    // still exits 0, with Periods and Hours empty.
    QCOMPARE(list[0].value("Unreadable").toString(), u"prévision illisible : validité 1312/1212 impossible"_s);
    QVERIFY(list[0].value("Periods").toArray().isEmpty());
    QVERIFY(list[0].value("Hours").toArray().isEmpty());
}

void TestCirrolinkDecode::readsTheBodyInFrench()
{
    // Thunderstorm, cumulonimbus and statute miles all said; the trend is not the body.
    const Run run = runDecoder({u"--date=2026-12-12"_s,
                                u"KBOS 121054Z 04012KT 1 1/2SM +TSRA BKN008CB M01/M02 A2990 FM1300 0800 FG"_s});
    QCOMPARE(run.exitCode, 0);
    const QList<QJsonObject> list = objects(run.out);
    QCOMPARE(list.size(), 1);
    // A2990 reads as 29,90 inHg with a French decimal comma, and 1 1/2 SM as 1.5 × 1609.344 m,
    // rounded to 2414; the FM1300 group belongs to the trend and stays out of the body.
    QCOMPARE(list[0].value("Text").toString(),
             u"vent 040° 12 kt (22 km/h), visibilité 1 1/2 SM (2414 m), orage avec pluie forte, "
             u"nuages fragmentés de cumulonimbus à 800 ft (240 m), température -1 °C, point de rosée -2 °C, "
             u"QNH 29,90 inHg (1013 hPa)"_s);
    QCOMPARE(list[0].value("VisibilityMetres").toInt(), 2414);
}

void TestCirrolinkDecode::badDateIsRefused()
{
    const Run run = runDecoder({u"--date"_s, u"12/12/2026"_s, u"LFSN 061030Z"_s});
    // A date that is not YYYY-MM-DD ends with code 2, prints nothing on standard output, and names
    // the expected form on standard error.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY(run.err.contains("YYYY-MM-DD"));
}

void TestCirrolinkDecode::helpExplains()
{
    const Run run = runDecoder({u"--help"_s});
    QCOMPARE(run.exitCode, 0);
    // Help goes to standard output with code 0, and names the date form and the input encoding.
    QVERIFY(run.out.contains("--date YYYY-MM-DD"));
    QVERIFY(run.out.contains("Windows-1252"));
}

QTEST_GUILESS_MAIN(TestCirrolinkDecode)
#include "tst_cirrolinkdecode.moc"
