/*
 * Routes SIGTERM and SIGINT to one of two handlers, picked by the file-scope mode that the last
 * install call sets before setHandlers() applies it. In notify mode the handler writes the signal
 * number to a pipe, and a socket notifier drains that pipe on the thread of the context object. In
 * exit mode the handler writes the message and calls _exit, unless exit is deferred. The handler
 * sets the signalled flag in both modes, and received() reports it.
 */
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

enum class Mode { None, Notify, Exit };

Mode mode = Mode::None;
// Created by the first install() and reused by later ones; each install adds another notifier on
// the same read end.
int wakePipe[2] = {-1, -1};
const char *exitMessage = "";
int exitStatus = 1;
volatile std::sig_atomic_t signalled = 0;
volatile std::sig_atomic_t exitDeferred = 0;

void notifyHandler(int signal)
{
    signalled = 1;
    const unsigned char number = static_cast<unsigned char>(signal);
    // write() may change errno, so it is restored for the code the signal interrupted.
    const int saved = errno;
    (void)!::write(wakePipe[1], &number, 1);
    errno = saved;
}

void exitHandler(int)
{
    signalled = 1;
    if (exitDeferred)
        return;
    (void)!::write(STDERR_FILENO, exitMessage, std::strlen(exitMessage));
    ::_exit(exitStatus);
}

void setHandlers()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = mode == Mode::Exit ? exitHandler : notifyHandler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

namespace TerminationSignals {

void install(QObject *context, std::function<void(int)> onSignal)
{
    if (wakePipe[0] < 0) {
        if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
    }
    auto *notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [onSignal = std::move(onSignal)] {
        unsigned char number = 0;
        int last = 0;
        // The pipe is non-blocking, so the loop ends once it is drained; several queued signals
        // become one call, carrying the last number.
        while (::read(wakePipe[0], &number, 1) == 1)
            last = number;
        if (last != 0)
            onSignal(last);
    });
    mode = Mode::Notify;
    setHandlers();
}

void installQuitOnSignal()
{
    install(QCoreApplication::instance(), [](int) { QCoreApplication::exit(0); });
}

void installImmediateExit(const char *message, int exitCode)
{
    exitMessage = message;
    exitStatus = exitCode;
    mode = Mode::Exit;
    setHandlers();
}

void setExitDeferred(bool deferred)
{
    exitDeferred = deferred ? 1 : 0;
}

void reinstall()
{
    if (mode != Mode::None)
        setHandlers();
}

bool received()
{
    return signalled != 0;
}

} // namespace TerminationSignals
