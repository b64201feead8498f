/*
 * Tests the station catalogue reader. parseStationCatalogue turns the list's text into
 * CatalogueStation records, and readStationCatalogue reads the same list from a gzip file and
 * returns an error naming the path when it cannot. searchStations ranks stations for a typed
 * query, and isStationCode tells a typed code from other text. Most cases parse one fixture, so
 * the indexes they use (Nancy at 0, Épinal at 2, Sauðárkrókur at 7) follow from that file's order
 * after filtering. The installed-list case runs only where that list can be read, and is skipped
 * otherwise.
 */
#include "stationcatalogue.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray fixture()
{
    QFile file(QStringLiteral(CIRROLINK_STATIONS_FIXTURE));
    // qFatal ends the whole test process rather than failing one case, since nearly every case
    // depends on the fixture.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the fixture");
    return file.readAll();
}

QStringList codes(const QList<CatalogueStation> &stations)
{
    // Reduces stations to their codes, in order, so one QCOMPARE checks a whole result and prints
    // the full list when it differs.
    QStringList list;
    for (const CatalogueStation &s : stations)
        list.append(s.code);
    return list;
}

} // namespace

class TestStationCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void readsTheListsFormat();
    void readsTheGzipFile();
    void missingOrDamagedFileIsSaid_data();
    void missingOrDamagedFileIsSaid();
    void searchFindsWhatAPersonExpects_data();
    void searchFindsWhatAPersonExpects();
    void searchOnTheInstalledList_data();
    void searchOnTheInstalledList();
    void typedCodes_data();
    void typedCodes();
    void hostileNamesAreCleaned();
};

void TestStationCatalogue::readsTheListsFormat()
{
    const auto stations = parseStationCatalogue(QString::fromUtf8(fixture()));
    // The section with a seven-letter code and the one without a description are left out.
    QCOMPARE(codes(stations), (QStringList{u"LFSN"_s, u"LFJL"_s, u"LFSG"_s, u"LFST"_s, u"ELLX"_s, u"AGGG"_s,
                                           u"LFJR"_s, u"BIKR"_s, u"EPMO"_s}));

    const CatalogueStation &nancy = stations.at(0);
    QCOMPARE(nancy.name, u"Nancy / Essey"_s);
    QCOMPARE(nancy.country, u"France"_s);
    // A distance of 0 for Nancy itself shows that distances are measured from this station.
    QCOMPARE(kilometresFromNancy(nancy), 0);

    // The country's ISO code is named, the region code before it dropped; accents kept.
    const CatalogueStation &epinal = stations.at(2);
    QCOMPARE(epinal.name, u"Épinal-Mirecourt Airport, Épinal/Mirecourt"_s);
    QCOMPARE(epinal.country, u"France"_s);
    QCOMPARE(stations.at(7).name, u"Sauðárkrókur Airport, Sauðárkrókur"_s);
    QCOMPARE(stations.at(7).country, u"Iceland"_s);

    // A broken line inside a section leaves the rest of it readable.
    QCOMPARE(stations.at(3).name, u"Strasbourg"_s);
    // The result is empty when a station has no usable location, so presence is checked before the
    // value is read; the 100 to 110 range allows for rounding instead of one exact figure.
    const auto strasbourg = kilometresFromNancy(stations.at(3));
    QVERIFY(strasbourg && *strasbourg > 100 && *strasbourg < 110);  // about 105 km

    // "None" and a location that does not read are no location.
    QCOMPARE(stations.at(5).name, u"station sans nom"_s);
    QCOMPARE(stations.at(5).country, u"Solomon Islands"_s);
    QVERIFY(!kilometresFromNancy(stations.at(5)));
    // Indexes 5 and 6 are AGGG and LFJR in the expected code list, the two stations without a
    // location.
    QVERIFY(!kilometresFromNancy(stations.at(6)));
}

void TestStationCatalogue::readsTheGzipFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"stations.gz"_s);
    // The file is written through zlib, so the reader is tested on a real compressed stream;
    // QTemporaryDir deletes it when the case ends.
    gzFile gz = gzopen(QFile::encodeName(path).constData(), "wb");
    QVERIFY(gz);
    const QByteArray bytes = fixture();
    // gzwrite returns the count of uncompressed bytes it took, so equality with the fixture size
    // shows that nothing was dropped; gzclose then flushes the compressed tail before the file is
    // read.
    QCOMPARE(gzwrite(gz, bytes.constData(), unsigned(bytes.size())), int(bytes.size()));
    gzclose(gz);

    const StationCatalogue catalogue = readStationCatalogue(path);
    QVERIFY2(catalogue.error.isEmpty(), qPrintable(catalogue.error));
    // Nine is the count of codes that readsTheListsFormat expects, so the gzip path filters
    // exactly as parsing the text does.
    QCOMPARE(catalogue.stations.size(), 9);
    QCOMPARE(catalogue.stations.at(2).name, u"Épinal-Mirecourt Airport, Épinal/Mirecourt"_s);
}

void TestStationCatalogue::missingOrDamagedFileIsSaid_data()
{
    QTest::addColumn<QByteArray>("content");  // empty: no file at all
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QByteArray() << u"introuvable"_s;
    // These twelve bytes are written exactly as they are; the reader must call the file damaged
    // and give no partial list.
    QTest::newRow("cut gzip") << QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x8b\xce", 12) << u"abîmée"_s;
    // A file that reads but holds only a comment and an empty section must still fail, with its
    // own reason.
    QTest::newRow("no station in it") << QByteArray("# nothing\n[a]\n") << u"aucune station"_s;
}

void TestStationCatalogue::missingOrDamagedFileIsSaid()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"stations.gz"_s);
    // For the missing row, nothing is written, so the path does not exist at all.
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const StationCatalogue catalogue = readStationCatalogue(path);
    QVERIFY(catalogue.stations.isEmpty());
    // Each failure must give no stations and an error holding both the reason and the path, so a
    // person can tell which file is at fault.
    QVERIFY2(catalogue.error.contains(reason), qPrintable(catalogue.error));
    QVERIFY(catalogue.error.contains(path));
}

void TestStationCatalogue::searchFindsWhatAPersonExpects_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("first");  // the results must begin with these

    QTest::newRow("code, any case") << u"lfsg"_s << QStringList{u"LFSG"_s};
    // Both codes share the prefix; the expected order puts LFJL before LFJR, as the row's name
    // asks.
    QTest::newRow("code prefix, nearest first") << u"LFJ"_s << QStringList{u"LFJL"_s, u"LFJR"_s};
    QTest::newRow("name without its accent") << u"epinal"_s << QStringList{u"LFSG"_s};
    QTest::newRow("name with another accent") << u"ÉPINAL"_s << QStringList{u"LFSG"_s};
    QTest::newRow("word inside a compound name") << u"metz"_s << QStringList{u"LFJL"_s};
    // LFSN, whose name holds the query as a whole word, must rank ahead of LFJL, where the query
    // is only part of a word.
    QTest::newRow("a word of the name before a part of one") << u"nancy"_s << QStringList{u"LFSN"_s, u"LFJL"_s};
    QTest::newRow("every word must match") << u"metz lorraine"_s << QStringList{u"LFJL"_s};
    QTest::newRow("letters of another alphabet folded") << u"saudarkrokur"_s << QStringList{u"BIKR"_s};
    QTest::newRow("nothing") << u"zzzz"_s << QStringList{};
    QTest::newRow("blank") << u"   "_s << QStringList{};
}

void TestStationCatalogue::searchFindsWhatAPersonExpects()
{
    QFETCH(QString, query);
    QFETCH(QStringList, first);
    const auto found = codes(searchStations(parseStationCatalogue(QString::fromUtf8(fixture())), query));
    // Only the head of the results is compared, so later matches are free; when first is empty,
    // mid gives an empty list that always compares equal, which is why the next check exists.
    QCOMPARE(found.mid(0, first.size()), first);
    if (first.isEmpty())
        QVERIFY(found.isEmpty());
}

// The same questions of the list Debian installs, when it is there.
void TestStationCatalogue::searchOnTheInstalledList_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("first");
    QTest::newRow("metz") << u"metz"_s << u"LFJL"_s;
    QTest::newRow("LFJ") << u"LFJ"_s << u"LFJL"_s;
    QTest::newRow("epinal") << u"epinal"_s << u"LFSG"_s;
    QTest::newRow("strasbourg") << u"strasbourg"_s << u"LFST"_s;
    QTest::newRow("luxembourg") << u"luxembourg"_s << u"ELLX"_s;
    // LFSO is not in the fixture, so only the installed list exercises it.
    QTest::newRow("ochey") << u"ochey"_s << u"LFSO"_s;
}

void TestStationCatalogue::searchOnTheInstalledList()
{
    QFETCH(QString, query);
    QFETCH(QString, first);
    // static reads the large installed list once for every row instead of once per row; each row
    // still checks its error and skips.
    static const StationCatalogue installed = readStationCatalogue(QString::fromLatin1(DefaultCatalogueFile));
    if (!installed.error.isEmpty())
        QSKIP("weather-util-data is not installed");
    // A count over 5000 keeps a cut or nearly empty list from passing as installed.
    QVERIFY(installed.stations.size() > 5000);
    const auto found = searchStations(installed.stations, query);
    QVERIFY(!found.isEmpty());
    QCOMPARE(found.first().code, first);
}

void TestStationCatalogue::typedCodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("code");
    QTest::newRow("letters") << u"LFJL"_s << true;
    QTest::newRow("lower case") << u"lfjl"_s << true;
    QTest::newRow("digits") << u"K1V4"_s << true;
    // The rows require exactly four ASCII letters or digits, in either case; three or five
    // characters, an accented letter, or path characters are refused.
    QTest::newRow("three") << u"LFJ"_s << false;
    QTest::newRow("five") << u"LFJLX"_s << false;
    QTest::newRow("accent") << u"LFÉL"_s << false;
    QTest::newRow("path") << u"../x"_s << false;
}

void TestStationCatalogue::typedCodes()
{
    QFETCH(QString, text);
    QFETCH(bool, code);
    QCOMPARE(isStationCode(text), code);
}

void TestStationCatalogue::hostileNamesAreCleaned()
{
    // NUL, ESC, BEL, a C1 control, a right-to-left override and an isolate in
    // a list that someone else wrote: the name keeps its letters only.
    const QString text = u"[lfsn]\ndescription = Na\u0000ncy\u001b[31m\u0007 / \u0085Es\u202Esey\u2066, Fr\u202Bance\n"
                         u"location = (0.8496845, 0.1085013)\n"
                         u"[lfjl]\ndescription = \u202E\u0007\u200F, France\n"_s;
    const auto stations = parseStationCatalogue(text);
    // The lfjl section's description holds only controls, so its name is empty after cleaning and
    // the station is dropped.
    QCOMPARE(codes(stations), QStringList{u"LFSN"_s});  // a name of controls alone is no name
    // Only the control characters are removed; "[31m" survives because those characters are
    // printable, and only the escape before them goes.
    QCOMPARE(stations.at(0).name, u"Nancy[31m / Essey"_s);
    QCOMPARE(stations.at(0).country, u"France"_s);
}

QTEST_GUILESS_MAIN(TestStationCatalogue)
#include "tst_stationcatalogue.moc"
