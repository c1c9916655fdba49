/*
 * Edits stored text settings in a form and writes them back only when every entry passes its
 * check. The constructor adds one row per setting, holding its key, its field and its check, and
 * accept() walks these rows to validate, store and collect the changed keys. A refused entry keeps
 * the dialog open with the errors shown. open() runs the dialog without blocking and hands the
 * changed keys to a callback after a successful save.
 */
#include "shell/SettingsDialog.h"

#include "platform/UserDefaults.h"
#include "questionsets/AccountService.h"
#include "shell/AppDelegate.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quillbay {
namespace {

// Returns an empty string for an address that may be stored, otherwise the message to show. Text
// without a scheme, such as "survey.json", is refused, because its empty scheme matches none of
// the four.
QString checkQuestionSetAddress(const QString& value) {
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool known = scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
                       scheme == QLatin1String("file") || scheme == QLatin1String("qrc");
    if (!url.isValid() || !known)
        return QObject::tr("The question-set address must be an https, http or file address.");
    return {};
}

// Same contract as the check above, but AccountService decides what is acceptable; only the
// message is made here.
QString checkAccountServiceAddress(const QString& value) {
    if (!AccountService::isAcceptableAddress(QUrl(value, QUrl::StrictMode)))
        return QObject::tr("The account-service address must be an https address "
                           "(http only to this computer).");
    return {};
}

} // namespace

SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent), form_(new QFormLayout), errorLabel_(new QLabel(this)) {
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(tr("Settings"));
    setMinimumWidth(620);
    auto* layout = new QVBoxLayout(this);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->addLayout(form_);
    errorLabel_->setObjectName(QStringLiteral("settingsErrorLabel"));
    errorLabel_->setStyleSheet(QStringLiteral("color: #b00020;"));
    errorLabel_->setWordWrap(true);
    errorLabel_->hide();
    layout->addWidget(errorLabel_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setObjectName(QStringLiteral("settingsSaveButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("settingsCancelButton"));
    // Save leads to the override of accept(), which can return without closing the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    layout->addWidget(buttons);

    addTextSetting(QString::fromLatin1(AppDelegate::kQuestionSetUrlKey),
                   tr("Question-set address"), QStringLiteral("questionSetUrlField"),
                   checkQuestionSetAddress);
    addTextSetting(QString::fromLatin1(AccountService::kAddressKey), tr("Account-service address"),
                   QStringLiteral("accountServiceUrlField"), checkAccountServiceAddress);
}

// Rows are kept in the order they are added, which is also the order of the error lines. The check
// may be empty, in which case any text is accepted.
QLineEdit* SettingsDialog::addTextSetting(const QString& key, const QString& label,
                                          const QString& objectName, Check check) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    auto* field = new QLineEdit(this);
    field->setObjectName(objectName);
    // A stored value is edited; without one the registered default shows as the placeholder.
    if (defaults.hasStoredValue(key)) field->setText(defaults.stringForKey(key));
    else field->setPlaceholderText(defaults.stringForKey(key));
    form_->addRow(label, field);
    rows_.append({key, field, std::move(check)});
    return field;
}

// Gives null for a key that has no row.
QLineEdit* SettingsDialog::fieldForKey(const QString& key) const {
    for (const Row& row : rows_)
        if (row.key == key) return row.field;
    return nullptr;
}

// Works in two passes: all rows are checked before the first one is written, so a single bad entry
// leaves every setting untouched.
void SettingsDialog::accept() {
    QStringList errors;
    for (const Row& row : rows_) {
        const QString value = row.field->text().trimmed();
        // Empty text skips the check because it is a valid entry: it removes the stored value, and
        // the default applies again.
        if (!value.isEmpty() && row.check) {
            const QString error = row.check(value);
            if (!error.isEmpty()) errors << error;
        }
    }
    if (!errors.isEmpty()) {
        errorLabel_->setText(errors.join(QLatin1Char('\n')));
        errorLabel_->show();
        return;
    }
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    changed_.clear();
    for (const Row& row : rows_) {
        const QString value = row.field->text().trimmed();
        // Without a stored value the comparison is with empty text, not with the default. An
        // untouched empty field is therefore no change, while typing the default's own text stores
        // it and reports the key.
        const QString before =
            defaults.hasStoredValue(row.key) ? defaults.stringForKey(row.key) : QString();
        if (value == before) continue;
        if (value.isEmpty()) defaults.removeObjectForKey(row.key);
        else defaults.setString(row.key, value);
        changed_ << row.key;
    }
    // Must come before QDialog::accept(), which emits accepted and so runs the callback given to
    // open(); by then the new values are in place.
    defaults.synchronize();
    QDialog::accept();
}

// Returns at once, while the dialog is still showing. The dialog deletes itself on closing, so the
// returned pointer must not be kept beyond that.
SettingsDialog* SettingsDialog::open(QWidget* parent,
                                     std::function<void(const QStringList&)> onSaved) {
    auto* dialog = new SettingsDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::accepted, dialog, [dialog, onSaved = std::move(onSaved)] {
        if (onSaved) onSaved(dialog->changedKeys());
    });
    // The qualified name is needed because the static open() hides the one inherited from QDialog.
    dialog->QDialog::open();
    return dialog;
}

} // namespace quillbay
