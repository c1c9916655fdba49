#pragma once

#include "platform/ViewController.h"
#include "questionsets/LoginViewController.h"

#include <QPointer>

#include <memory>

class QLabel;

namespace Ui {
class MainMenuViewController;
}

namespace quillbay {

class BarButtonItem;

// The root of the main navigation stack. Each time it comes into view it either refreshes
// (a surveyor is logged in) or presents a fresh login screen modally, in a navigation stack of
// its own (nobody is). "Log Out" clears the working state and presents the login, animated.
class MainMenuViewController : public ViewController {
    Q_OBJECT
public:
    explicit MainMenuViewController(QWidget* parent = nullptr);
    ~MainMenuViewController() override;

    QLabel* userNameLabel() const;
    BarButtonItem* logOutButton() const { return logOutButton_; }
    // The login screen this menu presented last, while it exists.
    LoginViewController* loginViewController() const { return login_; }
    // How many times the screen refreshed (it does on each appearance with a surveyor).
    int refreshCount() const { return refreshCount_; }

public slots:
    // Shows the logged-in surveyor's screen: the greeting, and the list of surveys of the
    // question set in use. Runs on every appearance with a surveyor.
    virtual void refresh();
    void logOut();
    // A fresh login screen in its own navigation stack, presented over the main stack.
    void presentLogin(bool animated);
    // The deployment settings, over the window; a changed question-set address makes an open
    // login check it again.
    void openSettings();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    std::unique_ptr<Ui::MainMenuViewController> ui_;
    BarButtonItem* logOutButton_ = nullptr;
    QPointer<LoginViewController> login_;
    int refreshCount_ = 0;
};

} // namespace quillbay
