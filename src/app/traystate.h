#pragma once

#include "observationfacts.h"

#include <QIcon>
#include <QObject>

class QSystemTrayIcon;
class StationBoard;

// The tray icon, where the desktop has a tray: the program's icon with the
// worst colour state of the board's stations, and in its tool tip the same
// lines as the top of the board. A click opens the board.
class TrayState : public QObject
{
    Q_OBJECT

public:
    TrayState(const StationBoard *board, QIcon icon, QObject *parent = nullptr);

    // Shows the icon; false where the desktop has no tray.
    bool show();
    // A notification no service took, as the tray's balloon.
    void showMessage(const QString &title, const QString &body, bool critical);

signals:
    void activated();

private:
    void follow();

    const StationBoard *m_board = nullptr;
    QIcon m_icon;
    QSystemTrayIcon *m_tray = nullptr;
    bool m_drawn = false;
    ColourState m_state = ColourState::None;
};
