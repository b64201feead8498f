#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QSettings;

// The board's stations: the first ones fixed (the main window's three), then
// those a person added, in the order they chose. Kept in the settings given,
// so the same list comes back at the next start.
class StationRoster : public QObject
{
    Q_OBJECT

public:
    struct Entry
    {
        QString code;  // "LFJL"
        QString name;  // "Metz-Nancy-Lorraine"

        friend bool operator==(const Entry &, const Entry &) = default;
    };

    // The board holds at most this many added stations: each has its card,
    // its line of the summary and its asks to the server, and ten thousand
    // took the board 45 s and 5 GB to open.
    static constexpr int MaxAdded = 50;

    // `settings` may be null: nothing is then remembered. A settings file
    // naming more than MaxAdded stations gives the first ones, and says so
    // in readNotice().
    StationRoster(QList<Entry> fixed, QSettings *settings, QObject *parent = nullptr);

    const QList<Entry> &entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }
    int fixedCount() const { return m_fixedCount; }
    bool isFixed(int index) const { return index >= 0 && index < m_fixedCount; }
    // Index of a code on the board, or -1.
    int indexOf(const QString &code) const;

    int addedCount() const { return count() - m_fixedCount; }
    bool isFull() const { return addedCount() >= MaxAdded; }
    // In French, what the settings file held that was left out: "Le fichier
    // de réglages nomme 10000 stations ajoutées ; …"; empty when nothing was.
    const QString &readNotice() const { return m_readNotice; }
    // The sign of a full board, in French.
    static QString fullText();

    // Appends a station; false (and nothing changes) for a code that is not
    // four letters or digits, that is already on the board, or when the
    // board is full.
    bool add(const QString &code, const QString &name);
    // Removes an added station; the fixed ones stay.
    bool remove(int index);
    // Moves an added station to another place among the added ones.
    bool move(int from, int to);

signals:
    void changed();

private:
    void save() const;

    QList<Entry> m_entries;
    int m_fixedCount = 0;
    QSettings *m_settings = nullptr;
    QString m_readNotice;
};
