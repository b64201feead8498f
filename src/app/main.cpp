#include "cirrolinkcore.h"
#include "commandline.h"
#include "desktoplook.h"
#include "formdizovurevi01.h"
#include "headlessservice.h"
#include "observationstore.h"
#include "stopsignals.h"

#include <QApplication>
#include <QSettings>

#include <csignal>
#include <cstdio>

namespace {

// ~/.config/Cirrolink/Cirrolink.ini, for both faces.
QSettings *openSettings(QObject *parent)
{
    return new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Cirrolink"),
                         QStringLiteral("Cirrolink"), parent);
}

void writeToStandardError(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

int runHeadless(int argc, char *argv[], const CommandLine &line)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Cirrolink"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CIRROLINK_VERSION));
    CoreOptions options;
    options.storeFolder = ObservationStore::defaultFolder();
    options.watch = line.watch;
    options.settings = openSettings(&app);
    options.bulletinDirectory = line.bulletinDirectory;
    HeadlessService service(options, line.station, writeToStandardError);
    StopSignals stop;
    QObject::connect(&stop, &StopSignals::stopRequested, &app, [] { QCoreApplication::exit(0); });
    service.run();
    const int status = app.exec();
    service.stop();
    return status;
}

int runWindow(int argc, char *argv[], const CommandLine &line)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Cirrolink"));
    QApplication::setApplicationVersion(QStringLiteral(CIRROLINK_VERSION));
    // The window is matched to its menu entry and icon by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(CIRROLINK_APP_ID));
    DesktopLook::apply(app);
    WindowOptions options;
    options.storeFolder = ObservationStore::defaultFolder();
    options.watch = line.watch;
    options.settings = openSettings(&app);
    FormDizovUrevi01 window(options);
    // Stopped by the session or by kill: no question, a clean stop. exit(),
    // not quit(): quit() would ask the window to close, and the window asks
    // "Quitter Cirrolink ?" first, with nobody there to answer.
    StopSignals stop;
    QObject::connect(&stop, &StopSignals::stopRequested, &app, [] { QCoreApplication::exit(0); });
    window.show();
    const int status = app.exec();
    window.core()->shutdown();
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    // The version, the help and a refusal are answered before any window
    // system is reached: they work without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine line = readCommandLine(arguments);
    switch (line.action) {
    case CommandLine::Action::Version:
        std::puts("Cirrolink " CIRROLINK_VERSION);
        return 0;
    case CommandLine::Action::Help:
        std::fputs(commandLineHelp().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Refused:
        std::fputs(("cirrolink : " + line.refusal + u'\n').toLocal8Bit().constData(), stderr);
        return RefusedExitCode;
    case CommandLine::Action::Window:
    case CommandLine::Action::Headless:
        break;
    }

    // Past a file-size limit the kernel would kill the process in the middle
    // of a bulletin write; ignored, the write fails and the sign says so.
    std::signal(SIGXFSZ, SIG_IGN);
    return line.action == CommandLine::Action::Headless ? runHeadless(argc, argv, line)
                                                        : runWindow(argc, argv, line);
}
