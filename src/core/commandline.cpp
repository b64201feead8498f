/*
 * Turns main()'s arguments into a CommandLine before any window exists, and holds the help text in
 * French and English. readCommandLine tries the options in a fixed order. --version and then
 * --help return at once, ignoring everything else. Next --watch is read. --station and
 * --bulletin-dir are accepted only together with --headless, and each is checked and normalised. A
 * bad value turns the whole result into a refusal, whose French reason the caller prints.
 */
#include "commandline.h"

#include "stations.h"

#include <QCommandLineParser>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

CommandLine readCommandLine(const QStringList &arguments)
{
    // The result of parse() is not checked, so unknown options, Qt's own -platform among them, are
    // neither refused nor reported here.
    QCommandLineParser parser;
    const QCommandLineOption version({u"v"_s, u"version"_s}, QString());
    const QCommandLineOption help({u"h"_s, u"help"_s}, QString());
    const QCommandLineOption watch(u"watch"_s, QString());
    const QCommandLineOption headless(u"headless"_s, QString());
    // A value name makes --station and --bulletin-dir take a value; the descriptions stay empty
    // because commandLineHelp supplies all the text.
    const QCommandLineOption station(u"station"_s, QString(), u"code"_s);
    const QCommandLineOption bulletinDir(u"bulletin-dir"_s, QString(), u"dossier"_s);
    parser.addOptions({version, help, watch, headless, station, bulletinDir});
    parser.parse(arguments);

    CommandLine line;
    // --version wins over --help, and both win over every other option, even a bad one: "cirrolink
    // --station XX -v" yields Version.
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    // --watch is kept for both the window and the headless faces.
    line.watch = parser.isSet(watch);
    // refuse returns a copy of line as it stands, so fields already set (watch, station) travel
    // along, but the action is Refused.
    const auto refuse = [&line](const QString &why) {
        line.action = CommandLine::Action::Refused;
        line.refusal = why;
        return line;
    };
    if (!parser.isSet(headless)) {
        // The window has its own buttons for the station; the bulletin goes
        // where the program was started.
        if (parser.isSet(station) || parser.isSet(bulletinDir))
            return refuse(u"--station et --bulletin-dir ne servent qu'avec --headless"_s);
        // The action stays Window, the default.
        return line;
    }
    line.action = CommandLine::Action::Headless;
    // Without --station the bulletin's station stays 0, the default.
    if (parser.isSet(station)) {
        // Blanks and case are ignored: " lfso " is compared as "LFSO".
        const QString code = parser.value(station).trimmed().toUpper();
        // -1 marks no match; the loop never breaks, so with duplicate codes the last match would
        // win.
        line.station = -1;
        for (int i = 0; i < StationCount; ++i) {
            if (stationCode(i) == code)
                line.station = i;
        }
        // The refusal quotes the value as typed, not the trimmed upper-case form.
        if (line.station < 0)
            return refuse(u"station inconnue « %1 » : --station attend LFSN, LFSF ou LFSO"_s.arg(parser.value(station)));
    }
    if (parser.isSet(bulletinDir)) {
        line.bulletinDirectory = parser.value(bulletinDir);
        // A relative folder is checked against the current directory and then stored absolute; a
        // plain file or a missing path is refused.
        const QFileInfo dir(line.bulletinDirectory);
        if (!dir.isDir())
            return refuse(u"dossier du bulletin introuvable : %1"_s.arg(line.bulletinDirectory));
        line.bulletinDirectory = dir.absoluteFilePath();
    }
    return line;
}

QString commandLineHelp()
{
    // The text is fixed and not built from the parser's options, so a new option has to be added
    // here by hand.
    return QStringLiteral(
        "Usage : cirrolink [--watch] [--headless [--station LFSN|LFSF|LFSO] [--bulletin-dir DOSSIER]]\n"
        "                  [--version] [--help]\n"
        "Surveille la météo de Nancy (LFSN), Frescaty (LFSF) et Ochey (LFSO) : rapports\n"
        "et prévisions décodés en français, tableau des stations, bulletin HTML\n"
        "metar_visu_kv01.html écrit dans le dossier courant.\n"
        "\n"
        "Usage: cirrolink [--watch] [--headless [--station LFSN|LFSF|LFSO] [--bulletin-dir DIR]]\n"
        "                 [--version] [--help]\n"
        "Watches the weather of Nancy (LFSN), Frescaty (LFSF) and Ochey (LFSO): reports\n"
        "and forecasts decoded in French, a station board, and an HTML bulletin\n"
        "metar_visu_kv01.html written into the current folder.\n"
        "\n"
        "  --watch        démarre avec le suivi rapproché (Options) : chaque rapport\n"
        "                 demandé dès qu'il est attendu / starts with the close watch\n"
        "                 on: each report asked for as soon as it is due\n"
        "  --headless     sans fenêtre ni écran : interroge dès le départ, garde\n"
        "                 l'historique, écrit le bulletin et une ligne par événement\n"
        "                 sur la sortie d'erreur / without a window or a screen:\n"
        "                 polls at once, keeps the history, writes the bulletin and\n"
        "                 one line per event to standard error\n"
        "  --station CODE la station du bulletin sans écran (LFSN par défaut) /\n"
        "                 the bulletin's station without a screen (LFSN by default)\n"
        "  --bulletin-dir DOSSIER\n"
        "                 où écrire le bulletin sans écran (le dossier courant par\n"
        "                 défaut) / where the bulletin goes without a screen\n"
        "  -v, --version  affiche la version / show the version\n"
        "  -h, --help     affiche cette aide / show this help\n");
}
