#include "noticebar.h"

#include <QStringList>

NoticeBar::NoticeBar(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("Notice"));
    setWordWrap(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(255, 230, 120));
    p.setColor(QPalette::WindowText, QColor(128, 0, 0));
    setPalette(p);
    setMargin(2);
    hide();
}

void NoticeBar::setNotice(const QString &source, const QString &text)
{
    m_notices.insert(source, text);
    refresh();
}

void NoticeBar::clearNotice(const QString &source)
{
    if (m_notices.remove(source))
        refresh();
}

void NoticeBar::refresh()
{
    setText(QStringList(m_notices.cbegin(), m_notices.cend()).join(u'\n'));
    setToolTip(text());
    setVisible(!m_notices.isEmpty());
    if (isVisible())
        raise();
}
