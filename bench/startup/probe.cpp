// Start-up probe: shows a window exactly as the program's main() does, and at
// its first paint prints the peak memory of the process, then quits. Built
// three times: with Cirrolink's window, with an empty QWidget, and with a
// window holding a single button.

#include <QApplication>
#include <QFile>
#include <QWidget>

#include <cstdio>

#ifdef PROBE_CIRROLINK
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

class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            std::printf("shown %ld\n", peakKilobytes());
            std::fflush(stdout);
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
    QApplication app(argc, argv);
#ifdef PROBE_CIRROLINK
    DesktopLook::apply(app);
#endif
    ProbedWindow window;
    FirstPaint firstPaint;
    window.installEventFilter(&firstPaint);
    window.show();
    return app.exec();
}
