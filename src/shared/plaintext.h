#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Text that comes from the network or a file is data, never markup: before it
// is shown, control characters (line breaks included) become blanks, and it is
// cut to a length that fits a line of the window.
namespace PlainText {

constexpr qsizetype DefaultLimit = 160;

QString forDisplay(QStringView text, qsizetype limit = DefaultLimit);

// The same text made safe for a tool tip, which Qt reads as rich text when it
// looks like markup: it is escaped and always given as rich text, so it shows
// literally whatever it holds.
// Each line is cleaned as forDisplay() does, then they are set one under another.
QString forToolTip(const QStringList &lines, qsizetype limitPerLine = 400);

// Station names as Debian's list and the settings file hold them are cleaned
// once, where they are read: NUL, the C0 and C1 control characters and DEL
// go (a tab or a line break becomes a blank), and so do the bidirectional
// marks, embeddings, overrides and isolates (U+200E, U+200F, U+061C,
// U+202A–U+202E, U+2066–U+2069), which would turn the program's own words
// around them backwards. Blanks are then simplified, and a name longer than
// any real one is cut with "…".
constexpr qsizetype NameLimit = 100;
QString cleanName(QStringView name);

} // namespace PlainText
