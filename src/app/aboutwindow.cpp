/*
 * A fixed-size tool window with only a title bar and close button, deleted on close and closed by
 * Escape; its size is given in twips and scaled by the vertical logical DPI.
 */
#include "aboutwindow.h"

#include "twips.h"

#include <QKeySequence>
#include <QShortcut>

AboutWindow::AboutWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("about"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Cirrolink 1.03 - 11/2006"));
    // A screen reporting no DPI would make the twip sizes zero, so 96 stands in.
    const int dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    setFixedSize(twipsToPixels(4275, dpi), twipsToPixels(75, dpi));
    // Escape closes it, as it does a dialog.
    setFocusPolicy(Qt::StrongFocus);
    // Parented to the window, so the shortcut is deleted with it.
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setObjectName(QStringLiteral("closeShortcut"));
    connect(close, &QShortcut::activated, this, &QWidget::close);
}
