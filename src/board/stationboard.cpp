/*
 * Keeps each station's card and turns its changes into alerts. recordObservation, recordFailure
 * and recordForecast update a StationCard, compare it with what it held, and call raise(). raise()
 * skips alerts already kept from an earlier run, marks the card, adds the alert to the recent list
 * and gathers it per station. sendGathered() then emits one alertsGathered for each gathered
 * station, and each public updater ends with changed(). Ages come from the injected clock;
 * checkFreshness remembers the freshness last alerted, so each turn alerts once, and refresh()
 * reruns it for every station.
 */
#include "stationboard.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

using namespace Qt::Literals::StringLiterals;

// For 4320 s: 72 min, so 1 h and "il y a 1 h 12". For 93600 s: 1560 min, 26 h, so "il y a 1 j 2
// h". Minutes are zero-padded after the hours.
QString ageText(qint64 seconds)
{
    if (seconds < 60)
        return u"à l'instant"_s;
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return u"il y a %1 min"_s.arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return u"il y a %1 h %2"_s.arg(hours).arg(minutes % 60, 2, 10, QChar(u'0'));
    return u"il y a %1 j %2 h"_s.arg(hours / 24).arg(hours % 24);
}

// A negative minute means the hour alone, as utcHourText asks with withMinutes false.
QString hourText(int hour, int minute)
{
    if (minute < 0)
        return u"%1 h"_s.arg(hour);
    return u"%1 h %2"_s.arg(hour).arg(minute, 2, 10, QChar(u'0'));
}

QString utcHourText(const QDateTime &utc, bool withMinutes)
{
    const QTime t = utc.toUTC().time();
    return hourText(t.hour(), withMinutes ? t.minute() : -1) + u" UTC"_s;
}

// Only the code and name are set, so each card starts with no report, no forecast and freshness
// None.
StationBoard::StationBoard(QList<Station> stations, std::function<QDateTime()> clockUtc, QObject *parent)
    : QObject(parent)
    , m_clockUtc(std::move(clockUtc))
{
    for (const Station &s : stations) {
        StationCard card;
        card.code = s.code;
        card.name = s.name;
        m_cards.append(card);
    }
}

void StationBoard::setStations(const QList<Station> &stations)
{
    QList<StationCard> cards;
    for (const Station &s : stations) {
        // Cards are matched by code, so a moved station keeps its state. A code listed twice in
        // the new list gets a copy of the same old card each time.
        const int kept = indexOf(s.code);
        StationCard card = kept >= 0 ? m_cards.at(kept) : StationCard{};
        card.code = s.code;
        card.name = s.name;
        cards.append(std::move(card));
    }
    m_cards = std::move(cards);
    emit stationsChanged();
    emit changed();
}

int StationBoard::indexOf(const QString &code) const
{
    for (int i = 0; i < m_cards.size(); ++i)
        if (m_cards.at(i).code == code)
            return i;
    return -1;
}

Freshness StationBoard::freshness(int station) const
{
    const StationCard &c = m_cards.at(station);
    // Frescaty's file has never been on the server: nothing stopped, nothing
    // to alarm anyone about.
    if (c.fileMissing)
        return c.observation ? Freshness::Mute : Freshness::Unpublished;
    if (!c.observation)
        return Freshness::None;
    // When the observation time is unknown, the fetch time stands in, so such a report ages from
    // its fetch. An age of 6000 s is past 5400 and gives Old; 25 h gives Mute. Mute is tested
    // first because every mute age is also past the old limit.
    const QDateTime observed = c.observation->observedUtc.isValid() ? c.observation->observedUtc
                                                                     : c.observation->fetchedUtc;
    const qint64 age = observed.secsTo(m_clockUtc());
    if (age > qint64(MuteAfterHours) * 3600)
        return Freshness::Mute;
    if (age > qint64(OldAfterMinutes) * 60)
        return Freshness::Old;
    return Freshness::Current;
}

QString StationBoard::ageText(int station) const
{
    const StationCard &c = m_cards.at(station);
    // Unlike freshness(), this gives no fetch-time fallback: an unknown observation time shows no
    // age.
    if (!c.observation || !c.observation->observedUtc.isValid())
        return QString();
    return ::ageText(c.observation->observedUtc.secsTo(m_clockUtc()));
}

QString StationBoard::freshnessText(Freshness freshness)
{
    switch (freshness) {
    case Freshness::None: return u"aucun rapport"_s;
    case Freshness::Current: return u"à jour"_s;
    case Freshness::Old: return u"ancien"_s;
    case Freshness::Mute: return u"muet"_s;
    case Freshness::Unpublished: return u"aucun message publié"_s;
    }
    return QString();
}

QString StationBoard::dateLineNote(const BoardObservation &observation)
{
    if (!observation.disagreeingDateLineUtc.isValid())
        return QString();
    const QDateTime line = observation.disagreeingDateLineUtc.toUTC();
    return u"ligne de date du fichier : %1 %2, heure du message retenue"_s.arg(line.toString(u"dd/MM/yyyy"),
                                                                              utcHourText(line));
}

QString StationBoard::label(int station) const
{
    const StationCard &c = m_cards.at(station);
    // A station without a name is named by its code.
    return c.name.isEmpty() ? c.code : c.name;
}

QString StationBoard::alertKey(const QString &station, BoardAlert::Kind kind, const QDateTime &aboutUtc)
{
    // The key is made of the code, the kind's number and the epoch seconds. Without an about-time
    // the last part is empty, so every alert of one kind for a station that is silent before any
    // report shares one key.
    return station + u'|' + QString::number(int(kind)) + u'|'
        + (aboutUtc.isValid() ? QString::number(aboutUtc.toSecsSinceEpoch()) : QString());
}

void StationBoard::raise(int station, BoardAlert::Kind kind, const QDateTime &aboutUtc, const QString &text,
                         bool critical)
{
    // Said in an earlier run, about the same report or forecast: not again.
    if (m_earlierAlerts.contains(alertKey(m_cards.at(station).code, kind, aboutUtc)))
        return;
    // Only keys restored from earlier runs stop an alert. m_raisedAlerts is read by restoreAlerts,
    // not here.
    const QDateTime now = m_clockUtc();
    m_raisedAlerts.insert(alertKey(m_cards.at(station).code, kind, aboutUtc));
    m_cards[station].marked = true;
    m_recent.prepend(utcHourText(now) + u" — "_s + text);
    m_recentCritical.prepend(critical);
    // Both lists are cut together so that an index into m_recent still finds its critical flag.
    if (m_recent.size() > KeptAlerts) {
        m_recent.resize(KeptAlerts);
        m_recentCritical.resize(KeptAlerts);
    }
    const BoardAlert alert{station, kind, text, critical, aboutUtc, now};
    // Alerts for one station in a row join one group. Another station in between starts a new
    // group, so a station can appear in two groups.
    if (m_gathered.isEmpty() || m_gathered.last().first != station)
        m_gathered.append(std::pair<int, QList<BoardAlert>>(station, {}));
    m_gathered.last().second.append(alert);
    emit alertRaised(alert);
}

void StationBoard::restoreAlerts(const QList<KeptBoardAlert> &alerts)
{
    for (const KeptBoardAlert &a : alerts) {
        const QString key = alertKey(a.station, a.kind, a.aboutUtc);
        m_earlierAlerts.insert(key);
        // Kept by this run before the history was read: listed already.
        if (m_raisedAlerts.contains(key) || m_recent.size() >= KeptAlerts)
            continue;
        // Restored alerts go after this run's, in the order given, until the list holds KeptAlerts
        // entries.
        m_recent.append(utcHourText(a.raisedUtc) + u" — "_s + a.text);
        m_recentCritical.append(a.critical);
    }
    emit changed();
}

void StationBoard::sendGathered()
{
    // The list is emptied before emitting, so alerts raised by a receiver wait for the next
    // sendGathered and do not change the list being walked.
    const auto gathered = std::exchange(m_gathered, {});
    for (const auto &[station, alerts] : gathered)
        emit alertsGathered(station, alerts);
}

namespace {

// "passe de BLU à AMB", or "passe à AMB" after a report that gave none.
QString change(const QString &before, const QString &after)
{
    return before.isEmpty() ? u"passe à %1"_s.arg(after) : u"passe de %1 à %2"_s.arg(before, after);
}

} // namespace

// For example, with 12:00–18:00 and a period from 14:00 to 16:00, the moments tried are 12:00,
// 14:00 and 16:00. The first one where tafStateAt gives the state is returned.
QDateTime firstMomentOf(const TafForecast &forecast, ColourState state, const QDateTime &fromUtc,
                        const QDateTime &toUtc)
{
    // The state changes only where a period begins or ends: look there, in order.
    QList<QDateTime> moments = {fromUtc};
    for (const TafPeriod &p : forecast.periods) {
        for (const QDateTime &t : {p.fromUtc, p.toUtc}) {
            if (t > fromUtc && t < toUtc)
                moments.append(t);
        }
    }
    if (forecast.validFromUtc > fromUtc && forecast.validFromUtc < toUtc)
        moments.append(forecast.validFromUtc);
    // Moments are gathered period by period and the forecast start is added last, so they must be
    // sorted before the earliest match is picked.
    std::sort(moments.begin(), moments.end());
    for (const QDateTime &t : moments) {
        if (tafStateAt(forecast, t) == state)
            return t;
    }
    return QDateTime();
}

void StationBoard::restoreObservation(int station, const BoardObservation &observation)
{
    StationCard &c = m_cards[station];
    c.observation = observation;
    c.lastFetch = FetchOutcome{observation.fetchedUtc, true, QString()};
    c.fileMissing = false;
    c.facts = observationFacts(observation.reportLine);
    // The current freshness is taken as already alerted, so checkFreshness sees no change and an
    // old restored report stays silent.
    c.alertedFreshness = freshness(station);
    emit changed();
}

void StationBoard::recordObservation(int station, const BoardObservation &observation)
{
    StationCard &c = m_cards[station];
    // Same line and same time means the same report fetched again: no facts are recomputed and no
    // alerts are raised.
    const bool same = c.observation && c.observation->reportLine == observation.reportLine
        && c.observation->observedUtc == observation.observedUtc;
    const std::optional<BoardObservation> previous = c.observation;
    const ObservationFacts before = c.facts;
    c.observation = observation;
    // "LFSN 121100Z COR …" after "LFSN 121100Z …": the card says it replaced one.
    if (previous && previous->observedUtc.isValid() && previous->observedUtc == observation.observedUtc)
        c.observation->corrected = observation.corrected || previous->corrected || !same;
    c.lastFetch = FetchOutcome{observation.fetchedUtc, true, QString()};
    c.fileMissing = false;
    if (!same)
        c.facts = observationFacts(observation.reportLine);

    if (previous && !same) {
        const ObservationFacts &now = c.facts;
        // A turn to None raises nothing. A turn from None reads "passe à …" through change().
        if (before.colourState != now.colourState && now.colourState != ColourState::None) {
            raise(station, BoardAlert::Kind::ColourState, observation.observedUtc,
                  u"%1 : %2"_s.arg(label(station), change(colourStateName(before.colourState),
                                                          colourStateName(now.colourState))),
                  isCritical(now.colourState));
        }
        if (before.flightCategory != now.flightCategory && now.flightCategory != FlightCategory::None) {
            raise(station, BoardAlert::Kind::FlightCategory, observation.observedUtc,
                  u"%1 : catégorie de vol %2"_s.arg(label(station),
                                                   change(flightCategoryName(before.flightCategory),
                                                          flightCategoryName(now.flightCategory))),
                  isCritical(now.flightCategory));
        }
        // Only a change of QnhAlertHpa or more counts: 1013 to 1010 alerts, 1013 to 1011 does not.
        // Both reports need a QNH.
        if (before.qnhHpa && now.qnhHpa && std::abs(*now.qnhHpa - *before.qnhHpa) >= QnhAlertHpa) {
            raise(station, BoardAlert::Kind::Qnh, observation.observedUtc,
                  u"%1 : QNH passe de %2 à %3 hPa"_s.arg(label(station), QString::number(*before.qnhHpa),
                                                         QString::number(*now.qnhHpa)));
        }
    }
    // A new report starts the watch on its age afresh.
    c.alertedFreshness = freshness(station) == Freshness::Current ? Freshness::Current : c.alertedFreshness;
    checkFreshness(station);
    sendGathered();
    emit changed();
}

void StationBoard::recordFailure(int station, const QDateTime &whenUtc, const QString &reason, bool fileMissing)
{
    StationCard &c = m_cards[station];
    c.lastFetch = FetchOutcome{whenUtc, false, reason};
    // A failed connection says nothing of the file: only a good report
    // clears what a 404 said.
    if (fileMissing)
        c.fileMissing = true;
    checkFreshness(station);
    sendGathered();
    emit changed();
}

void StationBoard::checkFreshness(int station)
{
    StationCard &c = m_cards[station];
    // Once a freshness has been alerted, it is not alerted again.
    const Freshness now = freshness(station);
    if (now == c.alertedFreshness)
        return;
    // Only a turn for the worse alerts; a station that had no report yet and
    // comes in old is said so once too.
    const QDateTime about = c.observation ? c.observation->observedUtc : QDateTime();
    // Old after Mute raises nothing, since it is no turn for the worse. Current, None and
    // Unpublished raise nothing either, but every change is still recorded below.
    if (now == Freshness::Old && c.alertedFreshness != Freshness::Mute)
        raise(station, BoardAlert::Kind::TurnedOld, about,
              u"%1 : dernier rapport ancien, plus de %2 min"_s.arg(label(station), QString::number(OldAfterMinutes)));
    else if (now == Freshness::Mute)
        raise(station, BoardAlert::Kind::TurnedMute, about,
              c.fileMissing ? u"%1 : muet, son fichier a disparu du serveur"_s.arg(label(station))
                            : u"%1 : muet, aucun rapport depuis plus de %2 h"_s.arg(label(station),
                                                                                    QString::number(MuteAfterHours)));
    c.alertedFreshness = now;
}

void StationBoard::refresh()
{
    for (int station = 0; station < count(); ++station)
        checkFreshness(station);
    sendGathered();
    emit changed();
}

void StationBoard::acknowledge()
{
    bool any = false;
    for (StationCard &c : m_cards) {
        // A change is reported only when some mark was actually cleared.
        any = any || c.marked;
        c.marked = false;
    }
    if (any)
        emit changed();
}

ColourState StationBoard::worstState() const
{
    ColourState worst = ColourState::None;
    for (const StationCard &c : m_cards) {
        // Stations without a report do not count toward the worst state.
        if (c.observation)
            worst = worseState(worst, c.facts.colourState);
    }
    return worst;
}

void StationBoard::recordForecast(int station, const QString &text, const QDateTime &writtenUtc,
                                  const QDateTime &fetchedUtc)
{
    StationCard &c = m_cards[station];
    // The forecast is decoded against the date it was written, or the clock's date when that is
    // unknown.
    const QDate reference = writtenUtc.isValid() ? writtenUtc.date() : m_clockUtc().date();
    TafForecast forecast = decodeTaf(text, reference);
    const QDateTime now = m_clockUtc();
    const QDateTime horizon = now.addSecs(3600LL * ForecastAlertHours);
    const ColourState coming = tafWorstStateBetween(forecast, now, horizon);
    const QDateTime comingAt = firstMomentOf(forecast, coming, now, horizon);
    // The worse-than check runs against the old forecast over the same window from now. Without
    // one, it runs against the last report's state, and with neither, against None.
    ColourState before = ColourState::None;
    if (c.forecast)
        before = tafWorstStateBetween(*c.forecast, now, horizon);
    else if (c.observation)
        before = c.facts.colourState;
    // Only the issue time and the number of periods are compared, not the text. A refetch that
    // matches on both raises no alert.
    const bool sameText = c.forecast && c.forecast->issuedUtc == forecast.issuedUtc
        && c.forecast->periods.size() == forecast.periods.size();
    c.forecast = forecast;
    c.forecastFetchedUtc = fetchedUtc;
    c.noForecast = false;
    c.forecastFailure.clear();
    if (!sameText && isWorse(coming, before)) {
        raise(station, BoardAlert::Kind::WorseForecast, forecast.issuedUtc,
              u"%1 : %2 prévu à %3 (jusqu'ici %4)"_s.arg(label(station), colourStateName(coming),
                                                        utcHourText(comingAt, false), colourStateName(before)),
              isCritical(coming));
    }
    sendGathered();
    emit changed();
}

void StationBoard::recordNoForecast(int station)
{
    StationCard &c = m_cards[station];
    c.forecast.reset();
    c.noForecast = true;
    c.forecastFailure.clear();
    emit changed();
}

void StationBoard::recordForecastFailure(int station, const QString &reason)
{
    m_cards[station].forecastFailure = reason;
    emit changed();
}

ForecastAge StationBoard::forecastAge(int station) const
{
    const StationCard &c = m_cards.at(station);
    const QDateTime now = m_clockUtc();
    // A station without a forecast counts as Current.
    if (!c.forecast)
        return ForecastAge::Current;
    if (c.forecast->validToUtc.isValid() && c.forecast->validToUtc <= now)
        return ForecastAge::Expired;
    if (c.forecast->issuedUtc.isValid() && c.forecast->issuedUtc.secsTo(now) > qint64(ForecastOldAfterHours) * 3600)
        return ForecastAge::Old;
    return ForecastAge::Current;
}

QList<ColourState> StationBoard::forecastLine(int station) const
{
    const StationCard &c = m_cards.at(station);
    const QDateTime now = m_clockUtc().toUTC();
    // The line starts at the clock's whole UTC hour. Without a forecast it is 24 None states.
    const QDateTime hour(now.date(), QTime(now.time().hour(), 0), Qt::UTC);
    if (!c.forecast)
        return QList<ColourState>(24, ColourState::None);
    return tafHourStates(*c.forecast, hour, 24);
}
