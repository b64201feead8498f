// A simulated day of the watch ("Suivi rapproché") with the hourly cycle and
// the forecasts, as the window runs them, against a simulated server behind
// the ServerLinks seam: the clock is injected and moved from one ask to the
// next, nothing sleeps. Reports are observed at :00 and :30 and reach the
// server 2 to 6 minutes later at random, plus 6 special reports a day at
// random times; each day is drawn from its own seed.
//
// Printed: the delay from reaching the server to being shown (median, 95th
// percentile, max; routine and special reports apart) and the requests an
// hour per station, reports and forecasts together, over the day.

#include "fetchcycle.h"
#include "forecastfetch.h"
#include "stations.h"
#include "stationselection.h"
#include "stationwatch.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

struct Publication
{
    QDateTime observedUtc;
    QDateTime reachedUtc;
    bool special = false;
};

// The server's files over the day: each station's reports as they reach it,
// and a forecast every 6 hours.
class SimServer
{
public:
    QDateTime now;
    std::array<QList<Publication>, StationCount> reports;
    std::array<int, StationCount> requests = {};

    QByteArray answer(const QByteArray &request)
    {
        const bool forecast = request.contains("/forecasts/taf/");
        int station = -1;
        for (int s = 0; s < StationCount; ++s) {
            if (request.contains("/" + stationCode(s).toLatin1() + ".TXT"))
                station = s;
        }
        if (station < 0)
            return "HTTP/1.0 404 Not Found\r\n\r\n";
        ++requests[station];
        QByteArray body;
        QDateTime modified;
        if (forecast) {
            // Issued at 23, 05, 11 and 17 h, on the server 5 minutes later.
            const qint64 s = now.toSecsSinceEpoch() - 5 * 60 + 3600;
            const QDateTime issued = QDateTime::fromSecsSinceEpoch(s - s % (6 * 3600) - 3600, Qt::UTC);
            modified = issued.addSecs(5 * 60);
            body = issued.toString(u"yyyy/MM/dd HH:mm").toLatin1() + "\nTAF " + stationCode(station).toLatin1() + ' '
                + issued.toString(u"ddHHmm").toLatin1() + "Z 24010KT 9999 BKN030\n";
        } else {
            const Publication *latest = nullptr;
            for (const Publication &p : reports[station]) {
                if (p.reachedUtc <= now && (!latest || p.reachedUtc > latest->reachedUtc))
                    latest = &p;
            }
            if (!latest)
                return "HTTP/1.0 404 Not Found\r\n\r\n";
            modified = latest->reachedUtc;
            body = latest->observedUtc.toString(u"yyyy/MM/dd HH:mm").toLatin1() + '\n'
                + stationCode(station).toLatin1() + ' ' + latest->observedUtc.toString(u"ddHHmm").toLatin1()
                + "Z AUTO 24010KT 9999 FEW040 08/03 Q1015\n";
        }
        const QByteArray lastModified =
            QLocale::c().toString(modified, u"ddd, dd MMM yyyy HH:mm:ss 'GMT'").toLatin1();
        const qsizetype at = request.indexOf("If-Modified-Since: ");
        if (at >= 0) {
            const QByteArray since = request.mid(at + 19, request.indexOf("\r\n", at) - at - 19);
            if (const auto when = parseHttpDate(since); when && modified <= *when)
                return "HTTP/1.0 304 Not Modified\r\nLast-Modified: " + lastModified + "\r\n\r\n";
        }
        return "HTTP/1.0 200 OK\r\nLast-Modified: " + lastModified + "\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
};

// A connection to the simulated server: ready, then the whole answer and the
// close, each on a pass of the event loop.
class SimLink final : public QObject, public ServerLink
{
public:
    SimLink(ServerLinkEvents events, SimServer *server, QObject *owner)
        : QObject(owner)
        , m_events(std::move(events))
        , m_server(server)
    {
        QMetaObject::invokeMethod(this, [this] {
            if (!m_closed)
                m_events.ready();
        }, Qt::QueuedConnection);
    }
    void write(const QByteArray &bytes) override
    {
        m_answer = m_server->answer(bytes);
        QMetaObject::invokeMethod(this, [this] {
            if (!m_closed)
                m_events.readable();
            if (!m_closed)
                m_events.closed();
        }, Qt::QueuedConnection);
    }
    QByteArray readAll() override { return std::exchange(m_answer, {}); }
    quint16 localPort() const override { return 0; }
    bool boundLocalPort() const override { return false; }
    void close() override
    {
        m_closed = true;
        deleteLater();
    }

private:
    ServerLinkEvents m_events;
    SimServer *m_server = nullptr;
    QByteArray m_answer;
    bool m_closed = false;
};

class SimLinks final : public ServerLinks
{
public:
    explicit SimLinks(SimServer *server) : m_server(server) {}
    ServerLinkHandle open(const ReportServerEndpoint &, quint16, ServerLinkEvents events, QObject *owner) override
    {
        return ServerLinkHandle(new SimLink(std::move(events), m_server, owner));
    }

private:
    SimServer *m_server = nullptr;
};

struct DayResult
{
    QList<double> routineDelays;  // minutes
    QList<double> specialDelays;
    std::array<int, StationCount> requests = {};
    int missed = 0;  // reports never shown
};

DayResult simulateDay(quint32 seed)
{
    QRandomGenerator random(seed);
    const QDateTime dayStart(QDate(2026, 12, 12), QTime(0, 0), Qt::UTC);
    const QDateTime dayEnd = dayStart.addDays(1);
    SimServer server;
    server.now = dayStart;
    for (int station = 0; station < StationCount; ++station) {
        // The report of 23:30 the day before is on the server at the start.
        server.reports[station].append({dayStart.addSecs(-1800), dayStart.addSecs(-1500), false});
        for (QDateTime t = dayStart; t < dayEnd; t = t.addSecs(1800))
            server.reports[station].append({t, t.addSecs(120 + random.bounded(241)), false});
        for (int i = 0; i < 6;) {
            // Away from the routine times and from each other, so that each
            // one is its own file for a while.
            const int minute = 5 + random.bounded(21) + 30 * random.bounded(2);
            const QDateTime t = dayStart.addSecs(3600 * random.bounded(24) + 60 * minute);
            const bool near = std::any_of(server.reports[station].cbegin(), server.reports[station].cend(),
                                          [&t](const Publication &p) { return p.special && qAbs(p.observedUtc.secsTo(t)) < 15 * 60; });
            if (near)
                continue;
            server.reports[station].append({t, t.addSecs(120 + random.bounded(241)), true});
            ++i;
        }
    }

    FetchSettings settings;
    settings.endpoint = ReportServerEndpoint::plain(QStringLiteral("127.0.0.1"), 80);
    settings.links = [&server] { return std::make_unique<SimLinks>(&server); };
    settings.clockUtc = [&server] { return server.now; };
    settings.clock = [&server] { return server.now; };
    settings.todayUtc = [&server] { return server.now.date(); };
    settings.localPort = [] { return quint16(0); };
    settings.tickIntervalMs = 24 * 3600 * 1000;  // ticks are delivered here, one a simulated minute
    settings.ticksPerCycle = 60;
    StationSelection stations;
    FetchCycle cycle(settings, &stations);
    ForecastFetch forecasts(settings);
    StationWatch watch(settings, WatchIntervals{});

    // The first time each report is shown, by either path.
    std::array<std::map<QDateTime, QDateTime>, StationCount> shown;
    const auto show = [&](int station, const FetchedFile &file) {
        shown[station].emplace(file.observedUtc, server.now);
    };
    // The window's wiring.
    QObject::connect(&cycle, &FetchCycle::fileReceived, &watch, &StationWatch::reportSeen);
    QObject::connect(&cycle, &FetchCycle::fileReceived, &cycle, show);
    QObject::connect(&cycle, &FetchCycle::observationReceived, &forecasts,
                     [&forecasts](int station, const StationObservation &) { forecasts.request(station); });
    QObject::connect(&forecasts, &ForecastFetch::fileReceived, &watch, &StationWatch::forecastSeen);
    QObject::connect(&watch, &StationWatch::reportFound, &watch, show);

    const auto settle = [&] {
        while (cycle.isFetching() || forecasts.isFetching() || watch.isFetching())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    cycle.start();
    watch.start();
    settle();
    QDateTime nextTick = dayStart.addSecs(60);
    while (true) {
        const QDateTime ask = watch.nextAskUtc();
        server.now = ask.isValid() ? qMin(ask, nextTick) : nextTick;
        if (server.now >= dayEnd)
            break;
        if (server.now == nextTick) {
            cycle.tick();
            nextTick = nextTick.addSecs(60);
        }
        watch.runDue();
        settle();
    }
    cycle.stop();
    forecasts.stop();
    watch.stop();

    DayResult result;
    result.requests = server.requests;
    for (int station = 0; station < StationCount; ++station) {
        for (const Publication &p : server.reports[station]) {
            if (p.reachedUtc < dayStart || p.reachedUtc.addSecs(15 * 60) > dayEnd)
                continue;  // reached before the start, or too near the end to be sure of
            const auto it = shown[station].find(p.observedUtc);
            if (it == shown[station].end()) {
                ++result.missed;
                continue;
            }
            (p.special ? result.specialDelays : result.routineDelays).append(p.reachedUtc.secsTo(it->second) / 60.0);
        }
    }
    return result;
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype at = qMin(values.size() - 1, qsizetype(p * (values.size() - 1) + 0.5));
    return values[at];
}

void BM_SimulatedDay(benchmark::State &state)
{
    const int days = int(state.range(0));
    DayResult all;
    int requests = 0;
    for (auto _ : state) {
        all = {};
        requests = 0;
        for (int day = 0; day < days; ++day) {
            const DayResult r = simulateDay(quint32(1000 + day));
            all.routineDelays += r.routineDelays;
            all.specialDelays += r.specialDelays;
            all.missed += r.missed;
            for (int n : r.requests)
                requests += n;
        }
    }
    QList<double> delays = all.routineDelays + all.specialDelays;
    const double perHour = double(requests) / (days * 24.0 * StationCount);
    state.counters["median_min"] = percentile(delays, 0.5);
    state.counters["p95_min"] = percentile(delays, 0.95);
    state.counters["max_min"] = percentile(delays, 1.0);
    state.counters["routine_max_min"] = percentile(all.routineDelays, 1.0);
    state.counters["special_max_min"] = percentile(all.specialDelays, 1.0);
    state.counters["requests_per_hour_per_station"] = perHour;
    state.counters["missed"] = all.missed;
    std::printf("simulated days: %d, reports: %lld routine and %lld special\n"
                "delay from the server to the window, minutes: median %.1f, 95th percentile %.1f, max %.1f\n"
                "  routine reports: median %.1f, max %.1f; special reports: median %.1f, max %.1f\n"
                "requests an hour per station (reports and forecasts, the hourly cycle's too): %.1f\n"
                "reports never shown: %d\n",
                days, qlonglong(all.routineDelays.size()), qlonglong(all.specialDelays.size()),
                percentile(delays, 0.5), percentile(delays, 0.95), percentile(delays, 1.0),
                percentile(all.routineDelays, 0.5), percentile(all.routineDelays, 1.0),
                percentile(all.specialDelays, 0.5), percentile(all.specialDelays, 1.0), perHour, all.missed);
}

} // namespace

BENCHMARK(BM_SimulatedDay)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<FetchedFile>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
