/*
 * Sends one mail over SMTP with libcurl. submit() checks the account and addresses first, then
 * sets up a fresh curl handle, performs the transfer in the calling thread and turns the outcome
 * into a Result. While it runs, curl calls back for the message bytes and for the debug output
 * from which the server's last error reply is kept. submitAsync() runs the same function on its
 * own thread and queues the result back to the application object's thread.
 */
#include "ui/platform/SmtpSubmission.h"

#include "support/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cstring>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace quillbay {
namespace {

// curl's global setup has to be done before any handle is made; call_once lets both entry points
// ask for it from different threads.
void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
template <typename T> using CurlPtr = std::unique_ptr<T, CurlDeleter>;

void append(CurlPtr<curl_slist>& list, const QByteArray& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.constData());
    // Appending to a non-empty list returns the same head, so the old pointer is released first;
    // reset() alone would free the list it is about to hold.
    if (grown) {
        (void)list.release();
        list.reset(grown);
    }
}

// Keeps the server's error replies (lines coming in that start with 4 or 5). Only data sent by
// the server is looked at: what the client sends (the AUTH exchange) is never recorded.
int debugCallback(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type != CURLINFO_HEADER_IN)
        return 0;
    // curl passes the data without a terminating zero, so the size has to be given.
    QByteArray line(data, qsizetype(size));
    line = line.trimmed();
    // A later error replaces an earlier one: "250 OK" is ignored, "550 No such user" is kept.
    if (!line.isEmpty() && (line.startsWith('4') || line.startsWith('5')))
        *static_cast<QString*>(user) = QString::fromUtf8(line);
    return 0;
}

QByteArray angle(const QString& address) {
    return '<' + address.toUtf8() + '>';
}

} // namespace

SmtpSubmission::Result SmtpSubmission::submit(const MailAccount& account, const QString& password,
                                              const MailMessage& message) {
    Result result;
    initCurl();
    const QUrl url = account.serverUrl();
    const MailAccount::Security security = account.security();
    if (!account.isConfigured()) {
        result.error = QStringLiteral("no usable mail account is configured");
        return result;
    }
    if (message.to.isEmpty()) {
        result.error = QStringLiteral("the message has no recipients");
        return result;
    }
    // The sender is checked along with the recipients, and the first bad address ends the call
    // before any connection is made.
    for (const QString& r : message.to + QStringList{message.from}) {
        if (!MailAccount::isValidAddress(r)) {
            result.error = QStringLiteral("not a valid address: %1").arg(r);
            return result;
        }
    }

    CurlPtr<CURL> curl(curl_easy_init());
    if (!curl) {
        result.error = QStringLiteral("cannot start libcurl");
        return result;
    }
    CURL* c = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QString serverReply;
    // Only the scheme, host and port of the address are used.
    QUrl target;
    // In an SMTP address curl would take a path as the client's greeting name and user info as the
    // login, so neither is copied. Without a port, port() gives -1, setPort(-1) leaves it out, and
    // curl uses the scheme's default.
    target.setScheme(url.scheme().toLower());
    target.setHost(url.host());
    target.setPort(url.port());
    const QByteArray urlBytes = target.toString(QUrl::FullyEncoded).toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps curl from using signals for timeouts, which do not suit a worker thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host being contacted.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, debugCallback);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &serverReply);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L); // feeds debugCallback; nothing is printed
    // CURLUSESSL_ALL fails the transfer if the connection cannot be upgraded to TLS, while
    // CURLUSESSL_TRY carries on without it. Other values need no option here; an smtps scheme
    // already starts with TLS.
    switch (security) {
    case MailAccount::Security::StartTlsRequired:
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        break;
    case MailAccount::Security::StartTlsIfOffered:
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
        break;
    default:
        break;
    }
    const QByteArray user = account.username.toUtf8();
    const QByteArray pass = password.toUtf8();
    if (account.needsPassword()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
    }
    const QByteArray from = angle(MailAccount::addressPart(message.from));
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    CurlPtr<curl_slist> recipients;
    for (const QString& r : message.to)
        append(recipients, angle(MailAccount::addressPart(r)));
    // curl keeps the pointer and does not copy the list, so recipients has to live until the
    // transfer is over.
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());

    // The message goes up as the same RFC 5322 text a draft holds (one writer for both).
    struct Upload {
        QByteArray data;
        qsizetype sent = 0;
    } upload{message.toMime(QDateTime::currentDateTime(), false)};
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.data.size()));
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    // The unary plus turns the lambda into a plain function pointer, which a variadic C function
    // such as curl_easy_setopt needs.
    curl_easy_setopt(
        c, CURLOPT_READFUNCTION, +[](char* buffer, size_t size, size_t count, void* data) {
            auto* u = static_cast<Upload*>(data);
            // Copies whatever fits and moves on. With 40000 bytes and a 16384 byte buffer, the
            // calls return 16384, 16384 and 7232; a further call returns 0, which means end of
            // data to curl.
            const size_t n = std::min(size * count, size_t(u->data.size() - u->sent));
            std::memcpy(buffer, u->data.constData() + u->sent, n);
            u->sent += qsizetype(n);
            return n;
        });

    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK) {
        result.ok = true;
        return result;
    }
    // The buffer holds curl's detailed text if it wrote one; otherwise the general text for the
    // code is used.
    result.error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    result.serverReply = serverReply;
    return result;
}

void SmtpSubmission::submitAsync(const MailAccount& account, const QString& password,
                                 const MailMessage& message, QObject* context,
                                 Completion completion) {
    initCurl(); // once, on the main thread
    // The delivery (and the guard in it) is only touched on the main thread; the worker only
    // shares ownership of it.
    QPointer<QObject> guard(context);
    // A null guard alone could mean that no context was given or that it was deleted. Only the
    // second case skips the completion.
    const bool hadContext = context != nullptr;
    auto deliver = std::make_shared<std::function<void(const Result&)>>(
        [guard, hadContext, completion = std::move(completion)](const Result& result) {
            if (hadContext && !guard)
                return;
            if (completion)
                completion(result);
        });
    // Account, password and message are captured by copy, since the caller's references may be
    // gone before the thread runs.
    QThread* worker = QThread::create([account, password, message, deliver] {
        const Result result = submit(account, password, message);
        // The application object is the receiver, so the call is queued to its thread and needs
        // that thread's event loop to run.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [deliver, result] { (*deliver)(result); },
            Qt::QueuedConnection);
    });
    worker->setObjectName(QStringLiteral("SmtpSubmission"));
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

} // namespace quillbay
