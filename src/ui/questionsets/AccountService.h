#pragma once

#include "model/OrvoSurveyor.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace quillbay {

// The client of the remote account service (Orvola), used by registration only.
//
// An account is created with an HTTPS POST of {"username": ..., "password": ...} (JSON) to the
// address in the setting `account_service_url`; a 2xx reply whose JSON object carries a
// non-empty "_id" (text or integer) is a success. Plain http is accepted only for a loopback
// host, so a password never crosses a network in the clear. No address, an address of another
// kind, a network error, an error status or a reply without "_id" are failures.
class AccountService {
public:
    using CompletionBlock = std::function<void(bool success)>;

    static constexpr const char* kAddressKey = "account_service_url";

    // Sends the surveyor's user name and password to the service. With cachedResults the
    // record keeps what the service answered: its `_id` is set to the new account's
    // identifier on success. The completion runs exactly once, on the main thread, after this
    // call has returned (also when it fails at once).
    static void saveRemoteWithCachedResults(const OrvoSurveyorPtr& surveyor, bool cachedResults,
                                            CompletionBlock completionBlock);

    // The configured address, when it is one the client may send a password to.
    static QUrl serviceUrl();
    static bool isAcceptableAddress(const QUrl& url);
};

} // namespace quillbay
