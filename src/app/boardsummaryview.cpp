/*
 * Lays out the board's summary as a grid: a head row, then one row of labels and a station button
 * per station, made once at construction. redraw refills each row from BoardSummary::rows in the
 * given theme. An event filter on the station buttons moves focus with the arrow keys and opens a
 * station on Enter. Three signals carry the results: stationChosen, lineFocused and legendAsked.
 */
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
    // The columns without a head hold what is written beside a badge.
    const QStringList heads = {u"N°"_s,        u"Station"_s,  u"État"_s,     u"Catégorie"_s,
                               QString(),      u"Dernier rapport"_s, u"Visibilité"_s, u"Plafond"_s,
                               u"Tendance"_s,  BoardSummary::comingHeader(), QString()};
    // Heads occupy grid row 0, bold and plain text.
    for (int column = 0; column < heads.size(); ++column) {
        auto *head = new QLabel(heads[column], this);
        head->setObjectName(u"summaryHead%1"_s.arg(column));
        head->setTextFormat(Qt::PlainText);
        QFont bold = head->font();
        bold.setBold(true);
        head->setFont(bold);
        grid->addWidget(head, 0, column);
    }
    // Rows are made once from the board's count at this moment; redraw fills only as many as both
    // the rows and the lines provide.
    for (int row = 0; row < m_board->count(); ++row) {
        const Line line = makeLine(row);
        // The cell order must match the head order above, column for column.
        const QList<QWidget *> cells = {line.number,     line.button,  line.state,   line.category,
                                        line.stale,      line.age,     line.visibility, line.ceiling,
                                        line.trend,      line.coming,  line.comingNote};
        // Row + 1, since row 0 holds the heads.
        for (int column = 0; column < cells.size(); ++column)
            grid->addWidget(cells[column], row + 1, column, Qt::AlignLeft | Qt::AlignVCenter);
        m_lines.append(line);
    }
    auto *legend = new QPushButton(u"Légende (F1)"_s, this);
    legend->setObjectName(u"legendButton"_s);
    legend->setToolTip(u"Ce que disent les badges, leurs seuils et les touches du tableau (F1)"_s);
    legend->setAutoDefault(false);
    connect(legend, &QPushButton::clicked, this, &BoardSummaryView::legendAsked);
    // The empty stretch column after the last head packs the table left; the legend sits in that
    // column's head cell, right-aligned.
    grid->setColumnStretch(heads.size(), 1);
    grid->addWidget(legend, 0, heads.size(), Qt::AlignRight | Qt::AlignVCenter);
}

BoardSummaryView::Line BoardSummaryView::makeLine(int row)
{
    Line line;
    line.number = plainLabel(this, "summaryNumber");
    line.button = new QPushButton(this);
    line.button->setObjectName(u"station%1"_s.arg(row));
    line.button->setFlat(true);
    // The view filters each button's keys for arrow navigation and Enter.
    line.button->installEventFilter(this);
    // `row` is captured by value, but the station is read at click time, so the signal names
    // whatever station the last redraw put on that row.
    connect(line.button, &QPushButton::clicked, this, [this, row] { emit stationChosen(m_lines[row].station); });
    line.state = plainLabel(this, "summaryState");
    line.category = plainLabel(this, "summaryCategory");
    line.stale = plainLabel(this, "summaryStale");
    line.age = plainLabel(this, "summaryAge");
    line.visibility = plainLabel(this, "summaryVisibility");
    line.ceiling = plainLabel(this, "summaryCeiling");
    line.trend = plainLabel(this, "summaryTrend");
    line.coming = plainLabel(this, "summaryComing");
    line.comingNote = plainLabel(this, "summaryComingNote");
    return line;
}

void BoardSummaryView::redraw(BoardTheme theme)
{
    // Rows and lines are paired by index.
    const QList<SummaryRow> rows = BoardSummary::rows(*m_board);
    for (int i = 0; i < rows.size() && i < m_lines.size(); ++i) {
        const SummaryRow &r = rows[i];
        Line &line = m_lines[i];
        // Kept for the click handler and focusStation.
        line.station = r.station;
        line.number->setText(QString::number(r.number));
        line.button->setText(u"%1  %2"_s.arg(r.code, r.name));
        // A style sheet of its own keeps a button from the board's palette:
        // its ink is given with it, or it would stay black at night.
        setSheet(line.button, u"QPushButton { text-align: left; padding: 1px 4px; color: %1; }"_s.arg(
                                  BoardLook::plain(theme).text.name()));
        // The name is plain text: "<img src=/dev/zero>" in it is shown, never read.
        // Alt+1…9 reach the first nine stations of the board, by their number.
        const QString keys = r.number <= 9 ? u"Entrée ; Alt+"_s + QString::number(r.number) : u"Entrée"_s;
        setTip(line.button, PlainText::forToolTip({u"Voir la carte de %1 (%2)"_s.arg(r.name, keys)}));
        // Dimmed rows pass both badges through BoardLook::dimmed, so neither is filled.
        const bool dim = r.badges == BadgeStyle::Dimmed;
        const Ink state = BoardLook::stateBadge(r.state, theme);
        const Ink category = BoardLook::categoryBadge(r.category, theme);
        paintBadge(line.state, colourStateName(r.state), dim ? BoardLook::dimmed(state, theme) : state, r.stateTip);
        paintBadge(line.category, flightCategoryName(r.category), dim ? BoardLook::dimmed(category, theme) : category,
                   r.categoryTip);
        line.stale->setText(r.staleWord);
        // The stale word and the age share the same freshness ink.
        setSheet(line.stale, BoardLook::styleSheet(BoardLook::freshness(r.freshness, theme), false));
        line.age->setText(r.age);
        setSheet(line.age, BoardLook::styleSheet(BoardLook::freshness(r.freshness, theme), false));
        line.visibility->setText(r.visibility);
        line.ceiling->setText(r.ceiling);
        // A trend is its arrow, a space, then its words; no trend shows a dash.
        line.trend->setText(r.trend == TrendDirection::None ? u"—"_s
                                                            : BoardSummary::arrow(r.trend) + u' '
                                                                  + BoardSummary::trendWords(r.trend));
        if (r.coming == ColourState::None) {
            // "prévision en attente", or "—": no badge, the words alone.
            line.coming->setText(r.comingText);
            // The sheet is cleared so that a badge painted on an earlier redraw does not linger.
            setSheet(line.coming, QString());
            setTip(line.coming, r.comingTip.isEmpty() ? QString() : PlainText::forToolTip({r.comingTip}));
        } else {
            paintBadge(line.coming, r.comingText, BoardLook::stateBadge(r.coming, theme), r.comingTip);
        }
        line.comingNote->setText(r.comingNote);
        // The note always uses the critical alert ink, whatever its text.
        setSheet(line.comingNote, BoardLook::styleSheet(BoardLook::alert(true, theme), false));
    }
}

int BoardSummaryView::focusStation(int station)
{
    // Returns the station focused, or -1 when no line shows it.
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].station == station)
            return focusLine(i);
    }
    return -1;
}

int BoardSummaryView::focusLine(int line)
{
    if (line < 0 || line >= m_lines.size())
        return -1;
    // Focus only; the station is not opened.
    m_lines[line].button->setFocus(Qt::ShortcutFocusReason);
    return m_lines[line].station;
}

int BoardSummaryView::lineHeight() const
{
    // The first button's height plus the grid's vertical spacing of 3; 0 with no stations.
    return m_lines.isEmpty() ? 0 : m_lines.first().button->sizeHint().height() + 3;
}

bool BoardSummaryView::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses are handled; every other event passes through.
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].button != watched)
            continue;
        int next = -1;
        // Down and Right move to the next line, Up and Left to the previous one.
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right)
            next = i + 1;
        else if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left)
            next = i - 1;
        else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter clicks the button, which emits stationChosen through its lambda.
            m_lines[i].button->click();
            return true;
        }
        // Any other key, or Up on the first line, leaves next below 0 and is passed on.
        if (next < 0)
            return QWidget::eventFilter(watched, event);
        // Down on the last line is consumed without moving: with 5 lines, next is 5, not below 5.
        if (next < m_lines.size()) {
            m_lines[next].button->setFocus(Qt::TabFocusReason);
            emit lineFocused(m_lines[next].button);
        }
        return true;
    }
    // The watched object is not a station button.
    return QWidget::eventFilter(watched, event);
}
