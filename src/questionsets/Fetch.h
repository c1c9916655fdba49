#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace quillbay {

// Asynchronous GET and POST through one QNetworkAccessManager (http, https, file, qrc). The
// completion runs on the main thread once, unless its context object is gone by then. An http
// error status counts as a failure.
class Fetch {
public:
    struct Result {
        bool ok = false;
        QByteArray body;
        int httpStatus = 0;
        QString errorString;
    };
    using Completion = std::function<void(const Result&)>;

    static constexpr int kTimeoutMilliseconds = 30000;

    static void get(const QUrl& url, QObject* context, Completion completion,
                    int timeoutMilliseconds = kTimeoutMilliseconds);
    static void post(const QUrl& url, const QByteArray& body, const QString& contentType,
                     QObject* context, Completion completion,
                     int timeoutMilliseconds = kTimeoutMilliseconds);
    static QNetworkAccessManager* networkAccessManager();
    static void clearConnectionCache();
};

} // namespace quillbay
