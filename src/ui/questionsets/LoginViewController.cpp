/*
 * Runs the login screen: it fills a picker with the stored question sets, checks for newer ones,
 * and logs a user in or sends them to registration. arrayQuestionSets_ mirrors the picker shifted
 * by one, because row 0 is a blank entry meaning no set, and both are rebuilt together in
 * refreshQuestionSets(). login() passes the typed credentials and the chosen set's name to the
 * login service, then shows the error or dismisses the screen. The widgets exist only after
 * viewDidLoad(), so code that can run earlier tests their pointers.
 */
#include "ui/questionsets/LoginViewController.h"

#include "ui_LoginViewController.h"

#include "controller/DataController.h"
#include "services/LoginService.h"
#include "store/Database.h"
#include "support/Log.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/Bundle.h"
#include "ui/platform/FindFirstResponder.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/platform/TextFieldInset.h"
#include "ui/platform/UserDefaults.h"
#include "ui/questionsets/KeyboardShift.h"
#include "ui/questionsets/QuestionSetUpdateCheck.h"
#include "ui/questionsets/RegisterViewController.h"

#include <QResizeEvent>

#include <algorithm>

namespace quillbay {
namespace {

const QString kQuestionSetUrlKey = QStringLiteral("question_set_url");

// A set named "Birds" with version "3" shows as "Birds (v3)"; a missing name or version becomes
// empty text. Passing both values to one arg() call keeps a "%2" inside a name from being
// replaced.
QString pickerTitle(const OrvoQuestionSet& set) {
    return QStringLiteral("%1 (v%2)")
        .arg(QString::fromStdString(set.surveyName.value_or(std::string())),
             QString::fromStdString(set.version.value_or(std::string())));
}

// The login's keys go to the application's user defaults.
class UserDefaultsLoginKeys : public LoginDefaults {
public:
    void setString(const std::string& key, const std::string& value) override {
        defaults_.setString(QString::fromStdString(key), QString::fromStdString(value));
    }
    void removeObjectForKey(const std::string& key) override {
        defaults_.removeObjectForKey(QString::fromStdString(key));
    }
    void synchronize() override { defaults_.synchronize(); }

private:
    UserDefaults& defaults_ = UserDefaults::standardUserDefaults();
};

} // namespace

// The parentheses in make_unique value-initialise the form, so its widget pointers are null until
// setupUi() runs. The null tests in this class depend on that.
LoginViewController::LoginViewController(QWidget* parent)
    : ViewController(parent), ui_(std::make_unique<Ui::LoginViewController>()) {
    setObjectName(QStringLiteral("LoginViewController"));
}

LoginViewController::~LoginViewController() = default;

void LoginViewController::viewDidLoad() {
    // This comes first because everything below uses the widgets it creates.
    ui_->setupUi(this);
    ui_->contentView->setGeometry(rect());
    ui_->bgImageView->setImage(Bundle::image(QStringLiteral("home_screen_background_%1").arg(1)));
    setTitle(tr("Quillbay Login"));

    // The screen becomes the parent of this object and deletes it, so no pointer is kept.
    new KeyboardShift(this, ui_->contentView);

    applyLeftInset(ui_->usernameTextField);
    applyLeftInset(ui_->passwordTextField);
    ui_->passwordTextField->setEchoMode(QLineEdit::Password);
    ui_->passwordTextField->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                                Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);

    // Return: from the user name to the password; from the password, log in.
    connect(ui_->usernameTextField, &QLineEdit::returnPressed, this,
            [this] { ui_->passwordTextField->setFocus(Qt::TabFocusReason); });
    connect(ui_->passwordTextField, &QLineEdit::returnPressed, this, [this] {
        resignFirstResponder(ui_->passwordTextField);
        login();
    });
    connect(ui_->loginButton, &QPushButton::clicked, this, &LoginViewController::login);
    connect(ui_->registerButton, &QPushButton::clicked, this, &LoginViewController::createUser);
    connect(ui_->settingsButton, &QPushButton::clicked, this,
            &LoginViewController::settingsRequested);

    // The check comes last because it fills the picker straight away, before its own result is
    // known.
    checkForUpdates();
}

void LoginViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    lastAppearanceAnimated_ = animated;
}

void LoginViewController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    // A resize can arrive before the view is loaded; viewDidLoad() then gives the content the
    // current size itself.
    if (ui_->contentView)
        ui_->contentView->resize(event->size());
}

int LoginViewController::selectedRow() const {
    if (!ui_->pickerQuestionSets)
        return 0;
    // currentRow() is -1 when nothing is selected, which counts as the blank row 0.
    return std::max(0, ui_->pickerQuestionSets->currentRow());
}

void LoginViewController::refreshQuestionSets() {
    if (!ui_->pickerQuestionSets)
        return;
    // The choice is remembered by name, since a reload can move a set to another row. If "Birds"
    // was in row 2 and comes back at index 0, row 1 is selected. A name that is gone falls back to
    // the blank row, and among equal names the last one wins.
    std::optional<std::string> chosen;
    const int row = selectedRow();
    if (row > 0 && row <= int(arrayQuestionSets_.size()))
        chosen = arrayQuestionSets_[row - 1]->surveyName;

    arrayQuestionSets_ = DataController::sharedDataController().database().getQuestionSets();
    QListWidget* picker = ui_->pickerQuestionSets;
    picker->clear();
    picker->addItem(QString());
    int select = 0;
    for (std::size_t i = 0; i < arrayQuestionSets_.size(); ++i) {
        picker->addItem(pickerTitle(*arrayQuestionSets_[i]));
        if (chosen && arrayQuestionSets_[i]->surveyName == chosen)
            select = int(i) + 1;
    }
    picker->setCurrentRow(select);
}

void LoginViewController::checkForUpdates() {
    // Only the latest check counts when the address changed while an earlier one ran.
    if (updateCheck_)
        updateCheck_->supersede();
    // Shows the sets already stored while the check is still running.
    refreshQuestionSets();
    auto* check = new QuestionSetUpdateCheck(
        UserDefaults::standardUserDefaults().stringForKey(kQuestionSetUrlKey),
        DataController::sharedDataController().database());
    updateCheck_ = check;
    // The count goes up and the signals are connected before start(), so a check that finished
    // inside start() would still be counted and heard.
    ++runningChecks_;
    connect(check, &QuestionSetUpdateCheck::installed, this, [this](bool named) {
        // The list is read again only when the signal's flag is set; otherwise the picker stays as
        // it is.
        if (named)
            refreshQuestionSets();
    });
    connect(check, &QuestionSetUpdateCheck::finished, this, [this] {
        --runningChecks_;
        emit updateCheckFinished();
    });
    check->start();
}

// The shared exit for both login errors: it also removes the progress overlay that login() put up,
// and the screen stays open with its fields untouched.
void LoginViewController::loginFailed(const QString& message) {
    AlertView::show(tr("Login Error"), message, tr("Ok"));
    ProgressOverlay::dismiss();
}

void LoginViewController::login() {
    ProgressOverlay::show(window(), tr("Logging in..."), true);
    const std::string username = ui_->usernameTextField->text().toStdString();
    const std::string password = ui_->passwordTextField->text().toStdString();
    const int row = selectedRow();
    std::optional<std::string> setName;
    // Row 2 means index 1 of the array. Row 0 leaves setName unset, which differs from a chosen
    // set without a name: that one passes an empty string.
    if (row > 0 && row <= int(arrayQuestionSets_.size()))
        setName = arrayQuestionSets_[row - 1]->surveyName.value_or(std::string());

    // Declared outside the block so that it outlives the store and the keys, which are destroyed
    // before the outcome is shown.
    LoginService::Result result;
    {
        // The log-in checks the password with a store object of its own.
        Database store(DataController::dataFolder(), DataController::storeOptions());
        UserDefaultsLoginKeys keys;
        result = LoginService(store, DataController::sharedDataController(), keys)
                     .login(username, password, setName);
    }
    switch (result.status) {
    case LoginService::Status::BlankField:
        loginFailed(tr("Both password and username must not be blank. Please try again"));
        return;
    case LoginService::Status::InvalidPassword:
        loginFailed(tr("Invalid Password"));
        return;
    case LoginService::Status::LoggedIn:
        break;
    }

    ProgressOverlay::showSuccess(tr("Successfully logged in."));
    // Closes the modal stack this screen is on, or first one presented over it; on a stack that
    // wasn't presented this does nothing.
    dismissViewControllerAnimated(true);
}

void LoginViewController::createUser() {
    NavigationController* nav = navigationController();
    // Without a navigation stack there is nowhere to push the registration screen, so none is
    // created.
    if (!nav)
        return;
    auto* registration = new RegisterViewController;
    // Registration returns with the two fields filled in.
    connect(registration, &RegisterViewController::registered, this,
            [this](const QString& username, const QString& password) {
                // The fields are only filled in; the user still has to start the login.
                ui_->usernameTextField->setText(username);
                ui_->passwordTextField->setText(password);
            });
    nav->pushViewController(registration, true);
}

} // namespace quillbay
