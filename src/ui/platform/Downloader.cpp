/*
 * Runs size- and time-bounded transfers on one shared network manager and reports each through a
 * completion. get() and post() build a request and pass the reply to finishReply(), which attaches
 * handlers that share one Transfer. Arriving data goes through Transfer::read(), and a size or
 * total-time limit goes through stop(); both lead to the finished handler, which sorts the outcome
 * into a Result. The handlers live as long as the reply, which that last handler schedules for
 * deletion.
 */
#include "ui/platform/Downloader.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace quillbay {
namespace {

QString mebibytes(qint64 bytes) {
    // Four significant digits without trailing zeros: 16777216 gives "16" and 1572864 gives "1.5".
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'g', 4);
}

// One transfer: collects the body as it arrives, so at most maxBytes are ever held, and ends
// the transfer when a limit is reached.
struct Transfer {
    QNetworkReply* reply = nullptr;
    Downloader::Limits limits;
    QByteArray body;
    qint64 received = 0;
    Downloader::Failure stopped = Downloader::Failure::None; // set when a limit ended it
    QString stopReason;

    void stop(Downloader::Failure why, const QString& reason) {
        if (stopped != Downloader::Failure::None)
            return;
        // Recorded before abort(), which can run the finished handler at once; that handler reads
        // both values. The check above keeps the first limit that was hit as the reason.
        stopped = why;
        stopReason = reason;
        body.clear();
        body.squeeze();
        reply->abort(); // finished() follows, synchronously or from the event loop
    }

    void read() {
        if (stopped != Downloader::Failure::None) {
            reply->readAll();
            return;
        }
        const QByteArray chunk = reply->readAll();
        // Counted before the check, so received can pass the limit while body cannot: with a limit
        // of 100 and 90 held, a chunk of 20 makes received 110 and is dropped. Exactly 100 bytes
        // still pass.
        received += chunk.size();
        if (received > limits.maxBytes) {
            stop(Downloader::Failure::TooLarge,
                 QStringLiteral("the download was stopped: it is larger than the limit of %1 MiB")
                     .arg(mebibytes(limits.maxBytes)));
            return;
        }
        body += chunk;
    }
};

void finishReply(QNetworkReply* reply, QObject* context, Downloader::Completion completion,
                 const Downloader::Limits& limits) {
    QPointer<QObject> guard(context);
    // A null guard alone could mean that no context was given or that it was deleted; just the
    // second suppresses the completion.
    const bool hadContext = context != nullptr;
    auto transfer = std::make_shared<Transfer>();
    transfer->reply = reply;
    transfer->limits = limits;
    // The reply's own buffer is emptied at every readyRead; keep it small as well.
    reply->setReadBufferSize(256 * 1024);

    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [transfer] {
        // Stops an announced oversize early; without a Content-Length, read() still enforces the
        // limit.
        const QVariant length = transfer->reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > transfer->limits.maxBytes)
            transfer->stop(
                Downloader::Failure::TooLarge,
                QStringLiteral("the download was stopped: it announces %1 MiB, more than the "
                               "limit of %2 MiB")
                    .arg(mebibytes(length.toLongLong()), mebibytes(transfer->limits.maxBytes)));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [transfer] { transfer->read(); });

    // Catches a sender that keeps the idle limit from being reached: a byte every 10 s passes an
    // idle limit of 30 s but is ended at 120 s. Zero or less turns this off, and the timer is
    // deleted with the reply.
    if (limits.totalTimeoutMilliseconds > 0) {
        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, [transfer] {
            transfer->stop(Downloader::Failure::TimedOut,
                           QStringLiteral("the download was stopped: it took longer than %1 s")
                               .arg(transfer->limits.totalTimeoutMilliseconds / 1000.0));
        });
        timer->start(limits.totalTimeoutMilliseconds);
    }

    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [reply, transfer, guard, hadContext, completion = std::move(completion)] {
            reply->deleteLater();
            if (hadContext && !guard)
                return;
            // Takes what arrived since the last readyRead. It may still hit the size limit, so it
            // comes before received and stopped are looked at.
            transfer->read();
            Downloader::Result result;
            result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            result.bytesReceived = transfer->received;
            // Tested first because abort() leaves OperationCanceledError on the reply, which the
            // next branch would report as an idle timeout.
            if (transfer->stopped != Downloader::Failure::None) {
                result.failure = transfer->stopped;
                result.errorString = transfer->stopReason;
            } else if (reply->error() == QNetworkReply::OperationCanceledError ||
                       reply->error() == QNetworkReply::TimeoutError) {
                // The transfer timeout of the request: no byte arrived for the idle time.
                result.failure = Downloader::Failure::TimedOut;
                result.errorString =
                    QStringLiteral("the download was stopped: nothing arrived for %1 s")
                        .arg(transfer->limits.idleTimeoutMilliseconds / 1000.0);
            } else if (reply->error() != QNetworkReply::NoError) {
                // A 404 reply carries its status and counts as HttpStatus; a refused connection
                // has no status attribute, so toInt() gives 0 and it counts as Network.
                result.failure = result.httpStatus >= 400 ? Downloader::Failure::HttpStatus
                                                          : Downloader::Failure::Network;
                result.errorString = reply->errorString();
            } else if (result.httpStatus >= 400) {
                result.failure = Downloader::Failure::HttpStatus;
                result.errorString = QStringLiteral("HTTP status %1").arg(result.httpStatus);
            } else {
                result.ok = true;
            }
            if (result.failure != Downloader::Failure::TooLarge)
                result.body = std::move(transfer->body);
            if (completion)
                completion(result);
        });
}

QNetworkRequest makeRequest(const QUrl& url, int timeoutMilliseconds) {
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMilliseconds);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

} // namespace

QNetworkAccessManager* Downloader::networkAccessManager() {
    // The application object owns the manager and deletes it; the QPointer then turns null, so a
    // later application object gets a new one.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

void Downloader::clearConnectionCache() {
    networkAccessManager()->clearConnectionCache();
}

void Downloader::get(const QUrl& url, QObject* context, Completion completion,
                     int timeoutMilliseconds) {
    // Size and total time keep their defaults: a timeout of 5000 ends a silence of 5 s, yet the
    // whole may take 120 s.
    Limits limits;
    limits.idleTimeoutMilliseconds = timeoutMilliseconds;
    get(url, context, std::move(completion), limits);
}

void Downloader::get(const QUrl& url, QObject* context, Completion completion,
                     const Limits& limits) {
    QNetworkReply* reply =
        networkAccessManager()->get(makeRequest(url, limits.idleTimeoutMilliseconds));
    finishReply(reply, context, std::move(completion), limits);
}

void Downloader::post(const QUrl& url, const QByteArray& body, const QString& contentType,
                      QObject* context, Completion completion, int timeoutMilliseconds) {
    QNetworkRequest request = makeRequest(url, timeoutMilliseconds);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply* reply = networkAccessManager()->post(request, body);
    // These limits bound the answer; the size of the posted body is not checked.
    Limits limits;
    limits.idleTimeoutMilliseconds = timeoutMilliseconds;
    finishReply(reply, context, std::move(completion), limits);
}

} // namespace quillbay
