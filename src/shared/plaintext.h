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

} // namespace PlainText
