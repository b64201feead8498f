/*
 * Gathers a raw HTTP/1.0 answer for a station file and decides after each piece whether it is
 * still arriving, whole or failed. append finds the header end and Content-Length once, judge
 * decides wholeness from the length, the framing or the report line, and serverClosed settles what
 * a close means. The reading methods then slice the body into the date line, the report line or
 * the forecast lines, and classify the content against the station code.
 */
#include "stationanswer.h"


#include "windows1252.h"

#include <QDateTime>

namespace {

constexpr QByteArrayView HeaderEnd("\r\n\r\n");
constexpr QByteArrayView ContentLengthName("content-length:");

// "Content-Length: 74" among the header lines; a value that is not plain
// digits is as good as none.
std::optional<qsizetype> readContentLength(QByteArrayView header)
{
    // The scan starts after the status line and takes one header line per loop. "Content-Length:
    // 74" yields 74, while "Content-Length: 7a" or an empty value yields none.
    qsizetype from = header.indexOf("\r\n");
    while (from >= 0 && from < header.size()) {
        from += 2;
        qsizetype end = header.indexOf("\r\n", from);
        if (end < 0)
            end = header.size();
        const QByteArrayView line = header.sliced(from, end - from);
        // Only the first Content-Length line counts: the function returns on it whether or not its
        // value reads.
        if (line.size() > ContentLengthName.size()
            && line.first(ContentLengthName.size()).compare(ContentLengthName, Qt::CaseInsensitive) == 0) {
            const QByteArrayView value = line.sliced(ContentLengthName.size()).trimmed();
            if (value.isEmpty() || value.size() > 12)
                return std::nullopt;
            qsizetype length = 0;
            for (char c : value) {
                if (c < '0' || c > '9')
                    return std::nullopt;
                length = length * 10 + (c - '0');
            }
            return length;
        }
        from = end;
    }
    return std::nullopt;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The first groups of a line, split at blanks, empty ones skipped.
QList<QByteArrayView> groups(QByteArrayView line, qsizetype wanted)
{
    // Scanning stops once `wanted` groups are found, so the rest of a long line is never walked.
    QList<QByteArrayView> out;
    qsizetype i = 0;
    while (i < line.size() && out.size() < wanted) {
        while (i < line.size() && isSpace(line[i]))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && !isSpace(line[i]))
            ++i;
        if (i > start)
            out.append(line.sliced(start, i - start));
    }
    return out;
}

bool isPrefixWord(QByteArrayView group)
{
    return group == "METAR" || group == "SPECI";
}

} // namespace

void StationAnswer::clear(Framing framing)
{
    m_framing = framing;
    m_bytes.clear();
    m_headerEnd = -1;
    m_contentLength.reset();
    m_state = State::Incomplete;
}

StationAnswer::State StationAnswer::append(QByteArrayView bytes)
{
    if (m_state != State::Incomplete)
        return m_state;
    // The limit covers the whole answer, header included. Once it is passed the bytes are dropped,
    // and later appends return the settled TooLarge state.
    if (m_bytes.size() + bytes.size() > SizeLimit) {
        m_bytes.clear();
        return m_state = State::TooLarge;
    }
    // The search starts three bytes back, so a CR LF CR LF split across pieces is still found
    // without rescanning everything. A piece ending "\r\n\r" followed by one starting "\n" matches
    // at the earlier index.
    const qsizetype searchFrom = qMax<qsizetype>(0, m_bytes.size() - 3);
    m_bytes.append(bytes);
    if (m_headerEnd < 0) {
        m_headerEnd = m_bytes.indexOf(HeaderEnd, searchFrom);
        // Content-Length is read only once, when the header end first appears.
        if (m_headerEnd >= 0)
            m_contentLength = readContentLength(QByteArrayView(m_bytes).first(m_headerEnd));
    }
    return m_state = judge();
}

StationAnswer::State StationAnswer::serverClosed()
{
    if (m_state != State::Incomplete)
        return m_state;
    // Without a header end, not even the status is known.
    if (m_headerEnd < 0)
        return m_state = State::ClosedEarly;
    const QByteArrayView b = body();
    if (m_contentLength)
        return m_state = b.size() < *m_contentLength ? State::Cut : State::Complete;
    // Without a length, only the final line feed tells a whole file from a
    // cut one; an empty body is whole, and judged empty.
    return m_state = (b.isEmpty() || b.endsWith('\n')) ? State::Complete : State::Cut;
}

StationAnswer::State StationAnswer::judge() const
{
    if (m_headerEnd < 0)
        return State::Incomplete;
    // A refusal (404, a redirect) is known from its status line alone.
    if (!isSuccess())
        return State::Complete;
    const QByteArrayView b = body();
    if (m_contentLength)
        return b.size() >= *m_contentLength ? State::Complete : State::Incomplete;
    // A forecast without a length waits for serverClosed, because its lines run on past the second
    // line feed.
    if (m_framing == Framing::Close)
        return State::Incomplete;
    // Report framing: the answer is whole once the body holds two line feeds, one ending the date
    // line and one ending the report line.
    const qsizetype dateEnd = b.indexOf('\n');
    if (dateEnd >= 0 && b.indexOf('\n', dateEnd + 1) >= 0)
        return State::Complete;
    return State::Incomplete;
}

QByteArrayView StationAnswer::body() const
{
    if (m_headerEnd < 0)
        return {};
    // The body starts four bytes past m_headerEnd, after the CR LF CR LF.
    QByteArrayView b = QByteArrayView(m_bytes).sliced(m_headerEnd + HeaderEnd.size());
    // Bytes past the announced length are not part of the answer.
    if (m_contentLength && b.size() > *m_contentLength)
        b.truncate(*m_contentLength);
    return b;
}

QByteArrayView StationAnswer::reportBytes() const
{
    const QByteArrayView b = body();
    const qsizetype dateEnd = b.indexOf('\n');
    if (dateEnd < 0)
        return {};
    // The report line is the second line, kept with its line feed; with no line feed after the
    // date line there is none.
    QByteArrayView line = b.sliced(dateEnd + 1);
    const qsizetype end = line.indexOf('\n');
    if (end >= 0)
        line.truncate(end + 1);
    const QList<QByteArrayView> first = groups(line, 1);
    if (!first.isEmpty() && isPrefixWord(first.front())) {
        // skip is the offset just past the prefix word within `line`, then past the blanks after
        // it, so "METAR LFSN 121100Z ..." becomes "LFSN 121100Z ...".
        qsizetype skip = first.front().data() - line.data() + first.front().size();
        while (skip < line.size() && line[skip] == ' ')
            ++skip;
        line = line.sliced(skip);
    }
    return line;
}

QString StationAnswer::statusLine() const
{
    const qsizetype end = m_bytes.indexOf("\r\n");
    // Without a CR LF, the whole buffer counts as the status line.
    return Windows1252::toUnicode(QByteArrayView(m_bytes).first(end < 0 ? m_bytes.size() : end));
}

int StationAnswer::statusCode() const
{
    // "HTTP/1.0 200 OK": a version, one blank, three digits, then a blank or the end.
    const QString line = statusLine();
    // Twelve characters is the shortest acceptable line: "HTTP/1.0 200" is exactly 12.
    if (!line.startsWith(u"HTTP/") || line.size() < 12)
        return -1;
    const qsizetype blank = line.indexOf(u' ');
    if (blank < 0 || line.size() < blank + 4)
        return -1;
    const QStringView code = QStringView(line).sliced(blank + 1, 3);
    // The code must end the line or be followed by a blank, so "HTTP/1.0 2000" gives -1.
    if (line.size() > blank + 4 && line[blank + 4] != u' ')
        return -1;
    bool ok = false;
    const int value = code.toInt(&ok);
    // Requiring a leading digit rejects a sign that toInt accepts, as in "+20".
    return ok && code[0].isDigit() ? value : -1;
}

bool StationAnswer::isSuccess() const
{
    const int code = statusCode();
    return code >= 200 && code <= 299;
}

std::optional<qsizetype> StationAnswer::contentLength() const
{
    return m_contentLength;
}

QByteArray StationAnswer::headerValue(QByteArrayView name) const
{
    if (m_headerEnd < 0)
        return {};
    const QByteArrayView header = QByteArrayView(m_bytes).first(m_headerEnd);
    qsizetype from = header.indexOf("\r\n");
    while (from >= 0 && from < header.size()) {
        from += 2;
        qsizetype end = header.indexOf("\r\n", from);
        if (end < 0)
            end = header.size();
        const QByteArrayView line = header.sliced(from, end - from);
        const qsizetype colon = line.indexOf(':');
        // colon == name.size() makes the name match the whole text before the colon, so
        // "Last-Modified-X:" or "Last-Modified :" does not match "Last-Modified".
        if (colon == name.size() && line.first(colon).compare(name, Qt::CaseInsensitive) == 0)
            return line.sliced(colon + 1).trimmed().toByteArray();
        from = end;
    }
    return {};
}

StationAnswer::Content StationAnswer::content(QStringView stationCode) const
{
    if (!isSuccess())
        return Content::Refused;
    const QByteArrayView b = body();
    // A body of blanks and line feeds only is Empty, decided before any line is read.
    if (b.trimmed().isEmpty())
        return Content::Empty;
    const QByteArrayView line = reportBytes();
    // The station code, then its time group, then "NIL" for a missing report.
    const QList<QByteArrayView> head = groups(line, 3);
    if (head.isEmpty())
        return Content::NoReportLine;
    // The first group must equal the code exactly and case-sensitively, after a METAR or SPECI
    // prefix has been removed.
    if (head[0] != stationCode.toLatin1())
        return Content::OtherStation;
    // NIL is looked for in the second and third groups: "LFSN 121100Z NIL=" gives NoObservation.
    for (qsizetype i = 1; i < head.size(); ++i) {
        if (head[i] == "NIL" || head[i] == "NIL=")
            return Content::NoObservation;
    }
    return Content::Report;
}

StationAnswer::Content StationAnswer::forecastContent(QStringView stationCode) const
{
    if (!isSuccess())
        return Content::Refused;
    const QByteArrayView b = body();
    if (b.trimmed().isEmpty())
        return Content::Empty;
    const qsizetype dateEnd = b.indexOf('\n');
    if (dateEnd < 0 || b.sliced(dateEnd + 1).trimmed().isEmpty())
        return Content::NoReportLine;
    // Six groups cover up to three prefix words, the code and the two groups after it, where NIL
    // may stand.
    const QList<QByteArrayView> head = groups(b.sliced(dateEnd + 1), 6);
    qsizetype i = 0;
    // Prefixes may repeat and come in any order: "TAF AMD LFSN" reaches the code at index 2.
    while (i < head.size() && (head[i] == "TAF" || head[i] == "AMD" || head[i] == "COR"))
        ++i;
    if (i >= head.size() || head[i] != stationCode.toLatin1())
        return Content::OtherStation;
    for (qsizetype k = i + 1; k < head.size() && k <= i + 2; ++k) {
        if (head[k] == "NIL" || head[k] == "NIL=")
            return Content::NoObservation;
    }
    return Content::Report;
}

QString StationAnswer::forecastText() const
{
    return Windows1252::toUnicode(forecastBytes());
}

QByteArrayView StationAnswer::forecastBytes() const
{
    const QByteArrayView b = body();
    const qsizetype dateEnd = b.indexOf('\n');
    // With no line feed after the date line, there is no forecast text.
    return dateEnd < 0 ? QByteArrayView() : b.sliced(dateEnd + 1);
}

QString StationAnswer::reportLine() const
{
    return Windows1252::toUnicode(reportBytes());
}

std::optional<QDate> StationAnswer::reportDate() const
{
    if (const auto when = reportDateTime())
        return when->date();
    return std::nullopt;
}

std::optional<QDateTime> StationAnswer::reportDateTime() const
{
    const QByteArrayView b = body();
    constexpr qsizetype DateLength = 16;  // "2026/12/12 11:00"
    // Only the first 16 bytes are parsed, so text after the minutes on the date line does not stop
    // it from reading.
    if (b.size() < DateLength)
        return std::nullopt;
    QDateTime when = QDateTime::fromString(QString::fromLatin1(b.first(DateLength)),
                                           QStringLiteral("yyyy/MM/dd HH:mm"));
    if (!when.isValid())
        return std::nullopt;
    // fromString gives a local time; setTimeSpec relabels the same wall-clock values as UTC
    // instead of converting them.
    when.setTimeSpec(Qt::UTC);
    return when;
}
