#include "boardsummaryview.h"

#include "boardlabels.h"
#include "boardsummary.h"
#include "plaintext.h"
#include "stationboard.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;
using namespace BoardLabels;

BoardSummaryView::BoardSummaryView(const StationBoard *board, QWidget *parent)
    : QWidget(parent)
    , m_board(board)
{
    setObjectName(u"summary"_s);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(3);
    const QStringList heads = {u"Station"_s, u"État"_s, u"Catégorie"_s, u"Dernier rapport"_s,
                               u"Visibilité"_s, u"Plafond"_s, u"Tendance"_s, u"Pire prévu (6 h, UTC)"_s};
    for (int column = 0; column < heads.size(); ++column) {
        auto *head = new QLabel(heads[column], this);
        QFont bold = head->font();
        bold.setBold(true);
        head->setFont(bold);
        grid->addWidget(head, 0, column);
    }
    for (int row = 0; row < m_board->count(); ++row) {
        const Line line = makeLine(row);
        const QList<QWidget *> cells = {line.button, line.state, line.category, line.age,
                                        line.visibility, line.ceiling, line.trend, line.coming};
        for (int column = 0; column < cells.size(); ++column)
            grid->addWidget(cells[column], row + 1, column, Qt::AlignLeft | Qt::AlignVCenter);
        m_lines.append(line);
    }
    grid->setColumnStretch(heads.size(), 1);
    grid->addItem(new QSpacerItem(0, 0), 0, heads.size());
}

BoardSummaryView::Line BoardSummaryView::makeLine(int row)
{
    Line line;
    line.button = new QPushButton(this);
    line.button->setObjectName(u"station%1"_s.arg(row));
    line.button->setFlat(true);
    line.button->installEventFilter(this);
    connect(line.button, &QPushButton::clicked, this, [this, row] { emit stationChosen(m_lines[row].station); });
    line.state = plainLabel(this, "summaryState");
    line.category = plainLabel(this, "summaryCategory");
    line.age = plainLabel(this, "summaryAge");
    line.visibility = plainLabel(this, "summaryVisibility");
    line.ceiling = plainLabel(this, "summaryCeiling");
    line.trend = plainLabel(this, "summaryTrend");
    line.coming = plainLabel(this, "summaryComing");
    return line;
}

void BoardSummaryView::redraw(BoardTheme theme)
{
    const QList<SummaryRow> rows = BoardSummary::rows(*m_board);
    for (int i = 0; i < rows.size() && i < m_lines.size(); ++i) {
        const SummaryRow &r = rows[i];
        Line &line = m_lines[i];
        line.station = r.station;
        line.button->setText(u"%1  %2"_s.arg(r.code, r.name));
        // A style sheet of its own keeps a button from the board's palette:
        // its ink is given with it, or it would stay black at night.
        setSheet(line.button, u"QPushButton { text-align: left; padding: 1px 4px; color: %1; }"_s.arg(
                                  BoardLook::plain(theme).text.name()));
        // The name is plain text: "<img src=/dev/zero>" in it is shown, never read.
        // Alt+1…9 reach the first nine lines only.
        const QString keys = i < 9 ? u"Entrée ; Alt+"_s + QString::number(i + 1) : u"Entrée"_s;
        setTip(line.button, PlainText::forToolTip({u"Voir la carte de %1 (%2)"_s.arg(r.name, keys)}));
        paintBadge(line.state, colourStateName(r.state), BoardLook::stateBadge(r.state, theme));
        paintBadge(line.category, flightCategoryName(r.category), BoardLook::categoryBadge(r.category, theme));
        line.age->setText(r.age);
        setSheet(line.age, BoardLook::styleSheet(BoardLook::freshness(r.freshness, theme), false));
        line.visibility->setText(r.visibility);
        line.ceiling->setText(r.ceiling);
        line.trend->setText(r.trend == TrendDirection::None ? u"—"_s
                                                            : BoardSummary::arrow(r.trend) + u' '
                                                                  + BoardSummary::trendWords(r.trend));
        if (r.coming == ColourState::None)
            paintBadge(line.coming, QString(), Ink());
        else
            paintBadge(line.coming, r.comingText, BoardLook::stateBadge(r.coming, theme));
    }
}

int BoardSummaryView::focusLine(int line)
{
    if (line < 0 || line >= m_lines.size())
        return -1;
    m_lines[line].button->setFocus(Qt::ShortcutFocusReason);
    return m_lines[line].station;
}

int BoardSummaryView::lineHeight() const
{
    return m_lines.isEmpty() ? 0 : m_lines.first().button->sizeHint().height() + 3;
}

bool BoardSummaryView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].button != watched)
            continue;
        int next = -1;
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right)
            next = i + 1;
        else if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left)
            next = i - 1;
        else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            m_lines[i].button->click();
            return true;
        }
        if (next < 0)
            return QWidget::eventFilter(watched, event);
        if (next < m_lines.size()) {
            m_lines[next].button->setFocus(Qt::TabFocusReason);
            emit lineFocused(m_lines[next].button);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
