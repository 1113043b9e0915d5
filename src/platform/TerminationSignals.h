#pragma once

#include <functional>

class QObject;

// Ends a program cleanly on SIGTERM and SIGINT (a system shutdown, a service stop, Ctrl-C).
//
// The Firebird client library installs handlers for both signals that only close its connections
// and leave the process running; these take their place. Install them again after the first
// database connection, in case the library set its own at that moment.
namespace TerminationSignals {

// Programs with an event loop: the signal becomes a call of `onSignal` (with the signal's number)
// on the thread of `context`, through a pipe the handler writes to, so nothing unsafe runs inside
// the handler itself.
void install(QObject *context, std::function<void(int)> onSignal);

// The windowed programs' rule: a signal ends every event loop with status 0 (QCoreApplication::exit),
// so the program closes its windows and data module as after a normal quit.
void installQuitOnSignal();

// Command-line programs: the handler writes `message` to standard error and ends the process at
// once with `exitCode`. The server rolls back whatever the process had not committed.
void installImmediateExit(const char *message, int exitCode);

// Command-line programs, around work that must undo its own traces first (a trial restore): while
// deferred, a signal only sets received(), which the work asks and ends itself on.
void setExitDeferred(bool deferred);

// The handlers were installed once already; installs them again over whatever was set since.
void reinstall();

// A signal has arrived since the handlers were installed.
bool received();

} // namespace TerminationSignals
