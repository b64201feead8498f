#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT turned into a signal of the event loop, so that a stop
// asked by systemd, kill or Ctrl+C is a clean one: the handler only writes a
// byte into a socket pair, and the loop reads it and says so. The write in
// progress ends first, the history is closed as on a quit from the window.
// One watcher a process: it owns the handlers while it lives.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    // False when the socket pair could not be made: the signals then keep
    // their default action.
    bool isWatching() const { return m_notifier != nullptr; }

signals:
    // The number of the signal that asked to stop.
    void stopRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
