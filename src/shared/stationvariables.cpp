/*
 * Holds the program-wide station table and indices as globals. FillStationTable() must run before
 * stationCode() or stationName(), which otherwise return empty strings. Code i sits in slot i and
 * its name in slot i + 10, so both lookups accept only stations 0 to 9.
 */
#include "stationvariables.h"

std::array<QString, 21> StationTable;
quint8 SelectedStation = 0;
qint16 StationCursor = 0;

void FillStationTable()
{
    StationTable[0] = QStringLiteral("LFSN");
    StationTable[10] = QStringLiteral("Nancy ");
    StationTable[1] = QStringLiteral("LFSF");
    StationTable[11] = QStringLiteral("Frescaty ");
    StationTable[2] = QStringLiteral("LFSO");
    StationTable[12] = QStringLiteral("Ochey ");
}

namespace {
QString slot(int index)
{
    return index >= 0 && index < int(StationTable.size()) ? StationTable[index] : QString();
}
} // namespace

QString stationCode(int station)
{
    return station >= 0 && station < 10 ? slot(station) : QString();
}

QString stationName(int station)
{
    return station >= 0 && station < 10 ? slot(station + 10) : QString();
}
