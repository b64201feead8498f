/*
 * Qt Test cases for the station board window and the main window's ways of reaching it. Most cases
 * build the three-station StationBoard from filledBoard, whose clock is frozen at Noon. They open
 * a BoardWindow on it and read labels, buttons and group boxes back by object name, so names such
 * as "card%1", "station%1" and "summary…" are what these tests hold the window to. Cases that
 * start from FormDizovUrevi01 use a temporary directory, a free loopback port and sometimes an INI
 * QSettings file, so a second window can read back what the first one remembered. Layout and
 * colours are checked only on a shown window, after qWaitForWindowExposed or qWaitForWindowActive.
 */
#include "boardsummary.h"
#include "boardwindow.h"
#include "forecastlineview.h"
#include "noticebar.h"
#include "historykeeper.h"
#include "observationstore.h"
#include "signs.h"
#include "formdizovurevi01.h"
#include "stationboard.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every StationBoard here gets a lambda that returns this instant as its clock. Ages, "muet",
// "périmée" and the forecast line's hours therefore come out the same on every run.
const QDateTime Noon(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

// Builds the board most cases share. Station 0 (Nancy) has two reports, and the later one, at
// 11:30 with 1400 BR OVC004, reads AMB and LIFR. Station 1 (Frescaty) has only a failed fetch.
// Station 2 (Ochey) has a CAVOK report two days old. It is returned as a unique_ptr so each case
// can record more on it before or after building the window.
std::unique_ptr<StationBoard> filledBoard()
{
    auto board = std::make_unique<StationBoard>(
        QList<StationBoard::Station>{{u"LFSN"_s, u"Nancy"_s}, {u"LFSF"_s, u"Frescaty"_s}, {u"LFSO"_s, u"Ochey"_s}},
        [] { return Noon; });
    // This report carries BECMG and TEMPO groups and is older than the next one, so the cards show
    // the 11:30 report instead.
    board->recordObservation(0, {u"LFSN 121100Z AUTO 24012G22KT 210V270 9999 -RA BR BKN030 OVC060 09/M06 Q1012 "
                                 u"BECMG FM1300 TL1500 27025G40KT 4000 -SHRA BKN008 TEMPO 0800 FG"_s,
                                 Noon.addSecs(-3600), Noon.addSecs(-3300)});
    // "XYZ" and "<b>" are groups the reading does not use. everyTextIsWhole expects XYZ in the raw
    // label's tool tip, and serverTextIsNotMarkup expects "<b>" to arrive escaped.
    board->recordObservation(0, {u"LFSN 121130Z AUTO 24012KT 1400 BR OVC004 09/08 Q1008 BLACKYLO2 XYZ <b>"_s,
                                 Noon.addSecs(-1800), Noon.addSecs(-1500)});
    // Frescaty never gets a report, only this failure. Its card says "aucun message publié" and
    // puts the failure reason after the fetch time.
    board->recordFailure(1, Noon, u"fichier absent (statut 404)"_s, true);
    // The first time, two days before Noon, gives the age "il y a 2 j 0 h" and the stale mark
    // "muet", even though the second time is only a minute old.
    board->recordObservation(2, {u"LFSO 101100Z AUTO 00000KT CAVOK M03/M06 Q1034"_s, Noon.addDays(-2),
                                 Noon.addSecs(-60)});
    return board;
}

// A label shows its whole text: one line within its width, or wrapped
// lines within its height.
QString clipped(const QLabel *label)
{
    // Empty labels and labels hidden within their window draw no text, so they cannot be cut and
    // are skipped.
    if (label->text().isEmpty() || !label->isVisibleTo(label->window()))
        return QString();
    // contentsRect leaves out the label's margins and frame, so the one-line check compares
    // against the room the text really gets.
    const QRect room = label->contentsRect();
    if (label->wordWrap()) {
        // A wrapping label can only run short of height. heightForWidth at its current width is
        // the height the wrapped text needs: needing 60 px in a label 40 px high is reported, with
        // the font size in the message.
        if (label->heightForWidth(label->width()) > label->height())
            return label->parentWidget()->objectName() + u'/' + label->objectName() + u" ("_s
                + QString::number(label->font().pointSizeF()) + u" pt): needs "_s + QString::number(label->heightForWidth(label->width()))
                + u" px of height, has "_s + QString::number(label->height());
        return QString();
    }
    // A label that does not wrap needs the full advance of its text on one line.
    const int needed = label->fontMetrics().horizontalAdvance(label->text());
    if (needed > room.width())
        return label->objectName() + u" \""_s + label->text() + u"\": needs "_s + QString::number(needed)
            + u" px, has "_s + QString::number(room.width());
    return QString();
}

} // namespace

// QTEST_MAIN runs each private slot as a test. A slot named with _data supplies the rows for the
// slot of the same name.
class TestBoardWindow : public QObject
{
    Q_OBJECT

private slots:
    void everyTextIsWhole_data();
    void everyTextIsWhole();
    void serverTextIsNotMarkup();
    void cardReadsTheReportAndForecastInFrench();
    void reachedFromTheOptionsMenu();
    void summaryAtAGlance_data();
    void summaryAtAGlance();
    void forecastPastItsValidityIsPerimee();
    void keys();
    void altKeysFollowTheBoardNotTheSort();
    void badgesSayWhatTheyMean();
    void thousandsOfGroupsAreShownInPart();
    void oneHugeGroupKeepsTheLayout();
    void aHostileNameIsPlainTextInTheToolTip();
    void nightTheme();
    void nightAndWallAreRemembered();
    void wallDisplayAtTheFirstPress_data();
    void wallDisplayAtTheFirstPress();
    void escapeClosesTheAboutWindow();
};

// Two rows: the application font as it is, and doubled, so every layout is also checked with text
// twice as large.
void TestBoardWindow::everyTextIsWhole_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("scale 1") << 1.0;
    QTest::newRow("scale 2") << 2.0;
}

// The scaled font is set before show() so the first layout already uses it. Every clipped label
// and every too-narrow group box goes into one list, so a failure names all of them at once.
void TestBoardWindow::everyTextIsWhole()
{
    QFETCH(qreal, scale);
    auto board = filledBoard();
    BoardWindow window(board.get());
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * scale);
    window.setFont(font);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QStringList problems;
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (const QString p = clipped(label); !p.isEmpty())
            problems.append(p);
    }
    for (const QGroupBox *box : window.findChildren<QGroupBox *>()) {
        // A group box passes when its title's width plus 16 px fits in the box's width.
        const int needed = box->fontMetrics().horizontalAdvance(box->title()) + 16;
        if (needed > box->width())
            problems.append(box->title() + u": too narrow"_s);
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

    // Finds a label by object name inside the group box "card<i>". Cards are numbered by board
    // index (card1 is Frescaty), not by their place on screen.
    const auto card = [&window](int i, const char *name) {
        return window.findChild<QGroupBox *>(u"card%1"_s.arg(i))->findChild<QLabel *>(QLatin1StringView(name));
    };
    // Nancy's latest report is timed at Noon − 1800 s, hence 30 min.
    QCOMPARE(card(0, "age")->text(), u"il y a 30 min"_s);
    QCOMPARE(card(1, "age")->text(), u"aucun message publié"_s);  // never found, never reported
    QCOMPARE(card(1, "lastFetch")->text(), u"12/12/2026 12 h 00 UTC, échec : fichier absent (statut 404)"_s);
    // Ochey's report is two days old: its age is given in days and hours, then "muet".
    QCOMPARE(card(2, "age")->text(), u"il y a 2 j 0 h — muet"_s);
    QCOMPARE(card(0, "reportedColour")->text(), u"annoncé : BLACKYLO2"_s);
    QVERIFY(card(0, "raw")->toolTip().contains(u"XYZ"_s));
}

// The window is never shown here, so its texts and formats must already be set once it has been
// built.
void TestBoardWindow::serverTextIsNotMarkup()
{
    auto board = filledBoard();
    BoardWindow window(board.get());
    const QLabel *raw = window.findChild<QGroupBox *>(u"card0"_s)->findChild<QLabel *>(u"raw"_s);
    // "<b>" from the report is shown as those three characters, never as bold.
    QVERIFY(raw->text().contains(u"&lt;b&gt;"_s));
    QVERIFY(!raw->text().contains(u"<b>"_s));
    // Its tool tip names the unread groups, "<b>" among them, escaped too.
    QVERIFY(raw->toolTip().contains(u"&lt;b&gt;"_s));
    QVERIFY(!raw->toolTip().contains(u"<b>"_s));
    // Every named label except the two raw ones must be plain text, so a tag in a name or a report
    // is never rendered. The raw labels carry markup because they underline groups. Unnamed labels
    // are compared with their own format, so they always pass.
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (label->objectName() != u"raw" && label->objectName() != u"forecastRaw")
            QCOMPARE(label->textFormat(), label->objectName().isEmpty() ? label->textFormat() : Qt::PlainText);
    }
}

void TestBoardWindow::cardReadsTheReportAndForecastInFrench()
{
    auto board = filledBoard();
    // FM129900 names hour 99, which is not a valid hour. The window must underline that group and
    // the 0800 after it, while BKN030 before it and the TEMPO group stay plain.
    board->recordForecast(0, u"TAF LFSN 121100Z 1212/1312 24010KT 9999 BKN030 FM129900 0800 FG TEMPO 1214/1216 3000 BR"_s,
                          Noon.addSecs(-3600), Noon.addSecs(-3000));
    // The validity 1312/1212 ends a day before it starts, so Frescaty's forecast must be refused
    // with that reason.
    board->recordForecast(1, u"TAF LFSF 121100Z 1312/1212 24010KT 9999 BKN030"_s, Noon.addSecs(-3600),
                          Noon.addSecs(-3000));
    BoardWindow window(board.get());
    const auto card = [&window](int i, const char *name) {
        return window.findChild<QGroupBox *>(u"card%1"_s.arg(i))->findChild<QLabel *>(QLatin1StringView(name));
    };
    // The body in words, each fact in one place: the reading keeps what the
    // lines above do not say.
    QCOMPARE(card(0, "weather")->text(), u"brume"_s);
    // The report's 1400 m is written "1,4 km", with a French decimal comma and a no-break space
    // before the unit.
    QCOMPARE(card(0, "visibility")->text(), u"1,4\u00a0km"_s);
    // OVC004 is 400 ft, also given in metres (120 m). It is the ceiling too, because it is the
    // first BKN or OVC layer.
    QCOMPARE(card(0, "clouds")->text(),
             u"ciel couvert à 400\u00a0ft (120\u00a0m)\nplafond (première couche BKN/OVC) : 400\u00a0ft (120\u00a0m)"_s);
    QCOMPARE(card(0, "reading")->text(), u"observation automatique"_s);
    // The FM at hour 99 is not read: underlined with its groups, the rest not.
    const QString raw = card(0, "forecastRaw")->text();
    QVERIFY2(raw.contains(u">FM129900</u>"_s) && raw.contains(u">0800</u>"_s), qPrintable(raw));
    QVERIFY2(!raw.contains(u">TEMPO</u>"_s) && !raw.contains(u">BKN030</u>"_s), qPrintable(raw));
    // An impossible validity says why, and draws nothing.
    QCOMPARE(card(1, "forecast")->text(), u"prévision illisible : validité 1312/1212 impossible"_s);
    const auto *periods = window.findChild<QGroupBox *>(u"card1"_s)->findChild<QWidget *>(u"forecastPeriods"_s);
    // On a window that is not shown, isVisibleTo tells whether the periods widget would appear
    // once the window is shown; a refused forecast must draw none.
    QVERIFY(!periods->isVisibleTo(&window));
}

// Ctrl+T on the main window must open the board as its child, titled in French.
void TestBoardWindow::reachedFromTheOptionsMenu()
{
    // Hiding or closing windows in this case must not end the test application.
    qApp->setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    WindowOptions options = TestSupport::windowOptions(dir.path(), TestSupport::freeLoopbackPort());
    FormDizovUrevi01 window(options);
    // The window lives on the stack, so clearing WA_DeleteOnClose keeps a close from deleting it.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QList<QAction *> actions = window.findChild<QMenu *>(u"options"_s)->actions();
    // Only the first two actions have a fixed place. "ajouterStation" and "suivi" just have to be
    // somewhere in the options menu.
    QVERIFY(actions.size() >= 3);
    QCOMPARE(actions[0]->text(), u"Fenetre creation Html"_s);
    // remove('&') drops the mnemonic markers before the text is compared.
    QCOMPARE(actions[1]->text().remove(u'&'), u"Tableau des stations"_s);
    QCOMPARE(window.findChild<QAction *>(u"ajouterStation"_s)->text().remove(u'&'), u"Ajouter une station…"_s);
    QVERIFY(actions.contains(window.findChild<QAction *>(u"ajouterStation"_s)));
    QCOMPARE(window.findChild<QAction *>(u"suivi"_s)->text().remove(u'&'), u"Suivi rapproché"_s);
    QVERIFY(actions.contains(window.findChild<QAction *>(u"suivi"_s)));

    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
    // findChild reaches the board only because it is created as a child of the main window.
    auto *board = window.findChild<BoardWindow *>();
    QVERIFY(board);
    // QTRY_VERIFY waits, because showing the board may take some turns of the event loop.
    QTRY_VERIFY(board->isVisible());
    QCOMPARE(board->windowTitle(), u"Tableau des stations"_s);
}

void TestBoardWindow::summaryAtAGlance_data()
{
    // Same two font scales as everyTextIsWhole.
    everyTextIsWhole_data();
}

void TestBoardWindow::summaryAtAGlance()
{
    QFETCH(qreal, scale);
    auto board = filledBoard();
    // Ochey's TEMPO 1214/1216 gives 1500 m visibility, under AMB's 1 600 m, and BKN005 (500 ft).
    // Its "coming" cell should therefore read "AMB à 14 h".
    board->recordForecast(2, u"TAF LFSO 121100Z 1212/1312 00000KT 9999 SCT040 TEMPO 1214/1216 1500 BR BKN005"_s,
                          Noon.addSecs(-3600), Noon);
    BoardWindow window(board.get());
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * scale);
    window.setFont(font);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // processEvents lets pending layout and repaints finish before the summary is read and
    // grabbed.
    QApplication::processEvents();

    // The worst first: Nancy in AMB, Ochey (old, clear) next, Frescaty,
    // which never published anything, last.
    QStringList order;
    // Row buttons are named station0 to station2 in screen order, worst first, unlike the cards.
    for (int row = 0; row < 3; ++row)
        order.append(window.findChild<QPushButton *>(u"station%1"_s.arg(row))->text());
    QCOMPARE(order, (QStringList{u"LFSN  Nancy"_s, u"LFSO  Ochey"_s, u"LFSF  Frescaty"_s}));
    auto *summary = window.findChild<QWidget *>(u"summary"_s);
    const auto cells = [summary](const char *name) {
        QStringList texts;
        for (const QLabel *l : summary->findChildren<QLabel *>(QLatin1StringView(name)))
            texts.append(l->text());
        return texts;
    };
    // Frescaty has no report, so each of its cells shows "—" or words, with no badge.
    QCOMPARE(cells("summaryState"), (QStringList{u"AMB"_s, u"BLU"_s, u"—"_s}));
    QCOMPARE(cells("summaryCategory"), (QStringList{u"LIFR"_s, u"VFR"_s, u"—"_s}));
    QCOMPARE(cells("summaryAge"), (QStringList{u"il y a 30 min"_s, u"il y a 2 j 0 h"_s, u"aucun message publié"_s}));
    // Ochey's CAVOK reads "10 km ou plus" and no ceiling ("aucun").
    QCOMPARE(cells("summaryVisibility"), (QStringList{u"1,4 km"_s, u"10 km ou plus"_s, u"—"_s}));
    QCOMPARE(cells("summaryCeiling"), (QStringList{u"400 ft"_s, u"aucun"_s, u"—"_s}));
    // Nancy's and Frescaty's forecasts have not come yet.
    QCOMPARE(cells("summaryComing"), (QStringList{u"prévision en attente"_s, u"AMB à 14 h"_s, u"prévision en attente"_s}));
    // Ochey's report of two days ago is no news of now: "muet", pale badges.
    QCOMPARE(cells("summaryStale"), (QStringList{QString(), u"muet"_s, QString()}));
    // The number is the board index plus one, which is the Alt key: Nancy 0→1, Ochey 2→3, Frescaty
    // 1→2.
    QCOMPARE(cells("summaryNumber"), (QStringList{u"1"_s, u"3"_s, u"2"_s}));
    const QStringList stale = cells("summaryStale");

    // Grabbed as it is drawn (all of it, even where a narrow screen makes it
    // scroll sideways): each badge on its colour, its name whole.
    const QImage shot = summary->grab().toImage();
    // Only labels with a style sheet of their own are badges: AMB, BLU, LIFR, VFR and Ochey's "AMB
    // à 14 h". That makes the 5 checked after the loop.
    int badges = 0;
    for (const char *name : {"summaryState", "summaryCategory", "summaryComing"}) {
        const QList<QLabel *> labels = summary->findChildren<QLabel *>(QLatin1StringView(name));
        for (qsizetype row = 0; row < labels.size(); ++row) {
            const QLabel *l = labels[row];
            if (l->styleSheet().isEmpty())  // "—", "prévision en attente": words, no badge
                continue;
            ++badges;
            // The expected colours are rebuilt from BoardLook in the light theme. A text that is
            // "AMB" or starts with "AMB " is an AMB badge, anything else is BLU, and a category
            // badge is LIFR or VFR.
            const ColourState state = l->text() == u"AMB" || l->text().startsWith(u"AMB ") ? ColourState::Amb
                                                                                           : ColourState::Blu;
            Ink ink = qstrcmp(name, "summaryCategory") == 0
                ? BoardLook::categoryBadge(l->text() == u"LIFR" ? FlightCategory::Lifr : FlightCategory::Vfr,
                                           BoardTheme::Light)
                : BoardLook::stateBadge(state, BoardTheme::Light);
            // A stale row (Ochey's "muet") has dimmed state and category badges. Its coming badge
            // speaks of the forecast and keeps its full colour.
            if (qstrcmp(name, "summaryComing") != 0 && !stale[row].isEmpty())
                ink = BoardLook::dimmed(ink, BoardTheme::Light);
            const QImage part = TestSupport::cutOut(shot, summary, l);
            // The middle pixel's colour is only used in the failure message.
            const QColor middle = part.pixelColor(2 * part.devicePixelRatio() + 2, part.height() / 2);
            // More than half of the badge's pixel rows must carry its background colour.
            QVERIFY2(TestSupport::inkRows(part, ink.background) > part.height() / 2,
                     qPrintable(l->text() + u" not on its colour, "_s + middle.name()));
            const int drawn = TestSupport::inkRows(part, ink.text);
            // The grab must show at least as many text rows as TestSupport::inkRowsAlone counts
            // for the same label and colours, so no part of the name is hidden.
            const int whole = TestSupport::inkRowsAlone(l, ink.background, ink.text, shot.devicePixelRatio());
            QVERIFY2(whole > 0 && drawn >= whole,
                     qPrintable(u"%1: %2 rows drawn, %3 needed"_s.arg(l->text()).arg(drawn).arg(whole)));
        }
    }
    QCOMPARE(badges, 5);
    // The summary keeps its place above the cards that scroll.
    QVERIFY(!window.findChild<QScrollArea *>(u"scroll"_s)->isAncestorOf(summary));
}

void TestBoardWindow::forecastPastItsValidityIsPerimee()
{
    auto board = filledBoard();
    // Valid 1106/1206, Nancy's forecast ended at 06 h, six hours before Noon. Its card says
    // "périmée", shows no periods, and the line has no colour at all.
    board->recordForecast(0, u"TAF LFSN 110500Z 1106/1206 24010KT 9999 BKN030 TEMPO 1108/1110 0500 FG"_s,
                          Noon.addDays(-1), Noon);
    // Ochey's forecast still runs until 1312 at Noon. Its card marks it "ancienne" but still lists
    // its periods.
    board->recordForecast(2, u"TAF LFSO 120400Z 1206/1312 24010KT 9999 BKN030 BECMG 1214/1216 0500 FG"_s,
                          Noon.addSecs(-8 * 3600), Noon);
    BoardWindow window(board.get());
    const auto card = [&window](int i, const char *name) {
        return window.findChild<QGroupBox *>(u"card%1"_s.arg(i))->findChild<QLabel *>(QLatin1StringView(name));
    };
    QVERIFY2(card(0, "forecast")->text().endsWith(u" — périmée"_s), qPrintable(card(0, "forecast")->text()));
    const auto periodsOf = [&window](int i) {
        return window.findChild<QGroupBox *>(u"card%1"_s.arg(i))->findChild<QWidget *>(u"forecastPeriods"_s);
    };
    QVERIFY(!periodsOf(0)->isVisibleTo(&window));
    QVERIFY2(card(2, "forecast")->text().endsWith(u" — ancienne"_s), qPrintable(card(2, "forecast")->text()));
    // Its periods: the one in force, then the coming one with its delay.
    QStringList periods;
    // Only visible period labels count; hidden ones are skipped.
    for (const QLabel *when : periodsOf(2)->findChildren<QLabel *>(u"periodWhen"_s)) {
        if (when->isVisibleTo(&window))
            periods.append(when->text());
    }
    QVERIFY2(periods.value(0) == u"en cours —"_s, qPrintable(periods.join(u" | "_s)));
    // The BECMG starts at 14 h, two hours after Noon, hence "dans 2 h".
    QVERIFY2(periods.value(1) == u"dans 2 h —"_s, qPrintable(periods.join(u" | "_s)));
    // A forecast past its validity forecasts nothing on the line.
    const auto *line = window.findChild<QGroupBox *>(u"card0"_s)->findChild<ForecastLineView *>();
    QVERIFY(std::all_of(line->states().begin(), line->states().end(),
                        [](ColourState s) { return s == ColourState::None; }));
    // The line marks now three hours in, and labels every third hour in UTC and in Nancy's time.
    QCOMPARE(line->utcLabels().mid(0, 3), (QStringList{u"9 h"_s, u"12 h"_s, u"15 h"_s}));
    QCOMPARE(line->nancyLabels().mid(0, 3), (QStringList{u"10 h"_s, u"13 h"_s, u"16 h"_s}));
    // Noon is 3 hours into a line that spans 27 hours, so the mark sits at 3/27 ≈ 0.111 of its
    // width.
    QVERIFY(std::abs(line->nowFraction() - 3.0 / 27) < 1e-9);
}

void TestBoardWindow::keys()
{
    auto board = filledBoard();
    QTemporaryDir dir;
    Signs signs;
    // The history runs on the real clock. It is opened and awaited until available so that Ctrl+H
    // has something to check.
    HistoryKeeper history(dir.path(), [] { return QDateTime::currentDateTimeUtc(); }, &signs);
    history.open();
    QTRY_VERIFY(history.isAvailable());
    BoardWindow window(board.get());
    window.setHistory(&history);
    QStringList asked;
    // chooseFile is replaced: it records the suggested file name instead of asking, and returns an
    // empty path.
    window.chooseFile = [&asked](const QString &suggested) {
        asked.append(suggested);
        return QString();
    };
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    auto *first = window.findChild<QPushButton *>(u"station0"_s);
    first->setFocus();
    // Up and Down move focus between the row buttons in screen order.
    QTest::keyClick(first, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), window.findChild<QPushButton *>(u"station1"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), window.findChild<QPushButton *>(u"station2"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), window.findChild<QPushButton *>(u"station1"_s));
    // Enter shows the card of the station on that line (Ochey, second worst).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(window.shownStation(), 2);
    // Ctrl+E suggests "<code>-observations.csv" for the station whose card is in view.
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(asked, QStringList{u"LFSO-observations.csv"_s});
    // Scrolled by hand to another card, Ctrl+E exports the card in view.
    window.resize(window.width(), 420);
    auto *scroll = window.findChild<QScrollArea *>(u"scroll"_s);
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    scroll->verticalScrollBar()->setValue(window.findChild<QGroupBox *>(u"card1"_s)->y());
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(asked.last(), board->card(1).code + u"-observations.csv"_s);
    // Alt+1 shows board index 0, Nancy, whatever the sort.
    QTest::keyClick(&window, Qt::Key_1, Qt::AltModifier);
    QCOMPARE(window.shownStation(), 0);
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    // The check result is awaited, because its label may be filled later.
    QTRY_VERIFY(window.findChild<QLabel *>(u"historyCheck"_s)->text().startsWith(u"Historique vérifié : aucun défaut ; "_s));
    // Escape hides the board window.
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
}

void TestBoardWindow::altKeysFollowTheBoardNotTheSort()
{
    auto board = filledBoard();
    BoardWindow window(board.get());
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Frescaty, the board's second station, is on the last line; then its
    // first report, in fog, puts it on the first: Alt+2 follows it.
    QTest::keyClick(&window, Qt::Key_2, Qt::AltModifier);
    QCOMPARE(window.shownStation(), 1);
    QCOMPARE(qobject_cast<QPushButton *>(QApplication::focusWidget())->text(), u"LFSF  Frescaty"_s);
    // 0300 FG VV002 makes Frescaty the worst station. The rows re-sort as the report is recorded,
    // since station0 is compared right away.
    board->recordObservation(1, {u"LFSF 121200Z 00000KT 0300 FG VV002 M01/M01 Q1015"_s, Noon, Noon});
    QCOMPARE(window.findChild<QPushButton *>(u"station0"_s)->text(), u"LFSF  Frescaty"_s);
    QTest::keyClick(&window, Qt::Key_1, Qt::AltModifier);
    QCOMPARE(window.shownStation(), 0);
    QTest::keyClick(&window, Qt::Key_2, Qt::AltModifier);
    QCOMPARE(window.shownStation(), 1);
    // Alt+2 now focuses the first row, where Frescaty moved.
    QCOMPARE(QApplication::focusWidget(), window.findChild<QPushButton *>(u"station0"_s));
    // The first summary number found must be Frescaty's Alt number, 2.
    QCOMPARE(window.findChild<QLabel *>(u"summaryNumber"_s)->text(), u"2"_s);
    QVERIFY(window.findChild<QPushButton *>(u"station0"_s)->toolTip().contains(u"Alt+2"_s));
}

void TestBoardWindow::badgesSayWhatTheyMean()
{
    auto board = filledBoard();
    board->recordForecast(2, u"TAF LFSO 121100Z 1212/1312 00000KT 9999 SCT040 TEMPO 1214/1216 1500 BR BKN005"_s,
                          Noon.addSecs(-3600), Noon);
    BoardWindow window(board.get());
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Nancy's AMB and LIFR, in the summary and on its card; Ochey's forecast
    // AMB; Ochey's old BLU says it is old.
    auto *summary = window.findChild<QWidget *>(u"summary"_s);
    const auto tips = [](const QWidget *parent, const char *name) {
        QStringList out;
        for (const QLabel *l : parent->findChildren<QLabel *>(QLatin1StringView(name)))
            out.append(l->toolTip());
        return out;
    };
    auto *card = window.findChild<QGroupBox *>(u"card0"_s);
    // colourStateMeaning gives the text used in tool tips and in the legend. AMB's text must start
    // with its thresholds.
    const QString amb = colourStateMeaning(ColourState::Amb);
    QVERIFY(amb.startsWith(u"AMB : visibilité sous 1\u00a0600\u00a0m ou base des nuages sous 300\u00a0ft"_s));
    QVERIFY2(tips(summary, "summaryState").value(0).contains(amb), qPrintable(tips(summary, "summaryState").value(0)));
    QVERIFY(tips(summary, "summaryCategory").value(0).contains(flightCategoryMeaning(FlightCategory::Lifr)));
    QVERIFY(tips(summary, "summaryComing").value(1).contains(amb));
    QVERIFY(tips(summary, "summaryState").value(1).contains(colourStateMeaning(ColourState::Blu)));
    // Ochey's BLU comes from a report two days old, so its tool tip adds that it no longer tells
    // the current weather.
    QVERIFY(tips(summary, "summaryState").value(1).contains(u"ne dit plus le temps actuel"_s));
    QVERIFY(tips(card, "state").value(0).contains(amb));
    QVERIFY(tips(card, "category").value(0).contains(flightCategoryMeaning(FlightCategory::Lifr)));
    // Ochey's card reads as old as its line.
    auto *ochey = window.findChild<QGroupBox *>(u"card2"_s)->findChild<QLabel *>(u"state"_s);
    QVERIFY(ochey->toolTip().contains(u"ne dit plus le temps actuel"_s));
    // On the card, a stale state badge gets a dashed border in its style sheet.
    QVERIFY(ochey->styleSheet().contains(u"dashed"_s));
    // summaryHead9 heads the "coming" column and names its six-hour span.
    QVERIFY(window.findChild<QLabel *>(u"summaryHead9"_s)->text().contains(u"6 prochaines heures"_s));

    // The legend, by its key and by its button, lists every badge.
    QVERIFY(!window.findChild<QWidget *>(u"legend"_s));
    QTest::keyClick(&window, Qt::Key_F1);
    auto *legend = window.findChild<QWidget *>(u"legend"_s);
    QVERIFY(legend && legend->isVisible());
    const QString text = legend->findChild<QLabel *>(u"legendText"_s)->text();
    QVERIFY(text.contains(amb) && text.contains(flightCategoryMeaning(FlightCategory::Mvfr)));
    QCOMPARE(legend->findChild<QLabel *>(u"legendText"_s)->textFormat(), Qt::PlainText);
    // Closing only hides the legend: the same pointer becomes visible again when the button is
    // clicked.
    legend->close();
    QTest::mouseClick(window.findChild<QPushButton *>(u"legendButton"_s), Qt::LeftButton);
    QTRY_VERIFY(legend->isVisible());
}

void TestBoardWindow::thousandsOfGroupsAreShownInPart()
{
    // Four leading groups, then 9000 +TSRA groups, then one cloud group.
    QStringList storm{u"LFSN"_s, u"121130Z"_s, u"24012KT"_s, u"3000"_s};
    for (int i = 0; i < 9000; ++i)
        storm.append(u"+TSRA"_s);
    storm.append(u"BKN010CB"_s);
    auto board = filledBoard();
    board->recordObservation(0, {storm.join(u' '), Noon.addSecs(-600), Noon});
    BoardWindow window(board.get());
    const auto card = [&window](const char *name) {
        return window.findChild<QGroupBox *>(u"card0"_s)->findChild<QLabel *>(QLatin1StringView(name));
    };
    // What is laid out stays a few lines long, and says how much is left out.
    QVERIFY2(card("raw")->text().size() < 3000, qPrintable(QString::number(card("raw")->text().size())));
    QVERIFY(card("raw")->text().contains(u"groupes de plus)"_s));
    // 8988 = 9000 − 12: the weather line spells out twelve +TSRA groups and counts the rest.
    QVERIFY2(card("weather")->text().endsWith(u"… (8988 groupes de plus)"_s), qPrintable(card("weather")->text()));
}

void TestBoardWindow::oneHugeGroupKeepsTheLayout()
{
    auto board = filledBoard();
    BoardWindow window(board.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *content = window.findChild<QWidget *>(u"content"_s);
    // The content's minimum width before the huge group arrives is the baseline for the last
    // check.
    const int widthBefore = content->minimumSizeHint().width();
    // One group of 62,000 characters in the report and in the forecast.
    const QString huge(62000, u'9');
    board->recordObservation(0, {u"LFSN 121140Z 24012KT "_s + huge + u" 9999 BKN030 09/08 Q1008"_s,
                                 Noon.addSecs(-1200), Noon});
    board->recordForecast(0, u"TAF LFSN 121100Z 1212/1312 24010KT 9999 BKN030 "_s + huge, Noon.addSecs(-3600),
                          Noon.addSecs(-3000));
    // Pending events are run so the window takes in both new records before its labels are read.
    QCoreApplication::processEvents();
    const QGroupBox *card = window.findChild<QGroupBox *>(u"card0"_s);
    // A group is expected to be cut to BoardSummary::GroupLimit nines followed by "…".
    const QString cut = QString(BoardSummary::GroupLimit, u'9') + u'…';
    QVERIFY2(card->findChild<QLabel *>(u"raw"_s)->text().contains(cut),
             qPrintable(card->findChild<QLabel *>(u"raw"_s)->text().left(300)));
    QVERIFY(card->findChild<QLabel *>(u"forecastRaw"_s)->text().contains(cut));
    // No text of the board holds the group whole, and the cards are no wider
    // than a few groups more.
    for (const QLabel *label : window.findChildren<QLabel *>())
        QVERIFY2(!label->text().contains(QString(BoardSummary::GroupLimit + 1, u'9')), qPrintable(label->objectName()));
    // The cards may grow by less than 400 px in minimum width, however long the group.
    QVERIFY2(content->minimumSizeHint().width() < widthBefore + 400,
             qPrintable(u"%1 px, %2 before"_s.arg(content->minimumSizeHint().width()).arg(widthBefore)));
}

void TestBoardWindow::aHostileNameIsPlainTextInTheToolTip()
{
    // Names come from a settings file someone may have written: a picture
    // tag would be loaded while the pointer rests on the line, and "%2 %1"
    // would take the next substitution.
    const QString name = u"<img src=/dev/zero> %2 %1"_s;
    // The station's name is taken as given, markup and "%" signs included.
    StationBoard board({{u"LFSN"_s, name}}, [] { return Noon; });
    BoardWindow window(&board);
    const QString tip = window.findChild<QPushButton *>(u"station0"_s)->toolTip();
    // The tool tip escapes "<" and ">" and keeps "%2 %1" literally. This shows the name was not
    // run through a later arg substitution.
    QVERIFY2(tip.contains(u"Voir la carte de &lt;img src=/dev/zero&gt; %2 %1 (Entrée ; Alt+1)"_s), qPrintable(tip));
    QVERIFY2(!tip.contains(u"<img"_s), qPrintable(tip));
    // A QGroupBox title is drawn as plain text, so the card title may carry the name unchanged.
    QCOMPARE(window.findChild<QGroupBox *>(u"card0"_s)->title(), u"LFSN — "_s + name);
}

void TestBoardWindow::nightTheme()
{
    auto board = filledBoard();
    BoardWindow window(board.get());
    window.setTheme(BoardTheme::Night);
    // The night theme paints the window's background black.
    QCOMPARE(window.palette().color(QPalette::Window), QColor(Qt::black));
    const auto *state = window.findChild<QGroupBox *>(u"card0"_s)->findChild<QLabel *>(u"state"_s);
    QCOMPARE(state->text(), u"AMB"_s);
    // The badge's style sheet must be rebuilt when the theme changes, both to Night and back to
    // Light.
    QCOMPARE(state->styleSheet(), BoardLook::styleSheet(BoardLook::stateBadge(ColourState::Amb, BoardTheme::Night), true));
    window.setTheme(BoardTheme::Light);
    QCOMPARE(state->styleSheet(), BoardLook::styleSheet(BoardLook::stateBadge(ColourState::Amb, BoardTheme::Light), true));
}

void TestBoardWindow::nightAndWallAreRemembered()
{
    qApp->setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    // The INI file in the temporary directory reaches both windows through options.settings, so
    // the second window reads what the first one wrote.
    QSettings settings(dir.filePath(u"cirrolink.ini"_s), QSettings::IniFormat);
    WindowOptions options = TestSupport::windowOptions(dir.path(), TestSupport::freeLoopbackPort());
    options.settings = &settings;
    {
        FormDizovUrevi01 window(options);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.findChild<QAction *>(u"nuit"_s)->isChecked());
        QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
        auto *board = window.findChild<BoardWindow *>();
        QVERIFY(board);
        board->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), board);
        QCOMPARE(board->theme(), BoardTheme::Light);
        // Ctrl+N works from the board itself, not only from the main window.
        QTest::keyClick(board, Qt::Key_N, Qt::ControlModifier);  // from the board itself
        QCOMPARE(board->theme(), BoardTheme::Night);
        // The sign under the main window goes red on black too.
        QCOMPARE(window.findChild<NoticeBar *>()->palette().color(QPalette::Window), QColor(Qt::black));
        // F11 sets wallDisplay at once, but full screen may take event-loop turns, hence
        // QTRY_VERIFY.
        QTest::keyClick(board, Qt::Key_F11);
        QVERIFY(board->wallDisplay());
        QTRY_VERIFY(board->windowState() & Qt::WindowFullScreen);
        // Escape hides the board even in wall display.
        QTest::keyClick(board, Qt::Key_Escape);
        QVERIFY(!board->isVisible());
    }
    FormDizovUrevi01 again(options);
    again.setAttribute(Qt::WA_DeleteOnClose, false);
    // A new window with the same settings starts with night and wall display both checked.
    QVERIFY(again.findChild<QAction *>(u"nuit"_s)->isChecked());
    QVERIFY(again.findChild<QAction *>(u"mural"_s)->isChecked());
    // showBoard opens the board with the remembered theme and wall display.
    again.showBoard();
    auto *board = again.findChild<BoardWindow *>();
    QCOMPARE(board->theme(), BoardTheme::Night);
    QVERIFY(board->wallDisplay());
    // Triggering "mural" turns wall display off and writes false to the settings at once.
    again.findChild<QAction *>(u"mural"_s)->trigger();
    QVERIFY(!board->wallDisplay());
    QCOMPARE(settings.value(u"tableau/affichageMural"_s).toBool(), false);
}

void TestBoardWindow::wallDisplayAtTheFirstPress_data()
{
    QTest::addColumn<QString>("from");
    // Three ways to reach the wall display: F11 on the board, F11 on the main window, or wall
    // display remembered in the settings.
    QTest::newRow("F11 on the board") << u"board"_s;
    QTest::newRow("F11 on the main window") << u"main window"_s;
    QTest::newRow("remembered") << u"remembered"_s;
}

void TestBoardWindow::wallDisplayAtTheFirstPress()
{
    QFETCH(QString, from);
    qApp->setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"cirrolink.ini"_s), QSettings::IniFormat);
    // Only the "remembered" row starts with wall display stored as true.
    settings.setValue(u"tableau/affichageMural"_s, from == u"remembered");
    WindowOptions options = TestSupport::windowOptions(dir.path(), TestSupport::freeLoopbackPort());
    options.settings = &settings;
    FormDizovUrevi01 window(options);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    // Badges, ages and alerts with their colours: labels with style sheets of their own.
    StationBoard *model = window.core()->stationBoard();
    const QDateTime now = model->nowUtc().toUTC();
    model->recordObservation(0, {u"LFSN %1Z 24012KT 0800 FG OVC002 09/08 Q1008"_s.arg(now.toString(u"ddhh00"_s)),
                                 now.addSecs(-600), now.addSecs(-300)});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showBoard();
    auto *board = window.findChild<BoardWindow *>();
    QVERIFY(board);
    QVERIFY(QTest::qWaitForWindowExposed(board));
    // The screen, the board's place and the application font are taken before the wall display, so
    // they can be compared after leaving it.
    const QRect screen = board->screen()->geometry();
    const QRect normalPlace = board->geometry();
    const qreal normalSize = QApplication::font().pointSizeF();
    // Every text on the board at the font's size, on the wall 1.6 times the normal one.
    const auto smallTexts = [board](qreal size) {
        QStringList small;
        for (const QWidget *w : board->findChildren<QWidget *>()) {
            if ((qobject_cast<const QLabel *>(w) || qobject_cast<const QAbstractButton *>(w))
                && w->font().pointSizeF() < size * 0.99)
                small.append(w->objectName() + u" "_s + QString::number(w->font().pointSizeF()));
        }
        return small.join(u", "_s);
    };
    // The wall display means full screen, a board inside the screen rectangle, and every text at
    // least 1.6 times the application font.
    const auto expectWall = [&] {
        QTRY_VERIFY(board->windowState() & Qt::WindowFullScreen);
        QTRY_VERIFY(screen.contains(board->geometry()));
        QVERIFY2(smallTexts(normalSize * 1.6).isEmpty(), qPrintable(smallTexts(normalSize * 1.6)));
        QVERIFY(board->findChild<QLabel *>(u"state"_s)->font().pointSizeF() >= normalSize * 1.59);
    };
    if (from == u"remembered") {
        expectWall();
    } else {
        QVERIFY(!(board->windowState() & Qt::WindowFullScreen));
        // The static_cast gives both branches of ?: the same type.
        QWidget *pressed = from == u"board" ? static_cast<QWidget *>(board) : &window;
        pressed->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), pressed);
        QTest::keyClick(pressed, Qt::Key_F11);
        expectWall();
    }
    // Leaving the wall: the board where it stood, every text as before.
    board->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), board);
    QTest::keyClick(board, Qt::Key_F11);
    QTRY_VERIFY(!(board->windowState() & Qt::WindowFullScreen));
    // The board returns to where it stood, except in the remembered case: it was first shown on
    // the wall, so it only has to land on the screen.
    if (from != u"remembered")
        QTRY_COMPARE(board->geometry(), normalPlace);
    else  // first shown on the wall: a place on the screen
        QTRY_VERIFY(screen.contains(board->geometry()));
    // Leaving the wall display brings the state badge back to the application font's size.
    QCOMPARE(board->findChild<QLabel *>(u"state"_s)->font().pointSizeF(), normalSize);
}

void TestBoardWindow::escapeClosesTheAboutWindow()
{
    qApp->setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    FormDizovUrevi01 window(TestSupport::windowOptions(dir.path(), TestSupport::freeLoopbackPort()));
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The "aide" action opens the about window as a child named "about".
    window.findChild<QAction *>(u"aide"_s)->trigger();
    QWidget *about = nullptr;
    // The assignment inside QTRY_VERIFY keeps the pointer once the window appears.
    QTRY_VERIFY((about = window.findChild<QWidget *>(u"about"_s)) && about->isVisible());
    about->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), about);
    // Escape must hide the about window.
    QTest::keyClick(about, Qt::Key_Escape);
    QVERIFY(!about->isVisible());
}

// QTEST_MAIN builds the application object and runs every test slot. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestBoardWindow)
#include "tst_boardwindow.moc"
