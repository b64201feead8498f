/*
 * Keeps each source's latest sign and emits only when what is shown for it changes.
 */
#include "signs.h"

void Signs::set(const QString &source, const QString &text, const QString &detail)
{
    const Sign sign{text, detail};
    const auto it = m_signs.constFind(source);
    if (it != m_signs.cend() && *it == sign)
        return;
    m_signs.insert(source, sign);
    emit signSet(source, text, detail);
}

void Signs::clear(const QString &source)
{
    // A source with no sign removes nothing, so no signal is sent.
    if (m_signs.remove(source) > 0)
        emit signCleared(source);
}
