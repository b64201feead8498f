#include "aboutwindow.h"

#include "twips.h"

AboutWindow::AboutWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("about"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Cirrolink 1.03 - 11/2006"));
    const int dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    setFixedSize(twipsToPixels(4275, dpi), twipsToPixels(75, dpi));
}
