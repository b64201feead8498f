/*
 * Turns one batch of alerts for a board station into a single desktop notification: its title
 * names the station and its code, its body gives each alert's text on its own line, and it is
 * critical when any alert is or when the card's colour state or flight category passes isCritical.
 * The DesktopNotifier is created at the first notification, and its unavailable signal is passed
 * on.
 */
#include "alertnotifications.h"

#include "stationboard.h"

using namespace Qt::Literals::StringLiterals;

AlertNotifications::AlertNotifications(const StationBoard *board, std::optional<QDBusConnection> bus, QObject *parent)
    : QObject(parent)
    , m_board(board)
    , m_bus(std::move(bus))
{
}

void AlertNotifications::notify(int station, const QList<BoardAlert> &alerts)
{
    // An empty batch or an index outside the board sends nothing.
    if (alerts.isEmpty() || station < 0 || station >= m_board->count())
        return;
    const StationCard &card = m_board->card(station);
    const QString name = card.name.isEmpty() ? card.code : card.name;
    const QString title = u"%1 (%2)"_s.arg(name, card.code);
    // The title names the station: each line says only what changed.
    const QString prefix = name + u" : "_s;
    QStringList lines;
    bool critical = false;
    for (const BoardAlert &a : alerts) {
        lines.append(a.text.startsWith(prefix) ? a.text.mid(prefix.size()) : a.text);
        critical = critical || a.critical;
    }
    // A station in AMB, RED or LIFR is urgent, whatever this report changed.
    critical = critical || isCritical(card.facts.colourState) || isCritical(card.facts.flightCategory);
    if (!m_notifier) {
        // The bus given at construction, or the session bus when none was.
        m_notifier = new DesktopNotifier(m_bus.value_or(QDBusConnection::sessionBus()), this);
        connect(m_notifier, &DesktopNotifier::unavailable, this, &AlertNotifications::unavailable);
    }
    m_notifier->notify(card.code, title, lines.join(u'\n'),
                       critical ? DesktopNotifier::Urgency::Critical : DesktopNotifier::Urgency::Normal);
}
