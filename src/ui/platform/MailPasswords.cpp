/*
 * Keeps mail passwords in two places: a process-wide hash behind a mutex that answers at once, and
 * the system keyring, whose jobs answer later. The two do not feed each other: a password read
 * from or written to the keyring is not put in the hash, so a caller that wants it for the session
 * also calls setSessionPassword(). Where the keyring is not built in or is turned off, a read
 * still answers, with nothing, and writes and deletions do nothing.
 */
#include "ui/platform/MailPasswords.h"

#include "support/Log.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

#ifdef QUILLBAY_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace quillbay {
namespace {
QMutex& mutex() {
    static QMutex m;
    return m;
}
QHash<QString, QString>& session() {
    static QHash<QString, QString> passwords;
    return passwords;
}
bool& keychainEnabled() {
    static bool enabled = true;
    return enabled;
}
// Reading, writing and deleting must use the same service name and key to reach the same entry.
const QString kService = QStringLiteral("Quillbay");
} // namespace

std::optional<QString> MailPasswords::sessionPassword(const QString& key) {
    QMutexLocker lock(&mutex());
    const auto it = session().constFind(key);
    // Nothing stored is told apart from a stored empty password, which comes back as an empty
    // string.
    if (it == session().constEnd())
        return std::nullopt;
    // The copy is made before the lock is released, so a later insert or removal cannot disturb
    // it.
    return *it;
}

void MailPasswords::setSessionPassword(const QString& key, const QString& password) {
    QMutexLocker lock(&mutex());
    session().insert(key, password);
}

void MailPasswords::forgetSessionPassword(const QString& key) {
    QMutexLocker lock(&mutex());
    session().remove(key);
}

bool MailPasswords::isKeychainAvailable() {
#ifdef QUILLBAY_HAVE_KEYCHAIN
    return keychainEnabled();
#else
    return false;
#endif
}

void MailPasswords::setKeychainEnabled(bool enabled) {
    keychainEnabled() = enabled;
}

void MailPasswords::readFromKeychain(const QString& key, QObject* context,
                                     std::function<void(std::optional<QString>)> done) {
    QPointer<QObject> guard(context);
#ifdef QUILLBAY_HAVE_KEYCHAIN
    if (isKeychainAvailable()) {
        auto* job = new QKeychain::ReadPasswordJob(kService);
        job->setInsecureFallback(false); // never a plain-text file
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, job, [guard, done](QKeychain::Job* j) {
            if (!guard)
                return;
            auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
            if (read->error() == QKeychain::NoError)
                done(read->textData());
            else {
                // A missing entry is an ordinary answer and is not logged; other errors are. The
                // caller gets std::nullopt for both.
                if (read->error() != QKeychain::EntryNotFound)
                    log().info("Keyring not available for the mail password: {}",
                               read->errorString().toStdString());
                done(std::nullopt);
            }
        });
        job->start();
        return;
    }
#endif
    // With no context the application object carries the timer, and the null context lets the
    // answer through. With a context deleted meanwhile, the guard is null but the captured pointer
    // is not, so nothing is called; that pointer is only compared, never followed.
    QTimer::singleShot(0, context ? context : QCoreApplication::instance(), [guard, context, done] {
        if (guard || !context)
            done(std::nullopt);
    });
}

void MailPasswords::writeToKeychain(const QString& key, const QString& password) {
#ifdef QUILLBAY_HAVE_KEYCHAIN
    if (!isKeychainAvailable())
        return;
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(password);
    // The caller is not told of a failure. QtKeychain jobs delete themselves once finished, so
    // none is kept.
    QObject::connect(job, &QKeychain::Job::finished, job, [](QKeychain::Job* j) {
        if (j->error() != QKeychain::NoError)
            log().info("The mail password stays for this session only: {}",
                       j->errorString().toStdString());
    });
    job->start();
#else
    Q_UNUSED(key);
    Q_UNUSED(password);
#endif
}

void MailPasswords::deleteFromKeychain(const QString& key) {
#ifdef QUILLBAY_HAVE_KEYCHAIN
    if (!isKeychainAvailable())
        return;
    auto* job = new QKeychain::DeletePasswordJob(kService);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start();
#else
    Q_UNUSED(key);
#endif
}

} // namespace quillbay
