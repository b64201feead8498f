#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class QSqlError;

#include <functional>
#include <optional>

// One observation as kept: the report line as received, the moment its file
// says it was observed and the moment its answer was complete (UTC).
struct StoredObservation
{
    QString station;
    QDateTime observedUtc;
    QDateTime fetchedUtc;
    QString report;
    // As read back: another text of the same station and time was kept
    // before this one ("COR", or the whole of a report first cut short).
    bool corrected = false;

    friend bool operator==(const StoredObservation &, const StoredObservation &) = default;
};

// An alert the board raised, as kept: the station, what it is about ("etat",
// "categorie", "qnh", "ancien", "muet", "prevision"), the time of the report
// or forecast it concerns, when it was raised, its French text and whether
// it was urgent. One row a station, kind and report or forecast time.
struct StoredAlert
{
    QString station;
    QString kind;
    QDateTime aboutUtc;
    QDateTime raisedUtc;
    QString text;
    bool critical = false;

    friend bool operator==(const StoredAlert &, const StoredAlert &) = default;
};

// Every report the program has fetched, in one SQLite file that a person can
// read with the sqlite3 shell:
//   observation(station, observed_utc, fetched_utc, report), times "YYYY-MM-DDTHH:MMZ",
//   one row for each distinct text of a station and time;
//   alert(station, kind, about_utc, raised_utc, text, critical), the alerts
//   the board raised, one a station, kind and report or forecast time.
// Of the texts of one station and time, the one fetched last is the current
// one: what latest(), since() and all() give, marked `corrected` when others
// came before it. The layout's number is the file's user_version; a file of
// an earlier layout is brought to this one in place, in one transaction, and
// one of a newer version is refused and left as it is.
// One transaction per answer, WAL journal, a 2 s wait for another program's
// lock: two running copies share the file.
//
// Opening reads no more than the file's first page, whatever its size: the
// whole file is read (PRAGMA quick_check) only after a run that did not stop
// cleanly, or when check() is asked for. A file that is not a database, fails
// that check, holds a table of another layout or turns out damaged when a
// write meets it is moved aside and a new one made. Before each write the
// file at the path must still be the one opened (device and inode): removed
// or replaced under the program, it is opened again and the write goes there;
// written over in place (a backup copied over it), it is taken up as it now
// is, and this run's rows are written into it again.
// A row that cannot be written (another program's lock, a full disk, a
// file that refuses writes) is kept in memory and tried again, in order, by
// retryPending(); only past MaxPendingRows does the oldest give way.
class ObservationStore
{
public:
    // 1: one row a station and time (a correction was dropped); 2: one a
    // text; 3: the alerts too.
    static constexpr int SchemaVersion = 3;
    static constexpr int BusyWaitMs = 2000;
    // While rows wait for the lock, later tries wait this long only, so the
    // window is never held for long.
    static constexpr int RetryBusyWaitMs = 100;
    // Rows kept for the lock this long deserve a sign.
    static constexpr int PendingSignAfterSecs = 60;
    // Rows kept in memory at the most (about 4 MB): months of reports of a
    // dozen stations while the disk stays full.
    static constexpr qsizetype MaxPendingRows = 20000;

    // The store lives in `folder` (made on first use); nothing is opened yet.
    // `clockUtc` tells how long rows have waited for the lock.
    explicit ObservationStore(const QString &folder, std::function<QDateTime()> clockUtc = {},
                              qsizetype maxPendingRows = MaxPendingRows);
    ~ObservationStore();
    ObservationStore(const ObservationStore &) = delete;
    ObservationStore &operator=(const ObservationStore &) = delete;

    // $XDG_DATA_HOME/cirrolink (~/.local/share/cirrolink by default).
    static QString defaultFolder();

    QString path() const;
    // The file's path in `folder`.
    static QString pathIn(const QString &folder);

    // Opens the store, making it when missing. False when it cannot be used;
    // `message` then says why, in French. A broken file moved aside opens a
    // new store and also leaves a message.
    bool open(QString *message);
    bool isOpen() const { return m_open; }
    // Where a broken file was moved, when one was.
    QString brokenPath() const { return m_brokenPath; }
    // Whether the last open() read the whole file: the run before it did not stop cleanly.
    bool checkedAtOpen() const { return m_checkedAtOpen; }

    // Reads the whole file (on demand from the board). True when it is sound;
    // a damaged one is moved aside and a new one begun. `message` says what
    // was found, in French, either way.
    bool check(QString *message);
    // What the file holds, in French: "1 234 observations, du 01/12/2026 au
    // 13/12/2026 ; 312 Ko sur le disque" (the journal counted in).
    QString contentsText() const;

    // Keeps one answer's report; the same report again is no new row. Rows
    // that waited for the lock go first. False (with `error` in French) when
    // it could not be written now; the row is then kept in memory
    // (pendingCount()) for retryPending().
    bool store(const StoredObservation &observation, QString *error);
    // Tries the rows kept in memory again, in order. True when none is left.
    bool retryPending(QString *error);
    qsizetype pendingCount() const { return m_pending.size(); }
    qsizetype pendingAlertCount() const { return m_pendingAlerts.size(); }
    // How long the oldest kept row has waited, by the clock; 0 when none waits.
    qint64 pendingForSecs() const;
    // Whether the rows wait for another program's lock only: a moment's
    // wait, no news before PendingSignAfterSecs.
    bool pendingForLock() const { return m_pendingForLock; }
    // Kept rows that gave way to newer ones past the most kept.
    qint64 pendingDropped() const { return m_pendingDropped; }
    // At quit: the rows still waiting, tried once more, then written to a
    // file of their own beside the store ("observations.sqlite.waiting-…"),
    // which the next start takes in. Returns how many are lost, none when
    // all went somewhere; `message` says where they went or why they are
    // lost, in French. The destructor does it when it was not asked for.
    qsizetype setAsideWaiting(QString *message);

    // Keeps an alert; one already kept (same station, kind and time) is no
    // new row. Written after the rows waiting, in order; refused now, it
    // waits in memory with them (at most MaxPendingAlerts), but is not set
    // aside at quit: an alert lost only means it may be said again.
    bool keepAlert(const StoredAlert &alert, QString *error);
    static constexpr qsizetype MaxPendingAlerts = 200;
    // The latest `count` alerts kept, newest first.
    QList<StoredAlert> recentAlerts(int count) const;

    // What happened to the file on the way since the last call (removed or
    // replaced and opened again, moved aside), in French; empty when nothing.
    QString takeNotice();

    // The station's latest kept observation, its current text.
    std::optional<StoredObservation> latest(const QString &station) const;
    // The station's observations from `fromUtc` on, oldest first, one a time.
    QList<StoredObservation> since(const QString &station, const QDateTime &fromUtc) const;
    // Every observation of the station, oldest first.
    QList<StoredObservation> all(const QString &station) const;

    // What reads a station's current rows, in a query grouped by station and
    // observed_utc: station, observed_utc, fetched_utc, report and the number
    // of texts kept for that time. The one max() makes SQLite take the other
    // columns from the row fetched last (the one written last on a tie).
    static constexpr char CurrentColumns[] =
        "station, observed_utc, fetched_utc, report, count(*), max(fetched_utc || printf('%020d', rowid))";

    // "2026-12-12T11:00Z" and back, by hand: no time zone is looked at.
    static QString timeText(const QDateTime &utc);
    static QDateTime timeFrom(QStringView text);

    // The cause of a database error in French (SQLite's English words never
    // reach a sign); `folder` is where a full disk or a refusal is looked for.
    static QString databaseErrorText(const QSqlError &error, const QString &folder);

    // The text as kept: control characters (NUL, line breaks, escapes) become blanks.
    static QString keptText(const QString &text);

private:
    enum class Prepared { Ready, Broken, OtherLayout, Failed };
    enum class Layout { None, First, Second, Current, Other };
    bool writeStatement(const QString &sql, const QVariantList &values, int busyWaitMs, QString *error, int *code);
    Layout layoutOf(int version, QString *problem, Prepared *failure);
    bool makeOrBringUp(Layout layout, QString *problem);
    Prepared prepare(bool fullCheck, QString *problem);
    bool openFile(QString *message);
    bool reopen(QString *message);
    void takeInWaiting();
    void matchJournalPermissions();
    struct FileMark
    {
        qint64 size = -1, modifiedNs = -1;
        quint32 changeCounter = 0;
        qint64 journalSize = -1, journalModifiedNs = -1;
        bool sameFile(const FileMark &o) const
        {
            return size == o.size && modifiedNs == o.modifiedNs && changeCounter == o.changeCounter;
        }
        bool sameJournal(const FileMark &o) const
        {
            return journalSize == o.journalSize && journalModifiedNs == o.journalModifiedNs;
        }
    };
    FileMark currentMark() const;
    bool aloneOnTheFile();
    bool takeUpRewrittenFile(QString *error);
    bool writeRows(const QList<StoredObservation> &rows, QString *error);
    bool moveAside(const QString &why, QString *message);
    bool sameFileStillThere(QString *error);
    bool writeOne(const StoredObservation &observation, int busyWaitMs, QString *error, int *code);
    bool writeAlert(const StoredAlert &alert, int busyWaitMs, QString *error, int *code);
    bool writePending(int busyWaitMs, QString *error);
    void close();
    bool beginSession();
    void endSession();

    QString m_folder;
    QString m_connection;
    std::function<QDateTime()> m_clockUtc;
    bool m_open = false;
    bool m_checkedAtOpen = false;
    QString m_brokenPath;
    QString m_notice;
    bool m_started = false;  // open() was called: rows are kept from then on
    // Why the file could not be opened when last tried; empty once it is.
    QString m_unavailableCause;
    bool m_reopenBeforeWrite = false;
    int m_busyWaitMs = BusyWaitMs;
    // The file opened, by device and inode.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    // Held shared while the store is open; says whether the last run stopped cleanly.
    int m_sessionFd = -1;
    FileMark m_mark;  // the file as this store last left it
    // This run's rows as written (the last m_maxPendingRows), to be written
    // again into a file copied over the one open.
    QList<StoredObservation> m_written;
    QList<StoredObservation> m_pending;
    QList<StoredAlert> m_pendingAlerts;
    QDateTime m_pendingSince;
    bool m_pendingForLock = false;
    qint64 m_pendingDropped = 0;
    qsizetype m_maxPendingRows = MaxPendingRows;
};

// The station's observations as CSV (UTF-8, comma-separated, one header row):
// the kept columns, then the facts read off each report, then "corrigé"
// where the report replaced another of the same time.
QByteArray observationsCsv(const QList<StoredObservation> &observations);
// The same, a row at a time, for a file written as it is read.
QByteArray observationsCsvHeader();
void appendObservationCsvRow(QByteArray &out, const StoredObservation &observation);
// The same from the texts as kept, times as "2026-12-12T11:00Z".
void appendObservationCsvRow(QByteArray &out, QStringView station, QStringView observedUtc, QStringView fetchedUtc,
                             QStringView report, bool corrected);

// Why a system call on a file failed, in French, from its errno.
QString fileErrorText(int errnoValue);
