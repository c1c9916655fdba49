#pragma once

#include "ui/platform/MailMessage.h"
#include "ui/platform/NavigationController.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quillbay {

class MailComposerViewController;

// The in-app mail composer, presented modally like any navigation stack:
//
//     auto* composer = new MailComposer(draftsFolder);
//     composer->setSubject(...);
//     composer->setMessageBody(...);
//     composer->addAttachmentData(csv, "text/csv", "survey.csv");
//     connect(composer, &MailComposer::finished, this, [this](MailComposer::Result r) {
//         dismissViewControllerAnimated(true);  // the receiver dismisses it
//         ...
//     });
//     presentViewController(composer, true);
//
// Send submits through the configured SMTP account (MailAccount) on a worker thread while the
// progress overlay shows; the event loop keeps running. The account's password, when it has a
// user name, is taken from this session's memory, the keyring, or the composer's password field,
// and is never written to the settings. Save Draft writes an .eml file into the drafts folder
// the composer was given (made when missing). Each composer reports finished() once.
class MailComposer : public NavigationController {
    Q_OBJECT
public:
    enum class Result { Cancelled, Saved, Sent, Failed };
    Q_ENUM(Result)

    // draftsFolder: where Save Draft writes; empty for a "drafts" folder in the application's
    // data location.
    explicit MailComposer(const QString& draftsFolder, QWidget* parent = nullptr);
    ~MailComposer() override;

    // Whether a mail account (a server address and a sender) is configured.
    static bool canSendMail();

    void setToRecipients(const QStringList& recipients);
    QStringList toRecipients() const;
    void setSubject(const QString& subject);
    QString subject() const;
    // Plain text only: an HTML body is sent as its text.
    void setMessageBody(const QString& body, bool isHTML = false);
    QString messageBody() const;
    void addAttachmentData(const QByteArray& data, const QString& mimeType,
                           const QString& fileName);
    QList<MailMessage::Attachment> attachments() const { return attachments_; }
    MailMessage message() const;

    MailComposerViewController* form() const { return form_; }
    // Fills the password field (as typing would).
    void setPassword(const QString& password);
    bool isPasswordRequested() const;

    // The bar buttons' actions.
    void send();
    void saveDraft();
    void cancel();

    bool isSending() const { return sending_; }
    bool isFinished() const { return finished_; }
    Result result() const { return result_; }
    QString errorString() const { return error_; }
    QString draftPath() const { return draftPath_; }

    QString draftsFolder() const { return draftsFolder_; }

signals:
    void finished(quillbay::MailComposer::Result result);

private:
    void finish(Result result);
    void updatePasswordRow();

    MailComposerViewController* form_;
    QList<MailMessage::Attachment> attachments_;
    bool sending_ = false;
    bool finished_ = false;
    Result result_ = Result::Cancelled;
    QString error_;
    QString draftsFolder_;
    QString draftPath_;
};

} // namespace quillbay
