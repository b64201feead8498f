#include "stationanswer.h"

#include "windows1252.h"

#include <QDateTime>

namespace {

constexpr qsizetype DateLineLength = 17;  // "2026/12/12 11:00" and its line feed
constexpr QByteArrayView HeaderEnd("\r\n\r\n");

} // namespace

void StationAnswer::clear()
{
    m_bytes.clear();
    m_headerEnd = -1;
    m_state = State::Incomplete;
}

StationAnswer::State StationAnswer::append(QByteArrayView bytes)
{
    if (m_state != State::Incomplete)
        return m_state;
    if (m_bytes.size() + bytes.size() > SizeLimit) {
        m_bytes.clear();
        return m_state = State::TooLarge;
    }
    const qsizetype searchFrom = qMax<qsizetype>(0, m_bytes.size() - 3);
    m_bytes.append(bytes);
    if (m_headerEnd < 0)
        m_headerEnd = m_bytes.indexOf(HeaderEnd, searchFrom);
    return m_state = judge();
}

StationAnswer::State StationAnswer::serverClosed()
{
    if (m_state == State::Incomplete)
        m_state = m_headerEnd < 0 ? State::ClosedEarly : State::Complete;
    return m_state;
}

StationAnswer::State StationAnswer::judge() const
{
    if (m_headerEnd < 0)
        return State::Incomplete;
    // A refusal (404, a redirect) is known from its status line alone.
    if (!isSuccess())
        return State::Complete;
    const QByteArrayView b = body();
    if (b.size() > DateLineLength && b.sliced(DateLineLength).contains('\n'))
        return State::Complete;
    return State::Incomplete;
}

QByteArrayView StationAnswer::body() const
{
    if (m_headerEnd < 0)
        return {};
    return QByteArrayView(m_bytes).sliced(m_headerEnd + HeaderEnd.size());
}

QString StationAnswer::statusLine() const
{
    const qsizetype end = m_bytes.indexOf("\r\n");
    return Windows1252::toUnicode(QByteArrayView(m_bytes).first(end < 0 ? m_bytes.size() : end));
}

int StationAnswer::statusCode() const
{
    // "HTTP/1.0 200 OK": a version, one blank, three digits, then a blank or the end.
    const QString line = statusLine();
    if (!line.startsWith(u"HTTP/") || line.size() < 12)
        return -1;
    const qsizetype blank = line.indexOf(u' ');
    if (blank < 0 || line.size() < blank + 4)
        return -1;
    const QStringView code = QStringView(line).sliced(blank + 1, 3);
    if (line.size() > blank + 4 && line[blank + 4] != u' ')
        return -1;
    bool ok = false;
    const int value = code.toInt(&ok);
    return ok && code[0].isDigit() ? value : -1;
}

bool StationAnswer::isSuccess() const
{
    const int code = statusCode();
    return code >= 200 && code <= 299;
}

QString StationAnswer::reportLine() const
{
    const QByteArrayView b = body();
    return b.size() > DateLineLength ? Windows1252::toUnicode(b.sliced(DateLineLength)) : QString();
}

std::optional<QDate> StationAnswer::reportDate() const
{
    const QByteArrayView b = body();
    if (b.size() < DateLineLength - 1)
        return std::nullopt;
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(b.first(DateLineLength - 1)),
                                                 QStringLiteral("yyyy/MM/dd HH:mm"));
    if (!when.isValid())
        return std::nullopt;
    return when.date();
}
