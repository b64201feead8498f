/*
 * Sends desktop notifications over D-Bus to the freedesktop notification service, with one live
 * notification per key. notify() queues everything until a single GetCapabilities call has
 * answered. After that it sends through send(). The asynchronous reply, handled in answered(),
 * records the id the service gave, so that the key's next Notify replaces it. While a key's reply
 * is outstanding, only the latest request for that key is held in m_waiting. Any failure, or an
 * unconnected bus, hands the notification back through unavailable().
 */
#include "desktopnotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Service = u"org.freedesktop.Notifications"_s;
const QString Path = u"/org/freedesktop/Notifications"_s;

} // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    setObjectName(u"DesktopNotifier"_s);
}

void DesktopNotifier::notify(const QString &key, const QString &title, const QString &body, Urgency urgency)
{
    const Request request{title, body, urgency};
    // An unconnected bus skips both the capability question and the queue.
    if (!m_bus.isConnected()) {
        emit unavailable(title, body, urgency);
        return;
    }
    // Both Unknown and Asked queue; askCapabilities returns at once unless Unknown, so only one
    // question is sent.
    if (m_capabilities != Capabilities::Known) {
        m_beforeCapabilities.append({key, request});
        askCapabilities();
        return;
    }
    // The previous one of the key is still unanswered: without its id this
    // one could not replace it. It waits; only the latest is kept.
    if (m_waiting.contains(key)) {
        m_waiting[key] = request;
        return;
    }
    send(key, request);
}

void DesktopNotifier::askCapabilities()
{
    if (m_capabilities != Capabilities::Unknown)
        return;
    m_capabilities = Capabilities::Asked;
    const QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, u"GetCapabilities"_s);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        // No answer: the notification is tried as plain text, and its own
        // failure hands it back.
        m_bodyMarkup = !reply.isError() && reply.value().contains(u"body-markup"_s);
        m_capabilities = Capabilities::Known;
        // The queue is emptied before the replay, so the replayed notify calls, now seeing Known,
        // go straight on and cannot append to the list being walked.
        const auto waiting = std::exchange(m_beforeCapabilities, {});
        for (const auto &[key, request] : waiting)
            notify(key, request.title, request.body, request.urgency);
    });
}

void DesktopNotifier::send(const QString &key, const Request &request)
{
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, u"Notify"_s);
    QVariantMap hints;
    // The hint is a byte, and the enum's values map directly: Low 0, Normal 1, Critical 2.
    hints.insert(u"urgency"_s, QVariant::fromValue(uchar(request.urgency)));
    hints.insert(u"desktop-entry"_s, QStringLiteral(CIRROLINK_APP_ID));
    // Notify's arguments in order: app name, replaces_id (0, meaning a new notification, while the
    // key has no id), icon, summary, body, actions, hints, then -1 for the server's default
    // expiry.
    call << u"Cirrolink"_s << m_ids.value(key, 0u) << QStringLiteral(CIRROLINK_APP_ID) << request.title
         << (m_bodyMarkup ? request.body.toHtmlEscaped() : request.body) << QStringList() << hints << int(-1);
    // An empty entry marks the key as in flight; notify stores a newer request in it instead of
    // sending.
    m_waiting.insert(key, std::nullopt);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key, request](QDBusPendingCallWatcher *w) { answered(key, request, w); });
}

void DesktopNotifier::answered(const QString &key, const Request &request, QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    // take() clears the in-flight mark whether or not the call worked, so the waiting request can
    // be sent afresh.
    const std::optional<Request> next = m_waiting.take(key);
    if (reply.isError()) {
        // No service, or one that refused: the balloon says it instead.
        emit unavailable(request.title, request.body, request.urgency);
    } else {
        // A failed call leaves the key's old id in place, so the next one still replaces the last
        // one shown.
        m_ids.insert(key, reply.value());
    }
    // It goes back through notify rather than send, so it passes the same checks as a new request.
    if (next)
        notify(key, next->title, next->body, next->urgency);
}
