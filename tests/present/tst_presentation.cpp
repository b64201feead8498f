/*
 * Checks the two texts a station panel shows and the table of last results per station.
 * composePanelEntries builds a visibility entry and a ceiling entry from a label and a
 * MetarReport, each starting with the label, date and time. StationResults.store files reports by
 * index; a later call for the same index replaces the earlier one.
 */
#include "metarreport.h"
#include "panelentries.h"
#include "stationresults.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Date and time are fixed so only the two texts differ between rows; the head built in
// panelEntries_data relies on these values.
MetarReport report(const QString &visibility, const QString &ceiling)
{
    MetarReport r;
    r.ReportDate = u"12/04/2007"_s;
    r.ReportTime = u"11:30"_s;
    r.VisibilityText = visibility;
    r.CeilingText = ceiling;
    return r;
}

} // namespace

class TestPresentation : public QObject
{
    Q_OBJECT

private slots:
    void panelEntries_data();
    void panelEntries();
    void resultsKeepTheLastReportOfEachStation();
};

void TestPresentation::panelEntries_data()
{
    QTest::addColumn<QString>("ceiling");
    QTest::addColumn<QString>("visibilityEntry");
    QTest::addColumn<QString>("ceilingEntry");

    // The label passed in ends in one blank and the expected head has two, so composing the entry
    // adds a blank after the label.
    const QString head = u"Nancy  12/04/2007 - 11:30\r\n"_s;
    // An empty ceiling must come out as the no-significant-cloud text, and both entries here close
    // with two line breaks.
    QTest::newRow("no cloud") << QString() << head + u"supérieure à 10 Km\r\n\r\n"_s
                              << head + u"Pas de Nuage significatif\r\n\r\n"_s;
    QTest::newRow("two layers end with their own line break")
        << u"Quelques nuages à 500 mètres.\r\nNuages fragmentés à 1200 mètres.\r\n"_s
        << head + u"supérieure à 10 Km\r\n\r\n"_s
        << head + u"Quelques nuages à 500 mètres.\r\nNuages fragmentés à 1200 mètres.\r\n\r\n"_s;
    // A clear-sky text gets a single line break, not the two added after other ceilings.
    QTest::newRow("clear sky indicator has no line break")
        << u" Ciel dégagé"_s << head + u"supérieure à 10 Km\r\n\r\n"_s << head + u" Ciel dégagé\r\n"_s;
}

void TestPresentation::panelEntries()
{
    QFETCH(QString, ceiling);
    const PanelEntries entries = composePanelEntries(u"Nancy ", report(u"supérieure à 10 Km"_s, ceiling));
    QTEST(entries.visibility, "visibilityEntry");
    QTEST(entries.ceiling, "ceilingEntry");
}

void TestPresentation::resultsKeepTheLastReportOfEachStation()
{
    StationResults results;
    results.store(0, report(u"max 5000 mètres"_s, u"Ciel couvert à 300 mètres.\r\n"_s));
    MetarReport second = report(u"supérieure à 10 Km"_s, QString());
    second.ReportTime = u"12:30"_s;
    results.store(0, second);
    results.store(2, report(u"max 0800 mètres"_s, u" Ciel clair"_s));
    results.store(11, second);  // outside the tables: ignored
    results.store(-1, second);

    // Index 0 was stored twice, so its time and visibility come from the second report.
    QCOMPARE(results.ResultTime[0], u"12:30"_s);
    QCOMPARE(results.ResultVisibility[0], u"supérieure à 10 Km"_s);
    // Here the empty ceiling is stored as the no-cloud text with a leading blank, unlike the panel
    // entry's text.
    QCOMPARE(results.ResultCeiling[0], u" Pas de Nuage significatif"_s);
    // Index 1 was never stored, so its date stays empty.
    QCOMPARE(results.ResultDate[1], QString());
    QCOMPARE(results.ResultVisibility[2], u"max 0800 mètres"_s);
    QCOMPARE(results.ResultCeiling[2], u" Ciel clair"_s);
}

QTEST_GUILESS_MAIN(TestPresentation)
#include "tst_presentation.moc"
