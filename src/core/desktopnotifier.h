#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class QDBusPendingCallWatcher;

// Desktop notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). Each key (a station)
// has one notification at a time: a new one replaces the key's previous one
// (its replaces_id), so a station that changes twice leaves one notification,
// not a pile. The bus is given, so a test talks to a stand-in service on a
// bus of its own. Where no service answers, unavailable() hands the
// notification back, for the tray's balloon.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    enum class Urgency { Low = 0, Normal = 1, Critical = 2 };

    explicit DesktopNotifier(const QDBusConnection &bus, QObject *parent = nullptr);

    // The body is plain text. The service's capabilities are asked once,
    // before the first notification: a service that reads markup in bodies
    // ("body-markup") gets it escaped, any other the text as it is.
    void notify(const QString &key, const QString &title, const QString &body, Urgency urgency);

signals:
    void unavailable(const QString &title, const QString &body, DesktopNotifier::Urgency urgency);

private:
    struct Request
    {
        QString title;
        QString body;
        Urgency urgency = Urgency::Normal;
    };

    enum class Capabilities { Unknown, Asked, Known };

    void askCapabilities();
    void send(const QString &key, const Request &request);
    void answered(const QString &key, const Request &request, QDBusPendingCallWatcher *watcher);

    QDBusConnection m_bus;
    QHash<QString, uint> m_ids;
    // A key whose notification is on its way: the next one waits for its id.
    QHash<QString, std::optional<Request>> m_waiting;
    Capabilities m_capabilities = Capabilities::Unknown;
    bool m_bodyMarkup = false;
    // Notifications that came before the capabilities' answer, in order.
    QList<std::pair<QString, Request>> m_beforeCapabilities;
};
