#pragma once

#include "addedstationsfetch.h"
#include "fetchsettings.h"
#include "watchschedule.h"

#include <QDBusConnection>
#include <QString>

#include <optional>

class QSettings;

// What the program is built with, whichever face it shows: where the
// bulletin and the history go, the report server and the clocks, the
// intervals, what is remembered and the bus of the notifications. Tests set
// each of them; the program takes the defaults.
struct CoreOptions
{
    // Folder of the bulletin file; empty means the current directory.
    QString bulletinDirectory;
    // The report server, the timers' intervals and the clock of the fetch.
    FetchSettings fetch;
    // Folder of the history of observations; empty: no history is kept.
    QString storeFolder;
    // Starts with the watch ("Suivi rapproché") on, whatever was remembered.
    bool watch = false;
    // The watch's intervals.
    WatchIntervals watchIntervals;
    // Where choices are remembered between runs (the board's stations…);
    // null: nothing is remembered.
    QSettings *settings = nullptr;
    // The bus of the desktop's notification service; unset: the session bus.
    std::optional<QDBusConnection> notificationBus;
    // Least time between two requests for the stations added to the board,
    // and between two asks of the watch.
    int addedStationSpacingMs = AddedStationsFetch::DefaultSpacingMs;
};
