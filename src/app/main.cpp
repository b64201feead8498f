#include "formdizovurevi01.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Cirrolink"));
    FormDizovUrevi01 window;
    window.show();
    return app.exec();
}
