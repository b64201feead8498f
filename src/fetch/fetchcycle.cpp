#include "fetchcycle.h"

#include "decodemetar.h"
#include "stations.h"
#include "stationselection.h"

#include <QTimer>

#include <limits>

StationObservation observationOf(const FetchedFile &file)
{
    StationObservation o;
    o.reportLine = file.bareLine();
    o.observedUtc = file.observedUtc;
    o.fetchedUtc = file.fetchedUtc;
    if (file.dateLineDisagrees())
        o.disagreeingDateLineUtc = file.dateLineUtc;
    return o;
}

MetarReport decodedReport(const FetchedFile &file, QDate todayUtc)
{
    // The decoder takes the day from the report and the month from its
    // reference: the report's own moment where it reads, so that a
    // "302355Z" under a date line of the 1st stays in the month before.
    QDate reference = todayUtc;
    if (file.dateLineUtc.isValid())
        reference = file.dateLineUtc.date();
    if (file.dateLineDisagrees())
        reference = file.observedUtc.date();
    return DecodeMetar(file.text, reference);
}

FetchCycle::FetchCycle(FetchSettings settings, StationSelection *stations, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_stations(stations)
{
    setObjectName(QStringLiteral("FetchCycle"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(m_settings.tickIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &FetchCycle::tick);

    m_fetch = new StationFetch(m_settings, this);
    connect(m_fetch, &StationFetch::attemptStarted, this, [this] { emit callStarted(m_settings.clock(), m_station); });
    connect(m_fetch, &StationFetch::requestSent, this, [this] { emit requestSent(m_station); });
    connect(m_fetch, &StationFetch::received, this, &FetchCycle::onReceived);
    connect(m_fetch, &StationFetch::failed, this, &FetchCycle::onFailed);
    // A try again asks for the station at the cursor, as a new call does: a
    // station picked meanwhile is the one asked for.
    connect(m_fetch, &StationFetch::aboutToRetry, this, [this] {
        m_station = m_stations->cursor();
        m_fetch->retarget(stationCode(m_station));
    });
    connect(m_fetch, &StationFetch::retrying, this, [this] { emit retrying(m_station); });
}

FetchCycle::~FetchCycle() = default;

void FetchCycle::start()
{
    m_tickCount = 0;
    Timer1->start();
    connectStation(0);
}

void FetchCycle::stop()
{
    m_fetch->stop();
    Timer1->stop();
    m_fetching = false;
}

quint16 FetchCycle::localPort() const
{
    return m_fetch->localPort();
}

void FetchCycle::Connect()
{
    // The tries of a station still under way go on counting; a new cycle's
    // first station starts from none.
    connectStation(m_fetching ? m_fetch->retries() : 0);
}

void FetchCycle::connectStation(int retries)
{
    // The station is fixed now: a selection that moves the cursor meanwhile
    // does not change which station the answer belongs to.
    m_station = m_stations->cursor();
    m_fetching = true;
    StationFetch::Request request;
    request.file = StationFile::Report;
    request.code = stationCode(m_station);
    request.bindLocalPort = true;
    m_fetch->start(request, retries);
}

void FetchCycle::onReceived(const FetchedFile &file)
{
    const int station = m_station;
    emit fileReceived(station, file);
    emit observationReceived(station, observationOf(file));
    emit reportReady(decodedReport(file, m_settings.todayUtc()), station);
    if (m_fetching)
        rotate(station);
}

void FetchCycle::onFailed(const FetchFailure &failure)
{
    const int station = m_station;
    emit fetchFailed(station, failure);
    // Nothing of a refused answer is decoded or shown as data; the next
    // cycle asks again.
    if (!failure.retried && m_fetching)
        rotate(station);
}

void FetchCycle::rotate(int station)
{
    if (station >= StationCount - 1) {
        m_stations->setCursor(0);
        m_fetching = false;
        emit cycleEnded();
        return;
    }
    m_stations->setCursor(station + 1);
    connectStation(0);
}

void FetchCycle::tick()
{
    emit ticked();
    if (m_tickCount < std::numeric_limits<qint16>::max())
        ++m_tickCount;
    // A cycle still fetching station 1 or 2 finishes first; one stuck at
    // station 0 starts again.
    if (m_tickCount >= m_settings.ticksPerCycle && (!m_fetching || m_station == 0)) {
        m_stations->setCursor(0);
        Connect();
        m_tickCount = 0;
    }
}
