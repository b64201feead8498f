#pragma once

#include "historystrip.h"

#include <QWidget>

// Draws a station's last 48 hours: each hour's background in the colour
// state of its report, gaps left grey, visibility (blue) and ceiling (black)
// on logarithmic scales with the colour-state thresholds marked; pointing at
// an hour shows its report.
class HistoryStripView : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryStripView(QWidget *parent = nullptr);

    void setHours(const QList<HistoryStrip::Hour> &hours);
    const QList<HistoryStrip::Hour> &hours() const { return m_hours; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QList<HistoryStrip::Hour> m_hours;
};
