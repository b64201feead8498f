#include "forecastlineview.h"

#include "legaltime.h"
#include "stationboard.h"

#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int LabelEvery = 3;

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
        return hours == 0 ? 0 : int(width() * double(first.secsTo(now)) / (3600.0 * hours));
    };
    if (states == m_states && firstHourUtc == m_firstHourUtc
        && nowPixel(firstHourUtc, nowUtc, states.size()) == nowPixel(m_firstHourUtc, m_nowUtc, m_states.size())) {
        m_nowUtc = nowUtc.toUTC();
        return;
    }
    m_states = states;
    m_firstHourUtc = firstHourUtc.toUTC();
    m_nowUtc = nowUtc.toUTC();
    QStringList tip;
    for (int i = 0; i < m_states.size(); ++i) {
        const QDateTime hour = m_firstHourUtc.addSecs(3600LL * i);
        const QString name = colourStateName(m_states[i]);
        tip.append(u"%1 (%2 à Nancy) : %3"_s.arg(utcHourText(hour, false), hourText(nancyHour(hour)),
                                                 name.isEmpty() ? u"pas de prévision"_s : name));
    }
    setToolTip(tip.join(u'\n'));
    update();
}

void ForecastLineView::setTheme(BoardTheme theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    update();
}

int ForecastLineView::firstLabelledHour() const
{
    // Labels on the UTC hours that are multiples of three: 0 h, 3 h, … 21 h.
    const int first = m_firstHourUtc.time().hour();
    return (LabelEvery - first % LabelEvery) % LabelEvery;
}

QStringList ForecastLineView::utcLabels() const
{
    QStringList out;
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
    if (m_states.isEmpty() || !m_nowUtc.isValid())
        return 0;
    return std::clamp(double(m_firstHourUtc.secsTo(m_nowUtc)) / (3600.0 * m_states.size()), 0.0, 1.0);
}

QSize ForecastLineView::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(u"Nancy 00 h"_s) + 27 * fontMetrics().horizontalAdvance(u"000"_s),
            int(fontMetrics().height() * 4.6)};
}

QSize ForecastLineView::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(u"Nancy "_s) + 9 * fontMetrics().horizontalAdvance(u"00 h "_s),
            int(fontMetrics().height() * 4.6)};
}

void ForecastLineView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_states.isEmpty())
        return;
    const QFontMetrics fm = fontMetrics();
    const int line = fm.height();
    const int captions = fm.horizontalAdvance(u"Nancy "_s);
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor window = palette().color(QPalette::Window);
    // Rows, top to bottom: "maintenant", the boxes, the UTC hours, Nancy's.
    const QRectF boxes(captions, line, width() - captions - 1, int(line * 1.6));
    const double w = boxes.width() / m_states.size();
    const auto xOf = [&](int hour) { return boxes.left() + w * hour; };

    for (int i = 0; i < m_states.size();) {
        int j = i;
        while (j < m_states.size() && m_states[j] == m_states[i])
            ++j;
        const QRectF run(xOf(i), boxes.top(), w * (j - i), boxes.height());
        const Ink badge = BoardLook::stateBadge(m_states[i], m_theme);
        p.fillRect(run, m_states[i] == ColourState::None ? BoardLook::stateFill(ColourState::None, m_theme)
                                                         : badge.background);
        // The state's name, not its colour alone, where the run has room.
        const QString name = colourStateName(m_states[i]);
        if (!name.isEmpty() && fm.horizontalAdvance(name) + 4 <= run.width()) {
            p.setPen(badge.text);
            p.drawText(run, Qt::AlignCenter, name);
        }
        i = j;
    }
    p.setPen(palette().color(QPalette::Mid));
    for (int i = 0; i <= m_states.size(); ++i)
        p.drawLine(QPointF(xOf(i), boxes.top()), QPointF(xOf(i), boxes.bottom()));
    p.drawRect(boxes);

    // The past, dimmed under a veil of the window's colour.
    const double nowX = boxes.left() + boxes.width() * nowFraction();
    QColor veil = window;
    veil.setAlpha(150);
    p.fillRect(QRectF(boxes.left(), boxes.top(), nowX - boxes.left(), boxes.height()), veil);
    const QColor nowColour = BoardLook::nowLine(m_theme);
    p.setPen(QPen(nowColour, 2));
    p.drawLine(QPointF(nowX, 0), QPointF(nowX, boxes.bottom()));
    p.setPen(ink);
    const QString nowText = u"maintenant"_s;
    const double textX = std::min(nowX + 3, double(width()) - fm.horizontalAdvance(nowText));
    p.drawText(QRectF(textX, 0, fm.horizontalAdvance(nowText) + 2, line), Qt::AlignLeft | Qt::AlignVCenter, nowText);

    // Every third hour, in UTC and in Nancy's time, under its box's left edge.
    const double utcRow = boxes.bottom() + 1;
    p.drawText(QRectF(0, utcRow, captions, line), Qt::AlignLeft | Qt::AlignVCenter, u"UTC"_s);
    p.drawText(QRectF(0, utcRow + line, captions, line), Qt::AlignLeft | Qt::AlignVCenter, u"Nancy"_s);
    const QStringList utc = utcLabels();
    const QStringList nancy = nancyLabels();
    for (int k = 0, i = firstLabelledHour(); i < m_states.size(); i += LabelEvery, ++k) {
        const double x = xOf(i);
        p.drawLine(QPointF(x, boxes.bottom()), QPointF(x, boxes.bottom() + 3));
        const double textWidth = std::max(fm.horizontalAdvance(utc[k]), fm.horizontalAdvance(nancy[k])) + 2;
        const double left = std::min(x + 2, double(width()) - textWidth);
        p.drawText(QRectF(left, utcRow, textWidth, line), Qt::AlignLeft | Qt::AlignVCenter, utc[k]);
        p.drawText(QRectF(left, utcRow + line, textWidth, line), Qt::AlignLeft | Qt::AlignVCenter, nancy[k]);
    }
}
