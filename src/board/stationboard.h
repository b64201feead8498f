#pragma once

#include "observationfacts.h"
#include "tafdecode.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How current a station's last report is.
enum class Freshness {
    None,     // no report yet
    Current,
    Old,      // "ancien": older than 90 minutes
    Mute,     // "muet": older than 24 hours, or its file is missing
};

struct BoardObservation
{
    QString reportLine;
    QDateTime observedUtc;  // invalid when unknown
    QDateTime fetchedUtc;
    // The file's date line where it is more than an hour from the report's
    // own time (which is the one kept); invalid otherwise.
    QDateTime disagreeingDateLineUtc = {};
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

    // A good answer's report. Raises an alert for each change from the
    // station's previous report; the same report again raises none.
    void recordObservation(int station, const BoardObservation &observation);
    // The station's forecast as fetched. A new one that brings a worse state
    // within the next 6 hours than the one before (or than the last report,
    // when there was none) raises an alert.
    void recordForecast(int station, const QString &text, const QDateTime &writtenUtc, const QDateTime &fetchedUtc);
    // The server has no forecast for the station.
    void recordNoForecast(int station);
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

    // The latest alerts, newest first, each with its time: what the board
    // lists where the desktop shows no notification.
    const QStringList &recentAlerts() const { return m_recent; }

    // The worst colour state among the stations that have one.
    ColourState worstState() const;

    static QString freshnessText(Freshness freshness);
    // "ligne de date du fichier : 12/12/2026 09:00 UTC, heure du message
    // retenue" where the file's date line and its report disagree; empty otherwise.
    static QString dateLineNote(const BoardObservation &observation);

signals:
    void changed();
    // The list of stations itself changed: the cards are made again.
    void stationsChanged();
    void alertRaised(const BoardAlert &alert);

private:
    void raise(int station, BoardAlert::Kind kind, const QString &text);
    void checkFreshness(int station);
    QString label(int station) const;

    QList<StationCard> m_cards;
    std::function<QDateTime()> m_clockUtc;
    QStringList m_recent;
};

// "il y a 1 h 12" for an age in seconds.
QString ageText(qint64 seconds);
