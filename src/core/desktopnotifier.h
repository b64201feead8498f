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

    // The body is plain text: it is escaped, since a service may read markup.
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

    void send(const QString &key, const Request &request);
    void answered(const QString &key, const Request &request, QDBusPendingCallWatcher *watcher);

    QDBusConnection m_bus;
    QHash<QString, uint> m_ids;
    // A key whose notification is on its way: the next one waits for its id.
    QHash<QString, std::optional<Request>> m_waiting;
};
