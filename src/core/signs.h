#pragma once

#include <QMap>
#include <QObject>
#include <QString>

// The signs of the problems a person must know of without being stopped:
// the bulletin that could not be written, a station whose fetch failed, the
// history that waits. Each source sets or clears its own sign; a face shows
// them (the window's bar, the log's lines).
class Signs : public QObject
{
    Q_OBJECT

public:
    struct Sign
    {
        QString text;
        QString detail;  // the system's own words, for a tool tip

        friend bool operator==(const Sign &, const Sign &) = default;
    };

    using QObject::QObject;

    // A sign set again with the same words is no news: nothing is emitted.
    void set(const QString &source, const QString &text, const QString &detail = {});
    void clear(const QString &source);

    const QMap<QString, Sign> &all() const { return m_signs; }
    QString text(const QString &source) const { return m_signs.value(source).text; }

signals:
    void signSet(const QString &source, const QString &text, const QString &detail);
    void signCleared(const QString &source);

private:
    QMap<QString, Sign> m_signs;
};
