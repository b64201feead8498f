#pragma once

#include "metargroups.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// The French words of typed groups, as the board, the trends, the forecasts
// and cirrolink-decode show them. The seed's panels and bulletin keep the
// seed decoder's own texts (decodemetar.cpp).
namespace FrenchReading {

// "+TSRA" → "orage avec pluie forte", "FZFG" → "brouillard givrant",
// "VCSH" → "averses au voisinage", "RERA" → "pluie récente", "//" → "temps
// présent non observé". Every code of the weather table has words.
QString weather(QStringView code);

// Feet with metres beside them, to the nearest ten: "800 ft (240 m)".
QString feetWithMetres(int feet);
// "800 m", "6 km", "10 km ou plus" for 9999.
QString visibilityDistance(int metres);

// The words of groups [first, last): wind, visibility, runway ranges,
// weather, clouds, temperatures, pressure, in their order. Groups that no
// rule reads are added to `unread` (as written) when it is given.
QStringList words(const MetarGroup *first, const MetarGroup *last, QStringList *unread = nullptr);

// The same words appended to `out`, `separator` between them.
void appendWords(QString &out, QStringView separator, const MetarGroup *first, const MetarGroup *last,
                 QStringList *unread = nullptr);

// The body of a report in French, its parts joined by ", ": what the card
// and cirrolink-decode's "Text" show.
QString bodyText(const MetarGroups &groups);

} // namespace FrenchReading
