/*
 * Checks the board's colours: the contrast function on known pairs, every text against its
 * background in each theme at 4.5:1 or more, the theme picked from the desktop palette and the
 * night flag, and the "now" line at 3:1 or more on every hour fill it can cross. The _data
 * functions build one row per colour pair from BoardLook itself, so any new theme colour is tested
 * without new rows.
 */
#include "boardlook.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Registers Ink so that it can be a QTest data column.
Q_DECLARE_METATYPE(Ink)

class TestBoardLook : public QObject
{
    Q_OBJECT

private slots:
    void contrastOfKnownPairs_data();
    void contrastOfKnownPairs();
    void everyTextReads_data();
    void everyTextReads();
    void themeFollowsTheDesktop();
    void nowStandsOutOnEveryHour_data();
    void nowStandsOutOnEveryHour();
};

void TestBoardLook::contrastOfKnownPairs_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    // The two ends of the ratio's range: 21 for black on white and 1 for a colour on itself.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("the same colour") << QColor(0x80, 0x40, 0x20) << QColor(0x80, 0x40, 0x20) << 1.0;
    // What the board showed before: white on its yellow and on its amber.
    QTest::newRow("white on the old yellow") << QColor(Qt::white) << QColor(0xf2, 0xd0, 0x24) << 1.52;
    QTest::newRow("white on the old amber") << QColor(Qt::white) << QColor(0xf0, 0x8a, 0x00) << 2.52;
    // Mid grey on white gives 4.48, just under the 4.5 that everyTextReads asks of every text.
    QTest::newRow("mid grey on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
}

void TestBoardLook::contrastOfKnownPairs()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // Within 0.01, the precision of the expected values; the message prints the value actually
    // found. The second check shows that the order of the two colours does not change the ratio.
    QVERIFY2(std::abs(BoardLook::contrast(a, b) - ratio) < 0.01, qPrintable(QString::number(BoardLook::contrast(a, b))));
    QVERIFY(std::abs(BoardLook::contrast(b, a) - ratio) < 0.01);
}

void TestBoardLook::everyTextReads_data()
{
    QTest::addColumn<Ink>("ink");
    const QList<std::pair<const char *, BoardTheme>> themes = {
        {"light", BoardTheme::Light}, {"dark", BoardTheme::Dark}, {"night", BoardTheme::Night}};
    // For each of the three themes: every state badge and category badge, plain and dimmed, then
    // the freshness, sign, alert and forecast-age inks, then the palette's own text pairs.
    for (const auto &[theme, t] : themes) {
        for (ColourState s : {ColourState::None, ColourState::Blu, ColourState::Wht, ColourState::Grn, ColourState::Ylo1,
                              ColourState::Ylo2, ColourState::Amb, ColourState::Red}) {
            // No state is labelled by hand as "no state" rather than through colourStateName; "no
            // category" below is done the same way.
            const QString name = s == ColourState::None ? u"no state"_s : colourStateName(s);
            QTest::addRow("%s: %s badge", theme, qPrintable(name)) << BoardLook::stateBadge(s, t);
            QTest::addRow("%s: %s badge, dimmed", theme, qPrintable(name))
                << BoardLook::dimmed(BoardLook::stateBadge(s, t), t);
        }
        for (FlightCategory c : {FlightCategory::None, FlightCategory::Vfr, FlightCategory::Mvfr, FlightCategory::Ifr,
                                 FlightCategory::Lifr}) {
            const QString name = c == FlightCategory::None ? u"no category"_s : flightCategoryName(c);
            QTest::addRow("%s: %s badge", theme, qPrintable(name)) << BoardLook::categoryBadge(c, t);
            QTest::addRow("%s: %s badge, dimmed", theme, qPrintable(name))
                << BoardLook::dimmed(BoardLook::categoryBadge(c, t), t);
        }
        for (Freshness f : {Freshness::None, Freshness::Current, Freshness::Old, Freshness::Mute, Freshness::Unpublished})
            QTest::addRow("%s: %s", theme, qPrintable(StationBoard::freshnessText(f))) << BoardLook::freshness(f, t);
        QTest::addRow("%s: sign", theme) << BoardLook::sign(t);
        QTest::addRow("%s: alert", theme) << BoardLook::alert(false, t);
        QTest::addRow("%s: critical alert", theme) << BoardLook::alert(true, t);
        QTest::addRow("%s: forecast ancienne", theme) << BoardLook::forecastAge(ForecastAge::Old, t);
        QTest::addRow("%s: forecast périmée", theme) << BoardLook::forecastAge(ForecastAge::Expired, t);
        const QPalette p = BoardLook::palette(t);
        // Palette pairs are built as inks with no border and not dashed, so only their text
        // contrast is checked.
        QTest::addRow("%s: window text", theme)
            << Ink{p.color(QPalette::Window), p.color(QPalette::WindowText), {}, false};
        QTest::addRow("%s: button text", theme)
            << Ink{p.color(QPalette::Button), p.color(QPalette::ButtonText), {}, false};
        QTest::addRow("%s: field text", theme) << Ink{p.color(QPalette::Base), p.color(QPalette::Text), {}, false};
        QTest::addRow("%s: selected text", theme)
            << Ink{p.color(QPalette::Highlight), p.color(QPalette::HighlightedText), {}, false};
    }
}

void TestBoardLook::everyTextReads()
{
    QFETCH(Ink, ink);
    // Both colours must be valid first, or the ratio below would compare colours that were never
    // set.
    QVERIFY(ink.text.isValid() && ink.background.isValid());
    const double ratio = BoardLook::contrast(ink.text, ink.background);
    QVERIFY2(ratio >= 4.5, qPrintable(u"%1 on %2: %3:1"_s.arg(ink.text.name(), ink.background.name()).arg(ratio, 0, 'f', 2)));
    // A dimmed badge is only its outline: the outline must show.
    if (ink.dashed)
        QVERIFY(BoardLook::contrast(ink.border, ink.background) >= 1.5);
}

void TestBoardLook::themeFollowsTheDesktop()
{
    // A light window colour gives Light and a dark one Dark; with the night flag set, either gives
    // Night.
    QCOMPARE(BoardLook::themeFor(QPalette(QColor(0xef, 0xef, 0xef)), false), BoardTheme::Light);
    QCOMPARE(BoardLook::themeFor(QPalette(QColor(0x2a, 0x2a, 0x2e)), false), BoardTheme::Dark);
    QCOMPARE(BoardLook::themeFor(QPalette(QColor(0xef, 0xef, 0xef)), true), BoardTheme::Night);
    QCOMPARE(BoardLook::themeFor(QPalette(QColor(0x2a, 0x2a, 0x2e)), true), BoardTheme::Night);
}

void TestBoardLook::nowStandsOutOnEveryHour_data()
{
    // "Now" crosses the hours of the 24-hour line (the state's badge colour)
    // and of the 48-hour strip (its colour at 110/255 over the field): the
    // line, or the two thin lines beside it, stand out at 3:1 on each.
    QTest::addColumn<int>("themeNumber");
    QTest::addColumn<QColor>("fill");
    const QList<std::pair<const char *, BoardTheme>> themes = {
        {"light", BoardTheme::Light}, {"dark", BoardTheme::Dark}, {"night", BoardTheme::Night}};
    for (const auto &[theme, t] : themes) {
        const QColor base = BoardLook::palette(t).color(QPalette::Base);
        for (ColourState s : {ColourState::None, ColourState::Blu, ColourState::Wht, ColourState::Grn, ColourState::Ylo1,
                              ColourState::Amb, ColourState::Red}) {
            const QString name = s == ColourState::None ? u"no state"_s : colourStateName(s);
            // No state has no badge of its own, so its plain fill stands in as the line's
            // background.
            const QColor badge = s == ColourState::None ? BoardLook::stateFill(s, t) : BoardLook::stateBadge(s, t).background;
            QTest::addRow("%s: %s on the line", theme, qPrintable(name)) << int(t) << badge;
            const QColor strip = BoardLook::stateFill(s, t);
            // Blends 110/255 of the strip colour over 145/255 of the field, with integer division:
            // a channel of 200 over 100 gives (22000 + 14500) / 255 = 143.
            const auto mix = [](int over, int under) { return (over * 110 + under * 145) / 255; };
            QTest::addRow("%s: %s on the strip", theme, qPrintable(name))
                << int(t)
                << QColor(mix(strip.red(), base.red()), mix(strip.green(), base.green()), mix(strip.blue(), base.blue()));
        }
    }
}

void TestBoardLook::nowStandsOutOnEveryHour()
{
    QFETCH(int, themeNumber);
    QFETCH(QColor, fill);
    const QColor line = BoardLook::nowLine(BoardTheme(themeNumber));
    const QColor halo = BoardLook::nowHalo(BoardTheme(themeNumber));
    // The line and its halo must differ from each other by 3:1. Against a fill, the better of the
    // two is enough, since either one can carry the "now" mark.
    QVERIFY(BoardLook::contrast(line, halo) >= 3);
    const double best = std::max(BoardLook::contrast(line, fill), BoardLook::contrast(halo, fill));
    QVERIFY2(best >= 3, qPrintable(u"%1 beside %2 on %3: %4:1"_s.arg(line.name(), halo.name(), fill.name()).arg(best, 0, 'f', 2)));
}

QTEST_MAIN(TestBoardLook)
#include "tst_boardlook.moc"
