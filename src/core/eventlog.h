#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>

#include <functional>

class CirrolinkCore;

// What happened, one line an event, for journald or a log file:
//   2026-12-13T12:01:07Z LFSN rapport 131200Z gardé
// the UTC time, the station ("-" when none is concerned), then what happened
// and, for a failure, a sign or an alert, the French words the window shows.
// Outside text never breaks a line: control characters become blanks.
class EventLog : public QObject
{
    Q_OBJECT

public:
    using Writer = std::function<void(const QByteArray &line)>;

    // Each line, UTF-8 and ending with a line feed, goes to `write`.
    EventLog(CirrolinkCore *core, std::function<QDateTime()> clockUtc, Writer write, QObject *parent = nullptr);

    // "2026-12-13T12:01:07Z LFSN <text>".
    void line(const QString &station, const QString &text);

private:
    void follow(CirrolinkCore *core);

    std::function<QDateTime()> m_clockUtc;
    Writer m_write;
};
