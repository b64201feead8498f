#include "desktoplook.h"
#include "formdizovurevi01.h"
#include "observationstore.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    // Past a file-size limit the kernel would kill the process in the middle
    // of a bulletin write; ignored, the write fails and the window says so.
    std::signal(SIGXFSZ, SIG_IGN);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Cirrolink"));
    DesktopLook::apply(app);
    WindowOptions options;
    options.storeFolder = ObservationStore::defaultFolder();
    FormDizovUrevi01 window(options);
    window.show();
    return app.exec();
}
