/*
 * Checks the report decoder and the facts read off a report against a corpus of real reports with
 * their recorded results, then against hand-made rows for each section of a report: station and
 * time, wind, visibility, weather, clouds, temperature and pressure. Most rows compare a whole
 * MetarReport with one that the helpers headed, afterWind and afterVisibility build for the common
 * head "LFSN 061030Z 24010KT 9999", so a row names only the fields its groups change. On a
 * mismatch, difference walks FieldNames and prints the first field that differs. Further tests
 * cover layer heights, the conversion of day and UTC time to local date and time, empty and blank
 * input, state kept between calls, and very large or random texts.
 */
#include "decodemetar.h"
#include "observationfacts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// Reference date given to most decodes; a report's day is placed in the month and year it gives,
// so day 06 becomes the sixth of that same month.
const QDate December12 = QDate(2026, 12, 12);

// Order in which difference compares fields, so the first name here that differs is the one
// reported; every name must also be known to field(), which aborts on any other. A field compared
// by MetarReport's equality but missing here would fail a row with an empty message.
constexpr std::array FieldNames = {u"Station", u"ReportDate", u"ReportTime", u"WindDirection", u"WindSpeed",
                                    u"WindVariable", u"WindRangeFrom", u"WindRangeTo", u"WindGust",
                                    u"VisibilityText", u"WeatherText", u"CeilingText", u"Temperature", u"Pressure"};

// One field of a report as text, so that whole records can be compared and
// their first difference named.
QString field(const MetarReport &r, QStringView name)
{
    // Numeric fields become decimal text, so a field left at its default and one decoded as 0 both
    // read "0".
    if (name == u"Station") return r.Station;
    if (name == u"ReportDate") return r.ReportDate;
    if (name == u"ReportTime") return r.ReportTime;
    if (name == u"WindDirection") return r.WindDirection;
    if (name == u"WindSpeed") return QString::number(r.WindSpeed);
    if (name == u"WindVariable") return QString::number(r.WindVariable);
    if (name == u"WindRangeFrom") return QString::number(r.WindRangeFrom);
    if (name == u"WindRangeTo") return QString::number(r.WindRangeTo);
    if (name == u"WindGust") return QString::number(r.WindGust);
    if (name == u"VisibilityText") return r.VisibilityText;
    if (name == u"WeatherText") return r.WeatherText;
    if (name == u"CeilingText") return r.CeilingText;
    if (name == u"Temperature") return QString::number(r.Temperature);
    if (name == u"Pressure") return QString::number(r.Pressure);
    // An unknown name stops the whole run, so a misspelt entry in FieldNames cannot pass by
    // comparing two empty strings.
    qFatal("unknown field %s", qPrintable(name.toString()));
}

// Wraps text in double quotes and shows CR and LF as \r and \n, so a CeilingText, which ends each
// layer with CR LF, prints on one line of the failure message.
QString quoted(const QString &text)
{
    // A copy is needed because replace changes the string in place and the parameter is const.
    QString q = text;
    return u'"' + q.replace(u"\r"_s, u"\\r"_s).replace(u"\n"_s, u"\\n"_s) + u'"';
}

// The report and its first field that differs, for a failure message.
QString difference(const QString &report, const MetarReport &actual, const MetarReport &expected)
{
    // The first field that differs wins; later differences are not listed.
    for (const char16_t *name : FieldNames) {
        const QString a = field(actual, name);
        const QString e = field(expected, name);
        if (a != e) {
            // For example: report "LFSN 061030Z 24010KT": WindSpeed is "0", expected "10".
            return u"report %1: %2 is %3, expected %4"_s.arg(quoted(report), QStringView(name), quoted(a),
                                                             quoted(e));
        }
    }
    // Empty when every listed field matches; the message only appears when the comparison it goes
    // with fails.
    return QString();
}

// Keys missing from a reference record read as an empty string or 0, the same defaults a fresh
// MetarReport holds, so the reference can leave out empty fields.
MetarReport fromJson(const QJsonObject &o)
{
    MetarReport r;
    r.Station = o[u"Station"].toString();
    r.ReportDate = o[u"ReportDate"].toString();
    r.ReportTime = o[u"ReportTime"].toString();
    r.WindDirection = o[u"WindDirection"].toString();
    r.WindSpeed = qint16(o[u"WindSpeed"].toInt());
    r.WindVariable = qint16(o[u"WindVariable"].toInt());
    r.WindRangeFrom = qint16(o[u"WindRangeFrom"].toInt());
    r.WindRangeTo = qint16(o[u"WindRangeTo"].toInt());
    r.WindGust = qint16(o[u"WindGust"].toInt());
    r.VisibilityText = o[u"VisibilityText"].toString();
    r.WeatherText = o[u"WeatherText"].toString();
    r.CeilingText = o[u"CeilingText"].toString();
    r.Temperature = qint16(o[u"Temperature"].toInt());
    r.Pressure = qint16(o[u"Pressure"].toInt());
    return r;
}

// Rows of the fields table start with "LFSN 061030Z": station, date and time.
MetarReport headed(MetarReport r)
{
    // What "LFSN 061030Z" decodes to with the December12 reference: 10:30 UTC plus one hour of
    // winter time gives 11:30 on day 06.
    r.Station = u"LFSN"_s;
    r.ReportDate = u"06/12/2026"_s;
    r.ReportTime = u"11:30"_s;
    return r;
}

// ... then most go on with "24010KT" ...
MetarReport afterWind(MetarReport r)
{
    // Sets the wind of "24010KT" and then the head; the chain afterVisibility, afterWind, headed
    // fills each field of the common start, so a row passes only its other fields through
    // designated initialisers.
    r.WindDirection = u"240"_s;
    r.WindSpeed = 10;
    return headed(std::move(r));
}

// ... and "9999".
MetarReport afterVisibility(MetarReport r)
{
    // The text that "9999" gives, the highest visibility a report writes.
    r.VisibilityText = u"supérieure à 10 Km"_s;
    return afterWind(std::move(r));
}

} // namespace

// QTest runs these private slots in declaration order; each name_data slot supplies the rows of
// the slot of the same name.
class TestDecodeMetar : public QObject
{
    Q_OBJECT

private slots:
    void workedExample();
    void corpusMatchesItsReference();
    void fields_data();
    void fields();
    void layerHeights_data();
    void layerHeights();
    void reportDate_data();
    void reportDate();
    void emptyAndBlankTexts_data();
    void emptyAndBlankTexts();
    void noStateSurvivesACall();
    void realFrenchReportsKeepTheirClouds_data();
    void realFrenchReportsKeepTheirClouds();
    void hugeAndHostileTexts();
};

// Decodes one full report and compares it field by field with a record written out in full.
void TestDecodeMetar::workedExample()
{
    const MetarReport r =
        DecodeMetar(u"LFSN 061030Z 24010KT 9999 FEW040 BKN100 08/03 Q1015 NOSIG"_s, December12);

    MetarReport expected;
    expected.Station = u"LFSN"_s;
    expected.ReportDate = u"06/12/2026"_s;
    expected.ReportTime = u"11:30"_s;  // 10:30 UTC, winter time in Nancy
    expected.WindDirection = u"240"_s;
    expected.WindSpeed = 10;
    expected.VisibilityText = u"supérieure à 10 Km"_s;
    // FEW040 and BKN100 are 4000 and 10000 feet, shown as 1200 and 3000 metres, each layer ending
    // with CR LF; NOSIG adds nothing to the record.
    expected.CeilingText = u"Quelques nuages à 1200 mètres.\r\nNuages fragmentés à 3000 mètres.\r\n"_s;
    expected.Temperature = 8;
    expected.Pressure = 1015;
    QCOMPARE(r, expected);
}

// Reads a corpus of real reports in lockstep with a JSON Lines reference: record n of the
// reference belongs to report n.
void TestDecodeMetar::corpusMatchesItsReference()
{
    // Real reports, one per line, and the whole record of each as the
    // command-line decoder printed it on 12 December 2026 (checked by hand).
    QFile reports(QStringLiteral(CORPUS_DIR "/reports.txt"));
    // CORPUS_DIR must be defined when this file is built; it names the folder of both files.
    QFile reference(QStringLiteral(CORPUS_DIR "/reports.jsonl"));
    QVERIFY(reports.open(QIODevice::ReadOnly | QIODevice::Text));
    QVERIFY(reference.open(QIODevice::ReadOnly | QIODevice::Text));
    int compared = 0;
    // Runs over the reports only; a shorter reference gives an empty line whose parse fails below,
    // and a longer one is caught after the loop.
    while (!reports.atEnd()) {
        // chopped(1) drops the line feed that readLine keeps, so the corpus must end with a line
        // feed or its last report loses its last character.
        const QString report = QString::fromUtf8(reports.readLine()).chopped(1);
        const QByteArray line = reference.readLine();
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(line, &error);
        // compared + 1 gives the one-based number of the reference record in the message.
        QVERIFY2(json.isObject(), qPrintable(u"reference line %1: %2"_s.arg(compared + 1).arg(error.errorString())));
        const MetarReport expected = fromJson(json.object());
        const MetarReport r = DecodeMetar(report, December12);
        QVERIFY2(r == expected, qPrintable(difference(report, r, expected)));

        // The facts read off the same line.
        const ObservationFacts f = observationFacts(report);
        // An empty optional becomes JSON null, as does an empty name below, so the reference
        // writes null for each fact that has no value.
        const auto number = [](std::optional<int> v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
        const auto name = [](const QString &v) { return v.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(v); };
        // Each pair names a key of the reference record and the value read off the report,
        // compared one by one so the message names the fact that differs.
        const std::pair<const char *, QJsonValue> facts[] = {
            {"VisibilityMetres", number(f.visibilityMetres)},
            {"CloudBaseFeet", number(f.cloudBaseFeet)},
            {"CeilingFeet", number(f.ceilingFeet)},
            {"ColourState", name(colourStateName(f.colourState))},
            {"FlightCategory", name(flightCategoryName(f.flightCategory))},
            {"Trend", QJsonValue(f.trend)}};
        for (const auto &[field, value] : facts) {
            const QJsonValue want = json.object().value(QLatin1StringView(field));
            // Each value is wrapped in a one-element array because QJsonDocument serialises only
            // arrays and objects; the message shows for example [1200] against [null].
            QVERIFY2(value == want, qPrintable(u"report \"%1\": %2 is %3, expected %4"_s.arg(
                                        report, QLatin1StringView(field),
                                        QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)),
                                        QString::fromUtf8(QJsonDocument(QJsonArray{want}).toJson(QJsonDocument::Compact)))));
        }
        ++compared;
    }
    QVERIFY2(reference.atEnd(), "the reference has more records than the corpus has reports");
    // Guards against an empty corpus, which would otherwise pass with nothing compared.
    QVERIFY(compared > 0);
}

// Tags joined by " / " name several checks that one row makes at once.
void TestDecodeMetar::fields_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<MetarReport>("expected");

    // Every row gives the whole record: a value written into the wrong field fails.
    auto row = [](const char *tag, const QString &report, const MetarReport &expected) {
        QTest::newRow(tag) << report << expected;
    };
    const QString head = u"LFSN 061030Z "_s;

    // Station and time
    row("station kept as it stands", u"lfsn? 061030Z"_s,
        MetarReport{.Station = u"lfsn?"_s, .ReportDate = u"06/12/2026"_s, .ReportTime = u"11:30"_s});
    row("time in Nancy's winter time", head,
        headed({}));
    row("early hour zero-padded", u"LFSN 060730Z"_s,
        MetarReport{.Station = u"LFSN"_s, .ReportDate = u"06/12/2026"_s, .ReportTime = u"08:30"_s});
    // A cut time group falls back to adding two hours: hour 10 gives 12, and the minutes are
    // copied as the single "3" that is left.
    row("cut minutes: two hours on, copied as text", u"LFSN 06103"_s,
        MetarReport{.Station = u"LFSN"_s, .ReportDate = u"06/12/2026"_s, .ReportTime = u"12:3"_s});
    // A non-digit hour leaves ReportTime empty while the day still makes the date.
    row("non-digit hour leaves time empty / non-digit hour still writes date", u"LFSN 06AB30Z"_s,
        MetarReport{.Station = u"LFSN"_s, .ReportDate = u"06/12/2026"_s});
    row("hour 22 in winter stays that day", u"LFSN 052230Z"_s,
        MetarReport{.Station = u"LFSN"_s, .ReportDate = u"05/12/2026"_s, .ReportTime = u"23:30"_s});
    // 23:30 UTC plus one hour is 00:30, so the day moves from 05 to 06.
    row("hour 23 in winter wraps to 00", u"LFSN 052330Z"_s,
        MetarReport{.Station = u"LFSN"_s, .ReportDate = u"06/12/2026"_s, .ReportTime = u"00:30"_s});

    // Wind
    row("plain wind direction / plain wind speed / 9999", head + u"24010KT 9999"_s,
        afterVisibility({}));
    // Speed 15 differs from the common head, so only headed is used and the visibility stays
    // empty.
    row("gust direction / gust speed / gust", head + u"24015G25KT"_s,
        headed({.WindDirection = u"240"_s, .WindSpeed = 15, .WindGust = 25}));
    // A later plain wind group replaces the gusty one and puts the gust back to 0.
    row("plain group after gust resets gust", head + u"24015G25KT 24010KT"_s,
        afterWind({}));
    // Calm keeps direction "000" and speed 0, and decoding goes on to the visibility.
    row("calm", head + u"00000KT 9999"_s,
        headed({.WindDirection = u"000"_s, .VisibilityText = u"supérieure à 10 Km"_s}));
    row("variable range from / variable range to / range ends wind section without decline",
        head + u"24010KT 180V240 9999"_s,
        afterVisibility({.WindRangeFrom = 180, .WindRangeTo = 240}));
    // A VRB group stores its speed negated, -3 for 03, sets WindVariable to -1 and leaves the
    // direction empty.
    row("VRB flag / VRB speed negated / VRB leaves direction", head + u"VRB03KT"_s,
        headed({.WindSpeed = -3, .WindVariable = -1}));
    // A VRB group longer than "VRB03KT" gets neither speed nor gust, only the variable flag.
    row("long VRB group: no speed / long VRB group: no gust", head + u"VRB12G25KT"_s,
        headed({.WindVariable = -1}));
    // A G anywhere in the group is read as a gust, even when the unit is MPS.
    row("G anywhere reads as gust", head + u"24005G10MPS"_s,
        headed({.WindDirection = u"240"_s, .WindSpeed = 5, .WindGust = 10}));
    // The group is not taken as wind, so it is read as temperature, its first two characters
    // giving 24, and "9999", read past its first character like Q1015, gives pressure 999.
    row("MPS declined to temperature", head + u"24005MPS 9999"_s,
        headed({.Temperature = 24, .Pressure = 999}));
    row("three-digit speed declined", head + u"240100KT 9999"_s,
        headed({.Temperature = 24, .Pressure = 999}));
    // Slashes keep the direction as "///" and the speed at 0, yet the visibility after them is
    // still read.
    row("unreadable speed keeps 0 / unreadable speed keeps direction / unreadable speed still moves on",
        head + u"/////KT 9999"_s,
        headed({.WindDirection = u"///"_s, .VisibilityText = u"supérieure à 10 Km"_s}));

    // Visibility and runway visual range
    row("5000", head + u"24010KT 5000"_s,
        afterWind({.VisibilityText = u"max 5000 mètres"_s}));
    row("leading zeros kept", head + u"24010KT 0800"_s,
        afterWind({.VisibilityText = u"max 0800 mètres"_s}));
    // CAVOK gives the same text as 9999 and skips weather and clouds, so 08/03 is read next as
    // temperature.
    row("CAVOK / CAVOK skips to temperature", head + u"24010KT CAVOK 08/03 Q1015"_s,
        afterVisibility({.Temperature = 8, .Pressure = 1015}));
    // Only the exact upper-case group without an end mark counts as CAVOK; the next row shows
    // "CAVOK=" is declined too.
    row("lower-case cavok not CAVOK", head + u"24010KT cavok"_s,
        afterWind({}));
    row("CAVOK= not CAVOK", head + u"24010KT CAVOK="_s,
        afterWind({}));
    // The digits before NDV are read as the visibility; 9999 still gives its own text.
    row("9999NDV read as its number", head + u"24010KT 9999NDV FEW040"_s,
        afterVisibility({.CeilingText = u"Quelques nuages à 1200 mètres.\r\n"_s}));
    row("4000NDV read as its number / 4000NDV keeps the clouds", head + u"24010KT 4000NDV BKN010"_s,
        afterWind({.VisibilityText = u"max 4000 mètres"_s,
            .CeilingText = u"Nuages fragmentés à 300 mètres.\r\n"_s}));
    // "////" leaves the visibility empty without stopping, so OVC005 gives 200 metres.
    row("//// visibility kept silently", head + u"24010KT //// OVC005"_s,
        afterWind({.CeilingText = u"Ciel couvert à 200 mètres.\r\n"_s}));
    // A runway visual range group is passed over and the weather after it is read.
    row("RVR then weather", head + u"24010KT 9999 R24/0600 -RA"_s,
        afterVisibility({.WeatherText = u" Pluie faible"_s}));
    row("two RVR groups keep the clouds", head + u"24010KT 0600 R24/0600 R06/0550 FG OVC002 08/08 Q1010"_s,
        afterWind({.VisibilityText = u"max 0600 mètres"_s,
            .WeatherText = u" Brouillard modéré"_s,
            .CeilingText = u"Ciel couvert à 100 mètres.\r\n"_s,
            .Temperature = 8,
            .Pressure = 1010}));
    // The second number, 1000, and the RVR group after it are both passed over, so BR and OVC004
    // are still read.
    row("minimum visibility keeps the clouds", head + u"24010KT 1400 1000 R26/1900N BR OVC004 08/08"_s,
        afterWind({.VisibilityText = u"max 1400 mètres"_s,
            .WeatherText = u" Brume modérée"_s,
            .CeilingText = u"Ciel couvert à 100 mètres.\r\n"_s,
            .Temperature = 8}));
    row("minimum visibility with direction", head + u"24010KT 1400 1000SW BR"_s,
        afterWind({.VisibilityText = u"max 1400 mètres"_s, .WeatherText = u" Brume modérée"_s}));
    row("RVR without visibility", head + u"24010KT R24/0600 BR"_s,
        afterWind({.WeatherText = u" Brume modérée"_s}));

    // Present weather
    row("-RA", head + u"24010KT 9999 -RA"_s,
        afterVisibility({.WeatherText = u" Pluie faible"_s}));
    row("RA", head + u"24010KT 9999 RA"_s,
        afterVisibility({.WeatherText = u" Pluie modérée"_s}));
    row("+RA", head + u"24010KT 9999 +RA"_s,
        afterVisibility({.WeatherText = u" Pluie importante"_s}));
    row("FG masculine", head + u"24010KT 9999 FG"_s,
        afterVisibility({.WeatherText = u" Brouillard modéré"_s}));
    row("+FG masculine", head + u"24010KT 9999 +FG"_s,
        afterVisibility({.WeatherText = u" Brouillard important"_s}));
    row("-RA BR", head + u"24010KT 9999 -RA BR"_s,
        afterVisibility({.WeatherText = u" Pluie faible Brume modérée"_s}));
    // With TS and RA in one group, only the rain shows.
    row("+TSRA is rain", head + u"24010KT 9999 +TSRA"_s,
        afterVisibility({.WeatherText = u" Pluie importante"_s}));
    row("-SHRA", head + u"24010KT 9999 -SHRA"_s,
        afterVisibility({.WeatherText = u" Averse faible"_s}));
    row("SHSN", head + u"24010KT 9999 SHSN"_s,
        afterVisibility({.WeatherText = u" Chute de Neige modérée"_s}));
    // With rain and snow in one group, the snow shows.
    row("-RASN is snow", head + u"24010KT 9999 -RASN"_s,
        afterVisibility({.WeatherText = u" Neige faible"_s}));
    row("FZRA is rain", head + u"24010KT 9999 FZRA"_s,
        afterVisibility({.WeatherText = u" Pluie modérée"_s}));
    row("FZDZ", head + u"24010KT 9999 FZDZ"_s,
        afterVisibility({.WeatherText = u" Bruine modérée"_s}));
    row("TSGR", head + u"24010KT 9999 TSGR"_s,
        afterVisibility({.WeatherText = u" Grêle modérée"_s}));
    row("VCSH", head + u"24010KT 9999 VCSH"_s,
        afterVisibility({.WeatherText = u" Averse modérée"_s}));
    row("VCTS", head + u"24010KT 9999 VCTS"_s,
        afterVisibility({.WeatherText = u" Orage modéré"_s}));
    row("+TS", head + u"24010KT 9999 +TS"_s,
        afterVisibility({.WeatherText = u" Orage important"_s}));
    row("VCFG keeps its text", head + u"24010KT 9999 VCFG"_s,
        afterVisibility({.WeatherText = u" Brouillard modéré"_s}));
    // FZ alone gives " Neige fondue" with no intensity word.
    row("FZ alone", head + u"24010KT 9999 FZ"_s,
        afterVisibility({.WeatherText = u" Neige fondue"_s}));
    // VV/// in the weather place gives " Brouillard" with no intensity and no cloud text.
    row("VV/// is fog", head + u"24010KT 0100 VV///"_s,
        afterWind({.VisibilityText = u"max 0100 mètres"_s, .WeatherText = u" Brouillard"_s}));
    row("final -RA= still read", head + u"24010KT 9999 -RA="_s,
        afterVisibility({.WeatherText = u" Pluie faible"_s}));
    // Lower-case weather is declined and adds nothing; the fields after it stay empty.
    row("lower-case sn declined", head + u"24010KT 9999 sn"_s,
        afterVisibility({}));
    // HZ adds no text but does not stop the clouds, temperature and pressure after it.
    row("HZ kept silently / HZ keeps the clouds", head + u"24010KT 3000 HZ BKN020 12/08 Q1013="_s,
        afterWind({.VisibilityText = u"max 3000 mètres"_s,
            .CeilingText = u"Nuages fragmentés à 600 mètres.\r\n"_s,
            .Temperature = 12,
            .Pressure = 1013}));
    row("FU and -UP kept", head + u"24010KT 3000 FU -UP SCT030 12/08"_s,
        afterWind({.VisibilityText = u"max 3000 mètres"_s,
            .CeilingText = u"Nuages épars à 900 mètres.\r\n"_s,
            .Temperature = 12}));
    // The "//" of an automatic station adds no weather and the layer after it is read.
    row("// of an automatic station", head + u"24010KT 9999 // BKN010 12/08"_s,
        afterVisibility({.CeilingText = u"Nuages fragmentés à 300 mètres.\r\n"_s, .Temperature = 12}));
    row("no weather leaves text empty", head + u"24010KT 9999 FEW040"_s,
        afterVisibility({.CeilingText = u"Quelques nuages à 1200 mètres.\r\n"_s}));

    // Clouds
    row("FEW015 BKN040", head + u"24010KT 9999 FEW015 BKN040"_s,
        afterVisibility({.CeilingText = u"Quelques nuages à 500 mètres.\r\nNuages fragmentés à 1200 mètres.\r\n"_s}));
    row("OVC002", head + u"24010KT 9999 OVC002"_s,
        afterVisibility({.CeilingText = u"Ciel couvert à 100 mètres.\r\n"_s}));
    // Above the ground but under 50 m: the metres to the ten, not "0 mètres".
    row("SCT001 at 30 m", head + u"24010KT 9999 SCT001"_s,
        afterVisibility({.CeilingText = u"Nuages épars à 30 mètres.\r\n"_s}));
    row("OVC001 at 30 m", head + u"24010KT 0200 FG OVC001"_s,
        afterWind({.VisibilityText = u"max 0200 mètres"_s,
            .WeatherText = u" Brouillard modéré"_s,
            .CeilingText = u"Ciel couvert à 30 mètres.\r\n"_s}));
    // Only a height of 000 shows 0 metres; 001 shows 30, as the row above asserts.
    row("OVC000 on the ground stays 0", head + u"24010KT 9999 OVC000"_s,
        afterVisibility({.CeilingText = u"Ciel couvert à 0 mètres.\r\n"_s}));
    // The CB suffix is dropped; only the height and cover show.
    row("BKN020CB", head + u"24010KT 9999 BKN020CB"_s,
        afterVisibility({.CeilingText = u"Nuages fragmentés à 600 mètres.\r\n"_s}));
    // NSC gives a leading blank and no CR LF, unlike a layer.
    row("NSC", head + u"24010KT 9999 NSC"_s,
        afterVisibility({.CeilingText = u" Ciel dégagé"_s}));
    // SKC's text has no line end, so the next layer's text follows it directly.
    row("SKC FEW030", head + u"24010KT 9999 SKC FEW030"_s,
        afterVisibility({.CeilingText = u" Ciel clairQuelques nuages à 900 mètres.\r\n"_s}));
    row("lower-case bkn020 declined", head + u"24010KT 9999 bkn020"_s,
        afterVisibility({}));
    row("final OVC010= decoded", head + u"24010KT 9999 OVC010="_s,
        afterVisibility({.CeilingText = u"Ciel couvert à 300 mètres.\r\n"_s}));
    // With the end mark, SKC adds nothing, unlike NSC without one.
    row("final SKC= adds nothing", head + u"24010KT 9999 SKC="_s,
        afterVisibility({}));
    row("BKN/// height unknown", head + u"24010KT 9999 BKN///"_s,
        afterVisibility({.CeilingText = u"Nuages fragmentés à hauteur inconnue.\r\n"_s}));
    // A cover with no height says "hauteur inconnue" rather than repeating the 600 metres of the
    // layer before.
    row("bare FEW after a layer: no height reused", head + u"24010KT 9999 SCT020 FEW"_s,
        afterVisibility({.CeilingText = u"Nuages épars à 600 mètres.\r\nQuelques nuages à hauteur inconnue.\r\n"_s}));
    row("vertical visibility VV001 at 30 m", head + u"24010KT 0100 FG VV001"_s,
        afterWind({.VisibilityText = u"max 0100 mètres"_s,
            .WeatherText = u" Brouillard modéré"_s,
            .CeilingText = u"Ciel invisible, visibilité verticale à 30 mètres.\r\n"_s}));
    row("vertical visibility VV000 stays 0", head + u"24010KT 0100 FG VV000"_s,
        afterWind({.VisibilityText = u"max 0100 mètres"_s,
            .WeatherText = u" Brouillard modéré"_s,
            .CeilingText = u"Ciel invisible, visibilité verticale à 0 mètres.\r\n"_s}));
    row("vertical visibility 300 m", head + u"24010KT 0100 FG VV010 M01/M01"_s,
        afterWind({.VisibilityText = u"max 0100 mètres"_s,
            .WeatherText = u" Brouillard modéré"_s,
            .CeilingText = u"Ciel invisible, visibilité verticale à 300 mètres.\r\n"_s,
            .Temperature = -1}));
    // NCD adds no cloud text, and neither 08/03 nor Q1015 reaches the record.
    row("NCD still cascades", head + u"24010KT 9999 NCD 08/03 Q1015"_s,
        afterVisibility({}));

    // Temperature and pressure
    row("08/03 temperature", head + u"24010KT 9999 FEW040 08/03 Q1015"_s,
        afterVisibility({.CeilingText = u"Quelques nuages à 1200 mètres.\r\n"_s,
            .Temperature = 8,
            .Pressure = 1015}));
    row("M02/M05 temperature / Q0998 pressure", head + u"24010KT 9999 FEW040 M02/M05 Q0998"_s,
        afterVisibility({.CeilingText = u"Quelques nuages à 1200 mètres.\r\n"_s,
            .Temperature = -2,
            .Pressure = 998}));
    // M00 is minus zero, which stays 0.
    row("M00/M02", head + u"24010KT 9999 FEW040 M00/M02"_s,
        afterVisibility({.CeilingText = u"Quelques nuages à 1200 mètres.\r\n"_s}));
    row("15/M01", head + u"24010KT 9999 FEW040 15/M01"_s,
        afterVisibility({.CeilingText = u"Quelques nuages à 1200 mètres.\r\n"_s, .Temperature = 15}));
    // An A group is kept as written, 2992, with no change of unit.
    row("A2992", head + u"24010KT 9999 FEW040 15/M01 A2992"_s,
        afterVisibility({.CeilingText = u"Quelques nuages à 1200 mètres.\r\n"_s,
            .Temperature = 15,
            .Pressure = 2992}));
    // A final line feed, an end mark or both are stripped before the pressure is read.
    row("pressure before line feed", head + u"24010KT 9999 08/03 Q1015\n"_s,
        afterVisibility({.Temperature = 8, .Pressure = 1015}));
    row("pressure with end mark", head + u"24010KT 9999 08/03 Q1015="_s,
        afterVisibility({.Temperature = 8, .Pressure = 1015}));
    row("pressure with end mark and line feed", head + u"24010KT 9999 08/03 Q1015=\n"_s,
        afterVisibility({.Temperature = 8, .Pressure = 1015}));
    // An end mark on the temperature keeps that value but stops decoding, so Q1015 is not read.
    row("end mark on temperature stops / end mark on temperature keeps it", head + u"24010KT 9999 08/03= Q1015"_s,
        afterVisibility({.Temperature = 8}));
    // Only the first pressure group counts.
    row("groups after pressure ignored", head + u"24010KT 9999 08/03 Q1015 Q0999"_s,
        afterVisibility({.Temperature = 8, .Pressure = 1015}));
    // Without a temperature group, Q1015 takes its place and neither temperature nor pressure gets
    // a value.
    row("missing temperature: pressure read as temperature", head + u"24010KT 9999 FEW040 Q1015 NOSIG"_s,
        afterVisibility({.CeilingText = u"Quelques nuages à 1200 mètres.\r\n"_s}));
    // "/////" gives temperature 0 and the pressure after it is still read.
    row("///// temperature", head + u"24010KT 9999 ///// Q1015"_s,
        afterVisibility({.Pressure = 1015}));
    // A trailing blank leaves an empty group in the pressure place, so pressure stays 0.
    row("trailing blank: empty pressure", head + u"24010KT 9999 08/03 "_s,
        afterVisibility({.Temperature = 8}));

    // The loop
    row("double blank stops the decoding", head + u"24010KT  9999 FEW040"_s,
        afterWind({}));
    row("end mark on a wind group stops", head + u"24010KT= 9999"_s,
        afterWind({}));
    // An unknown group takes the place of the clouds and what follows, so nothing after the
    // visibility reaches the record.
    row("unknown group still cascades / unknown group read as temperature",
        head + u"24010KT 9999 XYZ FEW040 08/03 Q1015"_s,
        afterVisibility({}));
}

void TestDecodeMetar::fields()
{
    QFETCH(QString, report);
    QFETCH(MetarReport, expected);
    const MetarReport r = DecodeMetar(report, December12);
    QVERIFY2(r == expected, qPrintable(difference(report, r, expected)));
}

void TestDecodeMetar::layerHeights_data()
{
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("metres");
    // Heights are hundreds of feet; the metres match feet times 0.3048 to the nearest hundred, 025
    // being 762 metres shown as 800, except for the below-50-metre case, 001 shown as 30.
    const char *rows[][2] = {{"000", "0"}, {"001", "30"}, {"002", "100"}, {"005", "200"}, {"010", "300"},
                             {"015", "500"}, {"020", "600"}, {"025", "800"}, {"030", "900"},
                             {"040", "1200"}, {"050", "1500"}, {"100", "3000"}, {"250", "7600"},
                             {"999", "30400"}};
    for (const auto &row : rows)
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
}

void TestDecodeMetar::layerHeights()
{
    QFETCH(QString, height);
    QFETCH(QString, metres);
    // Each height goes into an OVC group placed after the common head.
    const MetarReport r = DecodeMetar(u"LFSN 061030Z 24010KT 9999 OVC"_s + height, December12);
    QCOMPARE(r.CeilingText, u"Ciel couvert à "_s + metres + u" mètres.\r\n"_s);
}

void TestDecodeMetar::reportDate_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QDate>("reference");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");

    // Winter: UTC+1.
    QTest::newRow("same month") << u"061030Z"_s << December12 << u"06/12/2026"_s << u"11:30"_s;
    QTest::newRow("today") << u"121030Z"_s << December12 << u"12/12/2026"_s << u"11:30"_s;
    // Day 30 is later than the reference's day 1, so it is placed in the month before.
    QTest::newRow("day later than today is last month")
        << u"301030Z"_s << QDate(2026, 12, 1) << u"30/11/2026"_s << u"11:30"_s;
    // The month before the reference has no day 31, so the day lands one month further back.
    QTest::newRow("previous month lacks the day")
        << u"311030Z"_s << QDate(2026, 12, 1) << u"31/10/2026"_s << u"11:30"_s;
    QTest::newRow("across the year") << u"311030Z"_s << QDate(2027, 1, 1) << u"31/12/2026"_s << u"11:30"_s;
    // The month before the reference lacks day 29, so the day lands one month further back.
    QTest::newRow("29 February back to a leap year")
        << u"291030Z"_s << QDate(2025, 3, 1) << u"29/01/2025"_s << u"11:30"_s;
    QTest::newRow("2330Z on 31 December moves to the new year")
        << u"312330Z"_s << QDate(2026, 12, 31) << u"01/01/2027"_s << u"00:30"_s;
    // Day 31 is later than day 12 and the month before lacks it, so it goes back two months; 23:30
    // UTC plus one hour then moves the date to the next day.
    QTest::newRow("2330Z on 31 October moves to November")
        << u"312330Z"_s << December12 << u"01/11/2026"_s << u"00:30"_s;
    QTest::newRow("2230Z in winter stays that day")
        << u"302230Z"_s << QDate(2026, 12, 1) << u"30/11/2026"_s << u"23:30"_s;
    QTest::newRow("2159Z") << u"052159Z"_s << December12 << u"05/12/2026"_s << u"22:59"_s;

    // Summer: UTC+2, from the last Sunday of March to the last Sunday of
    // October, 01:00 UTC both (29 March and 25 October in 2026).
    QTest::newRow("summer") << u"151030Z"_s << QDate(2026, 7, 20) << u"15/07/2026"_s << u"12:30"_s;
    // Summer adds two hours, so 22:30 UTC becomes 00:30 of the next day.
    QTest::newRow("2230Z in summer is the next day")
        << u"302230Z"_s << QDate(2026, 7, 31) << u"31/07/2026"_s << u"00:30"_s;
    QTest::newRow("2300Z on 30 June is 1 July") << u"302300Z"_s << QDate(2026, 7, 2) << u"01/07/2026"_s
                                               << u"01:00"_s;
    QTest::newRow("a minute before summer time")
        << u"290059Z"_s << QDate(2026, 3, 30) << u"29/03/2026"_s << u"01:59"_s;
    // At 01:00 UTC the offset turns from one hour to two, so 00:59 shows 01:59 and 01:00 shows
    // 03:00.
    QTest::newRow("summer time begins") << u"290100Z"_s << QDate(2026, 3, 30) << u"29/03/2026"_s << u"03:00"_s;
    QTest::newRow("a minute before winter time")
        << u"250059Z"_s << QDate(2026, 10, 26) << u"25/10/2026"_s << u"02:59"_s;
    // At 01:00 UTC the offset turns back to one hour, so 00:59 shows 02:59 and 01:00 shows 02:00.
    QTest::newRow("winter time begins") << u"250100Z"_s << QDate(2026, 10, 26) << u"25/10/2026"_s << u"02:00"_s;
    QTest::newRow("Sunday before the last of March is winter")
        << u"221200Z"_s << QDate(2026, 3, 30) << u"22/03/2026"_s << u"13:00"_s;
    QTest::newRow("summer time begins in 2027 on 28 March")
        << u"280100Z"_s << QDate(2027, 3, 28) << u"28/03/2027"_s << u"03:00"_s;

    // A piece that is not valid keeps the plain rule: two hours on.
    QTest::newRow("odd day text kept") << u"AB1030Z"_s << December12 << u"AB/12/2026"_s << u"12:30"_s;
    QTest::newRow("day 00 kept as text") << u"001030Z"_s << December12 << u"00/12/2026"_s << u"12:30"_s;
    // Hour 24 is not valid, so the fallback adds two hours without moving the day: 26:30.
    QTest::newRow("hour 24 is not an hour") << u"062430Z"_s << December12 << u"06/12/2026"_s << u"26:30"_s;
    QTest::newRow("minute 60 is not a minute") << u"061060Z"_s << December12 << u"06/12/2026"_s << u"12:60"_s;
    // The cut group "0523" has hour 23; two hours on gives 01 and moves day 05 to 06, with empty
    // minutes.
    QTest::newRow("2330Z with a cut minute still rolls the day")
        << u"0523"_s << December12 << u"06/12/2026"_s << u"01:"_s;
}

void TestDecodeMetar::reportDate()
{
    QFETCH(QString, group);
    QFETCH(QDate, reference);
    // The group sits between a station and a wind group, as in a real report; QTEST reads the
    // expected values from the named columns.
    const MetarReport r = DecodeMetar(u"LFSN "_s + group + u" 24010KT"_s, reference);
    QTEST(r.ReportDate, "date");
    QTEST(r.ReportTime, "time");
}

void TestDecodeMetar::emptyAndBlankTexts_data()
{
    QTest::addColumn<QString>("report");
    // Each of these gives a default record; a leading blank makes the first group empty, which
    // ends decoding as a double blank does.
    QTest::newRow("empty") << QString();
    QTest::newRow("single blank") << u" "_s;
    QTest::newRow("leading blank") << u" LFSN 061030Z 24010KT 9999"_s;
}

void TestDecodeMetar::emptyAndBlankTexts()
{
    QFETCH(QString, report);
    QCOMPARE(DecodeMetar(report, December12), MetarReport());
}

// The later report is decoded alone first, so alone cannot carry anything from an earlier call.
void TestDecodeMetar::noStateSurvivesACall()
{
    // A layer whose height is unknown must not show the height of the report before.
    const QString earlier = u"LFSN 061030Z 24010KT 9999 OVC250 08/03 Q1015"_s;
    const QString later = u"LFSF 061030Z 24010KT 9999 BKN/// 08/03 Q1015"_s;
    const MetarReport alone = DecodeMetar(later, December12);
    // The result is discarded; this call only gives the decoder a known height for any state it
    // might keep.
    DecodeMetar(earlier, December12);
    QCOMPARE(DecodeMetar(later, December12), alone);
    QCOMPARE(alone.CeilingText, u"Nuages fragmentés à hauteur inconnue.\r\n"_s);
}

void TestDecodeMetar::realFrenchReportsKeepTheirClouds_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<MetarReport>("expected");

    // AUTO is passed over and the final line feed stripped.
    QTest::newRow("AUTO, two layers")
        << u"LFSN 121100Z AUTO 24010KT 9999 FEW040 BKN100 08/03 Q1015\n"_s
        << MetarReport{.Station = u"LFSN"_s, .ReportDate = u"12/12/2026"_s, .ReportTime = u"12:00"_s,
                       .WindDirection = u"240"_s, .WindSpeed = 10,
                       .VisibilityText = u"supérieure à 10 Km"_s,
                       .CeilingText = u"Quelques nuages à 1200 mètres.\r\nNuages fragmentés à 3000 mètres.\r\n"_s,
                       .Temperature = 8, .Pressure = 1015};
    QTest::newRow("AUTO, minimum visibility, RVR, mist")
        << u"LFSO 120700Z AUTO 00000KT 1400 1000 R26/1900N BR OVC004 02/02 Q1021="_s
        << MetarReport{.Station = u"LFSO"_s, .ReportDate = u"12/12/2026"_s, .ReportTime = u"08:00"_s,
                       .WindDirection = u"000"_s,
                       .VisibilityText = u"max 1400 mètres"_s, .WeatherText = u" Brume modérée"_s,
                       .CeilingText = u"Ciel couvert à 100 mètres.\r\n"_s,
                       .Temperature = 2, .Pressure = 1021};
    // The /// cloud-type suffix is dropped, so SCT025 still gives 800 metres.
    QTest::newRow("AUTO, NDV, not observed weather and cloud type")
        << u"LFSF 121200Z AUTO 27012G24KT 240V300 9999NDV // SCT025/// BKN040 11/05 Q1009"_s
        << MetarReport{.Station = u"LFSF"_s, .ReportDate = u"12/12/2026"_s, .ReportTime = u"13:00"_s,
                       .WindDirection = u"270"_s, .WindSpeed = 12, .WindRangeFrom = 240, .WindRangeTo = 300,
                       .WindGust = 24, .VisibilityText = u"supérieure à 10 Km"_s,
                       .CeilingText = u"Nuages épars à 800 mètres.\r\nNuages fragmentés à 1200 mètres.\r\n"_s,
                       .Temperature = 11, .Pressure = 1009};
    // COR is passed over, and FZFG gives the same text as FG.
    QTest::newRow("COR, freezing fog, vertical visibility")
        << u"LFSN 120600Z COR 00000KT 0150 R21/0300N FZFG VV001 M03/M03 Q1030 NOSIG"_s
        << MetarReport{.Station = u"LFSN"_s, .ReportDate = u"12/12/2026"_s, .ReportTime = u"07:00"_s,
                       .WindDirection = u"000"_s,
                       .VisibilityText = u"max 0150 mètres"_s, .WeatherText = u" Brouillard modéré"_s,
                       .CeilingText = u"Ciel invisible, visibilité verticale à 30 mètres.\r\n"_s,
                       .Temperature = -3, .Pressure = 1030};
}

void TestDecodeMetar::realFrenchReportsKeepTheirClouds()
{
    QFETCH(QString, report);
    QFETCH(MetarReport, expected);
    const MetarReport r = DecodeMetar(report, December12);
    QVERIFY2(r == expected, qPrintable(difference(report, r, expected)));
}

void TestDecodeMetar::hugeAndHostileTexts()
{
    // Far more groups than a 16-bit index counts: every layer is written.
    QString many = u"LFSN 061030Z 24010KT 9999"_s;
    // 70000 is more than 65535, the largest count a 16-bit unsigned index holds.
    const int layers = 70000;
    for (int i = 0; i < layers; ++i)
        many += u" FEW040"_s;
    const MetarReport r = DecodeMetar(many + u" 08/03 Q1015"_s, December12);
    // Each layer ends with one CR LF, so their count equals the number of layers.
    QCOMPARE(r.CeilingText.count(u"\r\n"), layers);
    // The pressure after all layers is still read.
    QCOMPARE(r.Pressure, qint16(1015));

    // One enormous group, and a run of blanks.
    QCOMPARE(DecodeMetar(u"LFSN 061030Z "_s + QString(200000, u'G'), December12).WindGust, qint16(0));
    QCOMPARE(DecodeMetar(QString(100000, u' '), December12), MetarReport());

    // Random texts built from the report alphabet never crash.
    const QString alphabet = u"0123456789 /=+-MQKTGVRBNFEWSCOVAUZ\r\n\t\u00e9\u20ac"_s;
    // A fixed seed makes the same texts each run, so a crash can be repeated.
    QRandomGenerator rng(20261212);
    for (int n = 0; n < 3000; ++n) {
        QString text;
        // Lengths run from 0 to 119 characters.
        const int length = rng.bounded(120);
        for (int i = 0; i < length; ++i)
            text += alphabet[rng.bounded(alphabet.size())];
        DecodeMetar(text, December12);
        // With a valid head in front, the random text also reaches the sections after station and
        // time.
        DecodeMetar(u"LFSN 061030Z "_s + text, December12);
    }
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this file.
QTEST_GUILESS_MAIN(TestDecodeMetar)
#include "tst_decodemetar.moc"
