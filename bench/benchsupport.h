// What the benchmarks of the whole window share: the stand-in report server
// as a process of its own (its CPU time is not the program's), a free
// loopback port, the process's CPU time, and the offscreen platform.

#pragma once

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QStringList>
#include <QTcpServer>

#include <ctime>

namespace BenchSupport {

inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Starts the stand-in serving `directory` on `port`; true once it listens.
inline bool startServer(QProcess &server, const QString &program, quint16 port, const QString &directory,
                        const QStringList &extra = {})
{
    server.start(program, QStringList{QStringLiteral("--port"), QString::number(port), QStringLiteral("--dir"),
                                      directory} + extra);
    return server.waitForStarted() && server.waitForReadyRead(5000);
}

inline double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Before the QApplication: the offscreen platform unless one is named.
inline void offscreenUnlessNamed()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Runs the benchmarks asked for, then stops the stand-in.
inline int runBenchmarks(int &argc, char **argv, QProcess &server)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.kill();
    server.waitForFinished();
    return 0;
}

} // namespace BenchSupport
