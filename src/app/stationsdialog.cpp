/*
 * Searches a station catalogue, read once when the dialog is built, together with the roster's own
 * entries, and hands the chosen code and name to the StationRoster. The board list underneath only
 * mirrors the roster. Every change to the roster goes through StationRoster, and its changed
 * signal calls showRoster. showRoster rebuilds the list and runs the search again, so the "déjà au
 * tableau" marks stay right. A drag reorders the list widget first; rosterReordered then replays
 * that order on the roster, and showRoster redraws the list from it. The constructor creates every
 * widget before lay and wire use them.
 */
#include "stationsdialog.h"

#include "stationroster.h"

#include <QAbstractItemModel>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Cap passed to searchStations for catalogue results; the roster entries added after them are not
// counted against it.
constexpr int ResultLimit = 100;
// Data role on column 0 of a result, set to true by markOnBoard and read by updateAddButton;
// Qt::UserRole itself holds the name to store.
constexpr int OnBoardRole = Qt::UserRole + 1;

// Whether every word of the query is in the code's start or the name: the
// board's own stations are found even where the list has no such name
// ("frescaty": Frescaty is on the board, not in the list).
bool rosterMatches(const StationRoster::Entry &entry, const QString &query)
{
    // Name and query both go through foldForSearch, so the two are compared in the same folded
    // form; the code is only case-folded.
    const QString name = foldForSearch(entry.name);
    const QString code = entry.code.toCaseFolded();
    // A query that is empty or all spaces gives no words, so no roster entry matches and an empty
    // search lists nothing from the board.
    const QStringList words = foldForSearch(query).split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return false;
    for (const QString &word : words) {
        // Every word must hit, either at the start of the code or anywhere in the name: with "lf
        // x", an entry fails unless "x" is found as well.
        if (!code.startsWith(word) && !name.contains(word))
            return false;
    }
    return true;
}

QString rosterLine(const StationRoster::Entry &entry, bool fixed)
{
    // Two spaces separate the code from the name; fixed entries get the "(station fixe)" suffix.
    return fixed ? u"%1  %2  (station fixe)"_s.arg(entry.code, entry.name) : u"%1  %2"_s.arg(entry.code, entry.name);
}

} // namespace

// m_catalogue is read in the initializer, so its error is known before the state label is set up.
StationsDialog::StationsDialog(StationRoster *roster, const QString &cataloguePath, QWidget *parent)
    : QDialog(parent), m_roster(roster), m_catalogue(readStationCatalogue(cataloguePath))
{
    setObjectName(u"StationsDialog"_s);
    setWindowTitle(u"Stations du tableau"_s);

    auto *find = new QLabel(u"&Chercher une station (code ou nom) :"_s, this);
    m_query = new QLineEdit(this);
    m_query->setObjectName(u"stationQuery"_s);
    m_query->setPlaceholderText(u"metz, LFJ, épinal…"_s);
    m_query->setClearButtonEnabled(true);
    find->setBuddy(m_query);

    m_listState = new QLabel(this);
    m_listState->setObjectName(u"catalogueState"_s);
    m_listState->setTextFormat(Qt::PlainText);
    m_listState->setWordWrap(true);
    // With no catalogue error the label stays hidden. Otherwise it explains that a typed code can
    // still be added, which is the fallback row in search.
    if (m_catalogue.error.isEmpty()) {
        m_listState->hide();
    } else {
        m_listState->setText(u"Recherche impossible : %1. Vous pouvez taper le code d'une station "
                             "(quatre lettres ou chiffres) : il sera vérifié à la réponse du serveur."_s
                                 .arg(m_catalogue.error));
    }

    m_results = new QTreeWidget(this);
    m_results->setObjectName(u"stationResults"_s);
    m_results->setHeaderLabels({u"Code"_s, u"Nom"_s, u"Pays"_s, u"De Nancy"_s});
    m_results->setRootIsDecorated(false);
    m_results->setUniformRowHeights(true);
    // Only the name column stretches; search sizes the other columns to their contents.
    m_results->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_results->header()->setStretchLastSection(false);
    m_results->setMinimumHeight(fontMetrics().height() * 10);

    m_add = new QPushButton(u"&Ajouter au tableau"_s, this);
    m_add->setObjectName(u"addStation"_s);
    // Stays disabled until a result is current; after that, updateAddButton decides.
    m_add->setEnabled(false);
    m_onBoard = new QLabel(this);
    m_onBoard->setObjectName(u"alreadyOnBoard"_s);
    m_onBoard->setTextFormat(Qt::PlainText);
    m_onBoard->setWordWrap(true);
    m_onBoard->hide();
    // Its visibility is set in updateButtons from isFull.
    m_full = new QLabel(StationRoster::fullText(), this);
    m_full->setObjectName(u"boardFull"_s);
    m_full->setTextFormat(Qt::PlainText);
    m_full->setWordWrap(true);

    auto *boardLabel = new QLabel(u"&Stations du tableau, dans leur ordre :"_s, this);
    m_board = new QListWidget(this);
    m_board->setObjectName(u"boardStations"_s);
    // InternalMove limits drops to reordering inside this list; each drop emits rowsMoved, which
    // wire sends to rosterReordered.
    m_board->setDragDropMode(QAbstractItemView::InternalMove);
    boardLabel->setBuddy(m_board);
    m_remove = new QPushButton(u"&Retirer"_s, this);
    m_remove->setObjectName(u"removeStation"_s);
    m_up = new QPushButton(u"&Monter"_s, this);
    m_up->setObjectName(u"moveStationUp"_s);
    m_down = new QPushButton(u"&Descendre"_s, this);
    m_down->setObjectName(u"moveStationDown"_s);
    m_remove->setToolTip(u"Retire la station choisie (Suppr)"_s);
    m_up->setToolTip(u"Monte la station choisie (Ctrl+Haut)"_s);
    m_down->setToolTip(u"Descend la station choisie (Ctrl+Bas)"_s);

    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(u"Fermer"_s);
    // Return adds the station found (the search field's own); no button of
    // the dialog takes it as well.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);

    // Both helpers use the member widgets, so they must run after all of them exist.
    lay(find, boardLabel, close);
    wire(close);

    // Fills the board and sets the buttons once; search runs only when the text changes or when it
    // is called from outside.
    showRoster();
    // The size is set in font units, so it grows with the font.
    resize(fontMetrics().averageCharWidth() * 90, fontMetrics().height() * 30);
}

void StationsDialog::lay(QLabel *find, QLabel *boardLabel, QDialogButtonBox *close)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(find);
    layout->addWidget(m_query);
    layout->addWidget(m_listState);
    // The results take stretch 2 against the board row's 1, so they get twice the extra height.
    layout->addWidget(m_results, 2);
    layout->addWidget(m_onBoard);
    layout->addWidget(m_add, 0, Qt::AlignRight);
    layout->addWidget(m_full);
    layout->addWidget(boardLabel);
    auto *boardRow = new QHBoxLayout;
    boardRow->addWidget(m_board, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_up);
    buttons->addWidget(m_down);
    buttons->addWidget(m_remove);
    // The stretch keeps the three buttons together at the top.
    buttons->addStretch();
    boardRow->addLayout(buttons);
    layout->addLayout(boardRow, 1);
    layout->addWidget(close);
}

void StationsDialog::wire(QDialogButtonBox *close)
{
    // Each keystroke rebuilds the results through search.
    connect(m_query, &QLineEdit::textChanged, this, &StationsDialog::search);
    connect(m_query, &QLineEdit::returnPressed, this, &StationsDialog::addCurrent);
    // Double-click or Enter in the tree adds the item; the lambda drops the item argument and the
    // bool that addCurrent returns.
    connect(m_results, &QTreeWidget::itemActivated, this, [this] { addCurrent(); });
    connect(m_add, &QPushButton::clicked, this, &StationsDialog::addCurrent);
    connect(m_remove, &QPushButton::clicked, this, &StationsDialog::removeCurrent);
    connect(m_up, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveCurrent(+1); });
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A change of board selection decides which of remove, up and down are enabled.
    connect(m_board, &QListWidget::currentRowChanged, this, &StationsDialog::updateButtons);
    connect(m_results, &QTreeWidget::currentItemChanged, this, &StationsDialog::updateAddButton);
    // A drop has moved the row in the list already: the roster follows.
    connect(m_board->model(), &QAbstractItemModel::rowsMoved, this, &StationsDialog::rosterReordered);
    // Qt::WidgetShortcut makes these keys work only while m_board has focus, so Delete in the
    // search field still edits text.
    auto shortcut = [this](const QKeySequence &keys, auto slot) {
        auto *s = new QShortcut(keys, m_board, nullptr, nullptr, Qt::WidgetShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::Delete, [this] { removeCurrent(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { moveCurrent(-1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { moveCurrent(+1); });
    // Any roster change, from this dialog or elsewhere, redraws both the results and the board.
    connect(m_roster, &StationRoster::changed, this, &StationsDialog::showRoster);
}

void StationsDialog::search(const QString &query)
{
    // Called from outside, setText makes the field show the query, and textChanged runs search
    // again with equal text before this call goes on and rebuilds the results itself.
    if (m_query->text() != query)
        m_query->setText(query);  // comes back here through textChanged
    m_results->clear();
    // Codes already listed, so the roster loop adds no second row for the same station.
    QStringList found;  // the codes shown
    QStringList onBoard;
    // For an item whose code is on the roster, this sets OnBoardRole, appends the notice to the
    // name and puts a tool tip on every column. It also records the code, with a suffix if the
    // station is fixed.
    const auto markOnBoard = [this, &onBoard](QTreeWidgetItem *item) {
        const int place = m_roster->indexOf(item->text(0));
        if (place < 0)
            return;
        item->setData(0, OnBoardRole, true);
        item->setText(1, item->text(1) + u" — déjà au tableau"_s);
        for (int column = 0; column < m_results->columnCount(); ++column)
            item->setToolTip(column, u"déjà au tableau"_s);
        onBoard.append(m_roster->isFixed(place) ? u"%1 (station fixe)"_s.arg(item->text(0)) : item->text(0));
    };
    // Catalogue matches come first, in searchStations' order.
    for (const CatalogueStation &station : searchStations(m_catalogue.stations, query, ResultLimit)) {
        const auto km = kilometresFromNancy(station);
        auto *item = new QTreeWidgetItem(m_results, {station.code, station.name, station.country,
                                                     km ? u"%1 km"_s.arg(*km) : u"—"_s});
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        // The name is stored before markOnBoard appends its notice to column 1, so the notice
        // never reaches the roster.
        item->setData(0, Qt::UserRole, station.name);
        found.append(station.code);
        markOnBoard(item);
    }
    // The board's stations the list does not hold under that name.
    for (const StationRoster::Entry &entry : m_roster->entries()) {
        // Skips stations the catalogue already showed, and entries whose code and name fail the
        // query.
        if (found.contains(entry.code) || !rosterMatches(entry, query))
            continue;
        // Roster entries carry no country, so that column stays empty.
        auto *item = new QTreeWidgetItem(m_results, {entry.code, entry.name, QString(), u"—"_s});
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, Qt::UserRole, entry.name);
        found.append(entry.code);
        markOnBoard(item);
    }
    // The label lists every matching station already on the board, joined by commas; it is hidden
    // when there are none.
    m_onBoard->setText(onBoard.isEmpty() ? QString() : u"Déjà au tableau : %1."_s.arg(onBoard.join(u", "_s)));
    m_onBoard->setVisible(!onBoard.isEmpty());
    // A code the list does not know can still be typed: the server's answer
    // tells whether the station reports. Offered only when the list finds
    // nothing, so that "metz" is a name and not a code.
    const QString typed = query.trimmed().toUpper();
    // Only when the tree is still empty: if the catalogue finds "metz" by name, that word is never
    // offered as a code.
    if (isStationCode(typed) && m_results->topLevelItemCount() == 0) {
        auto *item = new QTreeWidgetItem(m_results, {typed, u"code tapé, hors de la liste"_s, QString(), u"—"_s});
        // The code also stands as the name handed to the roster; updateAddButton checks the roster
        // by code, so a typed code already there still shows "Déjà au tableau".
        item->setData(0, Qt::UserRole, typed);
    }
    // Column 1 is left out because it stretches.
    for (int i = 0; i < m_results->columnCount(); ++i)
        if (i != 1)
            m_results->resizeColumnToContents(i);
    // The first result becomes current so that Return adds it straight away; setCurrentItem also
    // calls updateAddButton through currentItemChanged.
    if (m_results->topLevelItemCount() > 0)
        m_results->setCurrentItem(m_results->topLevelItem(0));
    // Still needed when nothing was found: after clear there is no current item, and the button
    // must turn off.
    updateAddButton();
}

void StationsDialog::updateAddButton()
{
    // A station already there says so on the button instead of doing nothing.
    const QTreeWidgetItem *item = m_results->currentItem();
    // Checks the live roster as well as the role, so a result made before the roster changed is
    // still judged correctly.
    const bool there = item && (item->data(0, OnBoardRole).toBool() || m_roster->indexOf(item->text(0)) >= 0);
    m_add->setText(there ? u"Déjà au tableau"_s : u"&Ajouter au tableau"_s);
    // Also disabled when the board is full; only the already-there case changes the button's text.
    m_add->setEnabled(item && !there && !m_roster->isFull());
}

bool StationsDialog::addCurrent()
{
    const QTreeWidgetItem *item = m_results->currentItem();
    if (!item)
        return false;
    const QString code = item->text(0);
    // When the roster refuses, nothing changes here and false is returned.
    if (!m_roster->add(code, item->data(0, Qt::UserRole).toString()))
        return false;
    // indexOf after the add gives the new row, which becomes selected on the board.
    m_board->setCurrentRow(m_roster->indexOf(code));
    updateAddButton();
    return true;
}

void StationsDialog::showRoster()
{
    // The results say again which are on the board; the one chosen stays chosen.
    if (!m_query->text().trimmed().isEmpty()) {
        // Kept because search makes the first result current.
        const QString chosen = m_results->currentItem() ? m_results->currentItem()->text(0) : QString();
        // Runs the search again so that the marks and the notice follow the new roster.
        search(m_query->text());
        for (int i = 0; i < m_results->topLevelItemCount(); ++i) {
            // Brings the earlier choice back if it is still listed.
            if (m_results->topLevelItem(i)->text(0) == chosen)
                m_results->setCurrentItem(m_results->topLevelItem(i));
        }
    }
    // Clearing and filling emits no rowsMoved: the roster is not touched here.
    const int row = m_board->currentRow();
    m_board->clear();
    for (int i = 0; i < m_roster->count(); ++i) {
        auto *item = new QListWidgetItem(rosterLine(m_roster->entries().at(i), m_roster->isFixed(i)), m_board);
        // rosterReordered reads this code back after a drop.
        item->setData(Qt::UserRole, m_roster->entries().at(i).code);
        // Fixed rows cannot be dragged or take a drop; a drop above them is undone in
        // rosterReordered.
        if (m_roster->isFixed(i))
            item->setFlags(item->flags() & ~(Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled));
    }
    // std::min pulls the row back to the last one after a removal; an empty roster gives -1, which
    // means no row is selected.
    m_board->setCurrentRow(std::min(row, m_roster->count() - 1));
    // Called directly because the row number may stay the same, in which case currentRowChanged
    // does not fire.
    updateButtons();
}

void StationsDialog::updateButtons()
{
    const int row = m_board->currentRow();
    // No selection, or a fixed row, turns off all three buttons.
    const bool added = row >= 0 && !m_roster->isFixed(row);
    m_remove->setEnabled(added);
    // Added stations cannot rise into the fixed ones: with fixedCount 2, row 2 cannot go up.
    m_up->setEnabled(added && row > m_roster->fixedCount());
    // Down needs a row below.
    m_down->setEnabled(added && row + 1 < m_roster->count());
    m_full->setVisible(m_roster->isFull());
    // A change in fullness also affects the add button.
    updateAddButton();
}

void StationsDialog::removeCurrent()
{
    // The Delete shortcut reaches this whatever m_remove's state, so the roster gets the row as it
    // is, -1 included.
    m_roster->remove(m_board->currentRow());
}

void StationsDialog::moveCurrent(int by)
{
    const int row = m_board->currentRow();
    // The selection follows the station only when the roster accepts the move.
    if (m_roster->move(row, row + by))
        m_board->setCurrentRow(row + by);
}

void StationsDialog::rosterReordered()
{
    // The list's order after a drop, fixed stations included: a drop above
    // them is undone by showing the roster again.
    QStringList order;
    // Codes in the list's new order, read from each item's UserRole.
    for (int i = 0; i < m_board->count(); ++i)
        order.append(m_board->item(i)->data(Qt::UserRole).toString());
    // For each position, moves the code that belongs there from its current roster index; the
    // first move the roster refuses ends the replay.
    for (int target = 0; target < order.size(); ++target) {
        const int from = m_roster->indexOf(order.at(target));
        if (from != target && !m_roster->move(from, target))
            break;
    }
    // Redraws from the roster, so any order it refused is put back in the list.
    showRoster();
}
