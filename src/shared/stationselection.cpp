/*
 * Both setters clamp into 0..StationCount-1, so select(7) picks station 2 and moves the cursor
 * there too.
 */
#include "stationselection.h"

#include "stations.h"

#include <QtGlobal>

void StationSelection::select(int station)
{
    m_selected = qBound(0, station, StationCount - 1);
    m_cursor = m_selected;
}

void StationSelection::setCursor(int station)
{
    m_cursor = qBound(0, station, StationCount - 1);
}
