/*
 * Builds the settings form and turns a press of Save into changes in the user defaults. The
 * constructor lays out the language, full-screen, address and mail rows. Each text row goes
 * through addTextSetting(), which records its key, field and optional check in rows_. accept()
 * works in two passes over that list: it first gathers the errors of the rows and of the form
 * checks, and only when there are none does it write what differs. The keys it wrote collect in
 * changed_, which open() hands to its callback. The functions at the top are the row checks, and
 * fitToRoom() sizes the dialog when it is shown.
 */
#include "ui/shell/SettingsDialog.h"

#include "ui/platform/Localization.h"
#include "ui/platform/MailAccount.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/UserDefaults.h"
#include "ui/questionsets/AccountService.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/StudyKeySection.h"
#include "ui/shell/StudyServerSection.h"

#include "support/Log.h"
#include "support/Version.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace quillbay {
namespace {

// Like the other row checks, this gets the trimmed, non-empty text from accept(). Strict parsing
// refuses a malformed address instead of repairing it. A text without a scheme, such as
// "example.org/questions", fails because its empty scheme matches none of the four.
QString checkQuestionSetAddress(const QString& value) {
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool known = scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
                       scheme == QLatin1String("file") || scheme == QLatin1String("qrc");
    if (!url.isValid() || !known)
        return QObject::tr("The question-set address must be an https, http or file address.");
    return {};
}

// The rule itself belongs to AccountService::isAcceptableAddress(), so a change there changes what
// this form takes; the message has to be kept in step with it.
QString checkAccountServiceAddress(const QString& value) {
    if (!AccountService::isAcceptableAddress(QUrl(value, QUrl::StrictMode)))
        return QObject::tr("The account-service address must be an https address "
                           "(http only to this computer).");
    return {};
}

// Tries the text in a temporary MailAccount with nothing but the server set, so no stored setting
// is touched. It has to give both a valid server URL and a supported kind of security.
QString checkMailServer(const QString& value) {
    MailAccount account;
    account.server = value;
    if (!account.serverUrl().isValid() || account.security() == MailAccount::Security::Unsupported)
        return QObject::tr("The mail server must be an address such as smtps://mail.example.org or "
                           "smtp://mail.example.org:587, without a user name or password in it.");
    return {};
}

QString checkSender(const QString& value) {
    if (!MailAccount::isValidAddress(value))
        return QObject::tr("The sender must be one e-mail address, such as surveyor@example.org.");
    return {};
}

// Gathers the bad addresses before answering, so that one message names them all: two bad ones
// among five appear together, joined by a comma, and the three good ones are not mentioned.
QString checkRecipients(const QString& value) {
    QStringList invalid;
    for (const QString& address : MailAccount::splitAddresses(value))
        if (!MailAccount::isValidAddress(address))
            invalid << address;
    if (!invalid.isEmpty())
        return QObject::tr("These default recipients are not e-mail addresses: %1")
            .arg(invalid.join(QStringLiteral(", ")));
    return {};
}

} // namespace

// The order of construction shows on screen: rows appear in the order they are added to form_, and
// accept() checks and saves the text rows in that same order.
SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent), form_(new QFormLayout), errorLabel_(new QLabel(this)),
      language_(new QComboBox(this)) {
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(tr("Settings"));
    setMinimumWidth(620);
    auto* layout = new QVBoxLayout(this);
    // The rows scroll when the dialog is taller than its window (a small tablet); the errors
    // and the buttons stay in view.
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setObjectName(QStringLiteral("settingsScrollArea"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // form_ takes its place in the layout while still empty. Rows added to it later, even after
    // construction through addTextSetting(), therefore appear above the version and log labels
    // that follow here.
    contentLayout->addLayout(form_);
    // The scroll area takes ownership of content, which was made without a parent.
    scrollArea_->setWidget(content);
    // The stretch of 1 gives spare height to the scrolling rows; the error label and the buttons
    // keep the height they need.
    layout->addWidget(scrollArea_, 1);
    errorLabel_->setObjectName(QStringLiteral("settingsErrorLabel"));
    errorLabel_->setStyleSheet(QStringLiteral("color: #b00020;"));
    errorLabel_->setWordWrap(true);
    // Stays hidden until accept() has an error to show, so it takes up no room before then.
    errorLabel_->hide();
    layout->addWidget(errorLabel_);
    // Which release this is, for the surveyor who reports a problem.
    auto* about = new QLabel(tr("Quillbay %1").arg(QString::fromLatin1(kVersion)), this);
    about->setObjectName(QStringLiteral("settingsVersionLabel"));
    about->setStyleSheet(QStringLiteral("color: #555555;"));
    contentLayout->addWidget(about);
    // Where the log is, for the surveyor asked to send it.
    const auto logFile = logFilePath();
    auto* logLabel =
        new QLabel(logFile.empty() ? tr("No log file is written; the log goes to standard error.")
                                   : tr("Log file: %1").arg(QString::fromStdString(logFile)),
                   this);
    logLabel->setObjectName(QStringLiteral("settingsLogFileLabel"));
    logLabel->setStyleSheet(QStringLiteral("color: #555555;"));
    logLabel->setWordWrap(true);
    logLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contentLayout->addWidget(logLabel);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setObjectName(QStringLiteral("settingsSaveButton"));
    buttons->button(QDialogButtonBox::Cancel)
        ->setObjectName(QStringLiteral("settingsCancelButton"));
    // Save runs the override below, which may refuse to close. Cancel goes to the inherited
    // reject(), so the edits in the rows are dropped.
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    layout->addWidget(buttons);

    // The interface language: the system's, or one of the translations. It applies from the
    // next start, when every screen is made again.
    language_->setObjectName(QStringLiteral("languageComboBox"));
    // The empty code stands for "no language chosen": accept() removes the stored key when this
    // entry is selected.
    language_->addItem(tr("The system's language"), QString());
    // Each language by its own name, as its speakers look for it.
    const QHash<QString, QString> names{{QStringLiteral("en"), QStringLiteral("English")},
                                        {QStringLiteral("es"), QStringLiteral("Español")}};
    // A translation missing from the table above still gets a readable entry, from Qt's native
    // name for it. The code travels as the item's data, which is what gets stored, not the visible
    // name.
    for (const QString& code : availableLanguages())
        language_->addItem(names.value(code, QLocale(code).nativeLanguageName()), code);
    const QString storedLanguage =
        UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(kLanguageKey));
    // findData() answers -1 for a stored code that has no entry here, and max() turns that into 0,
    // the system's language. Saving then sees an empty choice against the stored code and removes
    // the key.
    language_->setCurrentIndex(std::max(0, language_->findData(storedLanguage)));
    form_->addRow(tr("Language"), language_);
    auto* languageNote = new QLabel(tr("A new language applies from the next start."), this);
    languageNote->setStyleSheet(QStringLiteral("color: #555555;"));
    form_->addRow(QString(), languageNote);

    // Full-screen mode, for tablets and kiosks (F11 toggles it too). It applies on Save.
    fullScreen_ = new QCheckBox(tr("Full screen (F11 switches it on and off)"), this);
    fullScreen_->setObjectName(QStringLiteral("fullScreenCheckBox"));
    // The window's real mode counts before the stored one, since F11 may have switched it; the
    // stored value serves only when there is no main window. accept() compares in the same way.
    const MainWindow* window = MainWindow::current();
    fullScreen_->setChecked(window ? window->isFullScreenMode()
                                   : UserDefaults::standardUserDefaults().boolForKey(
                                         QString::fromLatin1(MainWindow::kFullScreenKey)));
    form_->addRow(tr("Window"), fullScreen_);

    addTextSetting(QString::fromLatin1(AppDelegate::kQuestionSetUrlKey), tr("Question-set address"),
                   QStringLiteral("questionSetUrlField"), checkQuestionSetAddress);
    addTextSetting(QString::fromLatin1(AccountService::kAddressKey), tr("Account-service address"),
                   QStringLiteral("accountServiceUrlField"), checkAccountServiceAddress);

    // The mail account. Its password is never a setting: the composer asks for it when it
    // sends, and the system keyring keeps it where there is one.
    auto* mailTitle = new QLabel(tr("Mail account for the survey CSV files"), this);
    mailTitle->setStyleSheet(QStringLiteral("font-weight: bold; margin-top: 10px;"));
    form_->addRow(mailTitle);
    // The example placeholder is set on the returned field, after addTextSetting(), because that
    // may already have set a placeholder from the registered default; the later call wins. The
    // other mail rows do the same.
    addTextSetting(QString::fromLatin1(MailAccount::kServerKey), tr("Mail server"),
                   QStringLiteral("mailServerField"), checkMailServer)
        ->setPlaceholderText(QStringLiteral("smtps://mail.example.org"));
    // No check is passed, so whatever is typed here is accepted, and an empty field is a valid
    // choice.
    addTextSetting(QString::fromLatin1(MailAccount::kUsernameKey), tr("User name"),
                   QStringLiteral("mailUsernameField"))
        ->setPlaceholderText(tr("none: the server takes mail without a login"));
    addTextSetting(QString::fromLatin1(MailAccount::kSenderKey), tr("Sender"),
                   QStringLiteral("mailSenderField"), checkSender)
        ->setPlaceholderText(QStringLiteral("surveyor@example.org"));
    addTextSetting(QString::fromLatin1(MailAccount::kRecipientsKey), tr("Default recipients"),
                   QStringLiteral("mailRecipientsField"), checkRecipients)
        ->setPlaceholderText(QStringLiteral("office@example.org, lead@example.org"));
    auto* passwordNote = new QLabel(
        tr("The password is asked when a mail is sent, and kept in the system keyring where one "
           "is available; it is never written to the settings."),
        this);
    passwordNote->setObjectName(QStringLiteral("mailPasswordNote"));
    passwordNote->setWordWrap(true);
    passwordNote->setStyleSheet(QStringLiteral("color: #555555;"));
    form_->addRow(passwordNote);
    // A rule over two rows, which a single row's check could not see. Server and sender must be
    // both filled or both empty: a server alone compares true with false and gives the message,
    // while two empty fields pass and mean no mail account. Text is trimmed as in accept(), so a
    // field of spaces counts as empty. Both rows must exist by the time this runs, as the fields
    // are used without a null test.
    addCheck([this] {
        const auto given = [this](const char* key) {
            return !fieldForKey(QString::fromLatin1(key))->text().trimmed().isEmpty();
        };
        if (given(MailAccount::kServerKey) != given(MailAccount::kSenderKey))
            return tr("A mail account needs both its server and its sender.");
        return QString();
    });

    // The study key that the mailed files are encrypted to.
    form_->addRow(new StudyKeySection(this));
    // Neither this section nor the study key's enters rows_, so accept() does not check or write
    // anything for them.
    form_->addRow(new StudyServerSection(this));
}

// The checks are kept for the dialog's lifetime and run again at each Save, in the order added, so
// whatever they capture must live as long as the dialog.
void SettingsDialog::addCheck(FormCheck check) {
    formChecks_.append(std::move(check));
}

// The field belongs to the dialog; it is returned so that the caller can adjust it further, not to
// be deleted.
QLineEdit* SettingsDialog::addTextSetting(const QString& key, const QString& label,
                                          const QString& objectName, Check check) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    auto* field = new QLineEdit(this);
    field->setObjectName(objectName);
    // A stored value is edited; without one the registered default shows as the placeholder.
    if (defaults.hasStoredValue(key))
        field->setText(defaults.stringForKey(key));
    else
        field->setPlaceholderText(defaults.stringForKey(key));
    form_->addRow(label, field);
    // From here on accept() checks and saves this field under its key; a row without a check has
    // an empty function, which accept() tests for before calling.
    rows_.append({key, field, std::move(check)});
    return field;
}

// Finds text rows only: the language and full-screen controls are not in rows_. Callers have to
// expect null for a key without a row.
QLineEdit* SettingsDialog::fieldForKey(const QString& key) const {
    for (const Row& row : rows_)
        if (row.key == key)
            return row.field;
    return nullptr;
}

// Nothing is written until everything has passed, so a refused Save leaves the stored settings as
// they were, even those of the rows that were fine.
void SettingsDialog::accept() {
    QStringList errors;
    for (const Row& row : rows_) {
        const QString value = row.field->text().trimmed();
        // An empty field means "use the default" and is not an error, so its check is skipped.
        if (!value.isEmpty() && row.check) {
            const QString error = row.check(value);
            if (!error.isEmpty())
                errors << error;
        }
    }
    // These run even when a row has already failed, so the surveyor sees all the messages at once,
    // one to a line.
    for (const FormCheck& check : formChecks_) {
        const QString error = check();
        if (!error.isEmpty())
            errors << error;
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
        // Compares with the stored value alone, not with the registered default. Typing the
        // default's own text into an empty row therefore stores it, while leaving the row empty
        // equals "nothing stored" and is skipped.
        const QString before =
            defaults.hasStoredValue(row.key) ? defaults.stringForKey(row.key) : QString();
        if (value == before)
            continue;
        if (value.isEmpty())
            defaults.removeObjectForKey(row.key);
        else
            defaults.setString(row.key, value);
        changed_ << row.key;
    }
    const QString languageKey = QString::fromLatin1(kLanguageKey);
    const QString language = language_->currentData().toString();
    if (language != defaults.stringForKey(languageKey)) {
        if (language.isEmpty())
            defaults.removeObjectForKey(languageKey);
        else
            defaults.setString(languageKey, language);
        changed_ << languageKey;
    }
    const QString fullScreenKey = QString::fromLatin1(MainWindow::kFullScreenKey);
    const bool fullScreen = fullScreen_->isChecked();
    MainWindow* window = MainWindow::current();
    // The window's mode is read again here, as F11 may have changed it while the dialog was open.
    // The check box then decides: if it is ticked and the window has meanwhile left full screen,
    // Save puts it back.
    if (fullScreen != (window ? window->isFullScreenMode() : defaults.boolForKey(fullScreenKey))) {
        defaults.setBool(fullScreenKey, fullScreen);
        if (window)
            window->setFullScreenMode(fullScreen);
        changed_ << fullScreenKey;
    }
    defaults.synchronize();
    // Comes last because it emits accepted(), on which open()'s callback reads changed_ and may
    // read the new settings.
    QDialog::accept();
}

// Fitted here and not in the constructor, since rows may still be added between the two and would
// change the size hints.
void SettingsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitToRoom();
}

// As large as the rows want, but no larger than the window it opens over (or the screen): the
// rows scroll in what is left.
void SettingsDialog::fitToRoom() {
    QSize room;
    if (const QWidget* host = parentWidget() ? parentWidget()->window() : nullptr)
        room = host->size();
    else if (const QScreen* shown = screen())
        room = shown->availableGeometry().size();
    // With neither a host window nor a screen, room is still the invalid default size, and the
    // dialog keeps the size it has.
    if (!room.isValid())
        return;
    const QSize content = scrollArea_->widget()->sizeHint();
    // What the dialog needs around the scroll area: margins, error label and buttons.
    const QSize rest = sizeHint() - scrollArea_->sizeHint();
    const int scrollBar = scrollArea_->verticalScrollBar()->sizeHint().width();
    // For example, with content of 580 x 900, a rest of 22 x 80 and a scroll bar 14 wide, the
    // width is max(620, 616) = 620 and the height 980. The bar's width is reserved up front, so
    // that its appearance does not cut into the rows, which cannot scroll sideways.
    const QSize wanted(std::max(minimumWidth(), content.width() + scrollBar + rest.width()),
                       content.height() + rest.height());
    // In a room of 800 x 600 the 620 x 980 above becomes 620 x 600. The minimum is applied last
    // and wins over the room: a host 500 wide still gets a dialog 620 wide.
    resize(wanted.boundedTo(room).expandedTo(minimumSize()));
}

// The returned pointer is good only until the dialog closes and deletes itself, so a caller that
// keeps it should hold it in a QPointer.
SettingsDialog* SettingsDialog::open(QWidget* parent,
                                     std::function<void(const QStringList&)> onSaved) {
    auto* dialog = new SettingsDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::accepted, dialog, [dialog, onSaved = std::move(onSaved)] {
        if (onSaved)
            onSaved(dialog->changedKeys());
    });
    // Qualified because the static open() of this class hides the inherited one.
    dialog->QDialog::open();
    return dialog;
}

} // namespace quillbay
