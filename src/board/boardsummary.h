#pragma once

#include "observationfacts.h"
#include "stationboard.h"

#include <QDateTime>
#include <QList>
#include <QString>

class StationBoard;

// Where a report's trend leads, against the report itself.
enum class TrendDirection { None, Better, Steady, Worse };

// How a row's state and category badges are drawn: on their colour for a
// current report; pale and outlined for one that no longer tells the weather
// now (a BLU of three hours ago says nothing of the fog since).
enum class BadgeStyle { Bright, Dimmed };

// One station as the top of the board says it at a glance: can one fly from
// there now, and in the next hours?
struct SummaryRow
{
    int station = -1;
    int number = 0;  // the station's place on the board, from 1: Alt+1…9 reach the first nine
    QString code;
    QString name;
    ColourState state = ColourState::None;
    FlightCategory category = FlightCategory::None;
    Freshness freshness = Freshness::None;
    BadgeStyle badges = BadgeStyle::Bright;
    QString staleWord;   // "ancien", "muet" beside dimmed badges; empty otherwise
    QString stateTip;    // what the badge means, its thresholds; empty without a state
    QString categoryTip;
    QString age;         // "il y a 30 min"; the freshness's name without a report
    QString visibility;  // "1,4 km", "10 km ou plus", "—"
    QString ceiling;     // "400 ft", "aucun", "—"
    TrendDirection trend = TrendDirection::None;
    ColourState coming = ColourState::None;  // the worst forecast in the next 6 hours
    QDateTime comingUtc;                     // from when
    QString comingText;  // "AMB à 14 h", "prévision en attente" or "indisponible", "—" (no forecast)
    QString comingTip;
    // "observation pire que la prévision" where the report now is worse than
    // every hour forecast ahead; empty otherwise.
    QString comingNote;
};

namespace BoardSummary {

// Every station, the worst first: the stations with a current report by
// their state, then by what is forecast; after them those whose report is
// "ancien" or "muet", then those without a report, those that never
// published last; in the board's order among equals.
QList<SummaryRow> rows(const StationBoard &board);
// One station's row alone.
SummaryRow row(const StationBoard &board, int station);

// What the column of the worst forecast says it shows.
QString comingHeader();

// The board's legend, a line each, an empty one between its parts: every
// state and category with its thresholds, the pale badges, the forecast
// column and the keys.
QStringList legend();

// The same rows as lines of text: the tray's tool tip.
QStringList lines(const QList<SummaryRow> &rows);

// "↗", "→", "↘"; empty without a trend.
QString arrow(TrendDirection trend);
// "s'améliore", "stable", "se dégrade"; empty without a trend.
QString trendWords(TrendDirection trend);

// A report's trend groups read against the report: "BECMG 0800 FG" after
// 9999 is Worse; "NOSIG" is Steady; the worst of its groups counts.
TrendDirection trendOf(const QString &reportLine, const ObservationFacts &facts);

// Where a forecast period stands against the clock.
enum class PeriodTime { Finished, Current, Coming };
PeriodTime periodTime(const TafPeriod &period, const QDateTime &nowUtc);
// "en cours", "dans 4 h", "dans 25 min", "dans 1 h 30"; empty once finished.
QString periodTimeText(const TafPeriod &period, const QDateTime &nowUtc);

// "800 m", "1,4 km", "7 km", "10 km ou plus".
QString visibilityText(const std::optional<int> &metres);

// The longest group the board shows whole: a real one is a few characters
// ("R27L/P1500VP2000U" is among the longest).
constexpr qsizetype GroupLimit = 40;
// The text with every group (a run without a blank) longer than `limit` cut
// and ended with "…": one group of 62,000 characters cannot be wrapped, and
// would make its card as wide. Line breaks and blanks are kept.
QString cutLongGroups(QStringView text, qsizetype limit = GroupLimit);

} // namespace BoardSummary
