#pragma once

class QApplication;
#include <QtGlobal>

class QFont;

// How the program looks and reads on a Linux desktop, set once at start:
// one style whatever the desktop, a menu bar that Alt and F10 reach, Qt's own
// French texts ("Oui", "Non"), and the window's font.
namespace DesktopLook {

// The font the layout's captions are measured against: a narrow sans-serif
// (Debian's fonts-liberation) whose 8 points fit every caption where it was
// drawn, indicators and margins included.
// `scale` grows it with a window drawn at a larger DPI than the screen's.
QFont windowFont(qreal scale = 1);

void apply(QApplication &app);

} // namespace DesktopLook
