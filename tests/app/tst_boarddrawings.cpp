#include "boardlook.h"
#include "forecastlineview.h"
#include "historystrip.h"
#include "historystripview.h"

#include <QImage>
#include <QPixmap>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The 24-hour line and the 48-hour strip as painted, at the scale the test
// runs at (1, and 2 under QT_SCALE_FACTOR=2): no seam between hours of the
// same state, no name cut by an hour's line, an hour alone drawn as a step.
class TestBoardDrawings : public QObject
{
    Q_OBJECT

private slots:
    void forecastLine_data();
    void forecastLine();
    void historyStrip_data();
    void historyStrip();
};

namespace {

const QDateTime First(QDate(2026, 12, 12), QTime(9, 0), Qt::UTC);

// The device pixels of logical column x, on row y.
QList<QRgb> columnPixels(const QImage &image, int x, int y)
{
    const qreal dpr = image.devicePixelRatio();
    QList<QRgb> out;
    for (int dx = int(x * dpr); dx < int((x + 1) * dpr); ++dx)
        out.append(image.pixel(dx, int(y * dpr)));
    return out;
}

// Columns of [from, to) on row y whose colour is not the first's.
QList<int> seams(const QImage &image, int from, int to, int y)
{
    QList<int> out;
    const QRgb expected = columnPixels(image, from, y).constFirst();
    for (int x = from; x < to; ++x) {
        for (QRgb c : columnPixels(image, x, y)) {
            if (c != expected) {
                out.append(x);
                break;
            }
        }
    }
    return out;
}

QString listed(const QList<int> &columns)
{
    QStringList out;
    for (int c : columns)
        out.append(QString::number(c));
    return out.join(u", "_s);
}

} // namespace

void TestBoardDrawings::forecastLine_data()
{
    QTest::addColumn<int>("themeNumber");
    QTest::addColumn<int>("width");
    QTest::newRow("light, 517 px") << int(BoardTheme::Light) << 517;
    QTest::newRow("dark, 733 px") << int(BoardTheme::Dark) << 733;
    QTest::newRow("night, 1291 px") << int(BoardTheme::Night) << 1291;
}

void TestBoardDrawings::forecastLine()
{
    QFETCH(int, themeNumber);
    const auto theme = BoardTheme(themeNumber);
    QFETCH(int, width);
    QList<ColourState> states;
    for (const auto &[state, hours] : {std::pair{ColourState::None, 3}, {ColourState::Blu, 6}, {ColourState::Amb, 4},
                                       {ColourState::Red, 1}, {ColourState::Grn, 9}, {ColourState::None, 4}})
        states.append(QList<ColourState>(hours, state));
    ForecastLineView view;
    view.setPalette(BoardLook::palette(theme));
    view.setTheme(theme);
    view.resize(width, view.sizeHint().height());
    view.setHours(states, First, First.addSecs(3 * 3600 + 600));
    const QImage image = view.grab().toImage();

    const QList<ForecastLineView::Run> runs = view.runs();
    QCOMPARE(runs.size(), 6);
    QStringList cut;
    for (const ForecastLineView::Run &run : runs) {
        // One name a run where it fits, inside its run, crossed by no hour's line.
        if (run.end - run.first >= 4)
            QVERIFY2(!run.name.isEmpty() || states[run.first] == ColourState::None, qPrintable(QString::number(run.first)));
        if (run.name.isEmpty())
            continue;
        QVERIFY(run.box.contains(run.name));
        for (const QLine &tick : view.hourTicks()) {
            if (QRect(tick.p1(), tick.p2()).intersects(run.name))
                cut.append(u"hour line at %1 cuts the name of hour %2"_s.arg(tick.x1()).arg(run.first));
        }
        // Past "now", every column of a run is its colour: no seam where its hours meet.
        if (run.first >= 4) {
            const QList<int> found = seams(image, run.box.left() + 1, run.box.right() + 1, run.box.top() + 2);
            QVERIFY2(found.isEmpty(), qPrintable(u"run from hour %1: seams at %2"_s.arg(run.first).arg(listed(found))));
        }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    // Boxes side by side: each run begins where the one before ends.
    for (qsizetype i = 1; i < runs.size(); ++i)
        QCOMPARE(runs[i].box.left(), runs[i - 1].box.right() + 1);
}

void TestBoardDrawings::historyStrip_data()
{
    QTest::addColumn<int>("themeNumber");
    QTest::addColumn<int>("width");
    QTest::newRow("light, 611 px") << int(BoardTheme::Light) << 611;
    QTest::newRow("night, 997 px") << int(BoardTheme::Night) << 997;
    QTest::newRow("dark, 1777 px") << int(BoardTheme::Dark) << 1777;
}

void TestBoardDrawings::historyStrip()
{
    QFETCH(int, themeNumber);
    const auto theme = BoardTheme(themeNumber);
    QFETCH(int, width);
    // A report every hour but at hours 30 and 32, so that hour 31 stands alone.
    const QDateTime now = First.addSecs(47 * 3600 + 40 * 60);
    QList<std::pair<QDateTime, QString>> observations;
    for (int i = 0; i < HistoryStrip::Hours; ++i) {
        if (i == 30 || i == 32)
            continue;
        const QDateTime at = First.addSecs(3600LL * i + 20 * 60);
        observations.append({at, u"LFSN %1Z 24010KT 3000 BR BKN005 05/04 Q1010"_s.arg(at.toString(u"ddhhmm"_s))});
    }
    HistoryStripView view;
    view.setPalette(BoardLook::palette(theme));
    view.setTheme(theme);
    view.resize(width, view.sizeHint().height());
    const QList<HistoryStrip::Hour> hours = HistoryStrip::hours(observations, now);
    view.setHours(hours, now);
    const QImage image = view.grab().toImage();
    const QRect area = view.plotArea();

    // A row clear of every line drawn across the strip.
    QList<double> lines{0, double(area.height()), HistoryStrip::yOfMetres(3000, area.height()),
                        HistoryStrip::yOfFeet(500, area.height())};
    for (int m : HistoryStrip::metreMarks())
        lines.append(HistoryStrip::yOfMetres(m, area.height()));
    int row = -1;
    for (int y = 3; y < area.height() - 3 && row < 0; ++y) {
        if (std::all_of(lines.begin(), lines.end(), [y](double l) { return std::abs(l - y) >= 4; }))
            row = area.top() + y;
    }
    QVERIFY(row >= 0);
    const QList<int> found = seams(image, view.slotEdge(0) + 1, view.slotEdge(30), row);
    QVERIFY2(found.isEmpty(), qPrintable(u"seams at "_s + listed(found)));

    // Hour 31 alone: its visibility held across its slot, not a dot.
    const int y = area.top() + int(HistoryStrip::yOfMetres(3000, area.height()));
    const QRgb line = BoardLook::visibilityLine(theme).rgb();
    int drawn = 0;
    for (int x = view.slotEdge(31) + 1; x < view.slotEdge(32) - 1; ++x) {
        const QList<QRgb> around = columnPixels(image, x, y) + columnPixels(image, x, y - 1) + columnPixels(image, x, y + 1);
        drawn += around.contains(line) ? 1 : 0;
    }
    QCOMPARE(drawn, view.slotEdge(32) - view.slotEdge(31) - 2);

    // The hours below in UTC and in Nancy's time, an hour apart in December.
    QCOMPARE(view.hourLabels().size(), view.nancyHourLabels().size());
    QCOMPARE(view.hourLabels().value(0), u"12 h"_s);
    QCOMPARE(view.nancyHourLabels().value(0), u"13 h"_s);
}

QTEST_MAIN(TestBoardDrawings)
#include "tst_boarddrawings.moc"
