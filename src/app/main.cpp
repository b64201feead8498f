#include "desktoplook.h"
#include "formdizovurevi01.h"
#include "observationstore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>

#include <csignal>
#include <cstdio>

namespace {

constexpr char Usage[] =
    "Usage : cirrolink [--watch] [--version] [--help]\n"
    "Surveille la météo de Nancy (LFSN), Frescaty (LFSF) et Ochey (LFSO) : rapports\n"
    "et prévisions décodés en français, tableau des stations, bulletin HTML\n"
    "metar_visu_kv01.html écrit dans le dossier courant.\n"
    "\n"
    "Usage: cirrolink [--watch] [--version] [--help]\n"
    "Watches the weather of Nancy (LFSN), Frescaty (LFSF) and Ochey (LFSO): reports\n"
    "and forecasts decoded in French, a station board, and an HTML bulletin\n"
    "metar_visu_kv01.html written into the current folder.\n"
    "\n"
    "  --watch        démarre avec le suivi rapproché (Options) : chaque rapport\n"
    "                 demandé dès qu'il est attendu / starts with the close watch\n"
    "                 on: each report asked for as soon as it is due\n"
    "  -v, --version  affiche la version / show the version\n"
    "  -h, --help     affiche cette aide / show this help\n";

} // namespace

int main(int argc, char *argv[])
{
    // The version and the help are answered before any window system is
    // reached: they work without a display.
    bool watch = false;
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        QCommandLineParser parser;
        const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
        const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
        const QCommandLineOption watchOption(QStringLiteral("watch"), QString());
        parser.addOptions({version, help, watchOption});
        parser.parse(arguments);  // Qt's own options (-platform…) are left to the application
        if (parser.isSet(version)) {
            std::puts("Cirrolink " CIRROLINK_VERSION);
            return 0;
        }
        if (parser.isSet(help)) {
            std::fputs(Usage, stdout);
            return 0;
        }
        watch = parser.isSet(watchOption);
    }

    // Past a file-size limit the kernel would kill the process in the middle
    // of a bulletin write; ignored, the write fails and the window says so.
    std::signal(SIGXFSZ, SIG_IGN);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Cirrolink"));
    QApplication::setApplicationVersion(QStringLiteral(CIRROLINK_VERSION));
    // The window is matched to its menu entry and icon by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(CIRROLINK_APP_ID));
    DesktopLook::apply(app);
    // ~/.config/Cirrolink/Cirrolink.conf
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Cirrolink"), QStringLiteral("Cirrolink"));
    WindowOptions options;
    options.storeFolder = ObservationStore::defaultFolder();
    options.watch = watch;
    options.settings = &settings;
    FormDizovUrevi01 window(options);
    window.show();
    return app.exec();
}
