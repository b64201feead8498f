#pragma once

#include <QString>

class QLabel;
class QWidget;
struct Ink;

// What the parts of the board share to set their texts: labels that show
// text from the network as plain text, and setters that touch a widget only
// when something changed, since the board is drawn again every minute.
namespace BoardLabels {

// A label for plain text only, selectable, named for tests.
QLabel *plainLabel(QWidget *parent, const char *name, bool wrap = false);
// A label for the report as written, its unread groups underlined: the
// caller escapes every group, so nothing from the server reads as markup.
QLabel *markedLabel(QWidget *parent, const char *name);

// Only what changed is set again: an unchanged style would be polished and
// painted anew.
void setSheet(QWidget *w, const QString &css);
void setTip(QWidget *w, const QString &tip);

// A state's or category's badge: its name written, on its colour; "—"
// without one. `tip` says what it means, as plain text.
void paintBadge(QLabel *badge, const QString &text, const Ink &ink, const QString &tip = QString());

} // namespace BoardLabels
