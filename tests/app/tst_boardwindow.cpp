#include "boardwindow.h"
#include "formdizovurevi01.h"
#include "stationboard.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime Noon(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

std::unique_ptr<StationBoard> filledBoard()
{
    auto board = std::make_unique<StationBoard>(
        QList<StationBoard::Station>{{u"LFSN"_s, u"Nancy"_s}, {u"LFSF"_s, u"Frescaty"_s}, {u"LFSO"_s, u"Ochey"_s}},
        [] { return Noon; });
    board->recordObservation(0, {u"LFSN 121100Z AUTO 24012G22KT 210V270 9999 -RA BR BKN030 OVC060 09/M06 Q1012 "
                                 u"BECMG FM1300 TL1500 27025G40KT 4000 -SHRA BKN008 TEMPO 0800 FG"_s,
                                 Noon.addSecs(-3600), Noon.addSecs(-3300)});
    board->recordObservation(0, {u"LFSN 121130Z AUTO 24012KT 1400 BR OVC004 09/08 Q1008 BLACKYLO2 XYZ <b>"_s,
                                 Noon.addSecs(-1800), Noon.addSecs(-1500)});
    board->recordFailure(1, Noon, u"fichier absent (statut 404)"_s, true);
    board->recordObservation(2, {u"LFSO 101100Z AUTO 00000KT CAVOK M03/M06 Q1034"_s, Noon.addDays(-2),
                                 Noon.addSecs(-60)});
    return board;
}

// A label shows its whole text: one line within its width, or wrapped
// lines within its height.
QString clipped(const QLabel *label)
{
    if (label->text().isEmpty() || !label->isVisibleTo(label->window()))
        return QString();
    const QRect room = label->contentsRect();
    if (label->wordWrap()) {
        if (label->heightForWidth(label->width()) > label->height())
            return label->parentWidget()->objectName() + u'/' + label->objectName() + u" ("_s
                + QString::number(label->font().pointSizeF()) + u" pt): needs "_s + QString::number(label->heightForWidth(label->width()))
                + u" px of height, has "_s + QString::number(label->height());
        return QString();
    }
    const int needed = label->fontMetrics().horizontalAdvance(label->text());
    if (needed > room.width())
        return label->objectName() + u" \""_s + label->text() + u"\": needs "_s + QString::number(needed)
            + u" px, has "_s + QString::number(room.width());
    return QString();
}

} // namespace

class TestBoardWindow : public QObject
{
    Q_OBJECT

private slots:
    void everyTextIsWhole_data();
    void everyTextIsWhole();
    void serverTextIsNotMarkup();
    void cardReadsTheReportAndForecastInFrench();
    void reachedFromTheOptionsMenu();
};

void TestBoardWindow::everyTextIsWhole_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("scale 1") << 1.0;
    QTest::newRow("scale 2") << 2.0;
}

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
        const int needed = box->fontMetrics().horizontalAdvance(box->title()) + 16;
        if (needed > box->width())
            problems.append(box->title() + u": too narrow"_s);
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

    const auto card = [&window](int i, const char *name) {
        return window.findChild<QGroupBox *>(u"card%1"_s.arg(i))->findChild<QLabel *>(QLatin1StringView(name));
    };
    QCOMPARE(card(0, "age")->text(), u"il y a 30 min"_s);
    QCOMPARE(card(1, "age")->text(), u"muet"_s);
    QCOMPARE(card(1, "lastFetch")->text(), u"12/12/2026 12:00 UTC, échec : fichier absent (statut 404)"_s);
    QCOMPARE(card(2, "age")->text(), u"il y a 2 j 0 h — muet"_s);
    QCOMPARE(card(0, "reportedColour")->text(), u"annoncé : BLACKYLO2"_s);
    QVERIFY(card(0, "raw")->toolTip().contains(u"XYZ"_s));
}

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
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (label->objectName() != u"raw" && label->objectName() != u"forecastRaw")
            QCOMPARE(label->textFormat(), label->objectName().isEmpty() ? label->textFormat() : Qt::PlainText);
    }
}

void TestBoardWindow::cardReadsTheReportAndForecastInFrench()
{
    auto board = filledBoard();
    board->recordForecast(0, u"TAF LFSN 121100Z 1212/1312 24010KT 9999 BKN030 FM129900 0800 FG TEMPO 1214/1216 3000 BR"_s,
                          Noon.addSecs(-3600), Noon.addSecs(-3000));
    board->recordForecast(1, u"TAF LFSF 121100Z 1312/1212 24010KT 9999 BKN030"_s, Noon.addSecs(-3600),
                          Noon.addSecs(-3000));
    BoardWindow window(board.get());
    const auto card = [&window](int i, const char *name) {
        return window.findChild<QGroupBox *>(u"card%1"_s.arg(i))->findChild<QLabel *>(QLatin1StringView(name));
    };
    // The body in words; the colour code ends it.
    QCOMPARE(card(0, "weather")->text(), u"brume"_s);
    QCOMPARE(card(0, "reading")->text(),
             u"observation automatique, vent 240° 12 kt (22 km/h), visibilité 1400 m, brume, "
             u"ciel couvert à 400 ft (120 m), température 9 °C, point de rosée 8 °C, QNH 1008 hPa"_s);
    // The FM at hour 99 is not read: underlined with its groups, the rest not.
    const QString raw = card(0, "forecastRaw")->text();
    QVERIFY2(raw.contains(u">FM129900</u>"_s) && raw.contains(u">0800</u>"_s), qPrintable(raw));
    QVERIFY2(!raw.contains(u">TEMPO</u>"_s) && !raw.contains(u">BKN030</u>"_s), qPrintable(raw));
    // An impossible validity says why, and draws nothing.
    QCOMPARE(card(1, "forecast")->text(), u"prévision illisible : validité 1312/1212 impossible"_s);
    QVERIFY(card(1, "forecastPeriods")->text().isEmpty());
}

void TestBoardWindow::reachedFromTheOptionsMenu()
{
    qApp->setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    WindowOptions options = TestSupport::windowOptions(dir.path(), TestSupport::freeLoopbackPort());
    FormDizovUrevi01 window(options);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QList<QAction *> actions = window.findChild<QMenu *>(u"options"_s)->actions();
    QVERIFY(actions.size() >= 3);
    QCOMPARE(actions[0]->text(), u"Fenetre creation Html"_s);
    QCOMPARE(actions[1]->text().remove(u'&'), u"Tableau des stations"_s);
    QCOMPARE(window.findChild<QAction *>(u"ajouterStation"_s)->text().remove(u'&'), u"Ajouter une station…"_s);
    QVERIFY(actions.contains(window.findChild<QAction *>(u"ajouterStation"_s)));
    QCOMPARE(window.findChild<QAction *>(u"suivi"_s)->text().remove(u'&'), u"Suivi rapproché"_s);
    QVERIFY(actions.contains(window.findChild<QAction *>(u"suivi"_s)));

    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
    auto *board = window.findChild<BoardWindow *>();
    QVERIFY(board);
    QTRY_VERIFY(board->isVisible());
    QCOMPARE(board->windowTitle(), u"Tableau des stations"_s);
}

QTEST_MAIN(TestBoardWindow)
#include "tst_boardwindow.moc"
