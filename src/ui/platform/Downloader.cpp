#include "ui/platform/Downloader.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace quillbay {
namespace {

void finishReply(QNetworkReply* reply, QObject* context, Downloader::Completion completion) {
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, guard, hadContext, completion = std::move(completion)] {
                         reply->deleteLater();
                         if (hadContext && !guard)
                             return;
                         Downloader::Result result;
                         result.body = reply->readAll();
                         result.httpStatus =
                             reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                         if (reply->error() != QNetworkReply::NoError) {
                             result.errorString = reply->errorString();
                         } else if (result.httpStatus >= 400) {
                             result.errorString =
                                 QStringLiteral("HTTP status %1").arg(result.httpStatus);
                         } else {
                             result.ok = true;
                         }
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
    QNetworkReply* reply = networkAccessManager()->get(makeRequest(url, timeoutMilliseconds));
    finishReply(reply, context, std::move(completion));
}

void Downloader::post(const QUrl& url, const QByteArray& body, const QString& contentType,
                      QObject* context, Completion completion, int timeoutMilliseconds) {
    QNetworkRequest request = makeRequest(url, timeoutMilliseconds);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply* reply = networkAccessManager()->post(request, body);
    finishReply(reply, context, std::move(completion));
}

} // namespace quillbay
