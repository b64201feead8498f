// cirrolink-report-server: a local stand-in for the station-report server.

#include "sampledating.h"
#include "standinserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

// Checks the options, then builds the server: an optional dated copy of the folder, then the
// scheduled publications, then listening, then the event loop, which does all the serving. Usage
// errors exit with 2 and failures at run time exit with 1.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cirrolink-report-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CIRROLINK_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves station files (<CODE>.TXT: a \"YYYY/MM/DD HH:MM\" line, then the report)\n"
        "from a folder on a loopback port, answering\n"
        "  GET http://<address>/pub/data/observations/metar/stations/<CODE>.TXT HTTP/1.0\n"
        "or, over TLS (--tls-cert, --tls-key),\n"
        "  GET /data/observations/metar/stations/<CODE>.TXT HTTP/1.0\n"
        "as the public report server does, and 404 for a station it does not have.\n"
        "Each file's time is sent as Last-Modified; a request whose If-Modified-Since is\n"
        "no older gets 304 Not Modified. Each request line is printed on standard output."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Loopback port to listen on."),
                                        QStringLiteral("N"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Folder of the station files."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption faultOption(
        QStringLiteral("fault"),
        QStringLiteral("Misbehave on purpose: slow (byte by byte), silent (never answers), close-early "
                       "(closes before the header end), huge (10 MB body), garbage (not HTTP), "
                       "refuse (does not listen), cut (announces the whole file and sends half), "
                       "too-many (429 with --retry-after)."),
        QStringLiteral("MODE"));
    const QCommandLineOption pauseOption(QStringLiteral("pause-ms"),
                                         QStringLiteral("Pause between bytes in the slow mode (default 2)."),
                                         QStringLiteral("MS"), QStringLiteral("2"));
    const QCommandLineOption redirectOption(QStringLiteral("redirect"),
                                            QStringLiteral("Answer every station with a 301 to URL."),
                                            QStringLiteral("URL"));
    const QCommandLineOption certOption(QStringLiteral("tls-cert"),
                                        QStringLiteral("Speak TLS with this PEM certificate (chain)."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption keyOption(QStringLiteral("tls-key"),
                                       QStringLiteral("The PEM private key of --tls-cert."), QStringLiteral("FILE"));
    const QCommandLineOption retryAfterOption(QStringLiteral("retry-after"),
                                              QStringLiteral("Retry-After of the too-many mode (default 60)."),
                                              QStringLiteral("VALUE"), QStringLiteral("60"));
    const QCommandLineOption publishOption(
        QStringLiteral("publish"),
        QStringLiteral("Publish FILE (a station file named as the one it replaces, LFSN.TXT) into the folder "
                       "at WHEN: +SECONDS from the start, or a UTC time 2026-12-12T11:33:00Z. May be repeated. "
                       "The folder's files are then written: give a copy."),
        QStringLiteral("FILE@WHEN"));
    const QCommandLineOption datedOption(
        QStringLiteral("dated-now"),
        QStringLiteral("Serve copies of the folder's files moved in time so that their date line is now "
                       "(the reports' and forecasts' times with it): fresh data for a demo."));
    parser.addOptions({portOption, dirOption, faultOption, pauseOption, redirectOption, certOption, keyOption,
                       retryAfterOption, publishOption, datedOption});
    // process() exits by itself on --help, --version or an unknown option, so the checks below
    // only see a well-formed command line.
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The bound is checked before the quint16 cast below, which would otherwise wrap 70000 to
    // 4464. Port 0 passes, and the server's port() then reports the port the system chose.
    if (!parser.isSet(portOption) || !portOk || port > 65535 || !parser.isSet(dirOption)) {
        std::fputs("cirrolink-report-server: --port N and --dir DIR are needed (see --help)\n", stderr);
        return 2;
    }
    StandInServer::Options options;
    options.port = quint16(port);
    options.directory = parser.value(dirOption);
    // A value that is not a number reads as 0, which makes the slow mode's timer fire with no
    // pause between bytes.
    options.slowPauseMs = parser.value(pauseOption).toInt();
    options.redirectTo = parser.value(redirectOption);
    options.tlsCertificateFile = parser.value(certOption);
    options.tlsKeyFile = parser.value(keyOption);
    // The value is sent as the Retry-After header exactly as given.
    options.retryAfter = parser.value(retryAfterOption).toLatin1();
    // The two TLS files are needed together, because the server switches to TLS on the certificate
    // alone.
    if (parser.isSet(certOption) != parser.isSet(keyOption)) {
        std::fputs("cirrolink-report-server: --tls-cert and --tls-key go together\n", stderr);
        return 2;
    }
    if (parser.isSet(faultOption) && !StandInServer::parseFault(parser.value(faultOption), &options.fault)) {
        std::fprintf(stderr, "cirrolink-report-server: unknown fault mode %s\n",
                     qPrintable(parser.value(faultOption)));
        return 2;
    }
    if (!QDir(options.directory).exists()) {
        std::fprintf(stderr, "cirrolink-report-server: no folder %s\n", qPrintable(options.directory));
        return 2;
    }

    // Declared outside the branch so that the copies outlive the server. The folder is removed
    // when main returns.
    QTemporaryDir dated;
    if (parser.isSet(datedOption)) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Only plain files are copied, and all of them are dated against the same `now`. A file
        // without a date line is copied unchanged.
        for (const QFileInfo &info : QDir(options.directory).entryInfoList(QDir::Files)) {
            QFile in(info.filePath());
            QFile out(QDir(dated.path()).filePath(info.fileName()));
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)
                || out.write(datedToNow(in.readAll(), now)) < 0) {
                std::fprintf(stderr, "cirrolink-report-server: cannot date %s\n", qPrintable(info.filePath()));
                return 1;
            }
        }
        // From here on, the server and any publication read and write the copies, never the given
        // folder.
        options.directory = dated.path();
    }
    StandInServer server(options);
    // Taken after the server is built. Each "+SECONDS" counts from this moment.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    for (const QString &publication : parser.values(publishOption)) {
        // The split is at the last '@', so a path that contains '@' still works:
        // "a@b/LFSN.TXT@+30" gives "a@b/LFSN.TXT" and "+30". With no '@', `at` is -1 and the check
        // below rejects it.
        const qsizetype at = publication.lastIndexOf(u'@');
        const QString path = publication.left(at);
        const QString when = publication.mid(at + 1);
        QDateTime moment;
        bool secondsOk = false;
        // "+30" gives started + 30 s. "+x" fails the number parse and falls through to the ISO
        // parse, which also fails, so the moment is invalid. An ISO time without a zone suffix is
        // read as local time and then converted to UTC.
        const int seconds = when.startsWith(u'+') ? when.mid(1).toInt(&secondsOk) : 0;
        if (secondsOk)
            moment = started.addSecs(seconds);
        else
            moment = QDateTime::fromString(when, Qt::ISODate).toUTC();
        QFile file(path);
        if (at < 0 || !moment.isValid() || !file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cirrolink-report-server: cannot publish %s (FILE@+SECONDS or FILE@UTC time)\n",
                         qPrintable(publication));
            return 2;
        }
        // The bytes are read now, so later edits to FILE have no effect. Only the file name is
        // kept: the server writes it into its own folder, over the station file of that name.
        server.publish(QFileInfo(path).fileName(), file.readAll(), moment);
    }
    // Each line is flushed so that a reader on a pipe sees it at once.
    QObject::connect(&server, &StandInServer::requestReceived, [](const QString &line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    });
    // listen() also loads the TLS files. In the refuse mode it returns true without binding.
    if (!server.listen()) {
        std::fprintf(stderr, "cirrolink-report-server: cannot listen on port %u: %s\n", port,
                     qPrintable(server.errorString()));
        return 1;
    }
    // When nothing is bound, port() reports the requested port.
    if (options.fault == StandInServer::Fault::Refuse)
        std::printf("refusing connections on 127.0.0.1:%u\n", server.port());
    else
        std::printf("listening on 127.0.0.1:%u%s\n", server.port(), parser.isSet(certOption) ? " (TLS)" : "");
    std::fflush(stdout);
    return app.exec();
}
