#pragma once

#include "serverlink.h"

#include <QString>
#include <QStringList>

// The network module: a library loaded on first use, never unloaded (its
// sockets may outlive any one fetch).

// The module's file name.
QString networkModuleFileName();
// Where the program looks for it: next to the program (a build tree), then in
// the program's own library folder (an installed program).
QStringList networkModulePaths();

// The connections of the module at `path`; null with `error` set, in the
// system's words, when it cannot be loaded or is of another version.
std::unique_ptr<ServerLinks> loadServerLinks(const QString &path, QString *error);
// The same from the first of networkModulePaths() that exists.
std::unique_ptr<ServerLinks> loadInstalledServerLinks(QString *error);
