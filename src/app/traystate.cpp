/*
 * Keeps a system tray icon in step with a StationBoard. show creates the icon once, and only where
 * a tray exists; it connects board changes to follow and draws the icon at once. follow repaints
 * the badge only when the worst colour state changes, and refreshes the tool tip on each change.
 * showMessage does nothing until show has made the icon.
 */
#include "traystate.h"

#include "boardlook.h"
#include "boardsummary.h"
#include "plaintext.h"
#include "stationboard.h"

#include <QPainter>
#include <QSystemTrayIcon>

using namespace Qt::Literals::StringLiterals;

TrayState::TrayState(const StationBoard *board, QIcon icon, QObject *parent)
    : QObject(parent)
    , m_board(board)
    , m_icon(std::move(icon))
{
}

bool TrayState::show()
{
    // A repeat call makes no second icon and no second connection.
    if (m_tray)
        return true;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    m_tray = new QSystemTrayIcon(m_icon, this);
    m_tray->setObjectName(u"tray"_s);
    connect(m_tray, &QSystemTrayIcon::activated, this, &TrayState::activated);
    // Connected only after m_tray exists, so follow never runs with a null tray.
    connect(m_board, &StationBoard::changed, this, &TrayState::follow);
    follow();
    m_tray->show();
    return true;
}

void TrayState::showMessage(const QString &title, const QString &body, bool critical)
{
    if (m_tray)
        m_tray->showMessage(title, body, critical ? QSystemTrayIcon::Critical : QSystemTrayIcon::Warning);
}

void TrayState::follow()
{
    const ColourState worst = m_board->worstState();
    const QString name = colourStateName(worst);
    // The board changes every minute (its ages); the icon only with the worst state.
    if (!m_drawn || worst != m_state) {
        m_drawn = true;
        m_state = worst;
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.drawPixmap(0, 0, m_icon.pixmap(32, 32));
            if (worst != ColourState::None) {
                painter.setPen(QPen(Qt::black, 1.5));
                painter.setBrush(BoardLook::stateBadge(worst, BoardTheme::Light).background);
                // A 15-pixel circle in the lower right of the 32-pixel icon.
                painter.drawEllipse(QRectF(15.5, 15.5, 15, 15));
            }
        }
        m_tray->setIcon(QIcon(pixmap));
    }
    // The same lines as the top of the board, the worst first.
    const QString app = u"Cirrolink"_s;
    QStringList lines{name.isEmpty() ? app : u"%1 — état le plus bas : %2"_s.arg(app, name)};
    lines += BoardSummary::lines(BoardSummary::rows(*m_board));
    const QString tip = PlainText::forToolTip(lines);
    // The tip is set only when its text differs.
    if (m_tray->toolTip() != tip)
        m_tray->setToolTip(tip);
}
