#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QFrame;
class QGroupBox;
class QPlainTextEdit;
class QWidget;

// The main window's controls as they were drawn: black panels with green
// text, a red activity light, captions standing on their frame line.
namespace FormControls {

inline const QColor LightOff(128, 0, 0);
inline const QColor LightOn(255, 0, 0);

template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

void paintBlackGreen(QWidget *w);
void setLight(QFrame *led, const QColor &colour);
// A group box whose caption stands on its frame line, the controls inside below it.
void lookLikeAFrame(QGroupBox *frame);

// CR LF lines as the panels and the pane show them.
QString displayText(const QString &crLfText);
// A read-only panel of unwrapped lines, keeping its last lines only.
QPlainTextEdit *makePanel(QWidget *parent, const char *name, QRect geometry);
// Appends at the end and keeps the end in view.
void appendEntry(QPlainTextEdit *panel, const QString &entry);

} // namespace FormControls
