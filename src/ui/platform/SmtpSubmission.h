#pragma once

#include "ui/platform/MailAccount.h"
#include "ui/platform/MailMessage.h"

#include <QObject>
#include <QString>

#include <functional>

namespace quillbay {

// Submits one message through the account's SMTP server with libcurl (its SMTP and MIME API):
// TLS from the start for smtps, STARTTLS required for smtp except on a loopback address,
// authentication when the account has a user name. Certificates are verified.
class SmtpSubmission {
public:
    struct Result {
        bool ok = false;
        QString error;       // curl's description of the failure
        QString serverReply; // the server's last error reply, when it gave one
    };
    using Completion = std::function<void(const Result&)>;

    static constexpr long kConnectTimeoutSeconds = 20;
    static constexpr long kTimeoutSeconds = 300;

    // Blocks until the server answered; run it off the main thread.
    static Result submit(const MailAccount& account, const QString& password,
                         const MailMessage& message);
    // Runs submit() on a worker thread; the completion runs on the main thread, skipped when
    // the context is deleted first.
    static void submitAsync(const MailAccount& account, const QString& password,
                            const MailMessage& message, QObject* context, Completion completion);
};

} // namespace quillbay
