/*
 * Label factories and change-only setters used by the board's views; paintBadge combines them to
 * draw a badge's text, ink and tooltip in one call.
 */
#include "boardlabels.h"

#include "boardlook.h"
#include "plaintext.h"

#include <QLabel>

using namespace Qt::Literals::StringLiterals;

namespace BoardLabels {

QLabel *plainLabel(QWidget *parent, const char *name, bool wrap)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text, so markup in text from the network is shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    // Selectable for copying, but neither editable nor a link.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel *markedLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void setSheet(QWidget *w, const QString &css)
{
    // A plain string comparison; an identical sheet is skipped, so no re-polish or repaint.
    if (w->styleSheet() != css)
        w->setStyleSheet(css);
}

void setTip(QWidget *w, const QString &tip)
{
    if (w->toolTip() != tip)
        w->setToolTip(tip);
}

void paintBadge(QLabel *badge, const QString &text, const Ink &ink, const QString &tip)
{
    // An empty name shows a dash with an empty sheet, so the widget falls back to the window's
    // palette.
    badge->setText(text.isEmpty() ? u"—"_s : text);
    setSheet(badge, text.isEmpty() ? QString() : BoardLook::styleSheet(ink, true));
    // The tip is split on newlines and handed over as separate lines.
    setTip(badge, tip.isEmpty() ? QString() : PlainText::forToolTip(tip.split(u'\n')));
}

} // namespace BoardLabels
