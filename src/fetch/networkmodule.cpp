/*
 * Finds and loads the shared library that supplies the server connections, and checks that it
 * exports both entry points and speaks the interface version this program was built for.
 * networkModulePaths gives the candidate locations in order, loadInstalledServerLinks picks the
 * first that exists, and loadServerLinks does the loading and the checks.
 */
#include "networkmodule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

QString networkModuleFileName()
{
    return QStringLiteral("cirrolink-network.so");
}

QStringList networkModulePaths()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    return {programDir + u'/' + networkModuleFileName(),
            programDir + QStringLiteral("/../" CIRROLINK_MODULE_DIR "/") + networkModuleFileName()};
}

std::unique_ptr<ServerLinks> loadServerLinks(const QString &path, QString *error)
{
    // QLibrary does not unload on destruction, so the library stays loaded after this local goes
    // out of scope and the object made by make() keeps its code.
    QLibrary library(path);
    if (!library.load()) {
        *error = library.errorString();
        return nullptr;
    }
    using Version = int (*)();
    using Make = ServerLinks *(*)();
    const auto version = reinterpret_cast<Version>(library.resolve("cirrolink_network_version"));
    const auto make = reinterpret_cast<Make>(library.resolve("cirrolink_network_links"));
    if (!version || !make) {
        *error = QStringLiteral("%1: not a Cirrolink network module").arg(path);
        return nullptr;
    }
    // The version is checked before make() is called, so a module of another interface never
    // constructs a ServerLinks.
    if (version() != ServerLinkInterfaceVersion) {
        *error = QStringLiteral("%1: interface %2, %3 expected").arg(path).arg(version()).arg(ServerLinkInterfaceVersion);
        return nullptr;
    }
    return std::unique_ptr<ServerLinks>(make());
}

std::unique_ptr<ServerLinks> loadInstalledServerLinks(QString *error)
{
    const QStringList paths = networkModulePaths();
    for (const QString &path : paths) {
        // Only existence is checked: the first existing path is loaded, and its failure is
        // returned as is, with no fallback to the later path.
        if (QFileInfo::exists(path))
            return loadServerLinks(path, error);
    }
    *error = QStringLiteral("%1 not found in %2").arg(networkModuleFileName(), paths.join(QStringLiteral(", ")));
    return nullptr;
}
