#include "observationstore.h"

#include "civilcalendar.h"
#include "numberreading.h"

#include "observationfacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString FileName = u"observations.sqlite"_s;
// Beside the file: "running" while a copy of the program has it open,
// "stopped" once the last one closed it.
const QString SessionSuffix = u".running"_s;
// Beside the file: the rows still waiting when a run quit, taken in by the next start.
const QString WaitingInfix = u".waiting-"_s;

// SQLite's primary result codes, as the driver reports them.
constexpr int SqlitePerm = 3;
constexpr int SqliteBusy = 5;
constexpr int SqliteLocked = 6;
constexpr int SqliteNoMem = 7;
constexpr int SqliteReadOnly = 8;
constexpr int SqliteIoErr = 10;
constexpr int SqliteCorrupt = 11;
constexpr int SqliteFull = 13;
constexpr int SqliteCantOpen = 14;
constexpr int SqliteAuth = 23;
constexpr int SqliteNotADatabase = 26;

int primaryCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    if (ok)
        return code & 0xFF;
    // The driver's own transaction calls keep SQLite's words and drop its code.
    static const std::pair<const char *, int> words[] = {
        {"database is locked", SqliteBusy},           {"database table is locked", SqliteLocked},
        {"disk I/O error", SqliteIoErr},              {"database or disk is full", SqliteFull},
        {"file is not a database", SqliteNotADatabase}, {"database disk image is malformed", SqliteCorrupt},
        {"attempt to write a readonly database", SqliteReadOnly}, {"unable to open database file", SqliteCantOpen},
    };
    const QString text = error.databaseText();
    for (const auto &[english, value] : words) {
        if (text.startsWith(QLatin1StringView(english)))
            return value;
    }
    return -1;
}

sqlite3 *connectionHandle(const QString &connection)
{
    const QVariant handle = QSqlDatabase::database(connection, false).driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool isBrokenCode(int code)
{
    return code == SqliteCorrupt || code == SqliteNotADatabase;
}

bool isBusyCode(int code)
{
    return code == SqliteBusy || code == SqliteLocked;
}

// A write refused by the system: SQLite says "disk I/O error" for a file
// past the process's size limit (EFBIG) as for a failing disk, so the limit
// and the free space are looked at to name the cause.
QString writeRefusedCause(const QString &folder)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return fileErrorText(EFBIG);
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() < 1024 * 1024)
        return fileErrorText(ENOSPC);
    return fileErrorText(EIO);
}

} // namespace

QString ObservationStore::databaseErrorText(const QSqlError &error, const QString &folder)
{
    switch (primaryCode(error)) {
    case SqliteBusy:
    case SqliteLocked:
        return u"fichier verrouillé par un autre programme"_s;
    case SqliteFull:
        return fileErrorText(ENOSPC);
    case SqliteIoErr:
        return writeRefusedCause(folder);
    case SqlitePerm:
    case SqliteAuth:
        return fileErrorText(EACCES);
    case SqliteReadOnly:
        return u"écriture refusée : fichier ou dossier en lecture seule"_s;
    case SqliteCantOpen:
        return ::access(QFile::encodeName(folder).constData(), W_OK) != 0
            ? u"ouverture impossible : pas la permission d'écrire dans le dossier"_s
            : u"ouverture du fichier refusée par le système"_s;
    case SqliteNotADatabase:
        return u"pas une base de données"_s;
    case SqliteCorrupt:
        return u"fichier abîmé"_s;
    case SqliteNoMem:
        return u"mémoire insuffisante"_s;
    case -1:
        return u"erreur inattendue de la base de données"_s;
    default:
        return u"erreur de la base de données n° %1"_s.arg(primaryCode(error));
    }
}

namespace {

QString why(const QSqlError &error, const QString &folder)
{
    return ObservationStore::databaseErrorText(error, folder);
}

// Why a path cannot hold the history; empty when it can (a regular file, a
// link to one, or nothing yet). A link to /dev/null would take every write
// and leave a "/dev/null-journal" beside the device.
QString unusablePath(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st{};
    if (::stat(name.constData(), &st) != 0) {
        if (errno != ENOENT)
            return fileErrorText(errno);
        struct stat link{};
        if (::lstat(name.constData(), &link) == 0)
            return u"lien vers un fichier absent"_s;
        return QString();
    }
    if (S_ISREG(st.st_mode))
        return QString();
    if (S_ISDIR(st.st_mode))
        return u"c'est un dossier, pas un fichier"_s;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return u"c'est un périphérique, pas un fichier"_s;
    if (S_ISFIFO(st.st_mode))
        return u"c'est un tube, pas un fichier"_s;
    if (S_ISSOCK(st.st_mode))
        return u"c'est une prise réseau, pas un fichier"_s;
    return u"ce n'est pas un fichier ordinaire"_s;
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

QString fileErrorText(int errnoValue)
{
    switch (errnoValue) {
    case ENOSPC: return u"disque plein"_s;
    case EFBIG: return u"disque plein : taille de fichier limitée par le système"_s;
    case EDQUOT: return u"disque plein : quota dépassé"_s;
    case EACCES:
    case EPERM: return u"pas la permission"_s;
    case EROFS: return u"disque en lecture seule"_s;
    case ENOENT: return u"fichier ou dossier absent"_s;
    case ENOTDIR: return u"un élément du chemin n'est pas un dossier"_s;
    case EISDIR: return u"c'est un dossier, pas un fichier"_s;
    case ENAMETOOLONG: return u"nom trop long"_s;
    case ELOOP: return u"trop de liens symboliques"_s;
    case EMFILE:
    case ENFILE: return u"trop de fichiers ouverts"_s;
    case EBUSY:
    case ETXTBSY: return u"fichier occupé"_s;
    case EIO: return u"erreur d'entrée-sortie du disque"_s;
    default: return u"erreur système n° %1"_s.arg(errnoValue);
    }
}

ObservationStore::ObservationStore(const QString &folder, std::function<QDateTime()> clockUtc,
                                   qsizetype maxPendingRows)
    : m_folder(folder)
    , m_clockUtc(clockUtc ? std::move(clockUtc) : [] { return QDateTime::currentDateTimeUtc(); })
    , m_maxPendingRows(qMax<qsizetype>(1, maxPendingRows))
{
    static std::atomic<int> counter{0};
    m_connection = u"cirrolink-store-%1"_s.arg(++counter);
}

ObservationStore::~ObservationStore()
{
    QString message;
    setAsideWaiting(&message);
    close();
    endSession();
}

QString ObservationStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/cirrolink"_s;
}

QString ObservationStore::path() const
{
    return pathIn(m_folder);
}

QString ObservationStore::pathIn(const QString &folder)
{
    return QDir(folder).filePath(FileName);
}

QString ObservationStore::timeText(const QDateTime &utc)
{
    if (!utc.isValid())
        return QString();
    // A UTC date-time gives its milliseconds without a zone: the rest is arithmetic.
    const qint64 minutes = floorDiv(utc.toMSecsSinceEpoch(), 60 * 1000);
    const qint64 days = floorDiv(minutes, 24 * 60);
    const int minuteOfDay = int(minutes - days * 24 * 60);
    const CivilCalendar::Civil civil = CivilCalendar::civilFromDays(days);
    char text[40];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02dZ", civil.year, civil.month, civil.day,
                                minuteOfDay / 60, minuteOfDay % 60);
    return QString::fromLatin1(text, n);
}

QDateTime ObservationStore::timeFrom(QStringView text)
{
    // "2026-12-12T11:00Z", exactly; anything else is no time.
    if (text.size() != 17 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':'
        || text[16] != u'Z')
        return {};
    const auto number = [text](qsizetype from, qsizetype length) {
        int value = 0;
        for (qsizetype i = from; i < from + length; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return {};
    const QDate date(year, month, day);
    if (!date.isValid())
        return {};
    return QDateTime(date, QTime(hour, minute), Qt::UTC);
}

QString ObservationStore::keptText(const QString &text)
{
    QString kept = text;
    for (QChar &c : kept) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            c = u' ';
    }
    return kept.trimmed();
}

void ObservationStore::close()
{
    if (QSqlDatabase::contains(m_connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
    m_open = false;
}

// Whether the run before this one stopped without closing the store: the
// session file still says "running" and no other copy holds it.
bool ObservationStore::beginSession()
{
    if (m_sessionFd >= 0)
        return false;
    const QByteArray name = QFile::encodeName(path() + SessionSuffix);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool unclean = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        char said[16] = {};
        unclean = ::pread(fd, said, sizeof said - 1, 0) >= 7 && std::strncmp(said, "running", 7) == 0;
        if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, "running\n", 8, 0) != 8)
            unclean = false;
    }
    // Another copy that holds it stopped nothing: the file is in use.
    ::flock(fd, LOCK_SH);
    m_sessionFd = fd;
    return unclean;
}

void ObservationStore::endSession()
{
    if (m_sessionFd < 0)
        return;
    // The last copy to close takes the file away; another still running
    // keeps it. Where it cannot be removed, it says "stopped" instead.
    if (::flock(m_sessionFd, LOCK_EX | LOCK_NB) == 0
        && ::unlink(QFile::encodeName(path() + SessionSuffix).constData()) != 0 && ::ftruncate(m_sessionFd, 0) == 0)
        (void)!::pwrite(m_sessionFd, "stopped\n", 8, 0);
    ::close(m_sessionFd);
    m_sessionFd = -1;
}

bool ObservationStore::open(QString *message)
{
    close();
    m_started = true;
    m_brokenPath.clear();
    m_checkedAtOpen = false;
    return reopen(message);
}

// The folder made, the session begun and the file opened, at the start or
// at a later try after they were refused; then the rows a run before this
// one set aside at its quit are taken in.
bool ObservationStore::reopen(QString *message)
{
    if (!QDir().mkpath(m_folder)) {
        m_unavailableCause = u"dossier %1 impossible à créer"_s.arg(m_folder);
        *message = u"Historique indisponible : dossier %1 impossible à créer"_s.arg(m_folder);
        return false;
    }
    if (const QString refused = unusablePath(path()); !refused.isEmpty()) {
        m_unavailableCause = refused;
        *message = u"Historique indisponible : %1 (%2)"_s.arg(path(), refused);
        return false;
    }
    if (m_sessionFd < 0)
        m_checkedAtOpen = beginSession();
    if (!openFile(message))
        return false;
    takeInWaiting();
    return true;
}

// Opens the file at the path as it is now; a broken one, or one of another
// layout, is moved aside once and a new one made.
bool ObservationStore::openFile(QString *message)
{
    const auto unavailable = [&](const QString &cause) {
        m_unavailableCause = cause;
        *message = u"Historique indisponible : %1 (%2)"_s.arg(path(), cause);
        close();
        return false;
    };
    if (const QString refused = unusablePath(path()); !refused.isEmpty())
        return unavailable(refused);
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection);
            db.setDatabaseName(path());
            db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(BusyWaitMs));
            m_busyWaitMs = BusyWaitMs;
            if (!db.open()) {
                const QString cause = why(db.lastError(), m_folder);
                return unavailable(cause);
            }
        }
        QString problem;
        const Prepared prepared = prepare(m_checkedAtOpen && attempt == 0, &problem);
        if (prepared == Prepared::Ready) {
            struct stat st{};
            if (::stat(QFile::encodeName(path()).constData(), &st) != 0)
                return unavailable(fileErrorText(errno));
            m_device = quint64(st.st_dev);
            m_inode = quint64(st.st_ino);
            m_open = true;
            m_unavailableCause.clear();
            m_mark = currentMark();
            return true;
        }
        close();
        if (prepared == Prepared::Failed || attempt > 0)
            return unavailable(problem);
        if (!moveAside(prepared == Prepared::OtherLayout ? u"layout"_s : problem, message))
            return false;
    }
    return false;
}

// Makes the file's table when it is new, and brings a file of an earlier
// layout up to this one. Reads the first page only, and the whole file when
// `fullCheck`.
ObservationStore::Prepared ObservationStore::prepare(bool fullCheck, QString *problem)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    const auto failed = [&](const QSqlError &error) {
        *problem = why(error, m_folder);
        return isBrokenCode(primaryCode(error)) ? Prepared::Broken : Prepared::Failed;
    };
    if (fullCheck) {
        if (!q.exec(u"PRAGMA quick_check"_s))
            return failed(q.lastError());
        if (!q.next() || q.value(0).toString() != u"ok") {
            *problem = u"pages abîmées"_s;
            return Prepared::Broken;
        }
        q.finish();
    }
    // Everything is read before anything is written: switching a file to
    // write-ahead logging rewrites its header, and a file of a newer version
    // or of another layout is left byte for byte as it was.
    if (!q.exec(u"PRAGMA user_version"_s) || !q.next())
        return failed(q.lastError());
    const int version = q.value(0).toInt();
    q.finish();
    if (version > SchemaVersion) {
        *problem = u"fait par une version plus récente du programme"_s;
        return Prepared::Failed;
    }
    Prepared failure = Prepared::Failed;
    const Layout layout = layoutOf(version, problem, &failure);
    if (!problem->isEmpty())
        return failure;
    if (layout == Layout::Other)
        return Prepared::OtherLayout;
    if (!q.exec(u"PRAGMA journal_mode=WAL"_s))
        return failed(q.lastError());
    q.finish();
    if (layout == Layout::Current)
        return Prepared::Ready;
    if (!makeOrBringUp(layout, problem))
        return Prepared::Failed;
    return Prepared::Ready;
}

// The layout of the file's tables: ours of today, ours of before, none, or
// another program's. `problem` is set when they cannot be read.
ObservationStore::Layout ObservationStore::layoutOf(int version, QString *problem, Prepared *failure)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    const auto failed = [&](const QSqlError &error) {
        *problem = why(error, m_folder);
        *failure = isBrokenCode(primaryCode(error)) ? Prepared::Broken : Prepared::Failed;
        return Layout::Other;
    };
    if (!q.exec(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"_s))
        return failed(q.lastError());
    QStringList tables;
    while (q.next())
        tables.append(q.value(0).toString());
    q.finish();
    if (tables.isEmpty())
        return version == 0 ? Layout::None : Layout::Other;  // said to be ours, and no table
    std::sort(tables.begin(), tables.end());
    const bool withAlerts = tables == QStringList{u"alert"_s, u"observation"_s};
    if (tables != QStringList{u"observation"_s} && !withAlerts)
        return Layout::Other;
    // (name, place in the primary key) of each column of a table, in order;
    // empty when they cannot be read.
    const auto columnsOf = [&q](const QString &table) {
        QStringList columns;
        if (!q.exec(u"PRAGMA table_info(%1)"_s.arg(table)))
            return columns;
        while (q.next())
            columns.append(q.value(1).toString() + u':' + q.value(5).toString());
        q.finish();
        return columns;
    };
    const QStringList columns = columnsOf(u"observation"_s);
    if (q.lastError().isValid())
        return failed(q.lastError());
    const bool oneText = columns == QStringList{u"station:1"_s, u"observed_utc:2"_s, u"fetched_utc:0"_s, u"report:3"_s};
    if (version <= 1 && !withAlerts
        && columns == QStringList{u"station:1"_s, u"observed_utc:2"_s, u"fetched_utc:0"_s, u"report:0"_s})
        return Layout::First;
    if (version == 2 && !withAlerts && oneText)
        return Layout::Second;
    if (version != SchemaVersion || !withAlerts || !oneText)
        return Layout::Other;
    const QStringList alertColumns = columnsOf(u"alert"_s);
    if (q.lastError().isValid())
        return failed(q.lastError());
    if (alertColumns
        == QStringList{u"station:1"_s, u"kind:2"_s, u"about_utc:3"_s, u"raised_utc:0"_s, u"text:0"_s, u"critical:0"_s})
        return Layout::Current;
    return Layout::Other;
}

namespace {

const QString CurrentTable = u"CREATE TABLE observation(station TEXT NOT NULL, observed_utc TEXT NOT NULL,"
                             u" fetched_utc TEXT NOT NULL, report TEXT NOT NULL,"
                             u" PRIMARY KEY (station, observed_utc, report))"_s;
const QString AlertTable = u"CREATE TABLE alert(station TEXT NOT NULL, kind TEXT NOT NULL, about_utc TEXT NOT NULL,"
                           u" raised_utc TEXT NOT NULL, text TEXT NOT NULL, critical INTEGER NOT NULL,"
                           u" PRIMARY KEY (station, kind, about_utc))"_s;

} // namespace

// A new file's tables, or the first layout's rows carried into today's table
// (their rowids kept: the order they were written in), the alerts' table
// beside an earlier layout's, and the version, in one transaction: stopped half way, the file stays as it was.
bool ObservationStore::makeOrBringUp(Layout layout, QString *problem)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    const auto fail = [&](const QSqlError &error) {
        *problem = why(error, m_folder);
        q.finish();
        QSqlQuery(db).exec(u"ROLLBACK"_s);
        return false;
    };
    // IMMEDIATE: a second copy starting at the same moment waits, then finds it done.
    if (!q.exec(u"BEGIN IMMEDIATE"_s)) {
        *problem = why(q.lastError(), m_folder);
        return false;
    }
    if (!q.exec(u"PRAGMA user_version"_s) || !q.next())
        return fail(q.lastError());
    const bool doneMeanwhile = q.value(0).toInt() == SchemaVersion;
    q.finish();
    if (!doneMeanwhile) {
        QStringList steps;
        if (layout == Layout::First)
            steps = {u"ALTER TABLE observation RENAME TO observation_first"_s, CurrentTable,
                     u"INSERT INTO observation(rowid, station, observed_utc, fetched_utc, report)"
                     u" SELECT rowid, station, observed_utc, fetched_utc, report FROM observation_first"_s,
                     u"DROP TABLE observation_first"_s};
        else if (layout == Layout::None)
            steps = {CurrentTable};
        // The second layout's observations stay as they are: only the alerts' table is new.
        steps.append(AlertTable);
        for (const QString &step : steps) {
            if (!q.exec(step))
                return fail(q.lastError());
        }
        if (!q.exec(u"PRAGMA user_version = %1"_s.arg(SchemaVersion)))
            return fail(q.lastError());
    }
    if (!q.exec(u"COMMIT"_s))
        return fail(q.lastError());
    return true;
}

bool ObservationStore::moveAside(const QString &why, QString *message)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
    m_brokenPath = path() + u".broken-"_s + stamp;
    if (!QFile::rename(path(), m_brokenPath)) {
        *message = u"Historique abîmé et impossible à mettre de côté : %1"_s.arg(path());
        m_brokenPath.clear();
        return false;
    }
    // Its journal belongs to it.
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString side = path() + QLatin1StringView(suffix);
        if (QFile::exists(side))
            QFile::rename(side, m_brokenPath + QLatin1StringView(suffix));
    }
    *message = why == u"layout"
        ? u"Historique d'une autre forme (table observation différente) mis de côté sous %1 ;"
          u" un nouvel historique est commencé"_s.arg(m_brokenPath)
        : u"Historique abîmé mis de côté sous %1 (%2) ; un nouvel historique est commencé"_s.arg(m_brokenPath, why);
    return true;
}

bool ObservationStore::check(QString *message)
{
    if (!m_open) {
        *message = u"Historique fermé : rien à vérifier"_s;
        return false;
    }
    QString problem;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        QSqlQuery q(db);
        if (q.exec(u"PRAGMA quick_check"_s)) {
            if (q.next() && q.value(0).toString() == u"ok") {
                q.finish();
                *message = u"Historique vérifié : aucun défaut ; "_s + contentsText();
                return true;
            }
            problem = u"pages abîmées"_s;
        } else if (isBrokenCode(primaryCode(q.lastError()))) {
            problem = why(q.lastError(), m_folder);
        } else {
            *message = u"Historique non vérifié : %1"_s.arg(why(q.lastError(), m_folder));
            return false;
        }
    }
    close();
    if (moveAside(problem, message)) {
        QString opened;
        if (!openFile(&opened))
            *message += u" ; "_s + opened;
    }
    return false;
}

namespace {

// "48 Ko", "3,2 Mo", "1,1 Go": sizes as a French file manager writes them.
QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return u"%1 octets"_s.arg(bytes);
    const char16_t *units[] = {u"Ko", u"Mo", u"Go", u"To"};
    double value = double(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    const QString number = value < 10 ? QString::number(value, 'f', 1).replace(u'.', u',')
                                      : NumberReading::frenchGrouped(qRound64(value));
    return number + u' ' + QString::fromUtf16(units[unit]);
}

QString dayText(const QDateTime &utc)
{
    return utc.isValid() ? utc.toUTC().toString(u"dd/MM/yyyy"_s) : u"?"_s;
}

} // namespace

QString ObservationStore::contentsText() const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    qint64 rows = 0;
    QDateTime first, last;
    if (q.exec(u"SELECT count(*), min(observed_utc), max(observed_utc) FROM observation"_s) && q.next()) {
        rows = q.value(0).toLongLong();
        first = timeFrom(q.value(1).toString());
        last = timeFrom(q.value(2).toString());
    }
    q.finish();
    qint64 bytes = 0;
    for (const QString &file : {path(), path() + u"-wal"_s})
        bytes += QFileInfo(file).size();
    QString held;
    if (rows == 0)
        held = u"aucune observation"_s;
    else if (rows == 1)
        held = u"1 observation, le %1"_s.arg(dayText(first));
    else if (first.date() == last.date())
        held = u"%1 observations, le %2"_s.arg(NumberReading::frenchGrouped(rows), dayText(first));
    else
        held = u"%1 observations, du %2 au %3"_s.arg(NumberReading::frenchGrouped(rows), dayText(first), dayText(last));
    return held + u" ; "_s + sizeText(bytes) + u" sur le disque"_s;
}

QString ObservationStore::takeNotice()
{
    return std::exchange(m_notice, QString());
}

qint64 ObservationStore::pendingForSecs() const
{
    return m_pending.isEmpty() ? 0 : qMax<qint64>(0, m_pendingSince.secsTo(m_clockUtc()));
}

// The file and its journal as the store last left them. The header's change
// counter (offset 24) moves with each write that does not go through the
// journal; the size and time catch the rest.
ObservationStore::FileMark ObservationStore::currentMark() const
{
    FileMark mark;
    struct stat st{};
    if (::stat(QFile::encodeName(path()).constData(), &st) == 0) {
        mark.size = st.st_size;
        mark.modifiedNs = nanoseconds(st.st_mtim);
    }
    if (::stat(QFile::encodeName(path() + u"-wal"_s).constData(), &st) == 0) {
        mark.journalSize = st.st_size;
        mark.journalModifiedNs = nanoseconds(st.st_mtim);
    }
    // Read through SQLite's own descriptor: closing another one on the file
    // would drop the locks SQLite holds on it.
    sqlite3_file *file = nullptr;
    unsigned char counter[4] = {};
    if (sqlite3 *handle = connectionHandle(m_connection);
        handle && sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file
        && file->pMethods && file->pMethods->xRead(file, counter, 4, 24) == SQLITE_OK)
        mark.changeCounter = quint32(counter[0]) << 24 | quint32(counter[1]) << 16 | quint32(counter[2]) << 8 | counter[3];
    return mark;
}

// Whether this is the only running copy on the file: a second one holds the
// session file shared too.
bool ObservationStore::aloneOnTheFile()
{
    if (m_sessionFd < 0)
        return true;
    const bool alone = ::flock(m_sessionFd, LOCK_EX | LOCK_NB) == 0;
    ::flock(m_sessionFd, LOCK_SH);
    return alone;
}

// "cp backup.sqlite observations.sqlite" while the program runs: the same
// file, new pages, and a journal that still holds the old file's. Closed as
// it is, the connection would copy those over the backup's; read again, the
// journal would hide the backup's rows. The journal goes, unread (this run's
// own rows are written again from memory), and the file is taken as it is.
bool ObservationStore::takeUpRewrittenFile(QString *error)
{
    if (sqlite3 *handle = connectionHandle(m_connection))
        sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    close();
    // Another copy running on the file has its rows in that journal: it stays.
    const bool alone = aloneOnTheFile();
    if (alone) {
        for (const char *suffix : {"-wal", "-shm"})
            QFile::remove(path() + QLatin1StringView(suffix));
    }
    QString opened;
    const bool ok = openFile(&opened);
    QString what = u"Historique %1 récrit sur place pendant la marche : repris tel qu'il est"_s.arg(path());
    if (ok && !m_written.isEmpty()) {
        QString failed;
        if (writeRows(m_written, &failed))
            what += u" ; les %1 observation(s) de cette marche y sont remises"_s.arg(m_written.size());
        else
            what += u" ; les observations de cette marche n'ont pu y être remises (%1)"_s.arg(failed);
    }
    if (!alone)
        what += u" ; une autre copie du programme s'en sert encore"_s;
    m_notice = opened.isEmpty() ? what : what + u" ; "_s + opened;
    if (!ok)
        *error = m_unavailableCause;
    return ok;
}

// SQLite keeps writing into a file that was removed or replaced while it is
// open: every later row would be lost with it. The path is looked at again.
bool ObservationStore::sameFileStillThere(QString *error)
{
    struct stat st{};
    const QByteArray name = QFile::encodeName(path());
    QString what;
    if (::stat(name.constData(), &st) != 0) {
        if (errno != ENOENT) {
            *error = fileErrorText(errno);
            return false;
        }
        what = u"Historique %1 supprimé pendant la marche : un nouvel historique y est commencé"_s.arg(path());
    } else if (quint64(st.st_dev) != m_device || quint64(st.st_ino) != m_inode) {
        if (const QString refused = unusablePath(path()); !refused.isEmpty()) {
            // A directory put in its place is no file to take up: said once, the rows wait.
            QSqlQuery(QSqlDatabase::database(m_connection, false)).exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
            close();
            m_unavailableCause = refused;
            m_notice = u"Historique %1 remplacé pendant la marche : %2 ; les observations attendent en mémoire"_s.arg(
                path(), refused);
            *error = refused;
            return false;
        }
        what = u"Historique %1 remplacé pendant la marche : le fichier mis à sa place est repris"_s.arg(path());
    } else {
        const FileMark now = currentMark();
        if (now.sameFile(m_mark))
            return true;
        // Another copy writes through the journal, and now and then empties
        // it into the file: both moved. The file alone moved: written over.
        if (!now.sameJournal(m_mark)) {
            m_mark = now;
            return true;
        }
        return takeUpRewrittenFile(error);
    }
    // The journal beside the path is the old file's: emptied into it first,
    // or the file opened next would take the old file's pages for its own.
    {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        q.exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
    }
    close();
    QString opened;
    const bool ok = openFile(&opened);
    m_notice = opened.isEmpty() ? what : what + u" ; "_s + opened;
    if (!ok) {
        *error = opened;
        return false;
    }
    return true;
}

bool ObservationStore::writeStatement(const QString &sql, const QVariantList &values, int busyWaitMs,
                                      QString *error, int *code)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    const auto fail = [&](const QSqlError &e) {
        *code = primaryCode(e);
        *error = why(e, m_folder);
        return false;
    };
    if (busyWaitMs != m_busyWaitMs) {
        if (!q.exec(u"PRAGMA busy_timeout = %1"_s.arg(busyWaitMs)))
            return fail(q.lastError());
        q.finish();
        m_busyWaitMs = busyWaitMs;
    }
    // BEGIN and COMMIT as statements: the driver's own calls drop SQLite's error code.
    if (!q.exec(u"BEGIN"_s))
        return fail(q.lastError());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.exec(u"COMMIT"_s)) {
        fail(q.lastError());
        q.finish();
        QSqlQuery(db).exec(u"ROLLBACK"_s);
        return false;
    }
    return true;
}

bool ObservationStore::writeOne(const StoredObservation &o, int busyWaitMs, QString *error, int *code)
{
    return writeStatement(u"INSERT OR IGNORE INTO observation(station, observed_utc, fetched_utc, report)"
                          u" VALUES (?, ?, ?, ?)"_s,
                          {o.station, timeText(o.observedUtc), timeText(o.fetchedUtc), o.report}, busyWaitMs, error,
                          code);
}

bool ObservationStore::writeAlert(const StoredAlert &a, int busyWaitMs, QString *error, int *code)
{
    // An alert about no report at all (a station muted before its first) has no time: "-".
    const auto time = [](const QDateTime &t) { return t.isValid() ? timeText(t) : u"-"_s; };
    return writeStatement(u"INSERT OR IGNORE INTO alert(station, kind, about_utc, raised_utc, text, critical)"
                          u" VALUES (?, ?, ?, ?, ?, ?)"_s,
                          {a.station, a.kind, time(a.aboutUtc), time(a.raisedUtc), a.text, a.critical ? 1 : 0},
                          busyWaitMs, error, code);
}

// SQLite makes the journal files beside a file with the file's permissions:
// opened while it refused writes, they refuse them still once it is mended,
// and every later connection is read-only. Ours are given the file's again.
void ObservationStore::matchJournalPermissions()
{
    struct stat file{};
    if (::stat(QFile::encodeName(path()).constData(), &file) != 0)
        return;
    for (const char *suffix : {"-wal", "-shm"}) {
        const QByteArray side = QFile::encodeName(path() + QLatin1StringView(suffix));
        struct stat st{};
        if (::stat(side.constData(), &st) == 0 && st.st_uid == ::geteuid()
            && (st.st_mode & 07777) != (file.st_mode & 0666))
            ::chmod(side.constData(), file.st_mode & 0666);
    }
}

bool ObservationStore::writePending(int busyWaitMs, QString *error)
{
    bool movedAside = false;
    m_pendingForLock = false;
    while (!m_pending.isEmpty() || !m_pendingAlerts.isEmpty()) {
        // A connection that met a file refusing writes stays read-only:
        // a new one sees the file as it is now, mended or not.
        if (std::exchange(m_reopenBeforeWrite, false)) {
            close();
            matchJournalPermissions();
        }
        // Gone, refused or not to be made again: the rows wait in memory.
        if (!m_open) {
            QString message;
            const bool wasRefused = !m_unavailableCause.isEmpty();
            if (!reopen(&message)) {
                *error = m_unavailableCause;
                return false;
            }
            if (wasRefused && m_notice.isEmpty())
                m_notice = u"Historique %1 de nouveau utilisable : les observations en attente y sont écrites"_s.arg(path());
        }
        if (!sameFileStillThere(error))
            return false;
        int code = 0;
        // The rows first, then the alerts they raised.
        if (m_pending.isEmpty()) {
            if (writeAlert(m_pendingAlerts.first(), busyWaitMs, error, &code)) {
                m_mark = currentMark();
                m_pendingAlerts.removeFirst();
                continue;
            }
        } else if (writeOne(m_pending.first(), busyWaitMs, error, &code)) {
            m_mark = currentMark();
            m_written.append(m_pending.takeFirst());
            if (m_written.size() > m_maxPendingRows)
                m_written.removeFirst();
            m_pendingSince = m_clockUtc();
            continue;
        }
        if (isBusyCode(code)) {
            m_pendingForLock = true;
            return false;  // kept for retryPending()
        }
        if (isBrokenCode(code) && !movedAside) {
            // Damaged pages met on the way: the file goes aside, the row to a new one.
            movedAside = true;
            close();
            QString moved;
            if (moveAside(*error, &moved)) {
                QString opened;
                if (openFile(&opened)) {
                    m_notice = moved;
                    continue;
                }
                moved += u" ; "_s + opened;
            }
            m_notice = moved;
            *error = moved;
            return false;
        }
        // Any other refusal (a full disk, a file that refuses writes): the
        // row waits too, for the disk to be freed or the file mended.
        m_reopenBeforeWrite = code == SqliteReadOnly || code == SqliteCantOpen || code == SqlitePerm
            || code == SqliteAuth;
        return false;
    }
    return true;
}

bool ObservationStore::store(const StoredObservation &o, QString *error)
{
    if (!m_started) {
        *error = u"historique fermé"_s;
        return false;
    }
    const bool waiting = !m_pending.isEmpty();
    m_pending.append(StoredObservation{keptText(o.station), o.observedUtc, o.fetchedUtc, keptText(o.report)});
    if (!waiting)
        m_pendingSince = m_clockUtc();
    if (writePending(waiting ? RetryBusyWaitMs : BusyWaitMs, error))
        return true;
    // Still refused: past the most kept, the oldest gives way.
    while (m_pending.size() > m_maxPendingRows) {
        m_pending.removeFirst();
        ++m_pendingDropped;
    }
    return false;
}

bool ObservationStore::keepAlert(const StoredAlert &a, QString *error)
{
    if (!m_started) {
        *error = u"historique fermé"_s;
        return false;
    }
    m_pendingAlerts.append(StoredAlert{keptText(a.station), keptText(a.kind), a.aboutUtc, a.raisedUtc,
                                       keptText(a.text), a.critical});
    while (m_pendingAlerts.size() > MaxPendingAlerts)
        m_pendingAlerts.removeFirst();
    // Behind rows that wait, it waits too: tried with them, in order.
    if (!m_pending.isEmpty()) {
        *error = u"en attente avec les observations"_s;
        return false;
    }
    return writePending(BusyWaitMs, error);
}

QList<StoredAlert> ObservationStore::recentAlerts(int count) const
{
    QList<StoredAlert> out;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen())
        return out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(u"SELECT station, kind, about_utc, raised_utc, text, critical FROM alert"
              u" ORDER BY raised_utc DESC, rowid DESC LIMIT ?"_s);
    q.addBindValue(count);
    if (!q.exec())
        return out;
    while (q.next()) {
        out.append(StoredAlert{q.value(0).toString(), q.value(1).toString(), timeFrom(q.value(2).toString()),
                               timeFrom(q.value(3).toString()), q.value(4).toString(), q.value(5).toInt() != 0});
    }
    return out;
}

// One transaction for many rows: a file of waiting rows, or a run's own rows
// written again.
bool ObservationStore::writeRows(const QList<StoredObservation> &rows, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    bool ok = q.exec(u"BEGIN"_s);
    if (ok) {
        q.prepare(u"INSERT OR IGNORE INTO observation(station, observed_utc, fetched_utc, report) VALUES (?, ?, ?, ?)"_s);
        for (const StoredObservation &o : rows) {
            q.addBindValue(o.station);
            q.addBindValue(timeText(o.observedUtc));
            q.addBindValue(timeText(o.fetchedUtc));
            q.addBindValue(o.report);
            if (!(ok = q.exec()))
                break;
        }
        ok = ok && q.exec(u"COMMIT"_s);
    }
    if (ok)
        m_mark = currentMark();
    if (!ok) {
        *error = why(q.lastError(), m_folder);
        q.finish();
        QSqlQuery(db).exec(u"ROLLBACK"_s);
    }
    return ok;
}

// One line a row, "station<TAB>observed<TAB>fetched<TAB>report": the texts
// as kept hold no tab and no line break.
qsizetype ObservationStore::setAsideWaiting(QString *message)
{
    message->clear();
    if (m_pending.isEmpty())
        return 0;
    QString error;
    if (m_started && writePending(RetryBusyWaitMs, &error))
        return 0;
    const qsizetype count = m_pending.size();
    QByteArray text;
    for (const StoredObservation &o : std::as_const(m_pending)) {
        text += (o.station + u'\t' + timeText(o.observedUtc) + u'\t' + timeText(o.fetchedUtc) + u'\t' + o.report
                 + u'\n').toUtf8();
    }
    // Written whole under another name first: the next start never reads half a file.
    const QString stem = path() + WaitingInfix + m_clockUtc().toString(u"yyyyMMdd'T'HHmmss'Z'-"_s)
        + QString::number(::getpid());
    QString target = stem;
    for (int n = 2; QFile::exists(target); ++n)
        target = stem + u'-' + QString::number(n);
    const QByteArray part = QFile::encodeName(target + u".part"_s);
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    for (qsizetype at = 0; ok && at < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + at, size_t(text.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        at += n > 0 ? n : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    int cause = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    if (ok && ::rename(part.constData(), QFile::encodeName(target).constData()) != 0) {
        ok = false;
        cause = errno;
    }
    if (!ok) {
        if (fd >= 0)
            ::unlink(part.constData());
        *message = u"%1 observation(s) en attente perdue(s) : %2 impossible à écrire (%3)"_s.arg(count).arg(
            target, fileErrorText(cause));
        return count;
    }
    m_pending.clear();
    *message = u"%1 observation(s) en attente gardée(s) dans %2, reprise(s) au prochain démarrage"_s.arg(count).arg(target);
    return 0;
}

void ObservationStore::takeInWaiting()
{
    const QDir folder(m_folder);
    qsizetype taken = 0;
    for (const QString &name : folder.entryList({FileName + WaitingInfix + u'*'}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        // Months of a dozen stations are a few megabytes: anything larger is no file of ours.
        if (name.endsWith(u".part"_s) || file.size() > 64 * 1024 * 1024 || !file.open(QIODevice::ReadOnly))
            continue;
        QList<StoredObservation> rows;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() != 4)
                continue;
            const StoredObservation o{keptText(QString::fromUtf8(fields[0])), timeFrom(QString::fromLatin1(fields[1])),
                                      timeFrom(QString::fromLatin1(fields[2])), keptText(QString::fromUtf8(fields[3]))};
            if (!o.station.isEmpty() && o.observedUtc.isValid() && o.fetchedUtc.isValid())
                rows.append(o);
        }
        QString error;
        if (!writeRows(rows, &error))
            return;  // left for the next try
        file.remove();
        taken += rows.size();
    }
    if (taken > 0)
        m_notice = u"%1 observation(s) gardée(s) à la dernière fermeture reprise(s) dans l'historique"_s.arg(taken);
}

bool ObservationStore::retryPending(QString *error)
{
    return writePending(RetryBusyWaitMs, error);
}

namespace {

QList<StoredObservation> select(const QString &connection, const QString &where, const QVariantList &values)
{
    QList<StoredObservation> out;
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.isOpen())
        return out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(u"SELECT "_s + QLatin1StringView(ObservationStore::CurrentColumns) + u" FROM observation WHERE "_s + where
              + u" GROUP BY station, observed_utc ORDER BY observed_utc"_s);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        return out;
    while (q.next()) {
        out.append(StoredObservation{q.value(0).toString(), ObservationStore::timeFrom(q.value(1).toString()),
                                     ObservationStore::timeFrom(q.value(2).toString()), q.value(3).toString(),
                                     q.value(4).toInt() > 1});
    }
    return out;
}

} // namespace

std::optional<StoredObservation> ObservationStore::latest(const QString &station) const
{
    const QList<StoredObservation> rows =
        select(m_connection,
               u"station = ? AND observed_utc = (SELECT max(observed_utc) FROM observation WHERE station = ?)"_s,
               {station, station});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QList<StoredObservation> ObservationStore::since(const QString &station, const QDateTime &fromUtc) const
{
    return select(m_connection, u"station = ? AND observed_utc >= ?"_s, {station, timeText(fromUtc)});
}

QList<StoredObservation> ObservationStore::all(const QString &station) const
{
    return select(m_connection, u"station = ?"_s, {station});
}

namespace {

// A field quoted when it holds the separator, a quote or a line break.
void appendCsvField(QByteArray &out, QStringView field)
{
    // A report is ASCII with nothing to quote: its bytes are its UTF-8,
    // copied as they are read; anything else takes the long way below.
    const qsizetype at = out.size();
    out.resize(at + field.size());
    char *to = out.data() + at;
    bool plain = true;
    for (const QChar c : field) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || u == u';' || u == u'"' || u == u'\n' || u == u'\r') {
            plain = false;
            break;
        }
        *to++ = char(u);
    }
    if (plain)
        return;
    out.resize(at);
    bool quote = false;
    for (const QChar c : field) {
        const char16_t u = c.unicode();
        quote = quote || u == u';' || u == u'"' || u == u'\n' || u == u'\r';
    }
    if (!quote) {
        out += field.toUtf8();
        return;
    }
    out += '"';
    for (qsizetype from = 0; from <= field.size();) {
        const qsizetype at = field.indexOf(u'"', from);
        const qsizetype end = at < 0 ? field.size() : at;
        out += field.sliced(from, end - from).toUtf8();
        if (at < 0)
            break;
        out += "\"\"";
        from = at + 1;
    }
    out += '"';
}

void appendNumber(QByteArray &out, const std::optional<int> &value)
{
    if (!value)
        return;
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, *value);
    out.append(digits, end - digits);
}

} // namespace

QByteArray observationsCsvHeader()
{
    // ';' between fields, as French spreadsheets expect: they open the file
    // as it is, where a comma would be read as a decimal point.
    return "station;observ\xC3\xA9 (UTC);re\xC3\xA7u (UTC);message;visibilit\xC3\xA9 (m);base des nuages (ft);"
           "plafond (ft);\xC3\xA9tat;cat\xC3\xA9gorie de vol;tendance;corrig\xC3\xA9\r\n";
}

void appendObservationCsvRow(QByteArray &out, QStringView station, QStringView observedUtc, QStringView fetchedUtc,
                             QStringView report, bool corrected)
{
    const ObservationFacts f = observationFacts(report);
    appendCsvField(out, station);
    out += ';';
    appendCsvField(out, observedUtc);
    out += ';';
    appendCsvField(out, fetchedUtc);
    out += ';';
    appendCsvField(out, report);
    out += ';';
    appendNumber(out, f.visibilityMetres);
    out += ';';
    appendNumber(out, f.cloudBaseFeet);
    out += ';';
    appendNumber(out, f.ceilingFeet);
    out += ';';
    appendCsvField(out, colourStateName(f.colourState));
    out += ';';
    appendCsvField(out, flightCategoryName(f.flightCategory));
    out += ';';
    appendCsvField(out, f.trend);
    out += ';';
    if (corrected)
        out += "corrig\xC3\xA9";
    out += "\r\n";
}

void appendObservationCsvRow(QByteArray &out, const StoredObservation &o)
{
    appendObservationCsvRow(out, o.station, ObservationStore::timeText(o.observedUtc),
                            ObservationStore::timeText(o.fetchedUtc), o.report, o.corrected);
}

QByteArray observationsCsv(const QList<StoredObservation> &observations)
{
    QByteArray out = observationsCsvHeader();
    for (const StoredObservation &o : observations)
        appendObservationCsvRow(out, o);
    return out;
}
