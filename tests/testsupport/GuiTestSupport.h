#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>

namespace quillbay::test {

// Runs the event loop until the condition holds or the timeout passes; answers the condition.
// Use it (or ASSERT_TRUE(waitUntil(...))) wherever a GUI test waits: never sleep a fixed time.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 5000) {
    QDeadlineTimer deadline(timeoutMilliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

// Lets every pending event (including deferred deletions) run once.
inline void drainEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace quillbay::test

// Readable QString values in GoogleTest messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
