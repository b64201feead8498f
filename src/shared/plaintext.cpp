/*
 * Cleans outside text before it is shown. forDisplay() turns control and format characters into
 * blanks and cuts at a limit with '…'. cleanName() drops controls and bidirectional marks,
 * simplifies blanks and cuts names at NameLimit. forToolTip() runs each line through forDisplay(),
 * then HTML-escapes the lines and joins them. Both cleaners copy a well-formed surrogate pair
 * whole and never split one; a lone surrogate becomes U+FFFD in forDisplay() and is dropped in
 * cleanName().
 */
#include "plaintext.h"

namespace PlainText {

QString forDisplay(QStringView text, qsizetype limit)
{
    QString out;
    out.reserve(qMin(text.size(), limit + 1));
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The check comes before the next character, so a text of exactly `limit` units gets no
        // ellipsis; with limit 3, "abc" stays as it is and "abcd" becomes "abc…".
        if (out.size() >= limit) {
            out.append(u'…');
            break;
        }
        const QChar c = text[i];
        // Line and paragraph separators and the bidirectional controls would
        // break or reorder the line: they go with the control characters.
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(c).append(text[++i]);
            continue;
        }
        if (c.isSurrogate())
            out.append(QChar::ReplacementCharacter);
        else
            out.append(control ? QChar(u' ') : c);
    }
    return out;
}

namespace {

bool isBidiControl(char32_t c)
{
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString cleanName(QStringView name)
{
    QString out;
    out.reserve(qMin(name.size(), NameLimit + 1));
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            out.append(c).append(name[++i]);
            continue;
        }
        const char16_t u = c.unicode();
        if (c.isSurrogate() || isBidiControl(u))
            continue;
        // "Nancy\tEssey" keeps its two words apart.
        if (u == u'\t' || u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || u == 0x2028 || u == 0x2029) {
            out.append(u' ');
            continue;
        }
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            continue;
        out.append(c);
    }
    out = out.simplified();
    if (out.size() > NameLimit) {
        qsizetype cut = NameLimit;
        // Stepping back one unit when the cut would end on a high surrogate keeps the pair whole;
        // trimmed() then drops a blank left just before the '…'.
        if (out[cut - 1].isHighSurrogate())
            --cut;
        out = out.left(cut).trimmed() + u'…';
    }
    return out;
}

QString forToolTip(const QStringList &lines, qsizetype limitPerLine)
{
    QStringList escaped;
    for (const QString &line : lines)
        escaped.append(forDisplay(line, limitPerLine).toHtmlEscaped());
    return QStringLiteral("<p style='white-space:pre-wrap'>") + escaped.join(QStringLiteral("<br>"))
        + QStringLiteral("</p>");
}

} // namespace PlainText
