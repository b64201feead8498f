// cirrolink-screenshot: runs one real cycle of the window against the local
// stand-in server serving the sample stations, Frescaty's file left out so
// that its sign shows and Luxembourg's report three hours old, with the
// preview pane open, and saves the window.
// With a second file, the station board opened after the cycle is saved too;
// "--wall" saves it as the wall display shows it, full screen.
//   cirrolink-screenshot OUTPUT.png [BOARD.png [--dark|--night] [--wall]]

#include "boardlook.h"
#include "desktoplook.h"
#include "formdizovurevi01.h"
#include "stationroster.h"
#include "sampledating.h"
#include "standinserver.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLayout>
#include <QPushButton>
#include <QSettings>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    DesktopLook::apply(app);
    // A last "--dark" draws on a dark desktop palette; "--night" in night
    // mode; "--wall" on the wall display.
    QString look;
    bool wall = false;
    while (argc > 2 && (qstrcmp(argv[argc - 1], "--dark") == 0 || qstrcmp(argv[argc - 1], "--night") == 0
                        || qstrcmp(argv[argc - 1], "--wall") == 0)) {
        if (qstrcmp(argv[argc - 1], "--wall") == 0) {
            wall = true;
            --argc;
        } else {
            look = QString::fromLatin1(argv[--argc] + 2);
        }
    }
    if (look == u"dark")
        QApplication::setPalette(BoardLook::palette(BoardTheme::Dark));
    if (argc != 2 && argc != 3) {
        std::fputs("Usage: cirrolink-screenshot OUTPUT.png [BOARD.png [--dark|--night] [--wall]]\n", stderr);
        return 2;
    }
    QTemporaryDir stations;
    // Three airfields added to the board besides the window's own.
    for (const char *name : {"LFSN.TXT", "LFSO.TXT", "LFSN.TAF.TXT", "LFSO.TAF.TXT", "LFJL.TXT", "LFJL.TAF.TXT",
                             "LFST.TXT", "ELLX.TXT"}) {
        // Dated now, so the picture shows fresh reports; Luxembourg's three
        // hours ago, so that it shows how a report no longer current reads.
        QFile in(QStringLiteral(SAMPLES_DIR "/") + QLatin1String(name));
        QFile out(QDir(stations.path()).filePath(QLatin1String(name)));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
            out.write(datedToNow(in.readAll(), qstrcmp(name, "ELLX.TXT") == 0 ? now.addSecs(-3 * 3600) : now));
    }
    StandInServer::Options serverOptions;
    serverOptions.directory = stations.path();
    StandInServer server(serverOptions);
    if (!server.listen()) {
        std::fprintf(stderr, "cirrolink-screenshot: %s\n", qPrintable(server.errorString()));
        return 1;
    }

    QTemporaryDir bulletinDir;
    QSettings settings(bulletinDir.filePath(QStringLiteral("cirrolink.conf")), QSettings::IniFormat);
    {
        StationRoster roster({{QStringLiteral("LFSN"), QString()}, {QStringLiteral("LFSF"), QString()},
                              {QStringLiteral("LFSO"), QString()}},
                             &settings);
        roster.add(QStringLiteral("LFJL"), QStringLiteral("Metz-Nancy-Lorraine"));
        roster.add(QStringLiteral("LFST"), QStringLiteral("Strasbourg"));
        roster.add(QStringLiteral("ELLX"), QStringLiteral("Luxembourg"));
    }
    WindowOptions options;
    options.settings = &settings;
    options.bulletinDirectory = bulletinDir.path();
    options.storeFolder = bulletinDir.filePath(QStringLiteral("history"));
    options.confirmExit = [](QWidget *, const QString &) { return true; };
    options.fetch.endpoint = ReportServerEndpoint::plain(QStringLiteral("127.0.0.1"), server.port());
    FormDizovUrevi01 window(options);
    window.move(40, 40);
    window.show();
    window.findChild<QAction *>(QStringLiteral("fenetre_html"))->trigger();

    int code = 0;
    // Done when the added stations, asked after the three, are.
    QObject::connect(window.findChild<AddedStationsFetch *>(), &AddedStationsFetch::runEnded, &app,
                     &QCoreApplication::quit);
    QTimer::singleShot(300, &window, [&window] { window.findChild<QPushButton *>(QStringLiteral("Command1"))->click(); });
    QTimer::singleShot(20000, &app, [&code] {
        std::fputs("cirrolink-screenshot: the cycle did not end\n", stderr);
        code = 1;
        QCoreApplication::quit();
    });
    app.exec();
    if (code)
        return code;
    // Let the window manager and the window draw what the cycle changed.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 700)
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cirrolink-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 3) {
        if (look == u"night")
            window.findChild<QAction *>(QStringLiteral("nuit"))->setChecked(true);
        window.findChild<QAction *>(QStringLiteral("tableau"))->trigger();
        settle.restart();
        while (settle.elapsed() < 700)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        // The whole board, its cards unscrolled, as if the screen were tall enough for them.
        auto *board = window.findChild<QWidget *>(QStringLiteral("BoardWindow"));
        auto *scroll = board ? board->findChild<QScrollArea *>(QStringLiteral("scroll")) : nullptr;
        if (!scroll) {
            std::fputs("cirrolink-screenshot: no board\n", stderr);
            return 1;
        }
        if (wall) {
            // F11 from the board itself, as on the wall.
            board->activateWindow();
            window.findChild<QAction *>(QStringLiteral("mural"))->trigger();
        } else {
            QWidget *content = scroll->widget();
            const int cards = content->layout()->totalHeightForWidth(scroll->viewport()->width());
            board->resize(board->width(), board->height() - scroll->viewport()->height() + cards);
        }
        settle.restart();
        while (settle.elapsed() < 500)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!board->grab().save(QString::fromLocal8Bit(argv[2]))) {
            std::fprintf(stderr, "cirrolink-screenshot: cannot write %s\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
