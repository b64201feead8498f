#include "plaintext.h"

namespace PlainText {

QString forDisplay(QStringView text, qsizetype limit)
{
    QString out;
    out.reserve(qMin(text.size(), limit + 1));
    for (qsizetype i = 0; i < text.size(); ++i) {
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

QString forToolTip(const QStringList &lines, qsizetype limitPerLine)
{
    QStringList escaped;
    for (const QString &line : lines)
        escaped.append(forDisplay(line, limitPerLine).toHtmlEscaped());
    return QStringLiteral("<p style='white-space:pre-wrap'>") + escaped.join(QStringLiteral("<br>"))
        + QStringLiteral("</p>");
}

} // namespace PlainText
