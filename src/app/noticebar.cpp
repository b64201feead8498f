/*
 * Shows a stack of notices keyed by source: one row for each source the user has not dismissed,
 * and the whole bar hidden when no row remains. setNotice and clearNotice change the stored
 * notices. dismiss hides a source's row until clearNotice forgets that source; a new text from a
 * dismissed source stays hidden. Every effective change rebuilds all rows in refresh(), which then
 * emits changed().
 */
#include "noticebar.h"

#include "plaintext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

NoticeBar::NoticeBar(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Notice"));
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    // Light-theme sign colours apply until setInk is called again.
    setInk(BoardLook::sign(BoardTheme::Light));
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(4, 2, 2, 2);
    m_rows->setSpacing(0);
    hide();
}

void NoticeBar::setInk(const Ink &ink)
{
    QPalette p = palette();
    // Button colours are set too, so the close buttons take the sign's colours.
    p.setColor(QPalette::Window, ink.background);
    p.setColor(QPalette::WindowText, ink.text);
    p.setColor(QPalette::ButtonText, ink.text);
    p.setColor(QPalette::Button, ink.background);
    setPalette(p);
}

void NoticeBar::setNotice(const QString &source, const QString &text, const QString &toolTip)
{
    // The comparison uses the text as returned by PlainText::forDisplay, so repeating an identical
    // notice rebuilds nothing.
    const Notice notice{PlainText::forDisplay(text, 240), toolTip};
    const auto it = m_notices.constFind(source);
    if (it != m_notices.cend() && it->text == notice.text && it->toolTip == notice.toolTip)
        return;
    m_notices.insert(source, notice);
    refresh();
}

void NoticeBar::clearNotice(const QString &source)
{
    // The dismissed mark is always cleared. A rebuild follows only if a shown row went away; a
    // dismissed source had no row.
    const bool wasDismissed = m_dismissed.remove(source);
    if (m_notices.remove(source) && !wasDismissed)
        refresh();
}

void NoticeBar::dismiss(const QString &source)
{
    // Unknown or already dismissed sources change nothing.
    if (m_notices.contains(source) && !m_dismissed.contains(source)) {
        m_dismissed.insert(source);
        refresh();
    }
}

QStringList NoticeBar::lines() const
{
    QStringList out;
    for (auto it = m_notices.cbegin(); it != m_notices.cend(); ++it) {
        if (!m_dismissed.contains(it.key()))
            out.append(it->text);
    }
    return out;
}

void NoticeBar::refresh()
{
    // Rows go later: refresh may run from a row's own close button.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (auto it = m_notices.cbegin(); it != m_notices.cend(); ++it) {
        if (m_dismissed.contains(it.key()))
            continue;
        auto *row = new QWidget(this);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(it->text, row);
        label->setObjectName(QStringLiteral("noticeText"));
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setToolTip(PlainText::forToolTip(
            it->toolTip.isEmpty() ? QStringList{it->text} : QStringList{it->text, it->toolTip}));
        // A long reason wraps: the sign grows to show it whole at any scale.
        label->setWordWrap(true);
        // Ignored width lets the label take the bar's width and wrap, instead of widening the bar
        // to fit its text.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *close = new QToolButton(row);
        close->setObjectName(QStringLiteral("noticeDismiss"));
        close->setText(QStringLiteral("✕"));
        close->setAutoRaise(true);
        close->setToolTip(QStringLiteral("Fermer ce message"));
        close->setAccessibleName(QStringLiteral("Fermer ce message"));
        // The key is copied into the lambda, so each close button dismisses its own source.
        const QString source = it.key();
        connect(close, &QToolButton::clicked, this, [this, source] { dismiss(source); });
        layout->addWidget(label, 1);
        layout->addWidget(close, 0, Qt::AlignTop);
        m_rows->addWidget(row);
        // Added to a bar already shown, a row would be shown only later, by
        // a queued call: the bar's height would leave it out, and the sign of
        // a failure tried again would stay an empty strip.
        row->show();
    }
    // changed() is emitted after every rebuild, even when the rows look the same as before.
    setVisible(hasNotices());
    emit changed();
}
