/*
 * Draws a strip of hourly forecast states as coloured boxes, with a "now" marker and hour captions
 * underneath. setHours stores the states, the first hour and now in UTC, rebuilds the tooltip and
 * asks for a repaint. paintEvent then derives everything from boxesRect and hourEdge: runs merges
 * equal neighbouring hours into one box with an optional name rectangle, hourTicks marks the inner
 * hour edges, nowFraction places the marker, and the two label lists caption every third UTC hour
 * from firstLabelledHour. The geometry depends on the current width and font metrics, so each call
 * recomputes it.
 */
#include "forecastlineview.h"

#include "legaltime.h"
#include "stationboard.h"

#include <QPainter>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Hours between captions; also the spacing of the short marks under each caption.
constexpr int LabelEvery = 3;

// Converts to UTC first so that a local-time QDateTime gives the same Paris legal hour as its UTC
// equivalent.
int nancyHour(const QDateTime &utc)
{
    const QDateTime u = utc.toUTC();
    return LegalTime::parisFromUtc({u.date(), u.time().hour(), u.time().minute()}).hour;
}

} // namespace

ForecastLineView::ForecastLineView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"forecastLine"_s);
}

void ForecastLineView::setHours(const QList<ColourState> &states, const QDateTime &firstHourUtc,
                                const QDateTime &nowUtc)
{
    // Drawn again only when what it shows changed: within the hour, the
    // minute's redraw of the board moves "now" by less than a pixel at times.
    const auto nowPixel = [this](const QDateTime &first, const QDateTime &now, qsizetype hours) {
        // Pixel column of now across the whole widget width, truncated; zero hours give 0, which
        // avoids a division by zero. Example: width 300, 24 hours, now 90 min after the first
        // hour: 300 * 5400 / 86400 = 18.75, so 18.
        return hours == 0 ? 0 : int(width() * double(first.secsTo(now)) / (3600.0 * hours));
    };
    if (states == m_states && firstHourUtc == m_firstHourUtc
        && nowPixel(firstHourUtc, nowUtc, states.size()) == nowPixel(m_firstHourUtc, m_nowUtc, m_states.size())) {
        // Kept exact even when nothing is redrawn, so the next paint's nowFraction uses the latest
        // time.
        m_nowUtc = nowUtc.toUTC();
        return;
    }
    m_states = states;
    m_firstHourUtc = firstHourUtc.toUTC();
    m_nowUtc = nowUtc.toUTC();
    QStringList tip;
    for (int i = 0; i < m_states.size(); ++i) {
        // Hour i starts i * 3600 s after the first; 3600LL keeps the product in 64 bits.
        const QDateTime hour = m_firstHourUtc.addSecs(3600LL * i);
        const QString name = colourStateName(m_states[i]);
        // One tooltip line per hour; an hour with an empty state name reads "pas de prévision".
        tip.append(u"%1 (%2 à Nancy) : %3"_s.arg(utcHourText(hour, false), hourText(nancyHour(hour)),
                                                 name.isEmpty() ? u"pas de prévision"_s : name));
    }
    setToolTip(tip.join(u'\n'));
    update();
}

void ForecastLineView::setTheme(BoardTheme theme)
{
    // An unchanged theme costs no repaint.
    if (theme == m_theme)
        return;
    m_theme = theme;
    update();
}

int ForecastLineView::firstLabelledHour() const
{
    // Labels on the UTC hours that are multiples of three: 0 h, 3 h, … 21 h.
    const int first = m_firstHourUtc.time().hour();
    // Offset from the first hour to the next multiple of three. Example: first hour 10 gives (3 -
    // 1) % 3 = 2, so index 2, which is 12 h; first hour 9 gives 0.
    return (LabelEvery - first % LabelEvery) % LabelEvery;
}

QStringList ForecastLineView::utcLabels() const
{
    QStringList out;
    // Same indices as nancyLabels and the caption loop in paintEvent, so entry k of each list
    // belongs to the same hour.
    for (int i = firstLabelledHour(); i < m_states.size(); i += LabelEvery)
        out.append(hourText(m_firstHourUtc.addSecs(3600LL * i).time().hour()));
    return out;
}

QStringList ForecastLineView::nancyLabels() const
{
    QStringList out;
    for (int i = firstLabelledHour(); i < m_states.size(); i += LabelEvery)
        out.append(hourText(nancyHour(m_firstHourUtc.addSecs(3600LL * i))));
    return out;
}

double ForecastLineView::nowFraction() const
{
    // With no hours or no valid now, the marker stands at the left edge.
    if (m_states.isEmpty() || !m_nowUtc.isValid())
        return 0;
    // Share of the whole span already past, clamped so that a now before the first hour or after
    // the last pins to an edge. Example: 24 hours, now 6 h in: 21600 / 86400 = 0.25.
    return std::clamp(double(m_firstHourUtc.secsTo(m_nowUtc)) / (3600.0 * m_states.size()), 0.0, 1.0);
}

QRect ForecastLineView::boxesRect() const
{
    const QFontMetrics fm = fontMetrics();
    const int line = fm.height();
    const int captions = fm.horizontalAdvance(u"Nancy "_s);
    // Boxes start after the "Nancy " caption column and one text line down (the "maintenant" row),
    // are 1.6 lines tall, and keep one pixel free at the right; the width never drops below 1.
    return QRect(captions, line, qMax(1, width() - captions - 1), int(line * 1.6));
}

int ForecastLineView::hourEdge(int hour) const
{
    const QRect boxes = boxesRect();
    if (m_states.isEmpty())
        return boxes.left();
    // Rounded cumulative position in 64 bits, so adjacent boxes share an edge and the last edge
    // lands exactly on the right. Example: width 100, 3 hours: (100 + 1) / 3 = 33, (200 + 1) / 3 =
    // 67, (300 + 1) / 3 = 100.
    return boxes.left() + int((qint64(boxes.width()) * hour + m_states.size() / 2) / m_states.size());
}

QList<ForecastLineView::Run> ForecastLineView::runs() const
{
    const QFontMetrics fm = fontMetrics();
    const QRect boxes = boxesRect();
    QList<Run> out;
    for (int i = 0; i < m_states.size();) {
        int j = i;
        // j runs past every hour equal to hour i; i = j below then starts the next run, so each
        // hour belongs to exactly one run.
        while (j < m_states.size() && m_states[j] == m_states[i])
            ++j;
        // A box ends one pixel before the next run's edge, so neighbouring runs never overlap.
        Run run{i, j, QRect(QPoint(hourEdge(i), boxes.top()), QPoint(hourEdge(j) - 1, boxes.bottom())), QRect()};
        // The state's name, not its colour alone, once a run, where it has room.
        const QString name = colourStateName(m_states[i]);
        const int nameWidth = fm.horizontalAdvance(name);
        // A name is placed only with 2 pixels to spare on each side; otherwise run.name stays a
        // null, empty rectangle and paintEvent skips it.
        if (!name.isEmpty() && nameWidth + 4 <= run.box.width())
            run.name = QRect(run.box.center().x() - nameWidth / 2, boxes.center().y() - fm.height() / 2, nameWidth,
                             fm.height());
        out.append(run);
        i = j;
    }
    return out;
}

QList<QLine> ForecastLineView::hourTicks() const
{
    // Short marks along the bottom edge, under the names' line: an hour
    // line across the box would cut "AMB" in two.
    const QRect boxes = boxesRect();
    const int nameBottom = boxes.center().y() + fontMetrics().height() / 2;
    // Ticks are max(3, height / 6) pixels tall, and shorter when the name's bottom reaches lower.
    // Example: box height 24 gives 4-pixel ticks.
    const int top = std::max(nameBottom + 1, boxes.bottom() - std::max(3, boxes.height() / 6));
    QList<QLine> ticks;
    // Inner edges only; the outer edges belong to the frame.
    for (int i = 1; i < m_states.size(); ++i)
        ticks.append(QLine(hourEdge(i), top, hourEdge(i), boxes.bottom()));
    return ticks;
}

QSize ForecastLineView::sizeHint() const
{
    // Height: one row for "maintenant", 1.6 for the boxes, two caption rows, plus the 2-pixel gap
    // above the captions.
    return {fontMetrics().horizontalAdvance(u"Nancy 00 h"_s) + 27 * fontMetrics().horizontalAdvance(u"000"_s),
            int(fontMetrics().height() * 4.6) + 2};
}

QSize ForecastLineView::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(u"Nancy "_s) + 9 * fontMetrics().horizontalAdvance(u"00 h "_s),
            int(fontMetrics().height() * 4.6) + 2};
}

void ForecastLineView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // With no hours nothing is drawn, not even the captions.
    if (m_states.isEmpty())
        return;
    const QFontMetrics fm = fontMetrics();
    const int line = fm.height();
    const int captions = fm.horizontalAdvance(u"Nancy "_s);
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor window = palette().color(QPalette::Window);
    // Rows, top to bottom: "maintenant" and the grey's meaning, the boxes,
    // the UTC hours, Nancy's.
    const QRect boxes = boxesRect();
    const QColor grey = BoardLook::stateFill(ColourState::None, m_theme);
    bool anyGrey = false;
    const QList<Run> all = runs();
    for (const Run &run : all) {
        const ColourState state = m_states[run.first];
        anyGrey = anyGrey || state == ColourState::None;
        const Ink badge = BoardLook::stateBadge(state, m_theme);
        // Hours without a state take the theme's grey; the others take their badge background.
        p.fillRect(run.box, state == ColourState::None ? grey : badge.background);
        if (!run.name.isEmpty()) {
            p.setPen(badge.text);
            p.drawText(run.name, Qt::AlignCenter, colourStateName(state));
        }
    }
    // Lines as filled columns of whole pixels: a pen's line at a scale of 2
    // may fall on the pixel before, inside the hour to the left.
    const QColor mid = palette().color(QPalette::Mid);
    for (const QLine &tick : hourTicks())
        p.fillRect(QRect(tick.p1(), tick.p2()), mid);
    for (const Run &run : all) {
        // The first run's left edge is the frame, so it gets no separator.
        if (run.first > 0)
            p.fillRect(QRect(run.box.left(), run.box.top(), 1, run.box.height()), mid);
    }
    p.setPen(mid);
    // Shrunk by one so that the outline stays inside the boxes.
    p.drawRect(boxes.adjusted(0, 0, -1, -1));

    // The past, dimmed under a veil of the window's colour.
    const int nowX = boxes.left() + int(std::lround(boxes.width() * nowFraction()));
    QColor veil = window;
    veil.setAlpha(150);
    // Zero width when now is at the left edge, so nothing is veiled.
    p.fillRect(QRect(boxes.left(), boxes.top(), nowX - boxes.left(), boxes.height()), veil);
    p.fillRect(QRect(nowX - 2, boxes.top(), 4, boxes.height()), BoardLook::nowHalo(m_theme));
    // The line runs from the widget's top through the boxes' bottom, crossing the "maintenant"
    // row.
    p.fillRect(QRect(nowX - 1, 0, 2, boxes.bottom() + 1), BoardLook::nowLine(m_theme));
    p.setPen(ink);
    const QString nowText = u"maintenant"_s;
    const int nowWidth = fm.horizontalAdvance(nowText) + 2;
    // Text sits to the right of the line, pulled left near the right edge so it stays inside the
    // widget.
    const int textX = std::min(nowX + 3, width() - nowWidth);
    p.drawText(QRect(textX, 0, nowWidth, line), Qt::AlignLeft | Qt::AlignVCenter, nowText);
    // What the hours without a colour mean, at the right end of the top row.
    if (anyGrey) {
        const QString greyText = u"pas de prévision"_s;
        const int greyWidth = fm.horizontalAdvance(greyText) + 2;
        const int swatch = line * 2 / 3;
        const int left = width() - greyWidth - swatch - 4;
        // The grey legend appears only if it clears the "maintenant" text by 8 pixels; otherwise
        // it is left out.
        if (left > textX + nowWidth + 8) {
            p.fillRect(QRect(left, (line - swatch) / 2, swatch, swatch), grey);
            p.drawRect(QRect(left, (line - swatch) / 2, swatch - 1, swatch - 1));
            p.drawText(QRect(left + swatch + 4, 0, greyWidth, line), Qt::AlignLeft | Qt::AlignVCenter, greyText);
        }
    }

    // Every third hour, in UTC and in Nancy's time, under its box's left edge.
    const int utcRow = boxes.bottom() + 2;
    p.drawText(QRect(0, utcRow, captions, line), Qt::AlignLeft | Qt::AlignVCenter, u"UTC"_s);
    p.drawText(QRect(0, utcRow + line, captions, line), Qt::AlignLeft | Qt::AlignVCenter, u"Nancy"_s);
    const QStringList utc = utcLabels();
    const QStringList nancy = nancyLabels();
    // k indexes the label lists; i is the hour they caption.
    for (int k = 0, i = firstLabelledHour(); i < m_states.size(); i += LabelEvery, ++k) {
        const int x = hourEdge(i);
        p.drawLine(x, boxes.bottom() + 1, x, boxes.bottom() + 3);
        const int textWidth = std::max(fm.horizontalAdvance(utc[k]), fm.horizontalAdvance(nancy[k])) + 2;
        // Both rows share the left of the wider label and are pulled inside the widget's right
        // edge.
        const int left = std::min(x + 2, width() - textWidth);
        p.drawText(QRect(left, utcRow, textWidth, line), Qt::AlignLeft | Qt::AlignVCenter, utc[k]);
        p.drawText(QRect(left, utcRow + line, textWidth, line), Qt::AlignLeft | Qt::AlignVCenter, nancy[k]);
    }
}
