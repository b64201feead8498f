#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

// The program-wide station variables. The roster is filled once when the main
// window loads; the selection and the fetch cycle move the two indices.

// Slot i (0..9) holds the ICAO code of station i, slot i + 10 its display
// name, which ends with one blank ("Nancy ").
extern std::array<QString, 21> StationTable;
// The station of the bulletin.
extern quint8 SelectedStation;
// The station being fetched, or last fetched: 0, 1 or 2.
extern qint16 StationCursor;

inline constexpr int StationCount = 3;

// Fills the roster: LFSN "Nancy ", LFSF "Frescaty ", LFSO "Ochey ".
void FillStationTable();

// Slot `station` and slot `station + 10` of the roster; empty outside the table.
QString stationCode(int station);
QString stationName(int station);
