#pragma once

#include "flightrules.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class MetarGroups;
struct MetarGroup;

// What a person reads off a report at a glance: how far one sees, where the
// clouds begin, the airfield's colour state and flight category, the wind,
// temperatures, pressure and the trend. Read from the report line alone, with
// no state: the same line always gives the same facts.

struct WindFacts
{
    bool reported = false;        // a wind group was read, even "/////KT"
    std::optional<int> direction; // degrees; none when variable or unknown
    bool variable = false;        // VRB
    std::optional<int> speedKt;
    std::optional<int> gustKt;
    std::optional<int> sectorFrom; // "180V240"
    std::optional<int> sectorTo;

    friend bool operator==(const WindFacts &, const WindFacts &) = default;
};

struct ObservationFacts
{
    std::optional<int> visibilityMetres;
    std::optional<int> cloudBaseFeet;
    std::optional<int> ceilingFeet;
    ColourState colourState = ColourState::None;
    FlightCategory flightCategory = FlightCategory::None;
    WindFacts wind;
    std::optional<int> temperature;
    std::optional<int> dewPoint;
    std::optional<int> qnhHpa;
    QStringList presentWeather;  // the groups as written: "-RA", "BR"
    QString reportedColour;      // a colour state the report carries: "BLU", "BLACKYLO2"
    QStringList unreadGroups;    // groups no rule read, in their order
    QString trend;               // the trend in French; empty without one
    // unreadGroups also holds the trend's groups that no rule reads.

    friend bool operator==(const ObservationFacts &, const ObservationFacts &) = default;
};

ObservationFacts observationFacts(QStringView reportLine);
// The same, from a report already cut into typed groups.
ObservationFacts observationFacts(const MetarGroups &groups);

// The body of a report in French, everything it says: what the card shows.
QString bodyReading(QStringView reportLine);

// Groups of conditions (a change group's, a forecast's) read as a report's
// main body would be.
ObservationFacts conditionFacts(const QStringList &groups);
// Their wind, visibility, weather and clouds in French, in the decoder's words.
QStringList conditionWords(const QStringList &groups);
// Whether they say anything of the clouds (a layer, NSC, CAVOK…).
bool givesClouds(const QStringList &groups);
// The same for typed groups [first, last).
ObservationFacts conditionFacts(const MetarGroup *first, const MetarGroup *last);
bool givesClouds(const MetarGroup *first, const MetarGroup *last);

// Knots to kilometres an hour, rounded.
int knotsToKmh(int knots);
// Feet to metres, rounded.
int feetToMetres(int feet);
