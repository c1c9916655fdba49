#include "ui/questionsets/LoginViewController.h"

#include "ui_LoginViewController.h"

#include "controller/DataController.h"
#include "questionsets/QuestionSetFile.h"
#include "questionsets/QuestionSetInstaller.h"
#include "questionsets/UpdateCheck.h"
#include "services/LoginService.h"
#include "store/Database.h"
#include "support/Log.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/Bundle.h"
#include "ui/platform/Downloader.h"
#include "ui/platform/FindFirstResponder.h"
#include "ui/platform/Localization.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/platform/TextFieldInset.h"
#include "ui/platform/UserDefaults.h"
#include "ui/questionsets/KeyboardShift.h"
#include "ui/questionsets/RegisterViewController.h"

#include <QPointer>
#include <QResizeEvent>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace quillbay {
namespace {

const QString kQuestionSetUrlKey = QStringLiteral("question_set_url");

// The address as logged: as configured, without a password it might carry and without the
// values of its query, where an access token would stand ("?token=abc" is logged as
// "?token=...").
std::string loggableAddress(const QString& address) {
    QUrl url(address);
    if (url.password().isEmpty() && !url.hasQuery())
        return address.toStdString();
    url.setPassword(QString());
    if (url.hasQuery()) {
        QUrlQuery query(url);
        const auto items = query.queryItems();
        QUrlQuery hidden;
        for (const auto& item : items)
            hidden.addQueryItem(item.first, QStringLiteral("..."));
        url.setQuery(hidden);
    }
    return url.toString().toStdString();
}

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

LoginViewController::LoginViewController(QWidget* parent)
    : ViewController(parent), ui_(std::make_unique<Ui::LoginViewController>()) {
    setObjectName(QStringLiteral("LoginViewController"));
}

LoginViewController::~LoginViewController() = default;

QLineEdit* LoginViewController::usernameTextField() const {
    return ui_->usernameTextField;
}
QLineEdit* LoginViewController::passwordTextField() const {
    return ui_->passwordTextField;
}
QListWidget* LoginViewController::pickerQuestionSets() const {
    return ui_->pickerQuestionSets;
}
QWidget* LoginViewController::contentView() const {
    return ui_->contentView;
}
ImageView* LoginViewController::bgImageView() const {
    return ui_->bgImageView;
}
QPushButton* LoginViewController::loginButton() const {
    return ui_->loginButton;
}
QPushButton* LoginViewController::registerButton() const {
    return ui_->registerButton;
}
QPushButton* LoginViewController::settingsButton() const {
    return ui_->settingsButton;
}

void LoginViewController::viewDidLoad() {
    ui_->setupUi(this);
    ui_->contentView->setGeometry(rect());
    ui_->bgImageView->setImage(Bundle::image(QStringLiteral("home_screen_background_%1").arg(1)));
    setTitle(tr("Quillbay Login"));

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

    checkForUpdates();
}

void LoginViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    lastAppearanceAnimated_ = animated;
}

void LoginViewController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    if (ui_->contentView)
        ui_->contentView->resize(event->size());
}

int LoginViewController::selectedRow() const {
    if (!ui_->pickerQuestionSets)
        return 0;
    return std::max(0, ui_->pickerQuestionSets->currentRow());
}

void LoginViewController::selectRow(int row) {
    if (!ui_->pickerQuestionSets)
        return;
    const int count = ui_->pickerQuestionSets->count();
    ui_->pickerQuestionSets->setCurrentRow(std::clamp(row, 0, std::max(0, count - 1)));
}

void LoginViewController::refreshQuestionSets() {
    if (!ui_->pickerQuestionSets)
        return;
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
    const QString address = UserDefaults::standardUserDefaults().stringForKey(kQuestionSetUrlKey);
    log().info("fetching {}", loggableAddress(address));
    refreshQuestionSets();

    const QUrl url(address, QUrl::StrictMode);
    const int generation = ++checkGeneration_;
    if (!url.isValid() || url.scheme().isEmpty()) {
        emit updateCheckFinished();
        return;
    }
    ++pendingDownloads_;
    Downloader::get(url, this, [this, generation](const Downloader::Result& result) {
        downloadFinished(generation, result.ok, result.body);
    });
}

void LoginViewController::downloadFinished(int generation, bool ok, const QByteArray& body) {
    --pendingDownloads_;
    // Only the latest check counts when the address changed while an earlier one ran.
    if (generation == checkGeneration_ && ok) {
        QuestionSetLines lines = QuestionSetFile::linesOfText(
            std::string_view(body.constData(), std::size_t(body.size())));
        if (lines.error != QuestionSetFileError::NotAscii) {
            questionSet_ = std::move(lines.lines);
            const UpdateOffer offer =
                UpdateCheck::check(questionSet_, DataController::sharedDataController().database());
            if (offer) {
                auto* alert =
                    new AlertView(QString::fromStdString(UpdateCheck::alertTitle(offer)),
                                  QString::fromStdString(UpdateCheck::alertMessage(offer)),
                                  localizedString(UpdateCheck::kNoButtonTitle),
                                  {localizedString(UpdateCheck::kYesButtonTitle)});
                alertOpen_ = true;
                connect(alert, &AlertView::willDismiss, this,
                        &LoginViewController::alertViewWillDismiss);
                connect(alert, &AlertView::didDismiss, this, [this] {
                    alertOpen_ = false;
                    emit updateCheckFinished();
                    releaseIfDone();
                });
                alert->show();
                return;
            }
        }
    }
    emit updateCheckFinished();
    releaseIfDone();
}

void LoginViewController::alertViewWillDismiss(int buttonIndex) {
    if (buttonIndex != UpdateCheck::kYesButtonIndex)
        return;
    const QuestionSetInstallResult result =
        QuestionSetInstaller(DataController::sharedDataController().database())
            .install(questionSet_);
    if (result.installed() && result.form == QuestionSetForm::Named)
        refreshQuestionSets();
}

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
    if (row > 0 && row <= int(arrayQuestionSets_.size()))
        setName = arrayQuestionSets_[row - 1]->surveyName.value_or(std::string());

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
    QPointer<LoginViewController> self(this);
    dismissViewControllerAnimated(true, [self] {
        if (self)
            self->stayAliveWhileChecking();
    });
}

void LoginViewController::createUser() {
    if (NavigationController* nav = navigationController())
        nav->pushViewController(new RegisterViewController, true);
}

void LoginViewController::stayAliveWhileChecking() {
    if (!isCheckingForUpdates())
        return; // it goes with its navigation stack
    // The stack is deleted after this turn of the event loop; the screen moves to the window,
    // hidden, until the check ends.
    QWidget* host = window() != this ? window() : nullptr;
    detached_ = true;
    setParent(host);
    hide();
}

void LoginViewController::releaseIfDone() {
    if (detached_ && !isCheckingForUpdates())
        deleteLater();
}

} // namespace quillbay
