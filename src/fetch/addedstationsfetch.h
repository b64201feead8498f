#pragma once

#include "fetchfailure.h"
#include "fetchsettings.h"
#include "stationfetch.h"

#include <QList>
#include <QObject>
#include <QStringList>

class QTimer;

// The stations a person added to the board, fetched after the hourly cycle
// has done the main window's three: each one's report, then its forecast,
// one file at a time. However many there are, no two requests start less
// than `spacingMs` apart, so fifty stations never land on the server at once
// and never delay the three the bulletin is made of.
class AddedStationsFetch : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultSpacingMs = 1000;
    // A report or forecast that does not come is tried again this often,
    // then left to the next hour.
    static constexpr int MaxRetries = 2;

    AddedStationsFetch(FetchSettings settings, int spacingMs = DefaultSpacingMs, QObject *parent = nullptr);
    ~AddedStationsFetch() override;

    // The added stations' codes, in the board's order. A station taken away
    // is no longer asked for; one put in is asked for at the next run.
    void setStations(const QStringList &codes);
    const QStringList &stations() const { return m_codes; }

    // Asks every station for its report and forecast once. A run still
    // under way goes on; stations it has not reached yet are not queued twice.
    void run();
    // Drops what is queued and the fetch under way.
    void stop();
    bool isRunning() const { return m_current.has_value() || !m_queue.isEmpty(); }

signals:
    void fileReceived(const QString &code, const FetchedFile &file);
    // No file this time; a 404 (`FetchFailure::Kind::NotFound`) says the
    // server has none for the station.
    void fetchFailed(const QString &code, StationFile file, const FetchFailure &failure);
    // Every station asked for has been answered or given up on.
    void runEnded();

private:
    struct Item
    {
        QString code;
        StationFile file;
        friend bool operator==(const Item &, const Item &) = default;
    };

    void next();
    void startItem();

    QStringList m_codes;
    QList<Item> m_queue;
    std::optional<Item> m_current;
    StationFetch *m_fetch = nullptr;
    QTimer *m_spacing = nullptr;  // runs from each request's start
    bool m_running = false;       // a run has not ended yet
};
