#include "forecastlineview.h"

#include "boardwindow.h"

#include <QPainter>

using namespace Qt::Literals::StringLiterals;

ForecastLineView::ForecastLineView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"forecastLine"_s);
}

void ForecastLineView::setStates(const QList<ColourState> &states, int firstHourUtc)
{
    m_states = states;
    m_firstHour = firstHourUtc;
    QStringList tip;
    for (int i = 0; i < m_states.size(); ++i) {
        const QString name = colourStateName(m_states[i]);
        tip.append(u"%1 h UTC : %2"_s.arg((m_firstHour + i) % 24).arg(name.isEmpty() ? u"—"_s : name));
    }
    setToolTip(tip.join(u'\n'));
    update();
}

QSize ForecastLineView::sizeHint() const
{
    return {24 * 14, fontMetrics().height() * 2};
}

QSize ForecastLineView::minimumSizeHint() const
{
    return {24 * 6, fontMetrics().height() * 2};
}

void ForecastLineView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_states.isEmpty())
        return;
    const int boxHeight = height() - fontMetrics().height();
    const double w = double(width()) / m_states.size();
    for (int i = 0; i < m_states.size(); ++i) {
        const QRectF box(i * w, 0, w, boxHeight);
        const QColor c = BoardWindow::colourOfState(colourStateName(m_states[i]));
        p.fillRect(box, c.isValid() ? c : QColor(0xd8, 0xd8, 0xd8));
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(box);
        // Every sixth hour is named under its box.
        const int hour = (m_firstHour + i) % 24;
        if (i % 6 == 0) {
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(QRectF(i * w, boxHeight, w * 6, fontMetrics().height()), Qt::AlignLeft | Qt::AlignVCenter,
                       u"%1 h"_s.arg(hour));
        }
    }
}
