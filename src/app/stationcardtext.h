#pragma once

#include "stationboard.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// The texts of a station's card, made from the board's model alone so that
// the card only sets them. The report and the forecast as written come as
// rich text with every group escaped; everything else is plain text.
namespace StationCardText {

// A report of thousands of groups ("+TSRA" 9,000 times) is shown in part:
// laying the whole out would freeze the window for seconds.
constexpr int ShownGroups = 120;
constexpr int ShownWeather = 12;
constexpr int ShownReading = 1500;

// "12/12/2026 11 h 30 UTC, 12 h 30 à Nancy", and the date line's note.
QString observed(const BoardObservation &observation);
// "12/12/2026 12 h 00 UTC, échec : fichier absent (statut 404)", "pas encore".
QString lastFetch(const std::optional<FetchOutcome> &outcome);
// "il y a 2 j 0 h — muet", "aucun message publié".
QString age(const StationBoard &board, int station);

// "émise le 12/12 à 11 h 00 UTC (il y a 1 h), valable du … au … UTC".
QString forecastHead(const TafForecast &forecast, ForecastAge age, const QDateTime &nowUtc);
// The periods in force and to come, then the temperatures; none once it expired.
QStringList forecastPeriods(const TafForecast &forecast, ForecastAge age, const QDateTime &nowUtc);
// Why there is no forecast to read: "pas de prévision", its fault, "—".
QString noForecast(const StationCard &card);
// The forecast as written, the groups no rule read underlined.
QString forecastGroups(const QList<TafGroup> &groups);

// "1400 m (4593 ft)", "base 400 ft (122 m), plafond 400 ft (122 m)".
QString visibility(const ObservationFacts &facts);
QString clouds(const ObservationFacts &facts);
// "240° 19 kt (35 km/h), rafales 40 kt (74 km/h), variable de 210° à 270°", "calme".
QString wind(const WindFacts &wind);
QString temperature(const ObservationFacts &facts);
QString weather(const ObservationFacts &facts);
// The report read in French, cut where a report of thousands of groups
// would take seconds to lay out.
QString reading(const QString &reportLine);
QString trend(const QString &reportLine, const ObservationFacts &facts);
// The report as written, the groups no rule read underlined.
QString reportGroups(const QString &reportLine, const QStringList &unread);
// "Groupes non lus : …" as a tool tip; empty when every group was read.
QString unreadTip(const QStringList &unread);

} // namespace StationCardText
