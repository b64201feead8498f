// Start-up probe: shows a window exactly as the program's main() does, and at
// its first paint prints the peak memory of the process and the CPU time it
// took, then quits. Built four times: with Cirrolink's window, with an empty
// QWidget, with a window holding a single button, and as Cirrolink without a
// screen, which is ready once its first bulletin is written and polling begun.

#include <QApplication>
#include <QFile>
#include <QWidget>

#include <cstdio>
#include <sys/resource.h>

#ifdef PROBE_HEADLESS
#include "headlessservice.h"
#include "observationstore.h"
#include <QTemporaryDir>
#elif defined(PROBE_CIRROLINK)
#include "desktoplook.h"
#include "formdizovurevi01.h"
using ProbedWindow = FormDizovUrevi01;
#elif defined(PROBE_ONE_BUTTON)
#include <QPushButton>
// The fixed cost of the first control with text: style and font database.
struct ProbedWindow : QWidget
{
    ProbedWindow() { new QPushButton(QStringLiteral("Start"), this); }
};
#else
using ProbedWindow = QWidget;
#endif

namespace {

long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

double cpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void sayShown()
{
    std::printf("shown %ld %.1f\n", peakKilobytes(), cpuMilliseconds());
    std::fflush(stdout);
}

class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            sayShown();
            // exit(), not quit(): quit() would ask the window to close, and Cirrolink asks first.
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

} // namespace

int main(int argc, char *argv[])
{
#ifdef PROBE_HEADLESS
    // As `cirrolink --headless` starts: no window system at all.
    QCoreApplication app(argc, argv);
    QTemporaryDir history;
    CoreOptions options;
    options.storeFolder = history.path();
    HeadlessService service(options, 0, [](const QByteArray &) {});
    service.run();
    QMetaObject::invokeMethod(&app, [] {
        sayShown();
        QCoreApplication::exit(0);
    }, Qt::QueuedConnection);
    const int status = app.exec();
    service.stop();
    return status;
#else
    QApplication app(argc, argv);
#ifdef PROBE_CIRROLINK
    DesktopLook::apply(app);
#endif
    ProbedWindow window;
    FirstPaint firstPaint;
    window.installEventFilter(&firstPaint);
    window.show();
    return app.exec();
#endif
}
