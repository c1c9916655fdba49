/*
 * Carries a termination signal from the handler to the Qt event loop through one process-wide
 * socket pair. The pair has to be open before a handler is installed, because the handler writes
 * to it without checking the descriptor. The write end also marks that setup was done, so a later
 * call returns early.
 */
#include "ui/shell/TerminationSignals.h"

#include "support/Log.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace quillbay {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// [0] is written by the handler, [1] read on the event loop.
int signalSockets[2] = {-1, -1};

void handleTerminationSignal(int signal) {
    // write() may change errno, and the code that was interrupted may be about to read its own
    // value.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // Non-blocking: with the buffer full a quit is pending anyway.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

bool quitOnTerminationSignals(QObject* context, std::function<void()> quit) {
    // A second call keeps the first callback and drops its own `quit`.
    if (signalSockets[0] >= 0)
        return true;
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sockets) != 0) {
        log().error("No quit on termination signals: socketpair failed: {}", std::strerror(errno));
        return false;
    }
    signalSockets[0] = sockets[0];
    signalSockets[1] = sockets[1];
    auto* notifier = new QSocketNotifier(sockets[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [quit = std::move(quit)] {
        unsigned char byte = 0;
        // Several bytes may wait behind one activation; the non-blocking read ends the loop once
        // the buffer is empty.
        while (::read(signalSockets[1], &byte, 1) == 1) {
            log().info("Quitting on signal {}", strsignal(byte));
            quit();
        }
    });
    struct sigaction action {};
    action.sa_handler = handleTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Restartable system calls resume after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    bool installed = true;
    for (const int signal : kSignals)
        if (::sigaction(signal, &action, nullptr) != 0) {
            log().error("No quit on signal {}: {}", strsignal(signal), std::strerror(errno));
            installed = false;
        }
    return installed;
}

} // namespace quillbay
