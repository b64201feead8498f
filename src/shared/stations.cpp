/*
 * Keeps the fixed roster as a constant table of Latin-1 code and name pairs. Both lookups check
 * the index against StationCount and return an empty string outside it.
 */
#include "stations.h"

#include <array>

namespace {

struct RosterEntry
{
    const char *code;
    const char *name;
};

constexpr std::array<RosterEntry, StationCount> Roster = {{
    {"LFSN", "Nancy "},
    {"LFSF", "Frescaty "},
    {"LFSO", "Ochey "},
}};

} // namespace

QString stationCode(int station)
{
    return station >= 0 && station < StationCount ? QString::fromLatin1(Roster[station].code) : QString();
}

QString stationName(int station)
{
    return station >= 0 && station < StationCount ? QString::fromLatin1(Roster[station].name) : QString();
}
