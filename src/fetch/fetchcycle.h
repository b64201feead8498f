#pragma once

#include "fetchfailure.h"
#include "fetchsettings.h"
#include "stationfetch.h"

#include <QDateTime>
#include <QObject>

class QTimer;
class StationSelection;
struct MetarReport;

// A station's report as it came: the report line, the moment it was observed
// (its own day and time), and the moment the answer was complete (both UTC).
struct StationObservation
{
    QString reportLine;
    QDateTime observedUtc;  // invalid when neither the report nor its file says
    QDateTime fetchedUtc;
    // The file's date line, when it is more than an hour from the report's
    // own time; invalid otherwise.
    QDateTime disagreeingDateLineUtc;
};

// The observation of a fetched report file.
StationObservation observationOf(const FetchedFile &file);
// The report of a fetched report file, decoded against its own month.
MetarReport decodedReport(const FetchedFile &file, QDate todayUtc);

// The fetch cycle: Start fetches the station at the cursor and the ones after
// it, one at a time, then waits; every hour (counted from the previous cycle's
// start) a new cycle begins at station 0. A connection not made within the
// retry interval is tried again, without limit, until Stop.
//
// One fetch is one StationFetch of the station's report file. A refusal (404,
// a redirect) is reported and the cycle moves on; an answer that never
// completes is dropped and the station tried again.
class FetchCycle : public QObject
{
    Q_OBJECT

public:
    // `stations` holds the cursor the cycle starts from and moves; it must
    // outlive the cycle.
    FetchCycle(FetchSettings settings, StationSelection *stations, QObject *parent = nullptr);
    ~FetchCycle() override;

    void start();
    void stop();

    // Starts one fetch of the station at the cursor, dropping any under way.
    void Connect();

    // One beat of Timer1: the light, the hour's count and the hourly start.
    // Tests deliver beats themselves rather than wait for them.
    void tick();

    bool isFetching() const { return m_fetching; }
    qint16 tickCount() const { return m_tickCount; }
    quint16 localPort() const;

signals:
    void callStarted(const QDateTime &when, int station);
    void requestSent(int station);
    void reportReady(const MetarReport &report, int station);
    // Sent just before reportReady, with the report as received.
    void observationReceived(int station, const StationObservation &observation);
    // The file as it came, before both of the above.
    void fileReceived(int station, const FetchedFile &file);
    // The fetch of a station gave no report: `failure.retried` tells whether
    // it is tried again or the cycle moved on.
    void fetchFailed(int station, const FetchFailure &failure);
    void retrying(int station);
    void ticked();
    void cycleEnded();

private:
    void connectStation(int retries);
    void onReceived(const FetchedFile &file);
    void onFailed(const FetchFailure &failure);
    void rotate(int station);

    FetchSettings m_settings;
    StationSelection *m_stations = nullptr;
    QTimer *Timer1 = nullptr;
    StationFetch *m_fetch = nullptr;
    qint16 m_tickCount = 0;
    int m_station = 0;
    bool m_fetching = false;
};
