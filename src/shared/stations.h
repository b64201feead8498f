#pragma once

#include <QString>

// The roster: three stations, fixed. Station i's ICAO code and its display
// name, which ends with one blank ("Nancy ").
inline constexpr int StationCount = 3;

// "LFSN", "LFSF", "LFSO"; empty outside the roster.
QString stationCode(int station);
// "Nancy ", "Frescaty ", "Ochey "; empty outside the roster.
QString stationName(int station);
