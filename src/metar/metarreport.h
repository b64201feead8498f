#pragma once

#include <QString>
#include <QtGlobal>

// One decoded report. A field no group filled stays empty or 0: there is no
// other "missing" marker.
struct MetarReport
{
    QString Station;
    QString ReportDate;  // dd/mm/yyyy
    QString ReportTime;  // hh:mm, Nancy's legal time of the report
    QString WindDirection;
    qint16 WindSpeed = 0;
    qint16 WindVariable = 0;  // -1 after a VRB group, else 0
    qint16 WindRangeFrom = 0;
    qint16 WindRangeTo = 0;
    qint16 WindGust = 0;
    QString VisibilityText;
    QString WeatherText;
    QString CeilingText;  // one line per cloud layer, each ended by CR LF
    qint16 Temperature = 0;
    qint16 Pressure = 0;

    friend bool operator==(const MetarReport &, const MetarReport &) = default;
};
