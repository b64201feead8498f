#pragma once

#include "flightrules.h"
#include "stationboard.h"

#include <QColor>
#include <QPalette>
#include <QString>

// The board's colours in each theme, in one table that a test reads: every
// text stands on its background at a contrast of 4.5:1 or more (WCAG 2
// relative luminance), so a badge reads on a bright screen, on a dark one and
// in a dark operations room alike; the state's name is always written too.
enum class BoardTheme {
    Light,
    Dark,   // the desktop's palette is dark
    Night,  // red on black, chosen in the Options menu
};

struct Ink
{
    QColor background;
    QColor text;
    QColor border;
    bool bold = false;
    bool dashed = false;  // a badge's border, for one that is only outlined
};

namespace BoardLook {

// Light or dark as the desktop's palette is (Qt 6.4 has no colour-scheme
// hint: its window colour tells), or night when chosen.
BoardTheme themeFor(const QPalette &desktop, bool night);

// The whole palette of a window in that theme.
QPalette palette(BoardTheme theme);
// Its plain text on its background.
Ink plain(BoardTheme theme);

Ink stateBadge(ColourState state, BoardTheme theme);
Ink categoryBadge(FlightCategory category, BoardTheme theme);
// A state's or category's badge for a report that is "ancien" or "muet":
// pale, outlined in the bright badge's colour, never filled with it, so that
// an old BLU does not read as flyable now.
Ink dimmed(const Ink &bright, BoardTheme theme);
// A station's age or freshness word, on the window's background.
Ink freshness(Freshness freshness, BoardTheme theme);
// The sign under the main window.
Ink sign(BoardTheme theme);
// An alert line; a critical one stands out.
Ink alert(bool critical, BoardTheme theme);
// A forecast's "ancienne" or "périmée".
Ink forecastAge(ForecastAge age, BoardTheme theme);
// An hour's box in the forecast line and the history strip: the state's
// colour, a shade of red at night; hours without a state in grey.
QColor stateFill(ColourState state, BoardTheme theme);
// The lines of the 48-hour strip: visibility, ceiling, thresholds, "now".
QColor visibilityLine(BoardTheme theme);
QColor ceilingLine(BoardTheme theme);
QColor nowLine(BoardTheme theme);
// "Now" is drawn between two thin lines of this colour, so that it reads on
// every state's colour: on night's bright red as on black.
QColor nowHalo(BoardTheme theme);

// The contrast ratio of two colours, 1 to 21.
double contrast(const QColor &a, const QColor &b);

// A label painted as an ink: "QLabel { background…; color…; }".
QString styleSheet(const Ink &ink, bool badge);

} // namespace BoardLook
