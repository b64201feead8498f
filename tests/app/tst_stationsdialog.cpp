/*
 * Drives StationsDialog over a StationRoster seeded with three fixed stations. It covers searching
 * the CIRROLINK_STATIONS_FIXTURE catalogue by typing, adding with Return, reordering with Ctrl+Up
 * or a model row move, removing with Delete, and typing a code when the catalogue file is missing.
 * It also covers the full-board sign and the note for results already on the board. boardRows
 * reads the board list by each item's Qt::UserRole code, and every test uses it to check the order
 * the dialog shows. One test builds its roster on a QSettings file and rebuilds it to check that
 * the changes persisted; the others pass no settings.
 */
#include "stationroster.h"
#include "stationsdialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

// The three fixed stations: the tests expect that none can be removed, moved among or above, and
// each is noted as "station fixe".
const QList<StationRoster::Entry> Seed{{u"LFSN"_s, u"Nancy"_s}, {u"LFSF"_s, u"Frescaty"_s}, {u"LFSO"_s, u"Ochey"_s}};

// Reads the code stored in each row's Qt::UserRole, not the shown text, so the check does not
// depend on how a row is labelled.
QStringList boardRows(const StationsDialog &dialog)
{
    auto *list = dialog.findChild<QListWidget *>(u"boardStations"_s);
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows.append(list->item(i)->data(Qt::UserRole).toString());
    return rows;
}

} // namespace

class TestStationsDialog : public QObject
{
    Q_OBJECT

private slots:
    void findAddOrderRemoveWithTheKeyboard();
    void withoutTheListACodeCanBeTyped();
    void aFullBoardSaysSo();
    void stationsAlreadyOnTheBoardSaySo_data();
    void stationsAlreadyOnTheBoardSaySo();
};

void TestStationsDialog::findAddOrderRemoveWithTheKeyboard()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"c.conf"_s), QSettings::IniFormat);
    StationRoster roster(Seed, &settings);
    StationsDialog dialog(&roster, QStringLiteral(CIRROLINK_STATIONS_FIXTURE));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // With the catalogue loaded, the warning about it stays hidden.
    QVERIFY(dialog.findChild<QLabel *>(u"catalogueState"_s)->isHidden());

    auto *query = dialog.findChild<QLineEdit *>(u"stationQuery"_s);
    auto *results = dialog.findChild<QTreeWidget *>(u"stationResults"_s);
    query->setFocus();
    // Typing selects the first match as the current result: column 2 holds the country and column
    // 3 a distance in km.
    QTest::keyClicks(query, u"epinal"_s);
    QCOMPARE(results->currentItem()->text(0), u"LFSG"_s);
    QCOMPARE(results->currentItem()->text(2), u"France"_s);
    QVERIFY(results->currentItem()->text(3).endsWith(u" km"_s));
    // Return adds the current result to the board.
    QTest::keyClick(query, Qt::Key_Return);
    query->clear();
    QTest::keyClicks(query, u"metz"_s);
    QTest::keyClick(query, Qt::Key_Return);
    // The second Return finds Metz already on the board and adds nothing, which leaves five rows.
    QTest::keyClick(query, Qt::Key_Return);  // already there: nothing more
    QCOMPARE(boardRows(dialog), (QStringList{u"LFSN"_s, u"LFSF"_s, u"LFSO"_s, u"LFSG"_s, u"LFJL"_s}));
    // The station just added is the one the buttons act on.
    QCOMPARE(dialog.findChild<QListWidget *>(u"boardStations"_s)->currentRow(), 4);
    QVERIFY(dialog.findChild<QPushButton *>(u"removeStation"_s)->isEnabled());
    // A name of four letters is a name, not a typed code.
    QCOMPARE(results->topLevelItemCount(), 1);
    // The added entry keeps the catalogue's full name, not the typed query.
    QCOMPARE(roster.entries().at(3).name, u"Épinal-Mirecourt Airport, Épinal/Mirecourt"_s);

    // Metz, the current row, goes up, then Épinal is removed.
    auto *board = dialog.findChild<QListWidget *>(u"boardStations"_s);
    board->setFocus();
    QCOMPARE(board->currentRow(), 4);
    // Ctrl+Up moves the current row up one place, from 4 to 3.
    QTest::keyClick(board, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(board, Qt::Key_Up, Qt::ControlModifier);  // never above the fixed stations
    QCOMPARE(boardRows(dialog), (QStringList{u"LFSN"_s, u"LFSF"_s, u"LFSO"_s, u"LFJL"_s, u"LFSG"_s}));
    // A drop moves the list's row first; the board follows. A drop among
    // the fixed stations is undone.
    QVERIFY(board->model()->moveRow(QModelIndex(), 4, QModelIndex(), 3));
    QCOMPARE(boardRows(dialog), (QStringList{u"LFSN"_s, u"LFSF"_s, u"LFSO"_s, u"LFSG"_s, u"LFJL"_s}));
    QCOMPARE(roster.entries().at(3).code, u"LFSG"_s);
    // Moving row 3 to 0 would land among the fixed stations, so the order stays as it was.
    QVERIFY(board->model()->moveRow(QModelIndex(), 3, QModelIndex(), 0));
    QCOMPARE(boardRows(dialog), (QStringList{u"LFSN"_s, u"LFSF"_s, u"LFSO"_s, u"LFSG"_s, u"LFJL"_s}));
    // Moving row 3 to the end (position 5) swaps the two added stations back.
    QVERIFY(board->model()->moveRow(QModelIndex(), 3, QModelIndex(), 5));
    QCOMPARE(boardRows(dialog), (QStringList{u"LFSN"_s, u"LFSF"_s, u"LFSO"_s, u"LFJL"_s, u"LFSG"_s}));
    board->setCurrentRow(4);
    QTest::keyClick(board, Qt::Key_Delete);
    board->setCurrentRow(0);
    // Row 0 is Nancy, a fixed station, so the remove button is disabled and Delete below does
    // nothing.
    QVERIFY(!dialog.findChild<QPushButton *>(u"removeStation"_s)->isEnabled());
    QTest::keyClick(board, Qt::Key_Delete);  // Nancy stays
    QCOMPARE(boardRows(dialog), (QStringList{u"LFSN"_s, u"LFSF"_s, u"LFSO"_s, u"LFJL"_s}));

    // A second roster built on the same seed and settings file must give the same entries, so
    // every change above was written to the file.
    StationRoster again(Seed, &settings);
    QCOMPARE(again.entries(), roster.entries());
}

void TestStationsDialog::withoutTheListACodeCanBeTyped()
{
    StationRoster roster(Seed, nullptr);
    QTemporaryDir dir;
    // The catalogue path names a file never created in the empty temporary folder.
    StationsDialog dialog(&roster, dir.filePath(u"stations.gz"_s));
    auto *state = dialog.findChild<QLabel *>(u"catalogueState"_s);
    QVERIFY(!state->isHidden());
    QVERIFY2(state->text().contains(u"introuvable"_s) && state->text().contains(u"quatre lettres ou chiffres"_s),
             qPrintable(state->text()));

    // A four-character code is accepted in lower case; "LFJ" is too short and markup is not a
    // code, so neither can be added.
    dialog.search(u"lfjl"_s);
    QVERIFY(dialog.addCurrent());
    dialog.search(u"LFJ"_s);  // not a code: nothing to add
    QVERIFY(!dialog.addCurrent());
    dialog.search(u"<b>x</b>"_s);
    QVERIFY(!dialog.addCurrent());
    QCOMPARE(boardRows(dialog), (QStringList{u"LFSN"_s, u"LFSF"_s, u"LFSO"_s, u"LFJL"_s}));
}

void TestStationsDialog::aFullBoardSaysSo()
{
    StationRoster roster(Seed, nullptr);
    QTemporaryDir dir;
    StationsDialog dialog(&roster, dir.filePath(u"stations.gz"_s));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *full = dialog.findChild<QLabel *>(u"boardFull"_s);
    auto *add = dialog.findChild<QPushButton *>(u"addStation"_s);
    QVERIFY(!full->isVisible());
    // Stations are added through the roster directly, and the dialog is expected to follow the
    // roster's changes. Codes K000, K001 and so on fill all MaxAdded places, which the sign gives
    // as 50.
    for (int i = 0; i < StationRoster::MaxAdded; ++i)
        QVERIFY(roster.add(u"K%1"_s.arg(i, 3, 10, QChar(u'0')), QString()));
    QVERIFY(full->isVisible());
    QCOMPARE(full->text(), u"Le tableau est plein : 50 stations ajoutées au plus. Retirez-en une pour en ajouter une autre."_s);
    // LFJL is a valid code, yet with the board full the add button is disabled and nothing is
    // added.
    dialog.search(u"LFJL"_s);
    QVERIFY(!add->isEnabled());
    QVERIFY(!dialog.addCurrent());
    QCOMPARE(roster.indexOf(u"LFJL"_s), -1);
    // One taken away: room again, and the sign goes.
    QVERIFY(roster.remove(3));
    QVERIFY(!full->isVisible());
    QVERIFY(add->isEnabled());
    QVERIFY(dialog.addCurrent());
}

QTEST_MAIN(TestStationsDialog)
#include "tst_stationsdialog.moc"

void TestStationsDialog::stationsAlreadyOnTheBoardSaySo_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("button");  // for the first result
    // Frescaty is on the board, not in the list.
    QTest::newRow("a fixed station the list lacks") << u"frescaty"_s << QStringList{u"LFSF"_s}
                                                    << u"Déjà au tableau : LFSF (station fixe)."_s
                                                    << u"Déjà au tableau"_s;
    QTest::newRow("a fixed station by its code") << u"lfso"_s << QStringList{u"LFSO"_s}
                                                 << u"Déjà au tableau : LFSO (station fixe)."_s
                                                 << u"Déjà au tableau"_s;
    // Nancy's search yields LFSN and LFJL, but only LFSN is on the board, so the note names only
    // it.
    QTest::newRow("one there, one not") << u"nancy"_s << QStringList{u"LFSN"_s, u"LFJL"_s}
                                        << u"Déjà au tableau : LFSN (station fixe)."_s << u"Déjà au tableau"_s;
    QTest::newRow("an added one") << u"epinal"_s << QStringList{u"LFSG"_s} << u"Déjà au tableau : LFSG."_s
                                  << u"Déjà au tableau"_s;
    // With nothing already on the board the note is empty and the button keeps its add text with
    // its "&" mnemonic.
    QTest::newRow("none there") << u"strasbourg"_s << QStringList{u"LFST"_s} << QString()
                                << u"&Ajouter au tableau"_s;
}

void TestStationsDialog::stationsAlreadyOnTheBoardSaySo()
{
    QFETCH(QString, query);
    QFETCH(QString, note);
    QFETCH(QString, button);
    StationRoster roster(Seed, nullptr);
    // LFSG is added beforehand so that the "an added one" row finds it on the board, noted without
    // "(station fixe)".
    QVERIFY(roster.add(u"LFSG"_s, u"Épinal"_s));
    StationsDialog dialog(&roster, QStringLiteral(CIRROLINK_STATIONS_FIXTURE));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.search(query);
    auto *results = dialog.findChild<QTreeWidget *>(u"stationResults"_s);
    QStringList codes;
    for (int i = 0; i < results->topLevelItemCount(); ++i)
        codes.append(results->topLevelItem(i)->text(0));
    QTEST(codes, "codes");
    auto *label = dialog.findChild<QLabel *>(u"alreadyOnBoard"_s);
    // A hidden label counts as an empty note, whatever text it still holds.
    QCOMPARE(label->isVisible() ? label->text() : QString(), note);
    auto *add = dialog.findChild<QPushButton *>(u"addStation"_s);
    QCOMPARE(add->text(), button);
    QCOMPARE(add->isEnabled(), !button.startsWith(u"Déjà"_s));
    const int before = roster.count();
    // Adding succeeds exactly when the button is enabled.
    QCOMPARE(dialog.addCurrent(), add->isEnabled());
    // Nancy's search: the next line, Metz, can be added.
    if (codes.size() > 1) {
        results->setCurrentItem(results->topLevelItem(1));
        QCOMPARE(add->text(), u"&Ajouter au tableau"_s);
        QVERIFY(add->isEnabled());
        QVERIFY(dialog.addCurrent());
        QCOMPARE(add->text(), u"Déjà au tableau"_s);
        QVERIFY(!add->isEnabled());
        QCOMPARE(results->currentItem()->text(0), u"LFJL"_s);
        // After Metz is added, the note lists both stations, the fixed one first, and the button
        // turns back to "Déjà au tableau".
        QCOMPARE(label->text(), u"Déjà au tableau : LFSN (station fixe), LFJL."_s);
    }
    // The count grows by one for Metz in Nancy's row and by one when the first result was addable.
    // For example, "strasbourg" gives before + 0 + 1 and "nancy" gives before + 1 + 0.
    QCOMPARE(roster.count(), before + (codes.size() > 1 ? 1 : 0) + (button.startsWith(u"Déjà"_s) ? 0 : 1));
}
