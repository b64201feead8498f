#pragma once

#include "boardlook.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class StationBoard;

// The top of the board: one line per station, the worst first, its number
// on the board, its button naming it, its state and category badges (pale
// beside "ancien" or "muet" for a report that is no longer current), the age
// of its report, its visibility and ceiling, its trend and the worst forecast
// in the next hours. Every badge's tool tip says what it means. The arrow keys
// move between the buttons, Enter shows the station's card.
class BoardSummaryView : public QWidget
{
    Q_OBJECT

public:
    // One line for each of the board's stations as they are now.
    explicit BoardSummaryView(const StationBoard *board, QWidget *parent = nullptr);

    void redraw(BoardTheme theme);
    // Gives the line's button the focus and says which station it shows;
    // -1 when there is no such line.
    int focusLine(int line);
    // Gives the button of the line showing that station the focus, wherever
    // the sort put it; the station, or -1 when no line shows it.
    int focusStation(int station);
    // The height of one line, its spacing included.
    int lineHeight() const;

signals:
    void stationChosen(int station);
    // The "Légende" button was pressed.
    void legendAsked();
    // The focus moved to that button: the frame keeps it in view.
    void lineFocused(QWidget *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Line
    {
        int station = -1;
        QLabel *number = nullptr;
        QPushButton *button = nullptr;
        QLabel *state = nullptr;
        QLabel *category = nullptr;
        QLabel *stale = nullptr;
        QLabel *age = nullptr;
        QLabel *visibility = nullptr;
        QLabel *ceiling = nullptr;
        QLabel *trend = nullptr;
        QLabel *coming = nullptr;
        QLabel *comingNote = nullptr;
    };

    Line makeLine(int row);

    const StationBoard *m_board = nullptr;
    QList<Line> m_lines;
};
