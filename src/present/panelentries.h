#pragma once

#include <QString>
#include <QStringView>

struct MetarReport;

// What one report adds to the visibility and ceiling panels, line breaks CR LF:
// a head line "Nancy  12/04/2007 - 11:30", the text, then a blank line (the
// ceiling entry ends with the cloud text's own last line break).
struct PanelEntries
{
    QString visibility;
    QString ceiling;
};

PanelEntries composePanelEntries(QStringView displayName, const MetarReport &report);
