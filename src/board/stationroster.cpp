/*
 * Keeps the board's station list: the fixed entries passed in come first and cannot be removed or
 * moved, and the added ones follow, read from and written back to one QSettings array. The
 * constructor loads that array with the same checks add() applies. add, remove and move each
 * change m_entries, then save() rewrites the whole added part and changed() is emitted. Indexes
 * are positions in the full list, so with three fixed stations the first added one is at 3.
 */
#include "stationroster.h"

#include "plaintext.h"

#include <QSettings>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString ArrayKey = u"board/addedStations"_s;

bool isCode(const QString &code)
{
    // Exactly four characters, each an ASCII capital or digit; callers uppercase first, so "lfjl"
    // passes as "LFJL" while "LFJ" or "LF-J" fail.
    return code.size() == 4 && std::all_of(code.begin(), code.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    });
}

} // namespace

StationRoster::StationRoster(QList<Entry> fixed, QSettings *settings, QObject *parent)
    : QObject(parent), m_entries(std::move(fixed)), m_fixedCount(int(m_entries.size())), m_settings(settings)
{
    if (!m_settings)
        return;
    // What the settings hold is checked like a typed code: a hand-edited
    // file cannot put a blank or a duplicate on the board, a name holding
    // ESC or a right-to-left override is cleaned, and past MaxAdded the rest
    // is left out, only counted.
    const int size = m_settings->beginReadArray(ArrayKey);
    int leftOut = 0;
    for (int i = 0; i < size; ++i) {
        m_settings->setArrayIndex(i);
        const QString code = m_settings->value(u"code"_s).toString().trimmed().toUpper();
        // Checked against fixed and already read entries, so the first copy of a code wins;
        // invalid or repeated codes are not counted in leftOut.
        if (!isCode(code) || indexOf(code) >= 0)
            continue;
        if (isFull()) {
            ++leftOut;
            continue;
        }
        const QString name = PlainText::cleanName(m_settings->value(u"name"_s).toString());
        // A name that cleans to nothing shows the code instead.
        m_entries.append({code, name.isEmpty() ? code : name});
    }
    m_settings->endArray();
    // Example: 53 valid distinct codes give 50 kept and leftOut 3.
    if (leftOut > 0)
        m_readNotice = u"Le tableau garde au plus %1 stations ajoutées : les %1 premières des réglages sont"
                       u" gardées, %2 autre(s) laissée(s) de côté"_s.arg(QString::number(MaxAdded),
                                                                        QString::number(leftOut));
}

QString StationRoster::fullText()
{
    return u"Le tableau est plein : %1 stations ajoutées au plus. Retirez-en une pour en ajouter une autre."_s.arg(
        MaxAdded);
}

int StationRoster::indexOf(const QString &code) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).code.compare(code, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool StationRoster::add(const QString &code, const QString &name)
{
    const QString upper = code.trimmed().toUpper();
    if (!isCode(upper) || indexOf(upper) >= 0 || isFull())
        return false;
    const QString shown = PlainText::cleanName(name);
    m_entries.append({upper, shown.isEmpty() ? upper : shown});
    save();
    emit changed();
    return true;
}

bool StationRoster::remove(int index)
{
    // With three fixed stations, remove(2) is refused and remove(3) drops the first added one.
    if (index < m_fixedCount || index >= m_entries.size())
        return false;
    m_entries.removeAt(index);
    save();
    emit changed();
    return true;
}

bool StationRoster::move(int from, int to)
{
    // Both ends must lie among the added stations; from == to succeeds without saving or
    // signalling.
    if (from < m_fixedCount || to < m_fixedCount || from >= m_entries.size() || to >= m_entries.size())
        return false;
    if (from == to)
        return true;
    m_entries.move(from, to);
    save();
    emit changed();
    return true;
}

void StationRoster::save() const
{
    if (!m_settings)
        return;
    // Cleared first, so entries from an earlier, longer list do not stay behind in the settings.
    m_settings->remove(ArrayKey);
    m_settings->beginWriteArray(ArrayKey, int(m_entries.size()) - m_fixedCount);
    for (int i = m_fixedCount; i < m_entries.size(); ++i) {
        // Written from index 0: fixed stations are never stored.
        m_settings->setArrayIndex(i - m_fixedCount);
        m_settings->setValue(u"code"_s, m_entries.at(i).code);
        m_settings->setValue(u"name"_s, m_entries.at(i).name);
    }
    m_settings->endArray();
}
