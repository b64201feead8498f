#include "observationexport.h"

#include "observationstore.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Rows between two words to the progress; the buffer written out past this size.
constexpr qint64 ProgressEveryRows = 512;
constexpr qsizetype FlushAtBytes = 256 * 1024;

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

// A file made beside the target, taken away again unless it was renamed.
class TemporaryBeside
{
public:
    explicit TemporaryBeside(const QString &target)
        : m_name(QFile::encodeName(target) + ".part-XXXXXX")
    {
        m_fd = ::mkostemp(m_name.data(), O_CLOEXEC);
        if (m_fd < 0)
            return;
        // The permissions of the file it replaces, or a plain file's.
        struct stat st{};
        const mode_t mode = ::stat(QFile::encodeName(target).constData(), &st) == 0 ? (st.st_mode & 07777) : 0644;
        ::fchmod(m_fd, mode);
    }
    ~TemporaryBeside()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_renamed && !m_name.isEmpty())
            ::unlink(m_name.constData());
    }
    TemporaryBeside(const TemporaryBeside &) = delete;
    TemporaryBeside &operator=(const TemporaryBeside &) = delete;

    int fd() const { return m_fd; }
    // On disk, closed and renamed over the target; errno says why when false.
    bool commit(const QString &target)
    {
        if (::fsync(m_fd) != 0)
            return false;
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            return false;
        if (::rename(m_name.constData(), QFile::encodeName(target).constData()) != 0)
            return false;
        m_renamed = true;
        return true;
    }

private:
    QByteArray m_name;
    int m_fd = -1;
    bool m_renamed = false;
};

sqlite3 *connectionHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

// SQLite's last error on the handle, with its code where the store's words
// for a cause look for it.
QSqlError sqliteError(sqlite3 *handle)
{
    return QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(handle)), QSqlError::StatementError,
                     QString::number(sqlite3_extended_errcode(handle)));
}

QString columnText(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

ExportOutcome writeRows(QSqlDatabase &db, const QString &station, const QString &target,
                        const ExportProgress &progress, QString *error)
{
    const QString folder = target.section(u'/', 0, -2);
    const auto databaseFailure = [&](const QSqlError &e) {
        *error = u"Export non enregistré : historique illisible (%1)"_s.arg(ObservationStore::databaseErrorText(e, folder));
        return ExportOutcome::Failed;
    };
    const auto fileFailure = [&](int errnoValue) {
        *error = u"Export non enregistré : %1 (%2)"_s.arg(target, fileErrorText(errnoValue));
        return ExportOutcome::Failed;
    };

    // One read transaction: the count and the rows see the same file while the program writes on.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(u"BEGIN"_s))
        return databaseFailure(q.lastError());
    q.prepare(u"SELECT count(DISTINCT observed_utc) FROM observation WHERE station = ?"_s);
    q.addBindValue(station);
    if (!q.exec() || !q.next())
        return databaseFailure(q.lastError());
    const qint64 total = q.value(0).toLongLong();
    q.finish();

    TemporaryBeside file(target);
    if (file.fd() < 0)
        return fileFailure(errno);
    if (progress && !progress(0, total))
        return ExportOutcome::Cancelled;

    // The rows are read through SQLite's own calls on the connection's
    // handle: its UTF-8 as it is kept, with no value object a column, which
    // took more than a third of the export's time.
    sqlite3 *handle = connectionHandle(db);
    if (!handle)
        return databaseFailure(QSqlError(QString(), u"pas de connexion SQLite"_s, QSqlError::ConnectionError));
    const QByteArray stationUtf8 = station.toUtf8();
    sqlite3_stmt *raw = nullptr;
    // The texts of one time come together in the key's order; the one
    // fetched last (written last on a tie) is the row, marked when there
    // were others. Picked here rather than by a GROUP BY, which took twice
    // as long. A file of the first layout reads the same.
    if (sqlite3_prepare_v2(handle,
                           "SELECT observed_utc, fetched_utc, report, rowid FROM observation"
                           " WHERE station = ? ORDER BY observed_utc",
                           -1, &raw, nullptr) != SQLITE_OK)
        return databaseFailure(sqliteError(handle));
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> rows(raw, sqlite3_finalize);
    sqlite3_bind_text(raw, 1, stationUtf8.constData(), int(stationUtf8.size()), SQLITE_STATIC);
    QByteArray buffer = observationsCsvHeader();
    buffer.reserve(FlushAtBytes + 64 * 1024);
    qint64 done = 0;
    struct Held
    {
        QString observed, fetched, report;
        qint64 rowid = 0;
        int texts = 0;
    } held;
    const auto emitHeld = [&] {
        // Times as kept are already the CSV's; one not well formed (a hand's
        // edit) is left out, as a QDateTime that reads no time would be.
        appendObservationCsvRow(buffer, station,
                                ObservationStore::timeFrom(held.observed).isValid() ? QStringView(held.observed)
                                                                                    : QStringView(),
                                ObservationStore::timeFrom(held.fetched).isValid() ? QStringView(held.fetched)
                                                                                   : QStringView(),
                                ObservationStore::keptText(held.report), held.texts > 1);
        held.texts = 0;
        if (buffer.size() >= FlushAtBytes) {
            if (!writeAll(file.fd(), buffer))
                return false;
            buffer.resize(0);
        }
        return true;
    };
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
        QString observed = columnText(raw, 0);
        if (held.texts > 0 && observed != held.observed) {
            if (!emitHeld())
                return fileFailure(errno);
            if (++done % ProgressEveryRows == 0 && progress && !progress(done, total))
                return ExportOutcome::Cancelled;
        }
        QString fetched = columnText(raw, 1);
        const qint64 rowid = sqlite3_column_int64(raw, 3);
        if (held.texts == 0 || fetched > held.fetched || (fetched == held.fetched && rowid > held.rowid)) {
            held.observed = std::move(observed);
            held.fetched = std::move(fetched);
            held.report = columnText(raw, 2);
            held.rowid = rowid;
        }
        ++held.texts;
    }
    if (step == SQLITE_DONE && held.texts > 0) {
        if (!emitHeld())
            return fileFailure(errno);
        ++done;
    }
    if (step != SQLITE_DONE)
        return databaseFailure(sqliteError(handle));
    QSqlQuery(db).exec(u"COMMIT"_s);
    if (!writeAll(file.fd(), buffer) || !file.commit(target))
        return fileFailure(errno);
    if (progress)
        progress(done, total);
    return ExportOutcome::Written;
}

} // namespace

ExportOutcome exportObservationsCsv(const QString &storePath, const QString &station, const QString &target,
                                    const ExportProgress &progress, QString *error)
{
    static std::atomic<int> counter{0};
    const QString connection = u"cirrolink-export-%1"_s.arg(++counter);
    ExportOutcome outcome = ExportOutcome::Failed;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(storePath);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1"_s.arg(ObservationStore::BusyWaitMs));
        if (!QFile::exists(storePath) || !db.open()) {
            *error = u"Export non enregistré : historique %1 illisible (%2)"_s.arg(
                storePath, QFile::exists(storePath) ? ObservationStore::databaseErrorText(db.lastError(), QString())
                                                    : fileErrorText(ENOENT));
        } else {
            outcome = writeRows(db, station, target, progress, error);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return outcome;
}
