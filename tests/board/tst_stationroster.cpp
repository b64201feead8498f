/*
 * Checks StationRoster, a list of three fixed seed stations followed by user-added ones, where the
 * added part is kept in an INI settings file. Each test builds a roster from Seed over a fresh
 * temporary file. It then changes the roster through add, remove and move and checks the resulting
 * codes, the number of changed signals and what a second roster reads back from the same file.
 * Hand-written settings test how reading drops duplicates and bad codes, cleans names and caps the
 * added list at MaxAdded with a notice.
 */
#include "stationroster.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The fixed stations at indexes 0 to 2; every test passes this same list, so added stations always
// start at index 3 and fixedCount is 3.
const QList<StationRoster::Entry> Seed{{u"LFSN"_s, u"Nancy"_s}, {u"LFSF"_s, u"Frescaty"_s}, {u"LFSO"_s, u"Ochey"_s}};

QStringList codes(const StationRoster &roster)
{
    QStringList list;
    for (const auto &e : roster.entries())
        list.append(e.code);
    return list;
}

} // namespace

class TestStationRoster : public QObject
{
    Q_OBJECT

private slots:
    // A new temporary directory for each test function, so each one starts with no settings file
    // and sees no stations added by an earlier test.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void addedStationsComeBackInTheirOrder();
    void whatCannotBeDone_data();
    void whatCannotBeDone();
    void handEditedSettingsAreChecked();
    void theBoardHoldsABoundedNumber();

private:
    // Each call opens a new QSettings on the same INI file; a call made after an earlier one is
    // destroyed sees what that one wrote.
    QSettings settings() const { return QSettings(m_dir->filePath(u"c.conf"_s), QSettings::IniFormat); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStationRoster::addedStationsComeBackInTheirOrder()
{
    {
        // Scoped so this roster and its QSettings are destroyed, and the file written, before the
        // second roster below reads it.
        QSettings s = settings();
        StationRoster roster(Seed, &s);
        QSignalSpy changed(&roster, &StationRoster::changed);
        QVERIFY(roster.add(u"lfjl"_s, u"Metz-Nancy-Lorraine"_s));
        QVERIFY(roster.add(u"LFST"_s, u"Strasbourg"_s));
        QVERIFY(roster.add(u"ELLX"_s, QString()));
        // After the three adds the list is LFSN, LFSF, LFSO, LFJL, LFST, ELLX; moving index 5 to 3
        // gives LFSN, LFSF, LFSO, ELLX, LFJL, LFST, and removing index 4 then drops LFJL.
        QVERIFY(roster.move(5, 3));  // Luxembourg first of the added
        QVERIFY(roster.remove(4));   // Metz goes
        // One changed signal for each successful call: three adds, one move and one remove.
        QCOMPARE(changed.size(), 5);
        QCOMPARE(codes(roster), (QStringList{u"LFSN"_s, u"LFSF"_s, u"LFSO"_s, u"ELLX"_s, u"LFST"_s}));
        QCOMPARE(roster.entries().at(3).name, u"ELLX"_s);  // no name given: the code stands for it
    }
    QSettings s = settings();
    StationRoster again(Seed, &s);
    QCOMPARE(codes(again), (QStringList{u"LFSN"_s, u"LFSF"_s, u"LFSO"_s, u"ELLX"_s, u"LFST"_s}));
    QCOMPARE(again.entries().at(4).name, u"Strasbourg"_s);
    QCOMPARE(again.fixedCount(), 3);
}

void TestStationRoster::whatCannotBeDone_data()
{
    // Each row is a command word and its arguments, run against a roster holding the seed plus
    // LFJL at index 3; every row must be refused.
    QTest::addColumn<QString>("what");
    QTest::newRow("add a seed station again") << u"add LFSO"_s;
    // Duplicates are found regardless of case: LFJL was added in upper case, so lfjl is refused.
    QTest::newRow("add an added one again, other case") << u"add lfjl"_s;
    QTest::newRow("add a code of three") << u"add LFJ"_s;
    QTest::newRow("add a code with a slash") << u"add ../x"_s;
    QTest::newRow("remove a seed station") << u"remove 1"_s;
    QTest::newRow("remove past the end") << u"remove 9"_s;
    QTest::newRow("move a seed station") << u"move 0 3"_s;
    // Index 1 lies inside the seed, where an added station may not go.
    QTest::newRow("move an added one among the seed") << u"move 3 1"_s;
}

void TestStationRoster::whatCannotBeDone()
{
    QFETCH(QString, what);
    QSettings s = settings();
    StationRoster roster(Seed, &s);
    QVERIFY(roster.add(u"LFJL"_s, u"Metz"_s));
    QSignalSpy changed(&roster, &StationRoster::changed);
    const QStringList words = what.split(u' ');
    bool done = true;
    if (words[0] == u"add")
        done = roster.add(words[1], u"x"_s);
    else if (words[0] == u"remove")
        done = roster.remove(words[1].toInt());
    else
        done = roster.move(words[1].toInt(), words[2].toInt());
    // A refused call returns false, emits no changed signal and leaves the list exactly as it was.
    QVERIFY(!done);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(codes(roster), (QStringList{u"LFSN"_s, u"LFSF"_s, u"LFSO"_s, u"LFJL"_s}));
}

void TestStationRoster::handEditedSettingsAreChecked()
{
    {
        QSettings s = settings();
        s.beginWriteArray(u"board/addedStations"_s);
        // Of these five, lfsn repeats a seed station, "bad code" is not a valid code and the
        // second LFJL repeats the first; only the first LFJL and ellx survive, the latter read
        // back as ELLX.
        const QStringList written{u"LFJL"_s, u"lfsn"_s, u"bad code"_s, u"LFJL"_s, u"ellx"_s};
        for (int i = 0; i < written.size(); ++i) {
            s.setArrayIndex(i);
            s.setValue(u"code"_s, written[i]);
            s.setValue(u"name"_s, u"Name\n%1"_s.arg(i));
        }
        // A name holding controls and a right-to-left override.
        s.setArrayIndex(4);
        s.setValue(u"name"_s, u"\u202ELux\u0000em\u001b]0;x\u0007bourg\u2069"_s);
        s.endArray();
    }
    QSettings s = settings();
    StationRoster roster(Seed, &s);
    QCOMPARE(codes(roster), (QStringList{u"LFSN"_s, u"LFSF"_s, u"LFSO"_s, u"LFJL"_s, u"ELLX"_s}));
    // The surviving LFJL keeps the name of its first occurrence, array index 0, with the line
    // break turned into a space.
    QCOMPARE(roster.entries().at(3).name, u"Name 0"_s);  // no line break reaches a label
    // The controls, the right-to-left override and the isolate mark are removed, while the
    // printable characters between them stay in place.
    QCOMPARE(roster.entries().at(4).name, u"Luxem]0;xbourg"_s);
    // Dropping bad entries gives no notice; only the cut at MaxAdded produces one, as the next
    // test shows.
    QVERIFY(roster.readNotice().isEmpty());
}

void TestStationRoster::theBoardHoldsABoundedNumber()
{
    // Ten thousand stations in a hand-edited file: the first ones are kept,
    // and the rest is said, not silently dropped.
    {
        QSettings s = settings();
        s.beginWriteArray(u"board/addedStations"_s);
        for (int i = 0; i < 10000; ++i) {
            s.setArrayIndex(i);
            // Each code is i in base 36, zero-padded to three digits and upper-cased: 0 gives
            // K000, 35 gives K00Z and 36 gives K010.
            s.setValue(u"code"_s, u"K%1"_s.arg(i, 3, 36, QChar(u'0')).toUpper());
        }
        s.endArray();
    }
    QSettings s = settings();
    StationRoster roster(Seed, &s);
    QCOMPARE(roster.addedCount(), StationRoster::MaxAdded);
    QCOMPARE(roster.entries().at(3).code, u"K000"_s);
    // K01D is 1 × 36 + 13 = 49, the index of the 50th written entry.
    QCOMPARE(roster.entries().last().code, u"K01D"_s);  // the 50th: 49 in base 36
    QVERIFY(roster.isFull());
    // 10000 written minus the 50 kept gives the 9950 in the notice.
    QCOMPARE(roster.readNotice(), u"Le tableau garde au plus 50 stations ajoutées : les 50 premières des réglages"
                                  u" sont gardées, 9950 autre(s) laissée(s) de côté"_s);

    // Full: one more is refused; one taken away makes room again.
    QSignalSpy changed(&roster, &StationRoster::changed);
    QVERIFY(!roster.add(u"LFJL"_s, u"Metz"_s));
    QCOMPARE(changed.size(), 0);
    // Index 3 holds K000, the first added station; removing it leaves 49 and room for one more.
    QVERIFY(roster.remove(3));
    QVERIFY(roster.add(u"LFJL"_s, u"Metz"_s));
    QVERIFY(roster.isFull());
    // What is written back is the bounded list.
    QSettings again = settings();
    // The reread roster finds exactly 50 entries and no notice, so after these changes the file
    // holds only the bounded list, not the 10000 entries written by hand.
    StationRoster reread(Seed, &again);
    QCOMPARE(reread.addedCount(), StationRoster::MaxAdded);
    QVERIFY(reread.readNotice().isEmpty());
}

QTEST_GUILESS_MAIN(TestStationRoster)
#include "tst_stationroster.moc"
