#pragma once

#include "boardlook.h"

#include <QFrame>
#include <QMap>
#include <QSet>

class QVBoxLayout;

// Signs for problems the user must know of without being stopped by a modal
// box: the bulletin that could not be written, a station whose fetch failed.
// Each source sets or clears its own line; a line can be dismissed, and stays
// away until its source clears it. The bar takes room of its own below the
// window's controls, so it never covers them; the window grows while it shows.
class NoticeBar : public QFrame
{
    Q_OBJECT

public:
    explicit NoticeBar(QWidget *parent = nullptr);

    // Its colours: the theme's sign.
    void setInk(const Ink &ink);

    // The text and the tool tip are shown as plain text, whatever they hold.
    void setNotice(const QString &source, const QString &text, const QString &toolTip = {});
    void clearNotice(const QString &source);
    // What the close button of a line does.
    void dismiss(const QString &source);

    // The lines shown, one a source, in the order of their sources.
    QStringList lines() const;
    QString text() const { return lines().join(u'\n'); }
    bool hasNotices() const { return !lines().isEmpty(); }

signals:
    // The set of lines shown changed: the window makes room for them.
    void changed();

private:
    void refresh();

    struct Notice
    {
        QString text;
        QString toolTip;
    };
    QMap<QString, Notice> m_notices;
    QSet<QString> m_dismissed;
    QVBoxLayout *m_rows = nullptr;
};
