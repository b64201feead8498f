#include "observationstore.h"

#include "observationfacts.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString FileName = u"observations.sqlite"_s;

// SQLite's primary result codes, as the driver reports them.
constexpr int SqliteCorrupt = 11;
constexpr int SqliteNotADatabase = 26;
constexpr int SqliteBusy = 5;
constexpr int SqliteLocked = 6;

int primaryCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xFF) : -1;
}

bool isBroken(const QSqlError &error)
{
    const int code = primaryCode(error);
    return code == SqliteCorrupt || code == SqliteNotADatabase;
}

bool isBusy(const QSqlError &error)
{
    const int code = primaryCode(error);
    return code == SqliteBusy || code == SqliteLocked;
}

QString why(const QSqlError &error)
{
    if (isBusy(error))
        return u"fichier verrouillé par un autre programme"_s;
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed();
}

} // namespace

ObservationStore::ObservationStore(const QString &folder)
    : m_folder(folder)
{
    static std::atomic<int> counter{0};
    m_connection = u"cirrolink-store-%1"_s.arg(++counter);
}

ObservationStore::~ObservationStore()
{
    close();
}

QString ObservationStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/cirrolink"_s;
}

QString ObservationStore::path() const
{
    return QDir(m_folder).filePath(FileName);
}

QString ObservationStore::timeText(const QDateTime &utc)
{
    return utc.toUTC().toString(u"yyyy-MM-ddTHH:mm"_s) + u'Z';
}

QDateTime ObservationStore::timeFrom(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, u"yyyy-MM-ddTHH:mm'Z'"_s);
    t.setTimeSpec(Qt::UTC);
    return t;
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

bool ObservationStore::open(QString *message)
{
    close();
    m_brokenPath.clear();
    if (!QDir().mkpath(m_folder)) {
        *message = u"Historique indisponible : dossier %1 impossible à créer"_s.arg(m_folder);
        return false;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection);
            db.setDatabaseName(path());
            db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(BusyWaitMs));
            if (!db.open()) {
                *message = u"Historique indisponible : %1 (%2)"_s.arg(path(), why(db.lastError()));
                close();
                return false;
            }
        }
        QString problem;
        if (prepare(&problem)) {
            m_open = true;
            if (!m_brokenPath.isEmpty())
                *message = u"Historique abîmé mis de côté sous %1 ; un nouvel historique est commencé"_s.arg(m_brokenPath);
            return true;
        }
        if (problem != u"broken" || attempt > 0) {
            *message = u"Historique indisponible : %1 (%2)"_s.arg(path(), problem == u"broken" ? u"fichier abîmé"_s : problem);
            close();
            return false;
        }
        close();
        if (!moveAside(message))
            return false;
    }
    return false;
}

// Checks the file and makes its table; "broken" in `problem` when the file
// must be moved aside.
bool ObservationStore::prepare(QString *problem)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    if (!q.exec(u"PRAGMA quick_check"_s)) {
        *problem = isBroken(q.lastError()) ? u"broken"_s : why(q.lastError());
        return false;
    }
    if (!q.next() || q.value(0).toString() != u"ok") {
        *problem = u"broken"_s;
        return false;
    }
    q.finish();
    if (!q.exec(u"PRAGMA journal_mode=WAL"_s)) {
        *problem = why(q.lastError());
        return false;
    }
    q.finish();
    if (!q.exec(u"PRAGMA user_version"_s) || !q.next()) {
        *problem = why(q.lastError());
        return false;
    }
    const int version = q.value(0).toInt();
    q.finish();
    if (version > SchemaVersion) {
        *problem = u"fait par une version plus récente du programme"_s;
        return false;
    }
    if (version == SchemaVersion)
        return true;
    // A new file: its table and its version in one transaction.
    if (!db.transaction()) {
        *problem = why(db.lastError());
        return false;
    }
    const bool made = q.exec(u"CREATE TABLE IF NOT EXISTS observation("
                             u"station TEXT NOT NULL, observed_utc TEXT NOT NULL, fetched_utc TEXT NOT NULL,"
                             u" report TEXT NOT NULL, PRIMARY KEY (station, observed_utc))"_s)
        && q.exec(u"PRAGMA user_version = %1"_s.arg(SchemaVersion));
    if (!made || !db.commit()) {
        *problem = why(made ? db.lastError() : q.lastError());
        db.rollback();
        return false;
    }
    return true;
}

bool ObservationStore::moveAside(QString *message)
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
    return true;
}

bool ObservationStore::store(const StoredObservation &o, QString *error)
{
    if (!m_open) {
        *error = u"historique fermé"_s;
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) {
        *error = why(db.lastError());
        return false;
    }
    QSqlQuery q(db);
    q.prepare(u"INSERT OR IGNORE INTO observation(station, observed_utc, fetched_utc, report)"
              u" VALUES (?, ?, ?, ?)"_s);
    q.addBindValue(o.station);
    q.addBindValue(timeText(o.observedUtc));
    q.addBindValue(timeText(o.fetchedUtc));
    q.addBindValue(o.report);
    if (!q.exec()) {
        *error = why(q.lastError());
        q.finish();
        db.rollback();
        return false;
    }
    q.finish();
    if (!db.commit()) {
        *error = why(db.lastError());
        db.rollback();
        return false;
    }
    return true;
}

namespace {

QList<StoredObservation> select(const QString &connection, const QString &where, const QVariantList &values,
                                const QString &tail)
{
    QList<StoredObservation> out;
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.isOpen())
        return out;
    QSqlQuery q(db);
    q.prepare(u"SELECT station, observed_utc, fetched_utc, report FROM observation WHERE "_s + where + u' ' + tail);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        return out;
    while (q.next()) {
        out.append(StoredObservation{q.value(0).toString(), ObservationStore::timeFrom(q.value(1).toString()),
                                     ObservationStore::timeFrom(q.value(2).toString()), q.value(3).toString()});
    }
    return out;
}

} // namespace

std::optional<StoredObservation> ObservationStore::latest(const QString &station) const
{
    const QList<StoredObservation> rows =
        select(m_connection, u"station = ?"_s, {station}, u"ORDER BY observed_utc DESC LIMIT 1"_s);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QList<StoredObservation> ObservationStore::since(const QString &station, const QDateTime &fromUtc) const
{
    return select(m_connection, u"station = ? AND observed_utc >= ?"_s, {station, timeText(fromUtc)},
                  u"ORDER BY observed_utc"_s);
}

QList<StoredObservation> ObservationStore::all(const QString &station) const
{
    return select(m_connection, u"station = ?"_s, {station}, u"ORDER BY observed_utc"_s);
}

namespace {

void appendCsvField(QByteArray &out, const QString &field)
{
    const bool quote = field.contains(u',') || field.contains(u'"') || field.contains(u'\n')
        || field.contains(u'\r');
    if (!quote) {
        out += field.toUtf8();
        return;
    }
    QString escaped = field;
    escaped.replace(u'"', u"\"\""_s);
    out += '"' + escaped.toUtf8() + '"';
}

} // namespace

QByteArray observationsCsv(const QList<StoredObservation> &observations)
{
    QByteArray out = "station,observed_utc,fetched_utc,report,VisibilityMetres,CloudBaseFeet,CeilingFeet,"
                     "ColourState,FlightCategory,Trend\r\n";
    const auto number = [](const std::optional<int> &v) { return v ? QString::number(*v) : QString(); };
    for (const StoredObservation &o : observations) {
        const ObservationFacts f = observationFacts(o.report);
        const QStringList fields = {o.station,
                                    ObservationStore::timeText(o.observedUtc),
                                    ObservationStore::timeText(o.fetchedUtc),
                                    o.report,
                                    number(f.visibilityMetres),
                                    number(f.cloudBaseFeet),
                                    number(f.ceilingFeet),
                                    colourStateName(f.colourState),
                                    flightCategoryName(f.flightCategory),
                                    f.trend};
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i)
                out += ',';
            appendCsvField(out, fields[i]);
        }
        out += "\r\n";
    }
    return out;
}
