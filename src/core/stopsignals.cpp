/*
 * Routes SIGTERM and SIGINT through a Unix socket pair. The handler writes the signal's number as
 * one byte into one end. A notifier on the other end wakes the event loop, which reads the byte
 * and emits stopRequested with it.
 */
#include "stopsignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler may touch nothing but this descriptor: write(2) is safe in a
// signal handler, a Qt call is not.
int pairOf[2] = {-1, -1};

void onStopSignal(int signalNumber)
{
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(pairOf[0], &byte, 1);
}

} // namespace

StopSignals::StopSignals(QObject *parent) : QObject(parent)
{
    // If the pair cannot be made, no handler is installed, m_notifier stays null and isWatching()
    // reports false.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pairOf) != 0)
        return;
    m_notifier = new QSocketNotifier(pairOf[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::readSignal);
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls the signal interrupts resume instead of failing.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

StopSignals::~StopSignals()
{
    if (!m_notifier)
        return;
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    ::close(pairOf[0]);
    ::close(pairOf[1]);
    pairOf[0] = pairOf[1] = -1;
}

void StopSignals::readSignal()
{
    unsigned char byte = 0;
    if (::read(pairOf[1], &byte, 1) == 1)
        emit stopRequested(byte);
}
