#pragma once

#include "stationcatalogue.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class StationRoster;

// "Stations du tableau": finds a station in the list of the world's
// reporting stations by code or name and adds it to the board; removes and
// orders the added ones (by dragging, by the buttons or by Ctrl+Up/Down and
// Delete). The fixed stations stay first and cannot be removed.
class StationsDialog : public QDialog
{
    Q_OBJECT

public:
    // `cataloguePath` is the list to search (Debian's stations.gz).
    StationsDialog(StationRoster *roster, const QString &cataloguePath, QWidget *parent = nullptr);

    // Searches as if typed; the first result is made current.
    void search(const QString &query);
    // Adds the current result, or the typed code when nothing in the list matches.
    bool addCurrent();

private:
    void lay(QLabel *find, QLabel *boardLabel, QDialogButtonBox *close);
    void wire(QDialogButtonBox *close);
    void showRoster();
    void updateButtons();
    void updateAddButton();
    void removeCurrent();
    void moveCurrent(int by);
    void rosterReordered();

    StationRoster *m_roster;
    StationCatalogue m_catalogue;
    QLineEdit *m_query = nullptr;
    QLabel *m_listState = nullptr;
    QLabel *m_full = nullptr;  // the board holds all the stations it can
    QLabel *m_onBoard = nullptr;  // the search found stations already there
    QTreeWidget *m_results = nullptr;
    QPushButton *m_add = nullptr;
    QListWidget *m_board = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_up = nullptr;
    QPushButton *m_down = nullptr;
};
