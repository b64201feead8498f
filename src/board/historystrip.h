#pragma once

#include "flightrules.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The last 48 hours of a station as a strip: one slot per hour, oldest
// first, each with the state of that hour's last report, or a gap. Positions
// are pure arithmetic, so that the drawing can be checked without a screen.
namespace HistoryStrip {

constexpr int Hours = 48;

// Bounds of the logarithmic scales.
constexpr int LowestMetres = 50;
constexpr int HighestMetres = 10000;
constexpr int LowestFeet = 100;
constexpr int HighestFeet = 10000;

struct Hour
{
    QDateTime startUtc;
    bool gap = true;
    QDateTime observedUtc;  // of the report that stands for the hour
    ColourState state = ColourState::None;
    std::optional<int> visibilityMetres;
    std::optional<int> ceilingFeet;
    QString report;
};

// Slots of the 48 whole hours that end with the hour of `nowUtc`.
QList<Hour> hours(const QList<std::pair<QDateTime, QString>> &observations, const QDateTime &nowUtc);

// From 0 (the first slot's start) to `width` (the end of the last one).
double xOf(const QDateTime &utc, const QDateTime &firstHourUtc, double width);
// The slot under a position; -1 outside.
int hourAt(double x, double width);
// From `height` (the lowest value of the scale) up to 0 (the highest).
double yOfMetres(int metres, double height);
double yOfFeet(int feet, double height);

// The colour-state thresholds, marked on the scales.
QList<int> metreMarks();
QList<int> feetMarks();

} // namespace HistoryStrip
