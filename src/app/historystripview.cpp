#include "historystripview.h"

#include "boardwindow.h"
#include "plaintext.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

using namespace Qt::Literals::StringLiterals;

HistoryStripView::HistoryStripView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"history"_s);
    setMouseTracking(true);
}

void HistoryStripView::setHours(const QList<HistoryStrip::Hour> &hours)
{
    m_hours = hours;
    update();
}

QSize HistoryStripView::sizeHint() const
{
    return {HistoryStrip::Hours * 8, fontMetrics().height() * 6};
}

QSize HistoryStripView::minimumSizeHint() const
{
    return {HistoryStrip::Hours * 3, fontMetrics().height() * 3};
}

void HistoryStripView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double w = area.width();
    const double h = area.height();
    p.fillRect(area, palette().base());
    for (int i = 0; i < m_hours.size(); ++i) {
        const QRectF slot(area.left() + w * i / HistoryStrip::Hours, area.top(), w / HistoryStrip::Hours, h);
        if (m_hours[i].gap) {
            p.fillRect(slot, QColor(0xd8, 0xd8, 0xd8));
            continue;
        }
        QColor c = BoardWindow::colourOfState(colourStateName(m_hours[i].state));
        if (c.isValid()) {
            c.setAlpha(110);
            p.fillRect(slot, c);
        }
    }
    // Threshold marks of both scales.
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 0, Qt::DotLine));
    for (int m : HistoryStrip::metreMarks()) {
        const double y = area.top() + HistoryStrip::yOfMetres(m, h);
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    // A value per hour, joined across hours that have one.
    const auto drawSeries = [&](auto valueOf, auto yOf, const QColor &colour) {
        p.setPen(QPen(colour, 2));
        QPainterPath path;
        bool drawing = false;
        for (int i = 0; i < m_hours.size(); ++i) {
            const std::optional<int> v = valueOf(m_hours[i]);
            if (!v) {
                drawing = false;
                continue;
            }
            const QPointF point(area.left() + w * (i + 0.5) / HistoryStrip::Hours, area.top() + yOf(*v, h));
            if (drawing)
                path.lineTo(point);
            else
                path.moveTo(point);
            drawing = true;
            p.drawPoint(point);
        }
        p.drawPath(path);
    };
    p.setRenderHint(QPainter::Antialiasing);
    drawSeries([](const HistoryStrip::Hour &hour) { return hour.visibilityMetres; },
               [](int v, double height) { return HistoryStrip::yOfMetres(v, height); }, QColor(0x10, 0x40, 0xc0));
    drawSeries([](const HistoryStrip::Hour &hour) { return hour.ceilingFeet; },
               [](int v, double height) { return HistoryStrip::yOfFeet(v, height); }, Qt::black);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(area);
}

bool HistoryStripView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int i = HistoryStrip::hourAt(help->pos().x(), width());
        if (i >= 0 && i < m_hours.size()) {
            const HistoryStrip::Hour &hour = m_hours[i];
            const QString when = hour.startUtc.toString(u"dd/MM HH'h' 'UTC'"_s);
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
