#pragma once

#include <QLabel>
#include <QMap>

// A sign across the window for problems the user must know of without being
// stopped by a modal box: the bulletin that could not be written, a station
// whose answer was refused. Each source sets or clears its own line; the sign
// shows while any line stands.
class NoticeBar : public QLabel
{
    Q_OBJECT

public:
    explicit NoticeBar(QWidget *parent = nullptr);

    void setNotice(const QString &source, const QString &text);
    void clearNotice(const QString &source);

private:
    void refresh();

    QMap<QString, QString> m_notices;
};
