#pragma once

#include "observationfacts.h"

#include <QList>
#include <QWidget>

// The next 24 hours as a line of boxes, each in the colour of the worst state
// forecast in its hour; hours without a forecast stay grey.
class ForecastLineView : public QWidget
{
    Q_OBJECT

public:
    explicit ForecastLineView(QWidget *parent = nullptr);

    void setStates(const QList<ColourState> &states, int firstHourUtc);
    const QList<ColourState> &states() const { return m_states; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<ColourState> m_states;
    int m_firstHour = 0;
};
