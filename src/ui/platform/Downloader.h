#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace quillbay {

// Asynchronous downloads (and small uploads) through one QNetworkAccessManager: http, https,
// file and qrc addresses. The main thread never waits; the completion runs on the main thread
// exactly once, unless the context object is deleted first.
// An http(s) error status counts as a failure, like a network or file error. Every transfer is
// bounded: in size (the body is never held beyond the limit), in idle time and in total time;
// a transfer that reaches a limit is ended at once and its result says which. Call it on the
// main thread.
class Downloader {
public:
    enum class Failure {
        None,
        Network,    // a network or file error
        HttpStatus, // the server answered with an error status
        TooLarge,   // the body would exceed maxBytes
        TimedOut,   // nothing arrived for idleTimeout, or the whole took longer than totalTimeout
    };
    struct Result {
        bool ok = false;
        QByteArray body;     // the body, also of an error status; empty when it was too large
        int httpStatus = 0;  // 0 for file and qrc addresses and network errors
        QString errorString; // empty on success: why the transfer failed, in one line
        Failure failure = Failure::None;
        qint64 bytesReceived = 0; // what arrived of the body before the transfer ended
    };
    using Completion = std::function<void(const Result&)>;

    static constexpr int kTimeoutMilliseconds = 30000;
    struct Limits {
        qint64 maxBytes = 16 * 1024 * 1024;                 // well above any real question set
        int idleTimeoutMilliseconds = kTimeoutMilliseconds; // no byte arrived for this long
        int totalTimeoutMilliseconds = 120000; // the whole transfer, however it trickles
    };

    static void get(const QUrl& url, QObject* context, Completion completion,
                    int timeoutMilliseconds = kTimeoutMilliseconds);
    static void get(const QUrl& url, QObject* context, Completion completion, const Limits& limits);
    // POSTs body with that content type (for instance "application/json").
    static void post(const QUrl& url, const QByteArray& body, const QString& contentType,
                     QObject* context, Completion completion,
                     int timeoutMilliseconds = kTimeoutMilliseconds);

    // The shared manager (made on first use, on the main thread).
    static QNetworkAccessManager* networkAccessManager();
    // Closes idle keep-alive connections (tests stop their servers after this).
    static void clearConnectionCache();
};

} // namespace quillbay
