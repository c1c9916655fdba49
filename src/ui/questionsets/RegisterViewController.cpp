/*
 * Runs the registration form: it checks the three fields, sends a new surveyor record to
 * AccountService and acts on the answer. createNewUser() puts up the progress overlay, and each
 * way out of it has to take the overlay down or replace it. The service's completion may run off
 * the main thread, so it stores the identifier where it is and hands the screen work to
 * registrationFinished() through runOnMainThread(). The screen may be gone by then, which is why
 * the completion holds it by QPointer.
 */
#include "ui/questionsets/RegisterViewController.h"

#include "ui_RegisterViewController.h"

#include "model/OrvoSurveyor.h"
#include "support/Text.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/FindFirstResponder.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/platform/TextFieldInset.h"
#include "ui/platform/UserDefaults.h"
#include "ui/questionsets/AccountService.h"
#include "ui/questionsets/KeyboardShift.h"

#include <QCoreApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QThread>

namespace quillbay {
namespace {

// Runs work on the main thread before returning: directly when already there, otherwise by
// waiting for the main thread to run it.
void runOnMainThread(QObject* context, const std::function<void()>& work) {
    // A blocking queued call to the thread it is made from would deadlock, so work already on the
    // main thread is run directly.
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
}

void protectPassword(QLineEdit* field) {
    // The echo mode hides the characters on screen; the hints ask input methods not to predict,
    // store or capitalise the text.
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
}

} // namespace

RegisterViewController::RegisterViewController(QWidget* parent)
    : ViewController(parent), ui_(std::make_unique<Ui::RegisterViewController>()) {
    setObjectName(QStringLiteral("RegisterViewController"));
}

RegisterViewController::~RegisterViewController() = default;

void RegisterViewController::viewDidLoad() {
    ui_->setupUi(this);
    // Catches up with resizes that came before the view was loaded, which resizeEvent() skips.
    ui_->contentView->setGeometry(rect());
    setTitle(tr("Register with Quillbay"));

    new KeyboardShift(this, ui_->contentView);

    for (QLineEdit* field :
         {ui_->usernameTextField, ui_->passwordTextField, ui_->passwordConfirmTextField})
        applyLeftInset(field);
    protectPassword(ui_->passwordTextField);
    protectPassword(ui_->passwordConfirmTextField);

    // Return walks from the user name to the password to the confirmation, and there submits. The
    // Tab focus reason makes QLineEdit select its text, so typing replaces an earlier entry.
    connect(ui_->usernameTextField, &QLineEdit::returnPressed, this,
            [this] { ui_->passwordTextField->setFocus(Qt::TabFocusReason); });
    connect(ui_->passwordTextField, &QLineEdit::returnPressed, this,
            [this] { ui_->passwordConfirmTextField->setFocus(Qt::TabFocusReason); });
    connect(ui_->passwordConfirmTextField, &QLineEdit::returnPressed, this, [this] {
        resignFirstResponder(ui_->passwordConfirmTextField);
        createNewUser();
    });
    connect(ui_->registerButton, &QPushButton::clicked, this,
            &RegisterViewController::createNewUser);
}

void RegisterViewController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    // contentView is null until setupUi() has run, because make_unique value-initialises the
    // form's pointers.
    if (ui_->contentView)
        ui_->contentView->resize(event->size());
}

void RegisterViewController::createNewUser() {
    ProgressOverlay::show(window(), tr("Registering..."), true);
    const QString username = ui_->usernameTextField->text();
    const QString password = ui_->passwordTextField->text();
    const QString confirmation = ui_->passwordConfirmTextField->text();
    // Trimming serves this blank test alone: a name of three spaces is refused, while " ann " is
    // sent with its spaces.
    if (text::trim(username.toStdString()).empty() || text::trim(password.toStdString()).empty() ||
        text::trim(confirmation.toStdString()).empty()) {
        ProgressOverlay::dismiss();
        AlertView::show(tr("Register Error"), tr("All fields must not be blank. Please try again"),
                        tr("Ok"));
        return;
    }
    // Compared exactly as typed, so "abc" and "abc " do not match.
    if (password != confirmation) {
        ProgressOverlay::dismiss();
        AlertView::show(tr("Password Match Error"),
                        tr("The passwords you supplied do not match, please try again"), tr("Ok"));
        return;
    }

    // Shared with the completion, which reads the identifier from the same record after this
    // method has returned.
    auto surveyor = std::make_shared<OrvoSurveyor>();
    surveyor->username = username.toStdString();
    surveyor->password = password.toStdString();
    QPointer<RegisterViewController> self(this);
    AccountService::saveRemoteWithCachedResults(surveyor, true, [self, surveyor](bool success) {
        // The record's identifier is stored where the completion runs; the screen work is
        // done on the main thread before the completion returns.
        if (success) {
            UserDefaults& defaults = UserDefaults::standardUserDefaults();
            defaults.setString(QStringLiteral("loggedInSurveyorID"),
                               QString::fromStdString(surveyor->_id.value_or(std::string())));
            defaults.synchronize();
        }
        // Drops the plain-text password from the record whatever the answer was. It has to follow
        // the request, which needs the password.
        surveyor->password.reset();
        runOnMainThread(QCoreApplication::instance(), [self, success] {
            if (self) {
                self->registrationFinished(success);
            } else if (!success) {
                // With the screen gone nobody else would take down the overlay of a failed
                // registration.
                ProgressOverlay::dismiss();
            }
        });
    });
}

void RegisterViewController::registrationFinished(bool success) {
    if (!success) {
        // The screen and its fields stay as they are, so the user can correct the entry and try
        // again.
        ProgressOverlay::dismiss();
        AlertView::show(tr("Register Error"),
                        tr("There was an error registering your account with Orvola. Please try "
                           "again"),
                        tr("OK"));
        return;
    }
    // Emitted before the pop, while the fields still exist for the receiver to be given their
    // texts.
    emit registered(ui_->usernameTextField->text(), ui_->passwordTextField->text());
    NavigationController* nav = navigationController();
    ProgressOverlay::showSuccess(tr("Registration successful. Please log in."));
    if (nav)
        nav->popViewControllerAnimated(true);
}

} // namespace quillbay
