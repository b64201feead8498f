#pragma once

#include "observationfacts.h"
#include "tafdecode.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How current a station's last report is.
enum class Freshness {
    None,     // no report yet
    Current,
    Old,      // "ancien": older than 90 minutes
    Mute,     // "muet": older than 24 hours, or its file went missing after it reported
    Unpublished,  // "aucun message publié": its file has never been found
};

// How a forecast stands against the clock.
enum class ForecastAge {
    Current,
    Old,      // "ancienne": issued more than 7 hours ago
    Expired,  // "périmée": its validity is over
};

struct BoardObservation
{
    QString reportLine;
    QDateTime observedUtc;  // invalid when unknown
    QDateTime fetchedUtc;
    // The file's date line where it is more than an hour from the report's
    // own time (which is the one kept); invalid otherwise.
    QDateTime disagreeingDateLineUtc = {};
    // Another text of the same time came before this one ("COR").
    bool corrected = false;
};

struct FetchOutcome
{
    QDateTime whenUtc;
    bool succeeded = false;
    QString reason;  // French, when it failed
};

struct BoardAlert
{
    enum class Kind { ColourState, FlightCategory, Qnh, TurnedOld, TurnedMute, WorseForecast };
    int station = -1;
    Kind kind = Kind::ColourState;
    QString text;  // French, names the station and the change
    // A turn to AMB or RED, to LIFR, or AMB or RED forecast: said urgently.
    bool critical = false;
    // The report (its observation time) or forecast (its issue time) it is
    // about; invalid for a station silent before any report. With the
    // station and the kind, what makes two alerts the same one.
    QDateTime aboutUtc;
    QDateTime raisedUtc;
};

// An alert of an earlier run, as the history kept it.
struct KeptBoardAlert
{
    QString station;  // its code
    BoardAlert::Kind kind = BoardAlert::Kind::ColourState;
    QDateTime aboutUtc;
    QDateTime raisedUtc;
    QString text;
    bool critical = false;
};

struct StationCard
{
    QString code;
    QString name;
    std::optional<BoardObservation> observation;
    ObservationFacts facts;
    std::optional<FetchOutcome> lastFetch;
    bool fileMissing = false;
    bool marked = false;  // an alert not yet seen on the board
    std::optional<TafForecast> forecast;
    QDateTime forecastFetchedUtc;
    bool noForecast = false;  // the server has no forecast file for the station
    // Why the last ask for a forecast failed (French); empty once one came.
    QString forecastFailure;
    Freshness alertedFreshness = Freshness::None;
};

// The board's model: the last good report of each station, its age and
// freshness by an injected clock, the outcome of its last fetch, and the
// alerts its changes raise. No widget: the board window only draws it.
class StationBoard : public QObject
{
    Q_OBJECT

public:
    static constexpr int OldAfterMinutes = 90;
    static constexpr int MuteAfterHours = 24;
    static constexpr int QnhAlertHpa = 3;

    struct Station
    {
        QString code;
        QString name;
    };

    StationBoard(QList<Station> stations, std::function<QDateTime()> clockUtc, QObject *parent = nullptr);

    int count() const { return int(m_cards.size()); }
    // The stations change (one added, taken away or moved): a station kept
    // keeps its card, report, forecast and marks; a new one starts empty.
    void setStations(const QList<Station> &stations);
    // Place of a station on the board, or -1.
    int indexOf(const QString &code) const;
    const StationCard &card(int station) const { return m_cards.at(station); }
    QDateTime nowUtc() const { return m_clockUtc(); }

    Freshness freshness(int station) const;
    // "il y a 1 h 12", "il y a 5 min", "il y a 2 j 3 h", "à l'instant"; empty without a report.
    QString ageText(int station) const;

    // A report the history kept from an earlier run: shown as the last one
    // known, with its true age, but it raises no alert, not even its age's.
    void restoreObservation(int station, const BoardObservation &observation);
    // A good answer's report. Raises an alert for each change from the
    // station's previous report; the same report again raises none.
    void recordObservation(int station, const BoardObservation &observation);
    // The station's forecast as fetched. A new one that brings a worse state
    // within the next 6 hours than the one before (or than the last report,
    // when there was none) raises an alert.
    void recordForecast(int station, const QString &text, const QDateTime &writtenUtc, const QDateTime &fetchedUtc);
    // The server has no forecast for the station.
    void recordNoForecast(int station);
    // An ask for the station's forecast failed; a forecast already come stays.
    void recordForecastFailure(int station, const QString &reason);
    // The next 24 hours from the clock's hour, each the worst state forecast in it.
    QList<ColourState> forecastLine(int station) const;

    static constexpr int ForecastAlertHours = 6;

    // A fetch that gave no report; `fileMissing` when the server has no file
    // (it stays so until the station's next good report).
    void recordFailure(int station, const QDateTime &whenUtc, const QString &reason, bool fileMissing);
    // Looks at the ages again (the window calls it every minute): a station
    // that turned "ancien" or "muet" since raises its alert once.
    void refresh();
    // The board has been looked at: the marks go.
    void acknowledge();

    // The alerts of earlier runs, newest first: the list shows them after
    // this run's, and none of them is raised again (same station, kind and
    // report or forecast time), so a restart says nothing twice.
    void restoreAlerts(const QList<KeptBoardAlert> &alerts);

    // The latest alerts, newest first, each with its time: "14 h 05 UTC — …".
    const QStringList &recentAlerts() const { return m_recent; }
    // Whether the alert at that place in the list is a critical one.
    bool recentAlertCritical(int index) const { return m_recentCritical.value(index); }
    static constexpr int KeptAlerts = 20;

    // The worst colour state among the stations that have one.
    ColourState worstState() const;

    static QString freshnessText(Freshness freshness);
    // "ligne de date du fichier : 12/12/2026 09:00 UTC, heure du message
    // retenue" where the file's date line and its report disagree; empty otherwise.
    static QString dateLineNote(const BoardObservation &observation);

    // How old the station's forecast is: "ancienne" past this.
    static constexpr int ForecastOldAfterHours = 7;
    ForecastAge forecastAge(int station) const;

signals:
    void changed();
    // The list of stations itself changed: the cards are made again.
    void stationsChanged();
    void alertRaised(const BoardAlert &alert);
    // The alerts one report (or forecast, or look at the ages) raised for a
    // station, together, after each alertRaised: one notification each.
    void alertsGathered(int station, const QList<BoardAlert> &alerts);

private:
    void raise(int station, BoardAlert::Kind kind, const QDateTime &aboutUtc, const QString &text,
               bool critical = false);
    static QString alertKey(const QString &station, BoardAlert::Kind kind, const QDateTime &aboutUtc);
    void checkFreshness(int station);
    void sendGathered();
    QString label(int station) const;

    QList<StationCard> m_cards;
    std::function<QDateTime()> m_clockUtc;
    QStringList m_recent;
    QList<bool> m_recentCritical;
    QList<std::pair<int, QList<BoardAlert>>> m_gathered;
    QSet<QString> m_earlierAlerts;  // alertKey()s of the alerts restored
    QSet<QString> m_raisedAlerts;   // and of this run's
};

// The first moment between the two when the forecast gives that state;
// invalid when it never does.
QDateTime firstMomentOf(const TafForecast &forecast, ColourState state, const QDateTime &fromUtc,
                        const QDateTime &toUtc);

// "14 h", "14 h 05": how the board writes a time of day, everywhere.
QString hourText(int hour, int minute = -1);
// The UTC hour of a moment as the board writes it: "14 h 05 UTC".
QString utcHourText(const QDateTime &utc, bool withMinutes = true);

// "il y a 1 h 12" for an age in seconds.
QString ageText(qint64 seconds);
