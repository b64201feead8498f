#include "cirrolinkcore.h"

#include "addedstationsfetch.h"
#include "alertnotifications.h"
#include "bulletinfile.h"
#include "bulletinpage.h"
#include "fetchcycle.h"
#include "fetchfailure.h"
#include "forecastfetch.h"
#include "historykeeper.h"
#include "metarreport.h"
#include "observationstore.h"
#include "panelentries.h"
#include "signs.h"
#include "stationboard.h"
#include "stationroster.h"
#include "stations.h"
#include "stationwatch.h"

#include <QDir>
#include <QSettings>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString WatchSetting = QStringLiteral("suiviRapproche");

QList<StationBoard::Station> boardStations(const StationRoster &roster)
{
    QList<StationBoard::Station> stations;
    for (const auto &entry : roster.entries())
        stations.append({entry.code, entry.name});
    return stations;
}

// Alerts restored at start: their keys stop a restart from saying them again.
constexpr int KnownAlertsAtStart = 500;

// The alert's kind as the history names it: readable in the sqlite3 shell,
// and unchanged if the kinds are ever reordered.
constexpr std::pair<BoardAlert::Kind, const char16_t *> AlertKindKeys[] = {
    {BoardAlert::Kind::ColourState, u"etat"},     {BoardAlert::Kind::FlightCategory, u"categorie"},
    {BoardAlert::Kind::Qnh, u"qnh"},              {BoardAlert::Kind::TurnedOld, u"ancien"},
    {BoardAlert::Kind::TurnedMute, u"muet"},      {BoardAlert::Kind::WorseForecast, u"prevision"},
};

QString alertKindKey(BoardAlert::Kind kind)
{
    for (const auto &[k, key] : AlertKindKeys) {
        if (k == kind)
            return QString::fromUtf16(key);
    }
    return QString();
}

std::optional<BoardAlert::Kind> alertKindFromKey(const QString &key)
{
    for (const auto &[k, name] : AlertKindKeys) {
        if (key == QStringView(name))
            return k;
    }
    return std::nullopt;
}

QStringList codes(const StationRoster &roster, int from)
{
    QStringList out;
    for (int i = from; i < roster.count(); ++i)
        out.append(roster.entries().at(i).code);
    return out;
}

} // namespace

CirrolinkCore::CirrolinkCore(CoreOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // The bulletin goes where the program was started, even when it is
    // written a moment later.
    if (m_options.bulletinDirectory.isEmpty())
        m_options.bulletinDirectory = QDir::currentPath();
    m_watchOn = m_options.watch
        || (m_options.settings && m_options.settings->value(WatchSetting, false).toBool());
    m_signs = new Signs(this);
    m_signs->setObjectName(u"Signs"_s);
    // The board's stations are the roster's: the three, then those added.
    QList<StationRoster::Entry> fixed;
    for (int station = 0; station < StationCount; ++station)
        fixed.append({stationCode(station), stationName(station).trimmed()});
    m_roster = new StationRoster(fixed, m_options.settings, this);
    m_roster->setObjectName(u"StationRoster"_s);
    // A settings file naming more stations than the board holds.
    if (!m_roster->readNotice().isEmpty())
        m_signs->set(u"roster"_s, m_roster->readNotice());
    m_board = new StationBoard(boardStations(*m_roster), m_options.fetch.clockUtc, this);
    m_board->setObjectName(u"StationBoard"_s);
    m_history = new HistoryKeeper(m_options.storeFolder, m_options.fetch.clockUtc, m_signs, this);
    // Opened, or mended after a refused start: the board shows what it knows.
    connect(m_history, &HistoryKeeper::availableChanged, this, [this](bool available) {
        if (available)
            restoreFromStore();
    });
    m_notifications = new AlertNotifications(m_board, m_options.notificationBus, this);
    connect(m_notifications, &AlertNotifications::unavailable, this, &CirrolinkCore::notificationUnavailable);
    // One notification a station and report, whatever it changed.
    connect(m_board, &StationBoard::alertsGathered, m_notifications, &AlertNotifications::notify);
    // Kept, so that a restart lists it and does not say it again.
    connect(m_board, &StationBoard::alertRaised, this, [this](const BoardAlert &alert) {
        m_history->keepAlert(StoredAlert{m_board->card(alert.station).code, alertKindKey(alert.kind), alert.aboutUtc,
                                         alert.raisedUtc, alert.text, alert.critical});
    });
    m_cycle = new FetchCycle(m_options.fetch, &m_stations, this);
    m_forecasts = new ForecastFetch(m_options.fetch, this);
    m_watch = new StationWatch(m_options.fetch, m_options.watchIntervals, this);
    m_added = new AddedStationsFetch(m_options.fetch, m_options.addedStationSpacingMs, this);
    wireCycle();
    wireWatch();
    wireAddedStations();
}

CirrolinkCore::~CirrolinkCore() = default;

QString CirrolinkCore::historySign()
{
    return HistoryKeeper::SignSource;
}

void CirrolinkCore::wireCycle()
{
    connect(m_cycle, &FetchCycle::callStarted, this, [this](const QDateTime &when, int station) {
        emit callStarted(when, station);
        emit callMade(when);
        emit captionChanged(stationCode(station) + QStringLiteral("  Connexion en cours..."));
    });
    connect(m_cycle, &FetchCycle::requestSent, this, &CirrolinkCore::requestSent);
    connect(m_cycle, &FetchCycle::ticked, this, &CirrolinkCore::ticked);
    connect(m_cycle, &FetchCycle::retrying, this, &CirrolinkCore::retrying);
    connect(m_cycle, &FetchCycle::reportReady, this, &CirrolinkCore::takeReport);
    connect(m_cycle, &FetchCycle::observationReceived, this, [this](int station, const StationObservation &o) {
        takeObservation(station, o);
        m_forecasts->request(station);  // after its report, on a connection of its own
    });
    // The watch compares its next requests with what the cycle brought.
    connect(m_cycle, &FetchCycle::fileReceived, m_watch, &StationWatch::reportSeen);
    connect(m_forecasts, &ForecastFetch::fileReceived, m_watch, &StationWatch::forecastSeen);
    connect(m_cycle, &FetchCycle::fetchFailed, this, [this](int station, const FetchFailure &failure) {
        // The board tells every failed try, retried or not.
        recordFailure(station, failure.reason(), failure.kind == FetchFailure::Kind::NotFound);
        if (!failure.retried) {
            m_forecasts->request(station);
            // Nothing is being connected any more: the caption no longer says so.
            emit captionChanged(QStringLiteral(" Cirrolink"));
        }
        // Nothing of the answer is shown as data: the sign says why, in
        // French; the system's own words go to its detail only.
        m_signs->set(fetchSign(station), failureNotice(stationCode(station), stationName(station), failure),
                     failure.detail);
        emit fetchFailed(stationCode(station), StationFile::Report, failure);
    });
    // Forecasts: the board's; a failure has its sign as a report's has, a
    // missing file is only "no forecast".
    connect(m_forecasts, &ForecastFetch::forecastReceived, this, &CirrolinkCore::takeForecast);
    connect(m_forecasts, &ForecastFetch::forecastMissing, this, &CirrolinkCore::takeNoForecast);
    connect(m_forecasts, &ForecastFetch::forecastFailed, this, [this](int station, const FetchFailure &failure) {
        recordForecastFailure(station, failure.reason());
        m_signs->set(forecastSign(station),
                     u"Prévision — "_s + failureNotice(stationCode(station), stationName(station), failure),
                     failure.detail);
        emit fetchFailed(stationCode(station), StationFile::Forecast, failure);
    });
}

void CirrolinkCore::wireWatch()
{
    // A report the watch finds takes the cycle's path: history, board,
    // panels, results, the bulletin of the selected station.
    connect(m_watch, &StationWatch::reportFound, this, [this](int station, const FetchedFile &file) {
        takeObservation(station, observationOf(file));
        // Stations added to the board have no panel, result or bulletin.
        if (station < StationCount)
            takeReport(decodedReport(file, m_options.fetch.todayUtc()), station);
    });
    connect(m_watch, &StationWatch::forecastFound, this, [this](int station, const FetchedFile &file) {
        takeForecast(station, StationForecast{file.text, file.dateLineUtc, file.fetchedUtc});
    });
    connect(m_watch, &StationWatch::forecastMissing, this, &CirrolinkCore::takeNoForecast);
    connect(m_watch, &StationWatch::answered, this, [this](int station, StationFile file) {
        m_signs->clear(file == StationFile::Report ? fetchSign(station) : forecastSign(station));
    });
    connect(m_watch, &StationWatch::failed, this, &CirrolinkCore::watchFailed);
    connect(m_watch, &StationWatch::askStarted, this, [this] { emit callMade(m_options.fetch.clock()); });
}

void CirrolinkCore::watchFailed(int station, StationFile file, const FetchFailure &failure, bool keepsFailing)
{
    if (file == StationFile::Report)
        recordFailure(station, failure.reason(), failure.kind == FetchFailure::Kind::NotFound);
    else if (failure.kind != FetchFailure::Kind::NotFound)
        recordForecastFailure(station, failure.reason());
    if (station >= 0 && station < m_board->count())
        emit fetchFailed(m_board->card(station).code, file, failure);
    // One failed ask is no news: a station that keeps failing gets the
    // cycle's sign; an added one has its card only.
    if (!keepsFailing || station >= StationCount)
        return;
    const QString text = failureNotice(stationCode(station), stationName(station), failure);
    if (file == StationFile::Report)
        m_signs->set(fetchSign(station), text, failure.detail);
    else
        m_signs->set(forecastSign(station), u"Prévision — "_s + text, failure.detail);
}

void CirrolinkCore::wireAddedStations()
{
    m_added->setStations(codes(*m_roster, m_roster->fixedCount()));
    // The watch follows every station of the board, asking one at a time.
    m_watch->setStations(codes(*m_roster, 0));
    m_watch->setStartSpacing(m_options.addedStationSpacingMs);
    connect(m_roster, &StationRoster::changed, this, &CirrolinkCore::rosterChanged);
    // The added stations come after the three of the window, every hour:
    // they never delay them or the bulletin.
    connect(m_cycle, &FetchCycle::cycleEnded, m_added, &AddedStationsFetch::run);
    // Their reports and forecasts go to the board and the history only: the
    // panels, results and bulletin stay the window's three.
    connect(m_added, &AddedStationsFetch::fileReceived, this, &CirrolinkCore::takeAddedFile);
    connect(m_added, &AddedStationsFetch::fetchFailed, this, &CirrolinkCore::takeAddedFailure);
}

void CirrolinkCore::rosterChanged()
{
    m_watch->setStations(codes(*m_roster, 0));
    m_board->setStations(boardStations(*m_roster));
    m_added->setStations(codes(*m_roster, m_roster->fixedCount()));
    // A station just added shows what the history knows of it at once.
    if (m_history->isAvailable())
        restoreFromStore();
}

void CirrolinkCore::takeAddedFile(const QString &code, const FetchedFile &file)
{
    const int station = m_board->indexOf(code);
    if (station < 0)
        return;
    if (file.file == StationFile::Forecast) {
        m_watch->forecastSeen(station, file);
        takeForecast(station, StationForecast{file.text, file.dateLineUtc, file.fetchedUtc});
        return;
    }
    m_watch->reportSeen(station, file);
    StationObservation o = observationOf(file);
    o.disagreeingDateLineUtc = {};
    takeObservation(station, o);
}

void CirrolinkCore::takeAddedFailure(const QString &code, StationFile file, const FetchFailure &failure)
{
    const int station = m_board->indexOf(code);
    if (station < 0)
        return;
    emit fetchFailed(code, file, failure);
    const bool missing = failure.kind == FetchFailure::Kind::NotFound;
    if (file == StationFile::Forecast) {
        if (missing)
            takeNoForecast(station);
        else
            recordForecastFailure(station, failure.reason());
        return;
    }
    recordFailure(station, failure.reason(), missing);
}

void CirrolinkCore::start()
{
    m_polling = true;
    m_cycle->start();
    if (m_watchOn)
        m_watch->start();
    emit pollingChanged(true);
}

void CirrolinkCore::stop()
{
    m_polling = false;
    m_cycle->stop();
    m_forecasts->stop();
    m_watch->stop();
    m_added->stop();
    for (int station = 0; station < StationCount; ++station) {
        m_signs->clear(fetchSign(station));
        m_signs->clear(forecastSign(station));
    }
    emit pollingChanged(false);
    emit captionChanged(QStringLiteral("Metar KV"));
}

void CirrolinkCore::shutdown()
{
    // The exchange under way is dropped: its answer is never shown.
    m_polling = false;
    m_cycle->stop();
    m_forecasts->stop();
    m_watch->stop();
    m_added->stop();
    m_history->close();
}

void CirrolinkCore::setWatch(bool on)
{
    m_watchOn = on;
    if (m_options.settings)
        m_options.settings->setValue(WatchSetting, on);
    // Only while polling is started.
    if (on && m_polling)
        m_watch->start();
    else if (!on)
        m_watch->stop();
}

void CirrolinkCore::selectStation(int station)
{
    m_stations.select(station >= 0 && station < StationCount ? station : m_stations.selected());
    if (!m_startupBulletinPending)
        WriteHtmlPage(m_stations.cursor());
}

void CirrolinkCore::takeObservation(int station, const StationObservation &o)
{
    openStore();  // a report fetched before the first paint is still kept
    const QString code = m_board->card(station).code;
    const QDateTime observed = o.observedUtc.isValid() ? o.observedUtc : o.fetchedUtc;
    // The board reads it once the history has answered (at once, or after a
    // moment's wait for another copy's lock), and it is said before the
    // board reads it, so that a log tells the report before the alerts it
    // raises. The card is found again by its code: stations may have moved.
    m_history->keep(StoredObservation{code, observed, o.fetchedUtc, o.reportLine}, this,
                    [this, code, o](HistoryKeeper::Outcome kept) {
                        const int place = m_board->indexOf(code);
                        emit observationTaken(place, code, o.observedUtc, kept);
                        if (place >= 0)
                            m_board->recordObservation(place, BoardObservation{o.reportLine, o.observedUtc,
                                                                               o.fetchedUtc, o.disagreeingDateLineUtc});
                    });
}

void CirrolinkCore::takeReport(const MetarReport &report, int station)
{
    m_signs->clear(fetchSign(station));
    presentReport(report, station);
}

void CirrolinkCore::takeForecast(int station, const StationForecast &forecast)
{
    m_signs->clear(forecastSign(station));
    inFetchOrder(station, [this, forecast](int place, const QString &code) {
        m_board->recordForecast(place, forecast.text, forecast.writtenUtc, forecast.fetchedUtc);
        emit forecastTaken(place, code, forecast.writtenUtc);
    });
}

void CirrolinkCore::takeNoForecast(int station)
{
    m_signs->clear(forecastSign(station));
    inFetchOrder(station, [this](int place, const QString &) { m_board->recordNoForecast(place); });
}

void CirrolinkCore::recordFailure(int station, const QString &reason, bool fileMissing)
{
    const QDateTime when = m_options.fetch.clockUtc();
    inFetchOrder(station, [this, when, reason, fileMissing](int place, const QString &) {
        m_board->recordFailure(place, when, reason, fileMissing);
    });
}

void CirrolinkCore::recordForecastFailure(int station, const QString &reason)
{
    inFetchOrder(station, [this, reason](int place, const QString &) { m_board->recordForecastFailure(place, reason); });
}

void CirrolinkCore::inFetchOrder(int station, std::function<void(int place, const QString &code)> record)
{
    if (station < 0 || station >= m_board->count())
        return;
    // A report reaches the board once the history has answered: what was
    // fetched after it (its forecast, a failure) waits behind it, so that a
    // forecast is weighed against the report before it. The station is found
    // again by its code: stations may have moved meanwhile.
    const QString code = m_board->card(station).code;
    m_history->withStore([](ObservationStore &) {}, this, [this, code, record = std::move(record)] {
        if (const int place = m_board->indexOf(code); place >= 0)
            record(place, code);
    });
}

void CirrolinkCore::presentReport(const MetarReport &report, int station)
{
    emit panelEntriesReady(station, composePanelEntries(stationName(station), report));
    m_results.store(station, report);
    if (m_stations.selected() == station)
        WriteHtmlPage(station);
    emit captionChanged(QStringLiteral("Cirrolink - Zavur"));
}

bool CirrolinkCore::WriteHtmlPage(int station)
{
    m_startupBulletinPending = false;
    const QString page = bulletinPage(stationName(station), m_results, station);
    emit bulletinComposed(page);
    const BulletinFile file(m_options.bulletinDirectory);
    QString error;
    if (!file.write(bulletinBytes(page), &error)) {
        m_signs->set(bulletinSign(), QStringLiteral("Bulletin non enregistré : %1 (%2)").arg(file.path(), error));
        return false;
    }
    m_signs->clear(bulletinSign());
    emit bulletinWritten(station, file.path());
    return true;
}

void CirrolinkCore::writeStartupBulletin()
{
    if (m_startupBulletinPending)
        WriteHtmlPage(m_stations.selected());
}

void CirrolinkCore::openStore()
{
    m_history->open();
}

void CirrolinkCore::restoreFromStore()
{
    // The alerts of earlier runs, once, from the first answer of an open file.
    m_history->withStore(
        [](ObservationStore &store) -> std::optional<QList<StoredAlert>> {
            if (!store.isOpen())
                return std::nullopt;
            return store.recentAlerts(KnownAlertsAtStart);
        },
        this, [this](const std::optional<QList<StoredAlert>> &kept) {
            if (!kept || std::exchange(m_alertsRestored, true))
                return;
            QList<KeptBoardAlert> alerts;
            for (const StoredAlert &a : *kept) {
                if (const auto kind = alertKindFromKey(a.kind))
                    alerts.append(KeptBoardAlert{a.station, *kind, a.aboutUtc, a.raisedUtc, a.text, a.critical});
            }
            m_board->restoreAlerts(alerts);
        });
    // Reopened, the board shows at once what was last known of each station.
    QStringList codes;
    for (int station = 0; station < m_board->count(); ++station) {
        if (!m_board->card(station).observation)
            codes.append(m_board->card(station).code);
    }
    if (codes.isEmpty())
        return;
    m_history->withStore(
        [codes](ObservationStore &store) {
            QList<StoredObservation> last;
            for (const QString &code : codes) {
                if (const auto o = store.isOpen() ? store.latest(code) : std::nullopt)
                    last.append(*o);
            }
            return last;
        },
        this, [this](const QList<StoredObservation> &last) {
            for (const StoredObservation &o : last) {
                const int station = m_board->indexOf(o.station);
                // Known before this run: it raises no alert, and no
                // notification; a report fetched meanwhile stays.
                if (station >= 0 && !m_board->card(station).observation)
                    m_board->restoreObservation(
                        station, BoardObservation{o.report, o.observedUtc, o.fetchedUtc, {}, o.corrected});
            }
        });
}
