// cirrolink-screenshot: draws the real window with the preview pane shown and
// three stations of decoded reports, and saves it as a PNG.
//   cirrolink-screenshot OUTPUT.png

#include "decodemetar.h"
#include "formdizovurevi01.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("Usage: cirrolink-screenshot OUTPUT.png\n", stderr);
        return 2;
    }
    QTemporaryDir bulletinDir;
    WindowOptions options;
    options.bulletinDirectory = bulletinDir.path();
    options.confirmExit = [](QWidget *) { return true; };
    FormDizovUrevi01 window(options);
    window.show();

    const QDate fetched(2026, 12, 12);
    const char *reports[] = {
        "LFSN 121100Z AUTO 24010KT 9999 FEW040 BKN100 08/03 Q1015\n",
        "LFSF 121100Z AUTO 23012G24KT 4000 -RA BR SCT008 BKN015 OVC030 07/06 Q1012\n",
        "LFSO 121100Z AUTO 00000KT 1400 1000 R26/1900N BR OVC004 04/04 Q1021\n",
    };
    for (int station = 0; station < 3; ++station)
        window.presentReport(DecodeMetar(QString::fromLatin1(reports[station]), fetched), station);
    window.findChild<QAction *>(QStringLiteral("fenetre_html"))->trigger();
    QApplication::processEvents();

    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cirrolink-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
