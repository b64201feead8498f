#pragma once

#include "flightrules.h"
#include "observationfacts.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A forecast (TAF) decoded into its periods, each in French with the
// conditions it leaves in force and their colour state and flight category.
// Pure: the text and the reference date decide everything.

struct TafPeriod
{
    enum class Kind { Base, From, Becoming, Temporary, Probability };
    Kind kind = Kind::Base;
    int probability = 0;     // 30 or 40 for Probability, also before TEMPO
    bool temporary = false;  // TEMPO or INTER, alone or after PROBnn
    bool intermittent = false;  // INTER: read as TEMPO
    QDateTime fromUtc;
    QDateTime toUtc;
    QStringList groups;      // the period's own condition groups
    QString text;            // French
    // What is in force during the period: the base changed by this group.
    std::optional<int> visibilityMetres;
    std::optional<int> cloudBaseFeet;
    std::optional<int> ceilingFeet;
    ColourState colourState = ColourState::None;
    FlightCategory flightCategory = FlightCategory::None;

    // What the period's own groups say, laid over what is in force.
    struct Own
    {
        std::optional<int> visibilityMetres;
        std::optional<int> cloudBaseFeet;
        std::optional<int> ceilingFeet;
        bool clouds = false;  // a layer, NSC, CAVOK…: the clouds in force are replaced
    } own;
};

// A group of the forecast as written, and whether a rule read it: the card
// underlines the others.
struct TafGroup
{
    QString text;
    bool read = true;
};

struct TafForecast
{
    QString station;
    bool amended = false;
    bool corrected = false;
    bool nil = false;        // "NIL": no forecast
    bool cancelled = false;  // "CNL": the forecast is withdrawn
    QDateTime issuedUtc;
    QDateTime validFromUtc;
    QDateTime validToUtc;
    QList<TafPeriod> periods;
    QStringList temperatures;  // "maximum 12 °C le 12 à 14 h UTC"
    QStringList unreadGroups;
    QList<TafGroup> groups;    // every group, in its order
    bool valid = false;        // the header read: station, issue time, validity
    // Why a forecast is not read, in French: "prévision illisible : validité
    // 1312/1212 impossible". Empty for a forecast that reads.
    QString unreadable;
};

// One hour of the forecast line: the worst colour state and flight category
// of the conditions in force at its start, at each change inside it, and of
// every TEMPO or PROB overlapping it.
struct TafHour
{
    QDateTime fromUtc;
    ColourState colourState = ColourState::None;
    FlightCategory flightCategory = FlightCategory::None;
};

// `text` is one forecast, on one line or several (a station file's body).
// `referenceDate` is the day it was fetched, in UTC: it gives the month and
// year that the issue time leaves out.
TafForecast decodeTaf(const QString &text, QDate referenceDate);

// The colour state that is in force at `utc`: the worst of the base (with
// the changes that became; during a BECMG's period the worse of the old and
// the new) and the temporary groups in force; None outside the validity or
// for a forecast that gives none.
ColourState tafStateAt(const TafForecast &forecast, const QDateTime &utc);

// The worst colour state in force at any moment of [fromUtc, toUtc).
ColourState tafWorstStateBetween(const TafForecast &forecast, const QDateTime &fromUtc, const QDateTime &toUtc);

// The hours from `fromUtc` on: what the board's forecast line draws and
// cirrolink-decode prints. Outside the validity an hour has no state.
QList<TafHour> tafHours(const TafForecast &forecast, const QDateTime &fromUtc, int hours);

// One state per hour from `fromUtc` on, each the worst in force in its hour (tafHours' states).
QList<ColourState> tafHourStates(const TafForecast &forecast, const QDateTime &fromUtc, int hours);

// Hours of the validity, the last one begun counted: "1306/1315" has 9.
int tafValidityHours(const TafForecast &forecast);
