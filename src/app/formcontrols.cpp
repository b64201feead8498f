/*
 * Helpers that give the main window's widgets their look and feed its read-only log panels.
 * paintBlackGreen and setLight recolour palettes, lookLikeAFrame styles a group box, makePanel
 * builds panels capped at PanelLineLimit blocks, and appendEntry adds text to them after
 * displayText turns CR LF pairs into newlines.
 */
#include "formcontrols.h"

#include <QFrame>
#include <QGroupBox>
#include <QPlainTextEdit>

namespace FormControls {

namespace {

// The panels keep their last lines only, so weeks of hourly reports stay light.
constexpr int PanelLineLimit = 10000;

} // namespace

void paintBlackGreen(QWidget *w)
{
    QPalette p = w->palette();
    for (auto role : {QPalette::Window, QPalette::Base})
        p.setColor(role, Qt::black);
    for (auto role : {QPalette::WindowText, QPalette::Text})
        p.setColor(role, QColor(0, 192, 0));
    w->setPalette(p);
    // Without auto-fill, the black Window colour would not be painted behind labels.
    w->setAutoFillBackground(true);
}

void setLight(QFrame *led, const QColor &colour)
{
    QPalette p = led->palette();
    // Only the Window role changes, so the light shows only on a frame with auto-fill on, as Led1
    // has.
    p.setColor(QPalette::Window, colour);
    led->setPalette(p);
}

void lookLikeAFrame(QGroupBox *frame)
{
    // The top margin pushes the border down, and the title, placed in that margin with a
    // window-coloured background, sits across the line; frame2 has no caption, so it gets no
    // margin.
    frame->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.55em; }"
        "QGroupBox#frame2 { margin-top: 0px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px;"
        " padding: 0px 2px; background-color: palette(window); }"));
}

QString displayText(const QString &crLfText)
{
    QString text = crLfText;
    // Only CR LF pairs are replaced; a lone CR is kept.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QPlainTextEdit *makePanel(QWidget *parent, const char *name, QRect geometry)
{
    auto *panel = named(new QPlainTextEdit(parent), name);
    panel->setGeometry(geometry);
    panel->setReadOnly(true);
    panel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Past this count the widget drops its oldest blocks.
    panel->setMaximumBlockCount(PanelLineLimit);
    panel->setLineWrapMode(QPlainTextEdit::NoWrap);
    return panel;
}

void appendEntry(QPlainTextEdit *panel, const QString &entry)
{
    // A copy moved to the end, so text goes at the end whatever the user has selected; no line end
    // is added, so the entry must carry its own.
    QTextCursor cursor = panel->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(displayText(entry));
    panel->setTextCursor(cursor);
    panel->ensureCursorVisible();
}

} // namespace FormControls
