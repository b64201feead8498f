/*
 * Paints a station's hourly history inside one plot rectangle that plotArea() recomputes from the
 * current font and size. setHours and setTheme store their input and queue a repaint only when
 * something visible changed. paintEvent then draws four layers, each over the last: the hours'
 * fills and threshold marks, the axes and hour labels, the two stepped series, and the now line
 * with the legend. slotEdge gives the pixel column for an hour index, and both the fills and the
 * series use it, so they line up exactly. The tooltip handler goes the other way, from pointer to
 * hour, through HistoryStrip::hourAt.
 */
#include "historystripview.h"

#include "legaltime.h"
#include "plaintext.h"
#include "stationboard.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Only hours that start at a multiple of six UTC (00, 06, 12, 18) get a tick and labels.
// hourLabels, nancyHourLabels and paintScales all apply this same test, so their lists match index
// for index.
constexpr int LabelEveryHours = 6;
// Left-axis ticks in metres, ascending. visibilityLabels turns 500 into "0,5" and 2000 into "2",
// and adds the unit to the last one: "10 km".
const QList<int> VisibilityTicks = {100, 500, 1000, 2000, 5000, 10000};
// Right-axis ticks in feet. The last label, "10000 ft", is the widest and sets the right margin in
// plotArea.
const QList<int> CeilingTicks = {100, 300, 1000, 3000, 10000};

// Two lists match when their sizes agree and, hour by hour, the start, gap flag, observation time
// and report text are equal. No other field of an hour is compared.
bool sameHours(const QList<HistoryStrip::Hour> &a, const QList<HistoryStrip::Hour> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].startUtc != b[i].startUtc || a[i].gap != b[i].gap || a[i].observedUtc != b[i].observedUtc
            || a[i].report != b[i].report)
            return false;
    }
    return true;
}

} // namespace

HistoryStripView::HistoryStripView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"history"_s);
    setMouseTracking(true);
}

// The stored list must be non-empty and the stored time valid, or a repaint always follows. When
// the new list is empty, nowUtc is measured against itself.
void HistoryStripView::setHours(const QList<HistoryStrip::Hour> &hours, const QDateTime &nowUtc)
{
    // Painted again only when an hour or the minute's place of "now" changed.
    const bool sameNow = m_nowUtc.isValid() && !m_hours.isEmpty()
        && int(HistoryStrip::xOf(m_nowUtc, m_hours.first().startUtc, plotArea().width()))
            == int(HistoryStrip::xOf(nowUtc, hours.isEmpty() ? nowUtc : hours.first().startUtc, plotArea().width()));
    // Skipped only when both the column of now and every hour are unchanged. Otherwise the list is
    // copied and a repaint queued.
    if (sameNow && sameHours(hours, m_hours))
        return;
    m_hours = hours;
    m_nowUtc = nowUtc;
    update();
}

void HistoryStripView::setTheme(BoardTheme theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    update();
}

QStringList HistoryStripView::visibilityLabels()
{
    QStringList out;
    // The tick list is fixed and non-empty, so last() always has an element to take the unit.
    for (int m : VisibilityTicks)
        out.append(m < 1000 ? u"0,%1"_s.arg(m / 100) : QString::number(m / 1000));
    out.last() += u" km"_s;
    return out;
}

QStringList HistoryStripView::ceilingLabels()
{
    QStringList out;
    for (int ft : CeilingTicks)
        out.append(QString::number(ft));
    out.last() += u" ft"_s;
    return out;
}

QStringList HistoryStripView::hourLabels() const
{
    QStringList out;
    for (const HistoryStrip::Hour &h : m_hours) {
        // hourText formats the hour number of each labelled start.
        if (h.startUtc.time().hour() % LabelEveryHours == 0)
            out.append(hourText(h.startUtc.time().hour()));
    }
    return out;
}

QStringList HistoryStripView::nancyHourLabels() const
{
    QStringList out;
    for (const HistoryStrip::Hour &h : m_hours) {
        if (h.startUtc.time().hour() % LabelEveryHours == 0) {
            // The start is converted to UTC and cut to its whole hour. LegalTime::parisFromUtc
            // then gives the local hour printed on the "Nancy" row.
            const QDateTime u = h.startUtc.toUTC();
            out.append(hourText(LegalTime::parisFromUtc({u.date(), u.time().hour(), 0}).hour));
        }
    }
    return out;
}

QRect HistoryStripView::plotArea() const
{
    const QFontMetrics fm = fontMetrics();
    // Margins come from the widest texts. The left is "10 km" plus 8 px; the right is the wider of
    // "10000 ft" and "Nancy" plus 8 px. The top leaves one text line for the legend and the bottom
    // two for the hour rows. qMax keeps both sides at least 1 px on a tiny widget.
    const int left = fm.horizontalAdvance(visibilityLabels().last()) + 8;
    const int right = std::max(fm.horizontalAdvance(ceilingLabels().last()), fm.horizontalAdvance(u"Nancy"_s)) + 8;
    const int line = fm.height();
    // A row for the legend above, two for the hours below (UTC, Nancy).
    return QRect(left, line + 4, qMax(1, width() - left - right), qMax(1, height() - 3 * line - 10));
}

int HistoryStripView::slotEdge(int slot) const
{
    const QRect area = plotArea();
    // Rounds to the nearest pixel by adding half the divisor, in 64-bit arithmetic. With 48 hours
    // and a 100 px plot, slot 1 starts at (100+24)/48 = 2 and slot 3 at (300+24)/48 = 6.
    return area.left() + int((qint64(area.width()) * slot + HistoryStrip::Hours / 2) / HistoryStrip::Hours);
}

QSize HistoryStripView::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // Wide enough for both axis labels, plus about one and a half "00" widths per hour; tall
    // enough for 11 text lines.
    return {fm.horizontalAdvance(u"10 km10000 ft"_s) + 16 + HistoryStrip::Hours * fm.horizontalAdvance(u"00"_s) / 2 * 3,
            fm.height() * 11};
}

QSize HistoryStripView::minimumSizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // The minimum keeps room for eight "00 h " labels and 9 lines.
    return {fm.horizontalAdvance(u"10 km10000 ft"_s) + 16 + 8 * fm.horizontalAdvance(u"00 h "_s), fm.height() * 9};
}

void HistoryStripView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF area = QRectF(plotArea());
    paintHours(p, area);
    paintScales(p, area);
    paintSeries(p, area);
    paintNowAndLegend(p, area);
}

void HistoryStripView::paintHours(QPainter &p, const QRectF &area) const
{
    const double h = area.height();
    p.fillRect(area, palette().base());
    // Hours beyond the strip's count are skipped even if the list is longer.
    for (int i = 0; i < m_hours.size() && i < HistoryStrip::Hours; ++i) {
        // Whole pixels, each slot ending where the next begins: a colour
        // with alpha drawn twice on a shared column would show as a seam.
        const QRect slot(slotEdge(i), int(area.top()), slotEdge(i + 1) - slotEdge(i), int(h));
        // A gap gets the opaque None fill. Other hours get their state colour at alpha 110,
        // blended over the base fill.
        if (m_hours[i].gap) {
            p.fillRect(slot, BoardLook::stateFill(ColourState::None, m_theme));
            continue;
        }
        QColor c = BoardLook::stateFill(m_hours[i].state, m_theme);
        c.setAlpha(110);
        p.fillRect(slot, c);
    }
    // Threshold marks of the visibility scale, dotted.
    p.setPen(QPen(palette().color(QPalette::Mid), 0, Qt::DotLine));
    for (int m : HistoryStrip::metreMarks()) {
        const double y = area.top() + HistoryStrip::yOfMetres(m, h);
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
}

void HistoryStripView::paintScales(QPainter &p, const QRectF &area) const
{
    const QFontMetrics fm = fontMetrics();
    const int line = fm.height();
    const double h = area.height();
    const QColor ink = palette().color(QPalette::WindowText);
    // The axes: visibility on the left in its colour, ceiling on the right in its own.
    const QStringList vLabels = visibilityLabels();
    // Ticks and vLabels pair by index. Each label is right-aligned to end 6 px left of the plot,
    // beside a 4 px tick.
    for (int k = 0; k < VisibilityTicks.size(); ++k) {
        const double y = area.top() + HistoryStrip::yOfMetres(VisibilityTicks[k], h);
        p.setPen(BoardLook::visibilityLine(m_theme));
        p.drawLine(QPointF(area.left() - 4, y), QPointF(area.left(), y));
        p.setPen(ink);
        p.drawText(QRectF(0, y - line / 2.0, area.left() - 6, line), Qt::AlignRight | Qt::AlignVCenter, vLabels[k]);
    }
    const QStringList cLabels = ceilingLabels();
    for (int k = 0; k < CeilingTicks.size(); ++k) {
        const double y = area.top() + HistoryStrip::yOfFeet(CeilingTicks[k], h);
        p.setPen(BoardLook::ceilingLine(m_theme));
        p.drawLine(QPointF(area.right(), y), QPointF(area.right() + 4, y));
        p.setPen(ink);
        p.drawText(QRectF(area.right() + 6, y - line / 2.0, width() - area.right() - 6, line),
                   Qt::AlignLeft | Qt::AlignVCenter, cLabels[k]);
    }
    // Hours in UTC and in Nancy's time under the strip, every sixth.
    const QStringList utc = hourLabels();
    const QStringList nancy = nancyHourLabels();
    // k advances only on labelled hours, so it indexes utc and nancy, which were built with the
    // same test.
    for (int i = 0, k = 0; i < m_hours.size(); ++i) {
        if (m_hours[i].startUtc.time().hour() % LabelEveryHours != 0)
            continue;
        const int x = slotEdge(i);
        p.drawLine(x, int(area.bottom()), x, int(area.bottom()) + 3);
        const int tw = std::max(fm.horizontalAdvance(utc[k]), fm.horizontalAdvance(nancy[k])) + 2;
        // Each label pair is centred under its tick, then shifted to stay between the widget's
        // left edge and the plot's right edge.
        const int left = std::clamp(x - tw / 2, 0, int(area.right()) - tw);
        p.drawText(QRect(left, int(area.bottom()) + 4, tw, line), Qt::AlignCenter, utc[k]);
        p.drawText(QRect(left, int(area.bottom()) + 4 + line, tw, line), Qt::AlignCenter, nancy[k]);
        ++k;
    }
    // The rows' names under the ceiling's axis, clear of the hours' labels.
    p.drawText(QRectF(area.right() + 6, area.bottom() + 4, width() - area.right() - 6, line),
               Qt::AlignLeft | Qt::AlignVCenter, u"UTC"_s);
    p.drawText(QRectF(area.right() + 6, area.bottom() + 4 + line, width() - area.right() - 6, line),
               Qt::AlignLeft | Qt::AlignVCenter, u"Nancy"_s);
}

void HistoryStripView::paintSeries(QPainter &p, const QRectF &area) const
{
    const double h = area.height();
    // A value per hour, held across its hour: a step, so that an hour alone
    // between gaps is a dash the width of its slot, not a dot.
    const auto drawSeries = [&](auto valueOf, auto yOf, const QColor &colour) {
        // Flat caps and miter joins give square corners, and each dash ends exactly on a slot
        // edge.
        p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        QPainterPath path;
        bool drawing = false;
        for (int i = 0; i < m_hours.size() && i < HistoryStrip::Hours; ++i) {
            const std::optional<int> v = valueOf(m_hours[i]);
            // A missing value ends the current run; the next value opens a new subpath with
            // moveTo.
            if (!v) {
                drawing = false;
                continue;
            }
            const double y = area.top() + yOf(*v, h);
            // Between consecutive hours, this lineTo draws the vertical step. For 5000 m then 2000
            // m, the line runs across slot i at y(5000), drops at slotEdge(i+1) to y(2000), then
            // runs across slot i+1.
            if (drawing)
                path.lineTo(slotEdge(i), y);
            else
                path.moveTo(slotEdge(i), y);
            path.lineTo(slotEdge(i + 1), y);
            drawing = true;
        }
        p.drawPath(path);
    };
    drawSeries([](const HistoryStrip::Hour &hour) { return hour.visibilityMetres; },
               [](int v, double height) { return HistoryStrip::yOfMetres(v, height); },
               BoardLook::visibilityLine(m_theme));
    drawSeries([](const HistoryStrip::Hour &hour) { return hour.ceilingFeet; },
               [](int v, double height) { return HistoryStrip::yOfFeet(v, height); }, BoardLook::ceilingLine(m_theme));
    p.setPen(palette().color(QPalette::Mid));
    // The frame shrinks by 1 px so its right and bottom sides fall inside the plot.
    p.drawRect(area.adjusted(0, 0, -1, -1));
}

void HistoryStripView::paintNowAndLegend(QPainter &p, const QRectF &area) const
{
    const QFontMetrics fm = fontMetrics();
    const int line = fm.height();
    const QColor ink = palette().color(QPalette::WindowText);
    // "Now", within the last hour.
    double nowX = area.right();
    // With no hours or an invalid time, now sits at the plot's right edge. Otherwise it is clamped
    // into the plot.
    if (!m_hours.isEmpty() && m_nowUtc.isValid())
        nowX = area.left()
            + std::clamp(HistoryStrip::xOf(m_nowUtc, m_hours.first().startUtc, area.width()), 0.0, area.width());
    const int now = int(std::lround(nowX));
    // A 4 px halo under a 2 px line; the line reaches 2 px above the plot.
    p.fillRect(QRect(now - 2, int(area.top()), 4, int(area.height())), BoardLook::nowHalo(m_theme));
    p.fillRect(QRect(now - 1, int(area.top()) - 2, 2, int(area.height()) + 2), BoardLook::nowLine(m_theme));

    // The legend, above: each line with its name and unit, then "now".
    double x = area.left();
    // Swatches sit at the middle of the top text row.
    const double mid = line / 2.0 + 1;
    const auto legend = [&](const QColor &colour, const QString &text) {
        p.setPen(QPen(colour, 2));
        p.drawLine(QPointF(x, mid), QPointF(x + 16, mid));
        p.setPen(ink);
        const double tw = fm.horizontalAdvance(text) + 2;
        p.drawText(QRectF(x + 20, 0, tw, line + 2), Qt::AlignLeft | Qt::AlignVCenter, text);
        // Each entry takes a 16 px swatch, a 4 px gap, its text, and 12 px of spacing.
        x += 20 + tw + 12;
    };
    legend(BoardLook::visibilityLine(m_theme), u"visibilité (km)"_s);
    legend(BoardLook::ceilingLine(m_theme), u"plafond (ft)"_s);
    const QString nowText = u"maintenant"_s;
    const double nw = fm.horizontalAdvance(nowText) + 2;
    // "maintenant" is right-aligned to end just left of the now line. It is drawn only if it
    // clears the legend, and left out otherwise.
    if (x + nw <= nowX - 2) {
        p.setPen(ink);
        p.drawText(QRectF(nowX - nw - 2, 0, nw, line + 2), Qt::AlignRight | Qt::AlignVCenter, nowText);
    }
}

bool HistoryStripView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QRect area = plotArea();
        // Points outside any hour hide the tooltip. Every ToolTip event is consumed here, so
        // QWidget's default tooltip never shows.
        const int i = HistoryStrip::hourAt(help->pos().x() - area.left(), area.width());
        if (i >= 0 && i < m_hours.size()) {
            const HistoryStrip::Hour &hour = m_hours[i];
            // The heading is the day and month, followed by utcHourText of the start. A gap shows
            // "pas de rapport" in place of a report.
            const QString when = hour.startUtc.toString(u"dd/MM "_s) + utcHourText(hour.startUtc, false);
            // The report is data: shown as plain text, never as markup.
            QToolTip::showText(help->globalPos(),
                               PlainText::forToolTip({when, hour.gap ? u"pas de rapport"_s : hour.report}), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}
