#pragma once

#include <QString>

#include <array>

struct MetarReport;

// The last result of every station, indexed by station. An entry keeps its
// value until the next report of the same station.
struct StationResults
{
    static constexpr int Size = 11;

    std::array<QString, Size> ResultDate;
    std::array<QString, Size> ResultTime;
    std::array<QString, Size> ResultVisibility;
    std::array<QString, Size> ResultCeiling;

    // Stores the report's date, time, visibility and ceiling under `station`;
    // an empty ceiling is stored as the no-cloud phrase. Outside the tables
    // nothing is stored.
    void store(int station, const MetarReport &report);
};
