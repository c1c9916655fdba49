#pragma once

#include <functional>

class QObject;

namespace quillbay {

// Turns SIGTERM, SIGINT and SIGHUP into the application's own quit, so that a signal ends it as
// Ctrl+Q does (the editing in progress stored first). The handler only writes the signal's
// number to a socket pair, which is async-signal-safe; a socket notifier on the event loop
// reads it and runs `quit` there, once per signal received. Installed once per process;
// answers false (and logs why) when the socket pair or a handler cannot be set up.
bool quitOnTerminationSignals(QObject* context, std::function<void()> quit);

} // namespace quillbay
