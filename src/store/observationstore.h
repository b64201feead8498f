#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One observation as kept: the report line as received, the moment its file
// says it was observed and the moment its answer was complete (UTC).
struct StoredObservation
{
    QString station;
    QDateTime observedUtc;
    QDateTime fetchedUtc;
    QString report;

    friend bool operator==(const StoredObservation &, const StoredObservation &) = default;
};

// Every report the program has fetched, in one SQLite file that a person can
// read with the sqlite3 shell:
//   observation(station, observed_utc, fetched_utc, report), times "YYYY-MM-DDTHH:MMZ".
// One transaction per answer, WAL journal, a 2 s wait for another program's
// lock: two running copies share the file. A file that is not a database, or
// fails its quick check, is moved aside and a new one made.
class ObservationStore
{
public:
    static constexpr int SchemaVersion = 1;
    static constexpr int BusyWaitMs = 2000;

    // The store lives in `folder` (made on first use); nothing is opened yet.
    explicit ObservationStore(const QString &folder);
    ~ObservationStore();
    ObservationStore(const ObservationStore &) = delete;
    ObservationStore &operator=(const ObservationStore &) = delete;

    // $XDG_DATA_HOME/cirrolink (~/.local/share/cirrolink by default).
    static QString defaultFolder();

    QString path() const;

    // Opens the store, making it when missing. False when it cannot be used;
    // `message` then says why, in French. A broken file moved aside opens a
    // new store and also leaves a message.
    bool open(QString *message);
    bool isOpen() const { return m_open; }
    // Where a broken file was moved, when one was.
    QString brokenPath() const { return m_brokenPath; }

    // Keeps one answer's report; the same report again is no new row. False
    // (with `error` in French) when it could not be written.
    bool store(const StoredObservation &observation, QString *error);

    // The station's latest kept observation.
    std::optional<StoredObservation> latest(const QString &station) const;
    // The station's observations from `fromUtc` on, oldest first.
    QList<StoredObservation> since(const QString &station, const QDateTime &fromUtc) const;
    // Every observation of the station, oldest first.
    QList<StoredObservation> all(const QString &station) const;

    static QString timeText(const QDateTime &utc);
    static QDateTime timeFrom(const QString &text);

private:
    bool prepare(QString *message);
    bool moveAside(QString *message);
    void close();

    QString m_folder;
    QString m_connection;
    bool m_open = false;
    QString m_brokenPath;
};

// The station's observations as CSV (UTF-8, comma-separated, one header row):
// the kept columns, then the facts read off each report.
QByteArray observationsCsv(const QList<StoredObservation> &observations);
