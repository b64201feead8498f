#include "stationresults.h"

#include "metarreport.h"

void StationResults::store(int station, const MetarReport &report)
{
    if (station < 0 || station >= Size)
        return;
    // The leading blank is the bulletin's: "Plafond  : " then " Pas de…".
    ResultCeiling[station] = report.CeilingText.isEmpty()
        ? QStringLiteral(" Pas de Nuage significatif")
        : report.CeilingText;
    ResultDate[station] = report.ReportDate;
    ResultTime[station] = report.ReportTime;
    ResultVisibility[station] = report.VisibilityText;
}
