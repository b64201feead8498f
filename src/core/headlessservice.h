#pragma once

#include "coreoptions.h"

#include <QObject>

class CirrolinkCore;
class EventLog;

// Cirrolink without a screen: the same core as the window's, polling from
// the start (as if Start were pressed), the bulletin of one station written
// where it is asked, and every event on a line of the log.
class HeadlessService : public QObject
{
    Q_OBJECT

public:
    // `station`: the bulletin's, 0, 1 or 2. `writeLog` takes each line.
    HeadlessService(CoreOptions options, int station, std::function<void(const QByteArray &)> writeLog,
                    QObject *parent = nullptr);
    ~HeadlessService() override;

    CirrolinkCore *core() const { return m_core; }

    // The bulletin (still empty), the history, then polling.
    void run();
    // The exchanges dropped, the history closed cleanly.
    void stop();

private:
    CirrolinkCore *m_core = nullptr;
    EventLog *m_log = nullptr;
    int m_station = 0;
};
