#pragma once

#include "boardlook.h"
#include "flightrules.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

// The hours around now as a line of boxes, each in the colour of the worst
// state forecast in it, its name written on each run of equal hours when it
// fits; hours without a forecast stay grey. The hours past are dimmed, "now"
// is marked, and every third hour is labelled in UTC and in Nancy's time.
class ForecastLineView : public QWidget
{
    Q_OBJECT

public:
    explicit ForecastLineView(QWidget *parent = nullptr);

    // One state an hour from `firstHourUtc`.
    void setHours(const QList<ColourState> &states, const QDateTime &firstHourUtc, const QDateTime &nowUtc);
    void setTheme(BoardTheme theme);
    const QList<ColourState> &states() const { return m_states; }
    // The labels under the boxes, left to right: "12 h" in UTC, then in Nancy's time.
    QStringList utcLabels() const;
    QStringList nancyLabels() const;
    // Where "now" stands, from 0 to the width of the boxes.
    double nowFraction() const;

    // The drawing's geometry, for the painting and for tests: the row of
    // boxes; the left edge of hour i (0 to the hour count), whole pixels
    // from the cumulative position so that boxes side by side share their
    // edge; each run of equal hours and the rectangle of its name (empty
    // where the name does not fit); the hour ticks, which stop under the
    // names.
    QRect boxesRect() const;
    int hourEdge(int hour) const;
    struct Run
    {
        int first = 0;
        int end = 0;  // one past the last hour
        QRect box;
        QRect name;
    };
    QList<Run> runs() const;
    QList<QLine> hourTicks() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int firstLabelledHour() const;

    QList<ColourState> m_states;
    QDateTime m_firstHourUtc;
    QDateTime m_nowUtc;
    BoardTheme m_theme = BoardTheme::Light;
};
