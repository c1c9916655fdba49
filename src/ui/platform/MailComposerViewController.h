#pragma once

#include "ui/platform/ViewController.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QWidget;

namespace quillbay {

class BarButtonItem;

// The form of the mail composer: To, Subject, the account's password when one is needed, the
// plain-text body and the list of attachments (name, type and size); Cancel at the left, Send
// and Save Draft at the right of the bar. MailComposer drives it.
class MailComposerViewController : public ViewController {
    Q_OBJECT
public:
    explicit MailComposerViewController(QWidget* parent = nullptr);

    QLineEdit* toLineEdit() const { return to_; }
    QLineEdit* subjectLineEdit() const { return subject_; }
    QLineEdit* passwordLineEdit() const { return password_; }
    QPlainTextEdit* bodyTextEdit() const { return body_; }
    QLabel* accountLabel() const { return account_; }
    BarButtonItem* cancelItem() const { return cancelItem_; }
    BarButtonItem* sendItem() const { return sendItem_; }
    BarButtonItem* draftItem() const { return draftItem_; }

    void setPasswordRowVisible(bool visible);
    bool isPasswordRowVisible() const;
    void addAttachmentRow(const QString& fileName, const QString& mimeType, qint64 size);
    void setBusy(bool busy);

protected:
    void viewDidLoad() override;

private:
    QLineEdit* to_ = nullptr;
    QLineEdit* subject_ = nullptr;
    QLineEdit* password_ = nullptr;
    QWidget* passwordLabel_ = nullptr;
    QPlainTextEdit* body_ = nullptr;
    QListWidget* attachments_ = nullptr;
    QLabel* account_ = nullptr;
    BarButtonItem* cancelItem_ = nullptr;
    BarButtonItem* sendItem_ = nullptr;
    BarButtonItem* draftItem_ = nullptr;
};

} // namespace quillbay
