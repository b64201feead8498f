#pragma once

#include <QString>
#include <QStringList>

// What `cirrolink` was asked on its command line. Read before any window
// system is reached, so that the help, the version, a refusal and the face
// without a screen all work without a display.
struct CommandLine
{
    enum class Action { Window, Headless, Version, Help, Refused };

    Action action = Action::Window;
    bool watch = false;
    // The bulletin's station without a screen: 0 (Nancy), 1 or 2.
    int station = 0;
    // Where the bulletin goes without a screen; empty: the current folder.
    QString bulletinDirectory;
    // Why it was refused, in French, for standard error.
    QString refusal;
};

// `arguments` as main() got them, the program's name first. Qt's own
// options (-platform…) are left to the application.
CommandLine readCommandLine(const QStringList &arguments);

// The help, in French and in English.
QString commandLineHelp();

// The exit status of a refused command line.
inline constexpr int RefusedExitCode = 2;
