#pragma once

#include "boardlook.h"
#include "historystrip.h"

#include <QWidget>

class QPainter;

// Draws a station's last 48 hours: each hour's background in the colour
// state of its report, gaps left grey, visibility and ceiling on logarithmic
// scales with their axes (km on the left, ft on the right), the colour-state
// thresholds dotted, the hours in UTC and in Nancy's time below, a legend above and "now" marked;
// pointing at an hour shows its report.
class HistoryStripView : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryStripView(QWidget *parent = nullptr);

    void setHours(const QList<HistoryStrip::Hour> &hours, const QDateTime &nowUtc);
    void setTheme(BoardTheme theme);
    const QList<HistoryStrip::Hour> &hours() const { return m_hours; }
    // Where the hours are drawn, within the widget.
    QRect plotArea() const;
    // The left edge of slot i (0 to 48), in whole pixels from the cumulative
    // position: slots side by side share their edge, with no seam between.
    int slotEdge(int slot) const;

    // The axes' labels, bottom to top; the hours', left to right.
    static QStringList visibilityLabels();
    static QStringList ceilingLabels();
    QStringList hourLabels() const;
    QStringList nancyHourLabels() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    // The painting's steps, back to front: the hours' states and the
    // thresholds, the scales, the two lines, "now" and the legend.
    void paintHours(QPainter &p, const QRectF &area) const;
    void paintScales(QPainter &p, const QRectF &area) const;
    void paintSeries(QPainter &p, const QRectF &area) const;
    void paintNowAndLegend(QPainter &p, const QRectF &area) const;

    QList<HistoryStrip::Hour> m_hours;
    QDateTime m_nowUtc;
    BoardTheme m_theme = BoardTheme::Light;
};
