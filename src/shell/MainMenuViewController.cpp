/*
 * Greets the logged-in surveyor or, when there is none, puts a login screen over itself. The
 * choice is made in viewDidAppear from the surveyor held by the shared data controller; logOut
 * resets that controller and presents the login directly. The login presented last is remembered,
 * so that saved settings can reach it.
 */
#include "shell/MainMenuViewController.h"

#include "ui_MainMenuViewController.h"

#include "controller/DataController.h"
#include "platform/BarButtonItem.h"
#include "platform/NavigationController.h"
#include "platform/NavigationItem.h"
#include "questionsets/LoginViewController.h"
#include "shell/AppDelegate.h"
#include "shell/SettingsDialog.h"

namespace quillbay {

MainMenuViewController::MainMenuViewController(QWidget* parent)
    : ViewController(parent), ui_(std::make_unique<Ui::MainMenuViewController>()) {
    setObjectName(QStringLiteral("MainMenuViewController"));
}

MainMenuViewController::~MainMenuViewController() = default;

QLabel* MainMenuViewController::userNameLabel() const { return ui_->userNameLabel; }

void MainMenuViewController::viewDidLoad() {
    // Creates the label that refresh() writes to, so refresh() needs a loaded view.
    ui_->setupUi(this);
    logOutButton_ = new BarButtonItem(tr("Log Out"), BarButtonItem::Style::Bordered);
    logOutButton_->setObjectName(QStringLiteral("logOutBarButton"));
    connect(logOutButton_, &BarButtonItem::triggered, this, &MainMenuViewController::logOut);
    navigationItem()->setLeftBarButtonItem(logOutButton_);
    setTitle(tr("Main Menu"));
}

void MainMenuViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (DataController::sharedDataController().surveyor()) {
        refresh();
        return;
    }
    presentLogin(false);
}

void MainMenuViewController::refresh() {
    const auto surveyor = DataController::sharedDataController().surveyor();
    // This slot is public and can be called with nobody logged in; the greeting and the count then
    // stay as they were.
    if (!surveyor) return;
    ui_->userNameLabel->setText(
        tr("Welcome, %1!").arg(QString::fromStdString(surveyor->username.value_or(std::string()))));
    ++refreshCount_;
    // The list of surveys of the question set in use is filled here.
}

void MainMenuViewController::logOut() {
    DataController::sharedDataController().reset();
    presentLogin(true);
}

void MainMenuViewController::presentLogin(bool animated) {
    auto* login = new LoginViewController;
    login_ = login;
    connect(login, &LoginViewController::settingsRequested, this,
            &MainMenuViewController::openSettings);
    presentViewController(new NavigationController(login), animated);
}

void MainMenuViewController::openSettings() {
    // The callback gets its own guarded pointer: it turns null if this login is deleted while the
    // settings are open, and a login presented later does not take its place.
    QPointer<LoginViewController> login = login_;
    SettingsDialog::open(window(), [login](const QStringList& changedKeys) {
        if (login && changedKeys.contains(QString::fromLatin1(AppDelegate::kQuestionSetUrlKey)))
            login->checkForUpdates();
    });
}

} // namespace quillbay
