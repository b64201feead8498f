/*
 * Runs the core without a window. The constructor builds a CirrolinkCore and an EventLog on the
 * same UTC clock. run() then logs a start line, replays the signs the core raised while it was
 * being built, selects the bulletin's station, opens the history and starts polling. stop() shuts
 * the core down and logs it.
 */
#include "headlessservice.h"

#include "cirrolinkcore.h"
#include "eventlog.h"
#include "signs.h"

using namespace Qt::Literals::StringLiterals;

HeadlessService::HeadlessService(CoreOptions options, int station, std::function<void(const QByteArray &)> writeLog,
                                 QObject *parent)
    : QObject(parent)
    , m_station(station)
{
    // Copied before options is moved into the core.
    const auto clockUtc = options.fetch.clockUtc;
    m_core = new CirrolinkCore(std::move(options), this);
    m_log = new EventLog(m_core, clockUtc, std::move(writeLog), this);
}

HeadlessService::~HeadlessService() = default;

void HeadlessService::run()
{
    m_log->line(u"-"_s, u"Cirrolink " CIRROLINK_VERSION " sans écran, bulletin dans "_s
                             + m_core->options().bulletinDirectory);
    // What the core said before the log was there to hear it.
    const QMap<QString, Signs::Sign> &said = m_core->signs()->all();
    for (auto it = said.cbegin(); it != said.cend(); ++it)
        m_log->line(u"-"_s, u"signe : "_s + it->text);
    // The station is chosen before the history opens and polling starts.
    m_core->selectStation(m_station);
    m_core->openStore();
    m_core->start();
}

void HeadlessService::stop()
{
    m_core->shutdown();
    m_log->line(u"-"_s, u"arrêt, historique fermé"_s);
}
