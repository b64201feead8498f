#pragma once

#include "desktopnotifier.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>

#include <optional>

class StationBoard;
struct BoardAlert;

// One desktop notification a station and report for the alerts it raised,
// whatever it changed: the station in the title, each line what changed,
// critical for a station in AMB, RED or LIFR. The notifier is made at the
// first alert, so that the bus is not reached at start-up.
class AlertNotifications : public QObject
{
    Q_OBJECT

public:
    // `bus` unset: the session bus.
    AlertNotifications(const StationBoard *board, std::optional<QDBusConnection> bus, QObject *parent = nullptr);

    void notify(int station, const QList<BoardAlert> &alerts);

signals:
    // No service answered: the notification, for the tray's balloon or the log.
    void unavailable(const QString &title, const QString &body, DesktopNotifier::Urgency urgency);

private:
    const StationBoard *m_board = nullptr;
    std::optional<QDBusConnection> m_bus;
    DesktopNotifier *m_notifier = nullptr;
};
