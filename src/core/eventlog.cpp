/*
 * Writes one line per event of a CirrolinkCore to an injected writer. The constructor connects
 * once to the core's signals: polling on and off, reports and forecasts taken, fetch failures,
 * bulletins written, signs set and cleared, and board alerts. Each lambda builds French text and
 * passes it to line(). line() stamps the text with the injected UTC clock, bounds the station and
 * the text through PlainText::forDisplay, and encodes the result as UTF-8.
 */
#include "eventlog.h"

#include "cirrolinkcore.h"
#include "fetchfailure.h"
#include "plaintext.h"
#include "signs.h"
#include "stationboard.h"
#include "stationfetch.h"
#include "stations.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Long enough for every sign, short enough that a hostile answer cannot
// flood the log.
constexpr qsizetype LineLimit = 600;

// Day, hour, minute and Z: 13 December at 12:00 UTC gives 131200Z; an invalid time gives "sans
// heure".
QString reportTime(const QDateTime &utc)
{
    return utc.isValid() ? utc.toUTC().toString(u"ddHHmm'Z'") : u"sans heure"_s;
}

// The station a sign's source names, "-" for the program's own signs.
QString signStation(const QString &source)
{
    // Each station's fetch and forecast sign names are compared with the source; any other source,
    // the history's among them, gives "-".
    for (int station = 0; station < StationCount; ++station) {
        if (source == CirrolinkCore::fetchSign(station) || source == CirrolinkCore::forecastSign(station))
            return stationCode(station);
    }
    return u"-"_s;
}

} // namespace

EventLog::EventLog(CirrolinkCore *core, std::function<QDateTime()> clockUtc, Writer write, QObject *parent)
    : QObject(parent)
    , m_clockUtc(std::move(clockUtc))
    , m_write(std::move(write))
{
    // Connections start here, so events emitted before the log exists are not seen;
    // HeadlessService::run replays the signs for that reason.
    follow(core);
}

void EventLog::line(const QString &station, const QString &text)
{
    // The time is taken from the injected clock when the line is written, not from the event, so a
    // test can fix it.
    const QString when = m_clockUtc().toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'");
    // The station field is bounded to 12 characters and the text to LineLimit before the line feed
    // is added.
    const QString whole = when + u' ' + PlainText::forDisplay(station, 12) + u' '
        + PlainText::forDisplay(text, LineLimit) + u'\n';
    m_write(whole.toUtf8());
}

void EventLog::follow(CirrolinkCore *core)
{
    connect(core, &CirrolinkCore::pollingChanged, this, [this, core](bool on) {
        // The watch state is read at the moment polling starts; turning the watch on later is not
        // logged here.
        line(u"-"_s, on ? (core->watchOn() ? u"interrogation démarrée, suivi rapproché"_s
                                           : u"interrogation démarrée"_s)
                        : u"interrogation arrêtée"_s);
    });
    connect(core, &CirrolinkCore::observationTaken, this,
            [this](int, const QString &code, const QDateTime &observedUtc, HistoryKeeper::Outcome kept) {
                const QString what = u"rapport "_s + reportTime(observedUtc);
                // Waiting means the row is held in memory for a later retry; NotKept means no
                // history takes it.
                switch (kept) {
                case HistoryKeeper::Outcome::Written:
                    line(code, what + u" gardé"_s);
                    return;
                case HistoryKeeper::Outcome::Waiting:
                    line(code, what + u" reçu, en attente de l'historique"_s);
                    return;
                case HistoryKeeper::Outcome::NotKept:
                    line(code, what + u" reçu"_s);
                    return;
                }
            });
    connect(core, &CirrolinkCore::forecastTaken, this, [this](int, const QString &code, const QDateTime &writtenUtc) {
        line(code, u"prévision "_s + reportTime(writtenUtc) + u" reçue"_s);
    });
    connect(core, &CirrolinkCore::fetchFailed, this,
            [this](const QString &code, StationFile file, const FetchFailure &failure) {
                // failure.retried adds ", nouvel essai", so a failure that will be tried again
                // reads differently from a final one.
                line(code, (file == StationFile::Report ? u"échec du rapport : "_s : u"échec de la prévision : "_s)
                               + failure.reason() + (failure.retried ? u", nouvel essai"_s : QString()));
            });
    connect(core, &CirrolinkCore::bulletinWritten, this, [this](int station, const QString &path) {
        line(stationCode(station), u"bulletin écrit : "_s + path);
    });
    connect(core->signs(), &Signs::signSet, this,
            [this](const QString &source, const QString &text, const QString &detail) {
                // The history's sign is short for the window; its whole text here.
                const bool whole = source == CirrolinkCore::historySign() && !detail.isEmpty();
                line(signStation(source), u"signe : "_s + (whole ? detail : text));
            });
    connect(core->signs(), &Signs::signCleared, this, [this](const QString &source) {
        line(signStation(source), u"signe levé"_s);
    });
    connect(core->stationBoard(), &StationBoard::alertRaised, this, [this, core](const BoardAlert &alert) {
        const StationBoard *board = core->stationBoard();
        // The alert's station index is checked against the board's current count; a negative or
        // out-of-range index logs "-".
        const QString code = alert.station >= 0 && alert.station < board->count() ? board->card(alert.station).code
                                                                                 : u"-"_s;
        line(code, u"alerte : "_s + alert.text);
    });
}
