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
// An http(s) error status counts as a failure, like a network or file error. Call it on the
// main thread.
class Downloader {
public:
    struct Result {
        bool ok = false;
        QByteArray body;     // the body, also of an error status when the server sent one
        int httpStatus = 0;  // 0 for file and qrc addresses and network errors
        QString errorString; // empty on success
    };
    using Completion = std::function<void(const Result&)>;

    static constexpr int kTimeoutMilliseconds = 30000;

    static void get(const QUrl& url, QObject* context, Completion completion,
                    int timeoutMilliseconds = kTimeoutMilliseconds);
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
