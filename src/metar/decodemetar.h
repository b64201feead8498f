#pragma once

#include "metarreport.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// Decodes one report into French texts. The reference date is the day the
// report was fetched, in UTC: it supplies the month and year that the day and
// time group leaves out. The result depends on the two arguments alone.
MetarReport DecodeMetar(const QString &report,
                        QDate referenceDate = QDateTime::currentDateTimeUtc().date());

class MetarGroups;
// The same, from the report already cut into groups (the facts read the same ones).
MetarReport DecodeMetar(const MetarGroups &groups, QDate referenceDate);
