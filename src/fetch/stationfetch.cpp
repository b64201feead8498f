#include "stationfetch.h"

#include <QRandomGenerator>
#include <QTimer>

quint16 drawLocalPort()
{
    return quint16(91 + QRandomGenerator::global()->bounded(10));
}

ReportServerEndpoint linkEndpoint(const FetchSettings &settings)
{
    ReportServerEndpoint endpoint = settings.endpoint;
    if (!settings.extraAuthoritiesPem.isEmpty())
        endpoint.extraAuthoritiesPem += '\n' + settings.extraAuthoritiesPem;
    return endpoint;
}

QString FetchedFile::bareLine() const
{
    QString bare = text;
    while (bare.endsWith(u'\n') || bare.endsWith(u'\r'))
        bare.chop(1);
    return bare;
}

bool FetchedFile::dateLineDisagrees() const
{
    return file == StationFile::Report && dateLineUtc.isValid() && observedUtc.isValid()
        && qAbs(dateLineUtc.secsTo(observedUtc)) > StationFetch::DateLineToleranceSecs;
}

namespace {

bool isDigits(QByteArrayView v)
{
    for (char c : v) {
        if (c < '0' || c > '9')
            return false;
    }
    return !v.isEmpty();
}

int number(QByteArrayView v)
{
    int n = 0;
    for (char c : v)
        n = n * 10 + (c - '0');
    return n;
}

QByteArrayView lineWithoutEnd(QByteArrayView line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

constexpr const char *Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char *Days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char *LongDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// "Nov" → 11; 0 when it is no month. The names are case-sensitive, as the
// grammar has them.
int monthOf(QByteArrayView name)
{
    for (int i = 0; i < 12; ++i) {
        if (name == QByteArrayView(Months[i]))
            return i + 1;
    }
    return 0;
}

// "Sun" or "Sunday" → 7 (Qt's numbering); 0 when it is no day.
int dayOf(QByteArrayView name, bool longName)
{
    for (int i = 0; i < 7; ++i) {
        if (name == QByteArrayView(longName ? LongDays[i] : Days[i]))
            return i + 1;
    }
    return 0;
}

std::optional<QTime> clockTime(QByteArrayView v)
{
    // "08:49:37"
    if (v.size() != 8 || v[2] != ':' || v[5] != ':')
        return std::nullopt;
    const QByteArrayView h = v.first(2), m = v.sliced(3, 2), s = v.sliced(6, 2);
    if (!isDigits(h) || !isDigits(m) || !isDigits(s))
        return std::nullopt;
    const QTime t(number(h), number(m), number(s));
    return t.isValid() ? std::optional(t) : std::nullopt;
}

// A date with its day name: "Sat, 13 Dec 2026" is no date.
std::optional<QDateTime> utcMoment(int weekday, int year, int month, int day, std::optional<QTime> time)
{
    const QDate date(year, month, day);
    if (!date.isValid() || !time || date.dayOfWeek() != weekday)
        return std::nullopt;
    return QDateTime(date, *time, Qt::UTC);
}

QList<QByteArrayView> words(QByteArrayView v)
{
    QList<QByteArrayView> out;
    qsizetype i = 0;
    while (i < v.size()) {
        while (i < v.size() && v[i] == ' ')
            ++i;
        const qsizetype start = i;
        while (i < v.size() && v[i] != ' ')
            ++i;
        if (i > start)
            out.append(v.sliced(start, i - start));
    }
    return out;
}

} // namespace

std::optional<QDateTime> parseHttpDate(QByteArrayView value)
{
    value = value.trimmed();
    // Each form is read at fixed places, so no CR, LF or tab can hide in a
    // date that reads.
    const auto at = [&value](qsizetype from, qsizetype n) { return value.sliced(from, n); };
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    if (value.size() == 29 && at(3, 2) == ", " && value[7] == ' ' && value[11] == ' ' && value[16] == ' '
        && at(25, 4) == " GMT" && isDigits(at(5, 2)) && isDigits(at(12, 4)))
        return utcMoment(dayOf(at(0, 3), false), number(at(12, 4)), monthOf(at(8, 3)), number(at(5, 2)),
                         clockTime(at(17, 8)));
    // "Sun Nov  6 08:49:37 1994": a one-digit day after two blanks.
    if (value.size() == 24 && value[3] == ' ' && value[7] == ' ' && value[10] == ' ' && value[19] == ' '
        && (value[8] == ' ' || isDigits(at(8, 1))) && isDigits(at(9, 1)) && isDigits(at(20, 4)))
        return utcMoment(dayOf(at(0, 3), false), number(at(20, 4)), monthOf(at(4, 3)),
                         number(value[8] == ' ' ? at(9, 1) : at(8, 2)), clockTime(at(11, 8)));
    // "Sunday, 06-Nov-94 08:49:37 GMT": a two-digit year is of this century.
    const qsizetype comma = value.indexOf(", ");
    if (comma >= 6 && comma <= 9 && value.size() == comma + 24) {
        const QByteArrayView rest = value.sliced(comma + 2);
        if (rest[2] == '-' && rest[6] == '-' && rest[9] == ' ' && rest.sliced(18) == " GMT"
            && isDigits(rest.first(2)) && isDigits(rest.sliced(7, 2)))
            return utcMoment(dayOf(value.first(comma), true), 2000 + number(rest.sliced(7, 2)),
                             monthOf(rest.sliced(3, 3)), number(rest.first(2)), clockTime(rest.sliced(10, 8)));
    }
    return std::nullopt;
}

QByteArray imfFixdate(const QDateTime &when)
{
    const QDateTime utc = when.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    if (!d.isValid() || d.year() < 1 || d.year() > 9999)
        return {};
    QByteArray out;
    out += Days[d.dayOfWeek() - 1];
    out += ", " + QByteArray::number(d.day()).rightJustified(2, '0') + ' ' + Months[d.month() - 1] + ' '
        + QByteArray::number(d.year()).rightJustified(4, '0') + ' '
        + QByteArray::number(t.hour()).rightJustified(2, '0') + ':'
        + QByteArray::number(t.minute()).rightJustified(2, '0') + ':'
        + QByteArray::number(t.second()).rightJustified(2, '0') + " GMT";
    return out;
}

QByteArray fixedHttpDate(QByteArrayView value)
{
    const auto when = parseHttpDate(value);
    return when ? imfFixdate(*when) : QByteArray();
}

std::optional<qint64> retryAfterSeconds(QByteArrayView value, const QDateTime &nowUtc)
{
    value = value.trimmed();
    if (isDigits(value))
        return value.size() > 9 ? qint64(999999999) : qint64(number(value));
    if (const auto when = parseHttpDate(value))
        return qMax<qint64>(0, nowUtc.secsTo(*when));
    return std::nullopt;
}

bool isReadableReportLine(QByteArrayView reportLine)
{
    for (char c : lineWithoutEnd(reportLine)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e)
            return false;
    }
    return true;
}

bool isReadableForecast(QByteArrayView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n' || byte == '\t' || (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            continue;
        if (byte < 0x20 || byte > 0x7e)
            return false;
    }
    return true;
}

std::optional<QDateTime> reportOwnTime(QByteArrayView reportLine, const QDateTime &reference)
{
    // The second group: "121130Z".
    const QList<QByteArrayView> w = words(lineWithoutEnd(reportLine));
    if (w.size() < 2 || !reference.isValid())
        return std::nullopt;
    const QByteArrayView group = w[1];
    if (group.size() != 7 || group[6] != 'Z' || !isDigits(group.first(6)))
        return std::nullopt;
    const int day = number(group.first(2));
    const QTime time(number(group.sliced(2, 2)), number(group.sliced(4, 2)));
    if (!time.isValid() || day < 1 || day > 31)
        return std::nullopt;
    // The nearest moment with that day, from two months back to a few days
    // ahead: "302355Z" read on the 1st belongs to the month before, "291200Z"
    // read on 1 March to January when February has no 29th.
    const QDate ref = reference.toUTC().date();
    std::optional<QDateTime> best;
    for (int shift = -2; shift <= 1; ++shift) {
        const QDate month = QDate(ref.year(), ref.month(), 1).addMonths(shift);
        const QDate date(month.year(), month.month(), day);
        if (!date.isValid())
            continue;
        const QDateTime candidate(date, time, Qt::UTC);
        if (reference.secsTo(candidate) > 3 * 86400)
            continue;
        if (!best || qAbs(candidate.secsTo(reference)) < qAbs(best->secsTo(reference)))
            best = candidate;
    }
    return best;
}

StationFetch::StationFetch(FetchSettings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("StationFetch"));
    RappeMetarlAuto = new QTimer(this);
    RappeMetarlAuto->setObjectName(QStringLiteral("RappeMetarlAuto"));
    RappeMetarlAuto->setInterval(m_settings.retryIntervalMs);
    connect(RappeMetarlAuto, &QTimer::timeout, this, &StationFetch::onRetryTimer);

    // Either guard drops an answer that does not end: the first counts
    // silence, the second the whole answer.
    const auto guard = [this](const char *name, int intervalMs, const QString &detail) {
        auto *timer = new QTimer(this);
        timer->setObjectName(QString::fromLatin1(name));
        timer->setSingleShot(true);
        timer->setInterval(intervalMs);
        connect(timer, &QTimer::timeout, this,
                [this, detail] { failAnswer(FetchFailure::Kind::Incomplete, detail); });
        return timer;
    };
    m_answerGuard = guard("answerGuard", m_settings.answerTimeoutMs,
                          QStringLiteral("no byte for %1 ms").arg(m_settings.answerTimeoutMs));
    m_answerCap = guard("answerCap", m_settings.answerCapMs,
                        QStringLiteral("not ended after %1 ms").arg(m_settings.answerCapMs));
}

StationFetch::~StationFetch()
{
    closeLink();
}

QByteArray StationFetch::requestBytes(const ReportServerEndpoint &endpoint, const Request &request)
{
    QByteArray bytes = request.file == StationFile::Report ? stationRequest(endpoint, request.code)
                                                            : forecastRequest(endpoint, request.code);
    // The plain shape of the hourly cycle stays byte for byte: the watch's
    // lines go before the blank line that ends the request.
    QByteArray extra;
    // Only a date the program wrote itself goes out: whatever else came from
    // the server cannot add a line to the request.
    if (const QByteArray since = fixedHttpDate(request.ifModifiedSince); !since.isEmpty())
        extra += "If-Modified-Since: " + since + "\r\n";
    if (request.identify)
        extra += "User-Agent: Cirrolink/" CIRROLINK_VERSION "\r\n";
    if (!extra.isEmpty())
        bytes.insert(bytes.size() - 2, extra);
    return bytes;
}

void StationFetch::start(const Request &request, int retries)
{
    m_request = request;
    m_retries = retries;
    m_answerFailures = 0;
    m_active = true;
    attempt(m_request.bindLocalPort);
}

void StationFetch::retarget(const QString &code)
{
    m_request.code = code;
}

void StationFetch::stop()
{
    closeLink();
    stopTimers();
    RappeMetarlAuto->stop();
    m_active = false;
    ++m_attempt;
}

void StationFetch::attempt(bool bindLocalPort)
{
    ++m_attempt;
    m_failureReported = false;
    m_answerBegun = false;
    // A forecast runs over several lines: without an announced length only
    // the server's close ends it, and a cut one is tried again as a cut
    // report is.
    m_answer.clear(m_request.file == StationFile::Report ? StationAnswer::Framing::ReportLine
                                                         : StationAnswer::Framing::Close);
    stopTimers();
    closeLink();
    RappeMetarlAuto->start();
    emit attemptStarted();
    if (!m_active)
        return;  // stopped by a handler of attemptStarted
    if (!m_links)
        m_links = m_settings.links();
    // The local port is drawn from 91..100. Where that port cannot be had (an
    // unprivileged user, a port in use) the system chooses one.
    ServerLinkEvents events;
    events.ready = [this] { onReady(); };
    events.readable = [this] { onReadable(); };
    events.closed = [this] { onClosed(); };
    events.failed = [this](const LinkFailure &f) { onLinkFailed(f); };
    m_link = m_links->open(linkEndpoint(m_settings), bindLocalPort ? m_settings.localPort() : 0, std::move(events),
                           this);
    m_boundLocalPort = m_link->boundLocalPort();
}

void StationFetch::onReady()
{
    if (!m_active)
        return;
    m_localPort = m_link->localPort();
    m_link->write(requestBytes(m_settings.endpoint, m_request));
    RappeMetarlAuto->stop();
    m_awaitingAnswer = true;
    m_answerGuard->start();
    m_answerCap->start();
    emit requestSent();
}

void StationFetch::onRetryTimer()
{
    if (!m_failureReported) {
        FetchFailure failure;
        failure.kind = FetchFailure::Kind::Timeout;
        report(failure, true);
        if (!m_active)
            return;  // the limit of tries is reached
    }
    closeLink();
    ++m_retries;
    emit aboutToRetry();
    if (!m_active)
        return;
    attempt(m_request.bindLocalPort);
    emit retrying();
}

void StationFetch::onLinkFailed(const LinkFailure &linkFailure)
{
    if (!m_active)
        return;
    if (m_awaitingAnswer) {
        // The close that ends every answer is read by onClosed; any other
        // failure while the answer comes cuts it.
        if (!linkFailure.serverClosed)
            onClosed();
        return;
    }
    // A drawn port that binds but cannot connect (a connection to the same
    // server from that port still closing) is tried once more from any port.
    const quint64 attemptNo = m_attempt;
    if (m_boundLocalPort && linkFailure.portTrouble) {
        m_boundLocalPort = false;
        // Not from inside the connection's own event: the next pass of the loop.
        QMetaObject::invokeMethod(this, [this, attemptNo] {
            if (attemptNo != m_attempt || !m_active || m_awaitingAnswer)
                return;
            closeLink();
            ServerLinkEvents events;
            events.ready = [this] { onReady(); };
            events.readable = [this] { onReadable(); };
            events.closed = [this] { onClosed(); };
            events.failed = [this](const LinkFailure &f) { onLinkFailed(f); };
            m_link = m_links->open(linkEndpoint(m_settings), 0, std::move(events), this);
        }, Qt::QueuedConnection);
        return;
    }
    // The connection was not made: say why at once, free it and its local
    // port, and let the retry timer, still armed, try again. A refused
    // certificate is told once: the failed handshake that follows says
    // nothing more.
    report(linkFailure.fetchFailure(), true);
    QMetaObject::invokeMethod(this, [this, attemptNo] {
        if (attemptNo == m_attempt && !m_awaitingAnswer)
            closeLink();
    }, Qt::QueuedConnection);
}

void StationFetch::onReadable()
{
    if (!m_awaitingAnswer) {
        m_link->readAll();
        return;
    }
    // A slow but live server keeps its answer: the guard counts silence.
    m_answerGuard->start();
    const QByteArray bytes = m_link->readAll();
    m_answerBegun = m_answerBegun || !bytes.isEmpty();
    handle(m_answer.append(bytes));
}

void StationFetch::onClosed()
{
    if (!m_awaitingAnswer)
        return;
    // Bytes that came with the close are read first.
    const QByteArray bytes = m_link->readAll();
    m_answerBegun = m_answerBegun || !bytes.isEmpty();
    StationAnswer::State state = m_answer.append(bytes);
    if (state == StationAnswer::State::Incomplete)
        state = m_answer.serverClosed();
    handle(state);
}

void StationFetch::handle(StationAnswer::State state)
{
    switch (state) {
    case StationAnswer::State::Incomplete:
        return;
    case StationAnswer::State::Complete:
        finishAnswer();
        return;
    case StationAnswer::State::TooLarge:
        failAnswer(FetchFailure::Kind::TooLarge);
        return;
    case StationAnswer::State::ClosedEarly:
        failAnswer(FetchFailure::Kind::Incomplete, QStringLiteral("closed before the header end"));
        return;
    case StationAnswer::State::Cut:
        failAnswer(FetchFailure::Kind::Incomplete, QStringLiteral("closed before the body end"));
        return;
    }
}

void StationFetch::failAnswer(FetchFailure::Kind kind, const QString &detail)
{
    closeLink();
    stopTimers();
    // Tried again like a connection that was not made.
    RappeMetarlAuto->start();
    FetchFailure failure;
    failure.kind = kind;
    failure.detail = detail;
    // "réponse trop longue" three times for Nancy: its file is at fault,
    // not the server, and Frescaty and Ochey wait behind it. A request with
    // a limit of its own (a forecast's) keeps to that one.
    if (m_answerBegun)
        ++m_answerFailures;
    report(failure, m_request.maxRetries != Unlimited || m_answerFailures < AnswerFailuresInARow);
}

void StationFetch::report(FetchFailure failure, bool retriable)
{
    // One try, one sign: the handshake error that follows a refused
    // certificate says nothing more.
    if (m_failureReported)
        return;
    m_failureReported = true;
    failure.retries = m_retries;
    failure.retried = retriable && (m_request.maxRetries == Unlimited || m_retries < m_request.maxRetries);
    if (!failure.retried) {
        // Given up: nothing of this fetch is left running.
        closeLink();
        stopTimers();
        RappeMetarlAuto->stop();
        m_active = false;
    }
    emit failed(failure);
}

namespace {

// What a complete answer that is not the file asked for says instead, in
// French for the sign, its first line as the server wrote it for the tool tip.
FetchFailure notTheFile(const StationAnswer &answer, StationAnswer::Content content, StationFile file,
                        const QString &code)
{
    using Content = StationAnswer::Content;
    FetchFailure failure;
    failure.kind = FetchFailure::Kind::Unexpected;
    switch (content) {
    case Content::Report:
        break;
    case Content::NoObservation:
        failure.kind = FetchFailure::Kind::NoObservation;
        failure.detail = answer.reportLine().trimmed();
        break;
    case Content::Refused:
        if (answer.statusCode() == 404) {
            failure.kind = FetchFailure::Kind::NotFound;
        } else if (answer.statusCode() < 0) {
            failure.precision = QStringLiteral("pas une réponse HTTP");
        } else {
            failure.precision = QStringLiteral("statut %1").arg(answer.statusCode());
        }
        failure.detail = answer.statusLine();
        break;
    case Content::Empty:
        failure.precision = QStringLiteral("fichier vide");
        break;
    case Content::NoReportLine:
        failure.precision = file == StationFile::Report ? QStringLiteral("pas de ligne de rapport")
                                                        : QStringLiteral("pas une prévision de %1").arg(code);
        break;
    case Content::OtherStation:
        if (file == StationFile::Report) {
            failure.precision = QStringLiteral("pas un rapport de %1").arg(code);
            failure.detail = answer.reportLine().trimmed();
        } else {
            failure.precision = QStringLiteral("pas une prévision de %1").arg(code);
            failure.detail = answer.statusLine();
        }
        break;
    }
    return failure;
}

} // namespace

void StationFetch::finishAnswer()
{
    closeLink();
    stopTimers();
    RappeMetarlAuto->stop();
    const QDateTime now = m_settings.clockUtc();
    const int status = m_answer.statusCode();
    if (status == 304 && !m_request.ifModifiedSince.isEmpty()) {
        m_active = false;
        emit notModified();
        return;
    }
    const bool isReport = m_request.file == StationFile::Report;
    const StationAnswer::Content content =
        isReport ? m_answer.content(m_request.code) : m_answer.forecastContent(m_request.code);
    // A forecast that says "NIL" is still the station's forecast, told as it is.
    const bool isFile = content == StationAnswer::Content::Report
        || (!isReport && content == StationAnswer::Content::NoObservation);
    if (!isFile) {
        FetchFailure failure = notTheFile(m_answer, content, m_request.file, m_request.code);
        if (status == 429 || status == 503) {
            if (const auto wait = retryAfterSeconds(m_answer.headerValue("Retry-After"), now))
                failure.retryAfterSecs = *wait;
        }
        report(failure, false);
        return;
    }

    FetchedFile file;
    file.file = m_request.file;
    file.code = m_request.code;
    file.fetchedUtc = now;
    file.lastModified = m_answer.headerValue("Last-Modified");
    file.dateLineUtc = m_answer.reportDateTime().value_or(QDateTime());
    if (isReport) {
        const QByteArrayView line = m_answer.reportBytes();
        // Binary junk after the station code is no report: never decoded,
        // shown or kept.
        if (!isReadableReportLine(line)) {
            FetchFailure failure;
            failure.kind = FetchFailure::Kind::Unreadable;
            report(failure, false);
            return;
        }
        const QDateTime reference = file.dateLineUtc.isValid() ? file.dateLineUtc : now;
        file.observedUtc = reportOwnTime(line, reference).value_or(file.dateLineUtc);
        // "122355Z" fetched at 12:30 on the 12th: a report ahead of the
        // clock would stay the latest for ever, even after a restart.
        if (file.observedUtc.isValid() && now.secsTo(file.observedUtc) > FutureToleranceSecs) {
            FetchFailure failure;
            failure.kind = FetchFailure::Kind::FutureTime;
            failure.detail = m_answer.reportLine().trimmed();
            report(failure, false);
            return;
        }
        file.text = m_answer.reportLine();
    } else {
        // ESC, NUL or C1 controls in a forecast would show as boxes on the
        // card, or worse: nothing of it is kept or shown, as for a report.
        if (!isReadableForecast(m_answer.forecastBytes())) {
            FetchFailure failure;
            failure.kind = FetchFailure::Kind::UnreadableForecast;
            report(failure, false);
            return;
        }
        file.observedUtc = file.dateLineUtc;
        file.text = m_answer.forecastText();
    }
    m_active = false;
    emit received(file);
}

void StationFetch::stopTimers()
{
    m_answerGuard->stop();
    m_answerCap->stop();
}

void StationFetch::closeLink()
{
    m_awaitingAnswer = false;
    // Nothing the old connection still says reaches the fetch.
    m_link.reset();
}
