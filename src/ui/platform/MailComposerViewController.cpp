/*
 * Builds and holds the composer's form, with no sending or saving of its own. viewDidLoad()
 * creates the bar items and widgets, which are null until then, so the accessors and the other
 * methods are of use only after it has run. MailComposer connects the items, reads the fields and
 * switches the password row and the busy state.
 */
#include "ui/platform/MailComposerViewController.h"

#include "ui/platform/BarButtonItem.h"
#include "ui/platform/NavigationItem.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace quillbay {

MailComposerViewController::MailComposerViewController(QWidget* parent) : ViewController(parent) {
    setObjectName(QStringLiteral("MailComposerViewController"));
}

void MailComposerViewController::viewDidLoad() {
    setTitle(tr("New Message"));
    cancelItem_ = new BarButtonItem(tr("Cancel"), BarButtonItem::Style::Bordered, this);
    sendItem_ = new BarButtonItem(tr("Send"), BarButtonItem::Style::Done, this);
    draftItem_ = new BarButtonItem(tr("Save Draft"), BarButtonItem::Style::Bordered, this);
    navigationItem()->setLeftBarButtonItem(cancelItem_);
    navigationItem()->setRightBarButtonItems({sendItem_, draftItem_});

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    account_ = new QLabel(this);
    account_->setObjectName(QStringLiteral("accountLabel"));
    // A sender of the form "Name <address>" could otherwise be taken for markup, and the part in
    // angle brackets would not show.
    account_->setTextFormat(Qt::PlainText);
    form->addRow(tr("From:"), account_);
    to_ = new QLineEdit(this);
    to_->setObjectName(QStringLiteral("toLineEdit"));
    to_->setPlaceholderText(tr("name@example.org, ..."));
    form->addRow(tr("To:"), to_);
    subject_ = new QLineEdit(this);
    subject_->setObjectName(QStringLiteral("subjectLineEdit"));
    form->addRow(tr("Subject:"), subject_);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("passwordLineEdit"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(tr("Password of the mail account"));
    auto* passwordLabel = new QLabel(tr("Password:"), this);
    // The label is kept as well, because hiding the field alone would leave "Password:" standing.
    passwordLabel_ = passwordLabel;
    form->addRow(passwordLabel, password_);
    // Has to come after both widgets are made, as it uses them.
    setPasswordRowVisible(false);

    body_ = new QPlainTextEdit(this);
    body_->setObjectName(QStringLiteral("bodyTextEdit"));
    // The stretch of 1 gives the body the spare height, while the attachment list stays at 140
    // pixels or less.
    layout->addWidget(body_, 1);
    auto* attachmentsTitle = new QLabel(tr("Attachments"), this);
    layout->addWidget(attachmentsTitle);
    attachments_ = new QListWidget(this);
    attachments_->setObjectName(QStringLiteral("attachmentsListWidget"));
    attachments_->setMaximumHeight(140);
    attachments_->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(attachments_);
}

void MailComposerViewController::setPasswordRowVisible(bool visible) {
    password_->setVisible(visible);
    passwordLabel_->setVisible(visible);
}

bool MailComposerViewController::isPasswordRowVisible() const {
    // Asks isHidden(), not isVisible(): the latter is false as long as the window itself isn't
    // shown, even with the row switched on.
    return !password_->isHidden();
}

void MailComposerViewController::addAttachmentRow(const QString& fileName, const QString& mimeType,
                                                  qint64 size) {
    // arg() with several strings fills the places in one pass, so a "%2" within a file name stays
    // as it is.
    attachments_->addItem(
        QStringLiteral("%1 (%2, %3)").arg(fileName, mimeType, QLocale().formattedDataSize(size)));
}

void MailComposerViewController::setBusy(bool busy) {
    for (BarButtonItem* item : {cancelItem_, sendItem_, draftItem_})
        item->setEnabled(!busy);
    // The casts give the list a single element type, without which the loop wouldn't compile.
    for (QWidget* w : {static_cast<QWidget*>(to_), static_cast<QWidget*>(subject_),
                       static_cast<QWidget*>(password_), static_cast<QWidget*>(body_)})
        w->setEnabled(!busy);
}

} // namespace quillbay
