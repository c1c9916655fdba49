/*
 * Takes one mail from the form to its outcome: sent, saved, cancelled or failed. The constructor
 * fills the form from the account settings and looks for the password; the bar items then lead to
 * send(), saveDraft() or cancel(), which return at once while sending_ or finished_ is set.
 * Sending is asynchronous: send() checks account, recipients and password, hands the mail to
 * SmtpSubmission and leaves the rest to its callback. Outcomes go through finish(), which emits
 * finished() a single time. The account is read anew from the settings at each use; the composer
 * keeps no copy.
 */
#include "ui/platform/MailComposer.h"

#include "support/Log.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/BarButtonItem.h"
#include "ui/platform/FindFirstResponder.h"
#include "ui/platform/MailAccount.h"
#include "ui/platform/MailComposerViewController.h"
#include "ui/platform/MailPasswords.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/platform/SmtpSubmission.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextDocumentFragment>

namespace quillbay {

// The cast relies on the controller just handed to the base class being the top one. Its widgets
// are used right away, so its viewDidLoad() must have run by then.
MailComposer::MailComposer(const QString& draftsFolder, QWidget* parent)
    : NavigationController(new MailComposerViewController, parent),
      form_(static_cast<MailComposerViewController*>(topViewController())),
      draftsFolder_(!draftsFolder.isEmpty()
                        ? draftsFolder
                        : QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                              .filePath(QStringLiteral("drafts"))) {
    setObjectName(QStringLiteral("MailComposer"));
    const MailAccount account = MailAccount::current();
    form_->accountLabel()->setText(
        account.isConfigured() ? tr("%1 (via %2)").arg(account.sender, account.serverUrl().host())
                               : tr("No mail account is set up"));
    form_->toLineEdit()->setText(account.recipients.join(QStringLiteral(", ")));
    connect(form_->sendItem(), &BarButtonItem::triggered, this, &MailComposer::send);
    connect(form_->draftItem(), &BarButtonItem::triggered, this, &MailComposer::saveDraft);
    connect(form_->cancelItem(), &BarButtonItem::triggered, this, &MailComposer::cancel);

    updatePasswordRow();
    // The keyring answers through a callback, so the password row shows until a stored password
    // arrives. That goes into the session memory, where send() looks first, and the row is then
    // hidden.
    if (account.needsPassword() && !MailPasswords::sessionPassword(account.keychainKey())) {
        const QString key = account.keychainKey();
        MailPasswords::readFromKeychain(key, this, [this, key](std::optional<QString> stored) {
            if (!stored || stored->isEmpty())
                return;
            MailPasswords::setSessionPassword(key, *stored);
            updatePasswordRow();
        });
    }
}

MailComposer::~MailComposer() = default;

bool MailComposer::canSendMail() {
    return MailAccount::current().isConfigured();
}

void MailComposer::setToRecipients(const QStringList& recipients) {
    form_->toLineEdit()->setText(recipients.join(QStringLiteral(", ")));
}

QStringList MailComposer::toRecipients() const {
    return MailAccount::splitAddresses(form_->toLineEdit()->text());
}

void MailComposer::setSubject(const QString& subject) {
    form_->subjectLineEdit()->setText(subject);
}

QString MailComposer::subject() const {
    return form_->subjectLineEdit()->text();
}

void MailComposer::setMessageBody(const QString& body, bool isHTML) {
    // The HTML is reduced to text already here, so the field, the sent mail and the draft hold the
    // same words.
    form_->bodyTextEdit()->setPlainText(isHTML ? QTextDocumentFragment::fromHtml(body).toPlainText()
                                               : body);
}

QString MailComposer::messageBody() const {
    return form_->bodyTextEdit()->toPlainText();
}

void MailComposer::addAttachmentData(const QByteArray& data, const QString& mimeType,
                                     const QString& fileName) {
    attachments_.append({data, mimeType, fileName});
    form_->addAttachmentRow(fileName, mimeType, data.size());
}

// A snapshot of the form as it stands. send() and saveDraft() both build their mail here, the
// sender coming from the settings rather than from the label.
MailMessage MailComposer::message() const {
    MailMessage m;
    m.from = MailAccount::current().sender;
    m.to = toRecipients();
    m.subject = subject();
    m.body = messageBody();
    m.attachments = attachments_;
    return m;
}

void MailComposer::setPassword(const QString& password) {
    form_->passwordLineEdit()->setText(password);
}

bool MailComposer::isPasswordRequested() const {
    return form_->isPasswordRowVisible();
}

void MailComposer::updatePasswordRow() {
    const MailAccount account = MailAccount::current();
    // The row's state is worked out from the session memory, so a password remembered or forgotten
    // there shows in the form only after another call.
    form_->setPasswordRowVisible(account.needsPassword() &&
                                 !MailPasswords::sessionPassword(account.keychainKey()));
}

void MailComposer::send() {
    if (sending_ || finished_)
        return;
    endEditing(form_);
    const MailAccount account = MailAccount::current();
    // A missing account ends the composer as Failed, since nothing in the form could supply it.
    // Bad recipients or an empty password, below, show an alert and leave the composer open for
    // another try.
    if (!account.isConfigured()) {
        error_ = QStringLiteral("no mail account is configured");
        log().warn("Mail not sent: no mail account is configured");
        finish(Result::Failed);
        return;
    }
    const QStringList recipients = toRecipients();
    QStringList invalid;
    for (const QString& r : recipients)
        if (!MailAccount::isValidAddress(r))
            invalid.append(r);
    if (recipients.isEmpty() || !invalid.isEmpty()) {
        AlertView::show(
            tr("Invalid Recipients"),
            recipients.isEmpty()
                ? tr("Please enter the e-mail address of at least one recipient.")
                : tr("These are not valid e-mail addresses: %1").arg(invalid.join(", ")),
            tr("OK"));
        return;
    }
    const QString key = account.keychainKey();
    QString password;
    bool typed = false;
    if (account.needsPassword()) {
        // A remembered password wins over the field. One taken from the field is marked as typed,
        // so that it is also written to the keyring once the mail has gone out.
        if (const auto session = MailPasswords::sessionPassword(key)) {
            password = *session;
        } else {
            password = form_->passwordLineEdit()->text();
            typed = true;
            if (password.isEmpty()) {
                form_->setPasswordRowVisible(true);
                form_->passwordLineEdit()->setFocus();
                AlertView::show(
                    tr("Password Required"),
                    tr("Please enter the password of the mail account %1.").arg(account.username),
                    tr("OK"));
                return;
            }
        }
    }

    // Set before the submission starts: from here until the callback, a second send(), saveDraft()
    // or cancel() returns without effect.
    sending_ = true;
    form_->setBusy(true);
    ProgressOverlay::show(window(), tr("Sending..."), true);
    const QString host = account.serverUrl().host();
    const qsizetype count = recipients.size();
    // The callback may outlive the composer, so it reaches it through this pointer, which turns
    // null on deletion. Whatever else it needs is captured by value.
    QPointer<MailComposer> self(this);
    // No context object: the overlay is taken away and the outcome logged even if the composer
    // were gone by then.
    SmtpSubmission::submitAsync(
        account, password, message(), nullptr,
        [self, key, password, typed, host, count,
         needsPassword = account.needsPassword()](const SmtpSubmission::Result& r) {
            ProgressOverlay::dismiss();
            if (r.ok) {
                log().info("Mail sent through {} to {} recipient(s)", host.toStdString(), count);
                // The password is remembered after the server took the mail, not before, so that a
                // mistyped one isn't kept.
                if (needsPassword) {
                    MailPasswords::setSessionPassword(key, password);
                    if (typed)
                        MailPasswords::writeToKeychain(key, password);
                }
            } else {
                const QString reason =
                    r.serverReply.isEmpty() ? r.error : r.error + " (" + r.serverReply + ")";
                log().warn("Mail could not be sent through {}: {}", host.toStdString(),
                           reason.toStdString());
                // A refused login forgets the password so that the composer asks again.
                if (needsPassword &&
                    (r.serverReply.startsWith(QLatin1String("535")) ||
                     r.error.contains(QLatin1String("Login denied"), Qt::CaseInsensitive)))
                    MailPasswords::forgetSessionPassword(key);
                if (self)
                    self->error_ = reason;
            }
            if (!self)
                return;
            self->sending_ = false;
            self->form_->setBusy(false);
            if (!r.ok) {
                self->form_->passwordLineEdit()->clear();
                // Has to follow the forgetting above, as the row's visibility is read from the
                // session memory.
                self->updatePasswordRow();
            }
            // Comes last: a receiver of finished() may dismiss the composer, so nothing touches it
            // afterwards.
            self->finish(r.ok ? Result::Sent : Result::Failed);
        });
}

void MailComposer::saveDraft() {
    if (sending_ || finished_)
        return;
    endEditing(form_);
    const QString folder = draftsFolder_;
    QDir().mkpath(folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = QDir(folder).filePath(QStringLiteral("draft-%1.eml").arg(stamp));
    // The stamp counts in seconds, so a second draft within the same one gets "-2" before ".eml",
    // the next "-3", instead of replacing the first.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("draft-%1-%2.eml").arg(stamp).arg(n));
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves no half draft at the path. A folder that couldn't be made shows up here as a failed
    // open(). Either way the composer stays open and keeps the text.
    if (!file.open(QIODevice::WriteOnly) || file.write(message().toMime()) < 0 || !file.commit()) {
        log().warn("Mail draft could not be saved in {}: {}", folder.toStdString(),
                   file.errorString().toStdString());
        AlertView::show(tr("Unable to Save Draft"),
                        tr("The draft could not be written: %1").arg(file.errorString()), tr("OK"));
        return;
    }
    draftPath_ = path;
    log().info("Mail draft saved as {}", path.toStdString());
    finish(Result::Saved);
}

void MailComposer::cancel() {
    if (sending_ || finished_)
        return;
    finish(Result::Cancelled);
}

// finished_ and result_ are set before the signal, so that receivers can query them; the callers
// fill in error_ or draftPath_ beforehand for the same reason.
void MailComposer::finish(Result result) {
    if (finished_)
        return;
    finished_ = true;
    result_ = result;
    emit finished(result);
}

} // namespace quillbay
