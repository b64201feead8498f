/*
 * Composes one report's visibility and ceiling panel entries from a shared head line. With no
 * cloud text, the no-cloud phrase takes its place and gets both line breaks itself.
 */
#include "panelentries.h"

#include "metarreport.h"

using namespace Qt::Literals::StringLiterals;

PanelEntries composePanelEntries(QStringView displayName, const MetarReport &report)
{
    const QString crLf = QStringLiteral("\r\n");
    const QString head = displayName.toString() + u' ' + report.ReportDate + u" - "_s + report.ReportTime + crLf;

    PanelEntries entries;
    entries.visibility = head + report.VisibilityText + crLf + crLf;
    entries.ceiling = report.CeilingText.isEmpty()
        ? head + u"Pas de Nuage significatif"_s + crLf + crLf
        : head + report.CeilingText + crLf;
    return entries;
}
