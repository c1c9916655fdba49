/*
 * Registers an account by posting a surveyor's credentials as JSON and judging the reply by the
 * identifier it carries. The address is read from the user defaults for each request and passes
 * isAcceptableAddress() before anything is sent. The download's callback then extracts the
 * identifier, stores it in the record if asked, and reports the outcome. A request that can't
 * start reports its failure through finishLater() instead.
 */
#include "ui/questionsets/AccountService.h"

#include "support/Log.h"
#include "ui/platform/Downloader.h"
#include "ui/platform/UserDefaults.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace quillbay {
namespace {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The new account's identifier from the reply, empty when there is none.
QString identifierFromReply(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonValue id = document.object().value(QLatin1String("_id"));
    if (id.isString())
        return id.toString();
    if (id.isDouble()) {
        const double value = id.toDouble();
        // JSON numbers arrive as doubles, which hold whole numbers exactly up to 2^53, the upper
        // limit here. The range is tested before the cast, as casting an out-of-range double is
        // undefined. So 42 gives "42", while 42.5 fails because it casts back to 42.
        if (value >= 0 && value <= 9007199254740992.0 && value == double(qint64(value)))
            return QString::number(qint64(value));
    }
    return {};
}

void finishLater(AccountService::CompletionBlock completion, bool success) {
    // A zero timer fires from the event loop, after the caller has returned, and the application
    // object as context makes it run on that object's thread.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [completion = std::move(completion), success] {
                           if (completion)
                               completion(success);
                       });
}

} // namespace

bool AccountService::isAcceptableAddress(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QUrl AccountService::serviceUrl() {
    const QString address =
        UserDefaults::standardUserDefaults().stringForKey(kAddressKey).trimmed();
    if (address.isEmpty())
        return {};
    // Strict parsing makes a malformed address invalid instead of repairing it, and it then ends
    // as an empty URL like a missing one.
    const QUrl url(address, QUrl::StrictMode);
    return isAcceptableAddress(url) ? url : QUrl();
}

void AccountService::saveRemoteWithCachedResults(const OrvoSurveyorPtr& surveyor,
                                                 bool cachedResults,
                                                 CompletionBlock completionBlock) {
    const QUrl url = serviceUrl();
    if (!surveyor || url.isEmpty()) {
        log().warn("Account service: no usable address in {}", kAddressKey);
        finishLater(std::move(completionBlock), false);
        return;
    }
    QJsonObject request;
    // A missing user name or password is sent as an empty string, so both keys are present in the
    // request.
    request.insert(QLatin1String("username"),
                   QString::fromStdString(surveyor->username.value_or(std::string())));
    request.insert(QLatin1String("password"),
                   QString::fromStdString(surveyor->password.value_or(std::string())));
    const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);

    Downloader::post(url, body, QStringLiteral("application/json"), nullptr,
                     [surveyor, cachedResults,
                      completion = std::move(completionBlock)](const Downloader::Result& result) {
                         QString id;
                         if (result.ok)
                             id = identifierFromReply(result.body);
                         // The identifier stays empty unless the download succeeded, so this one
                         // test covers both kinds of failure; the branches below differ only in
                         // what they log.
                         const bool success = !id.isEmpty();
                         if (!result.ok)
                             log().warn("Account service: registration failed ({})",
                                        result.errorString.toStdString());
                         else if (!success)
                             log().warn("Account service: the reply carries no account identifier");
                         // The record is updated before the completion runs, so the completion can
                         // already read the new identifier.
                         if (success && cachedResults)
                             surveyor->_id = id.toStdString();
                         if (completion)
                             completion(success);
                     });
}

} // namespace quillbay
