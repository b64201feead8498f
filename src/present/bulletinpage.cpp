/*
 * Builds one station's bulletin page from the stored results and turns it into the file's bytes.
 * Each result text goes through entry(), then escaped(), before it joins the fixed markup.
 * bulletinBytes() only encodes a page already built, so the two are called in that order.
 */
#include "bulletinpage.h"

#include "stationresults.h"
#include "windows1252.h"

namespace {

QString escaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

QStringView entry(const std::array<QString, StationResults::Size> &table, int station)
{
    // Station -1 or 11 gives an empty view, so those fields come out blank instead of reading past
    // the tables.
    return station >= 0 && station < StationResults::Size ? QStringView(table[station]) : QStringView();
}

} // namespace

QString bulletinPage(QStringView displayName, const StationResults &results, int station)
{
    QString page;
    page += u"<b><body text='#009900' bgcolor='#000000'>";
    page += escaped(displayName);
    page += u' ';
    page += escaped(entry(results.ResultDate, station));
    page += u" - ";
    page += escaped(entry(results.ResultTime, station));
    page += u"<BR>";
    page += u"Visibilité: ";
    page += escaped(entry(results.ResultVisibility, station));
    page += u"\r\n\r\n";
    page += u"<BR>";
    page += u"Plafond  : ";
    page += escaped(entry(results.ResultCeiling, station));
    page += u"</b>";
    return page;
}

QByteArray bulletinBytes(const QString &page)
{
    return Windows1252::fromUnicode(page);
}
