/*
 * Builds a fixed number of alert labels once, then on each redraw fills them from the board's
 * recent alerts and their critical flags, hiding the lines left over; the board is only read,
 * never changed.
 */
#include "alertlistview.h"

#include "boardlabels.h"
#include "stationboard.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace BoardLabels;

AlertListView::AlertListView(const StationBoard *board, int lines, QWidget *parent)
    : QGroupBox(u"Dernières alertes"_s, parent)
    , m_board(board)
{
    setObjectName(u"alertsBox"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(1);
    // The line count is fixed here; alerts beyond it are never shown.
    for (int i = 0; i < lines; ++i) {
        QLabel *line = plainLabel(this, "alert", true);
        layout->addWidget(line);
        m_lines.append(line);
    }
}

void AlertListView::redraw(BoardTheme theme)
{
    const QStringList &alerts = m_board->recentAlerts();
    for (int i = 0; i < m_lines.size(); ++i) {
        QLabel *line = m_lines[i];
        // Only the first line says there is none, in non-critical ink; every other line is hidden
        // by the test below.
        if (i == 0 && alerts.isEmpty()) {
            line->setText(u"Aucune alerte."_s);
            setSheet(line, BoardLook::styleSheet(BoardLook::alert(false, theme), false));
            line->show();
            continue;
        }
        line->setVisible(i < alerts.size());
        if (i >= alerts.size())
            continue;
        line->setText(alerts[i]);
        // The critical flag is read by the same index as the alert text.
        setSheet(line, BoardLook::styleSheet(BoardLook::alert(m_board->recentAlertCritical(i), theme), false));
    }
}
