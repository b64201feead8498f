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
// The periods in force and to come, each when and what ("dans 4 h",
// "visibilité 800 m…"), then the temperatures with no "when"; none once it
// expired.
struct PeriodLine
{
    QString when;
    QString what;
    friend bool operator==(const PeriodLine &, const PeriodLine &) = default;
};
QList<PeriodLine> forecastPeriods(const TafForecast &forecast, ForecastAge age, const QDateTime &nowUtc);
// Why there is no forecast to read: "pas de prévision", its fault, "—".
QString noForecast(const StationCard &card);
// The forecast as written, the groups no rule read underlined.
QString forecastGroups(const QList<TafGroup> &groups);

// Numbers in French: from five digits on, grouped by three with a narrow
// no-break space ("12000 ft" reads "12 000 ft"), and held to their unit by
// a no-break space, so that a line never ends between them. Digits that
// belong to a group as written ("R27/P1500", "121130Z") are left alone.
QString groupedDigits(const QString &text);
// How long until a forecast period begins, said as people say it: "dans
// 25 min", "dans 1 h 30", "dans 4 h" (not "dans 3 h 59").
QString countdown(qint64 seconds);
// "en cours", a countdown, or empty once the period is over.
QString periodWhen(const TafPeriod &period, const QDateTime &nowUtc);

// As the summary writes it: "1400 m" is "1,4 km", 9999 "10 km ou plus";
// then a minimum visibility the report gives.
QString visibility(const QString &reportLine, const ObservationFacts &facts);
// Every layer of the report, then the ceiling and what it is: "quelques
// nuages à 4000 ft (1 220 m)" and "plafond (première couche BKN/OVC) :
// aucun". Metres are those of the reading, to the nearest ten.
QString clouds(const QString &reportLine, const ObservationFacts &facts);
// "240° 19 kt (35 km/h), rafales 40 kt (74 km/h), variable de 210° à 270°", "calme".
QString wind(const WindFacts &wind);
QString temperature(const ObservationFacts &facts);
QString weather(const ObservationFacts &facts);
// What the report says besides the lines above it (visibility, clouds, wind,
// temperatures, weather, colour): automatic, runway ranges, recent weather,
// wind shear… One place per fact. Cut where a report of thousands of groups
// would take seconds to lay out.
QString reading(const QString &reportLine);
QString trend(const QString &reportLine, const ObservationFacts &facts);
// The report as written, the groups no rule read underlined.
QString reportGroups(const QString &reportLine, const QStringList &unread);
// "Groupes non lus : …" as a tool tip; empty when every group was read.
QString unreadTip(const QStringList &unread);

} // namespace StationCardText
