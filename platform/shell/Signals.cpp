/*
 * Turns three termination signals into a callback on the event loop: the signal handler writes one
 * byte into a socket pair, and a notifier on the other end reads it and runs the callback.
 */
#include "Signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace shell {

namespace {

int wakeFds[2] = {-1, -1};

// Only async-signal-safe work here: one byte to the event loop.
void onSignal(int)
{
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFds[0], &b, 1);
}

} // namespace

void onTerminationSignal(std::function<void()> handler)
{
    // A second call returns here and the first handler stays; if socketpair fails, the signals
    // keep their previous action.
    if (wakeFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeFds) != 0)
        return;
    auto* notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler = std::move(handler)] {
        char b;
        [[maybe_unused]] const ssize_t n = ::read(wakeFds[1], &b, 1);
        handler();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

} // namespace shell
