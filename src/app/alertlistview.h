#pragma once

#include "boardlook.h"

#include <QGroupBox>
#include <QList>

class QLabel;
class StationBoard;

// "Dernières alertes": the board's latest alerts under the summary, the
// newest first, a critical one standing out; "Aucune alerte." without any.
class AlertListView : public QGroupBox
{
    Q_OBJECT

public:
    // Shows at most `lines` alerts.
    AlertListView(const StationBoard *board, int lines, QWidget *parent = nullptr);

    void redraw(BoardTheme theme);

private:
    const StationBoard *m_board = nullptr;
    QList<QLabel *> m_lines;
};
