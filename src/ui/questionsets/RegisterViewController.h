#pragma once

#include "ui/platform/ViewController.h"

#include <memory>

class QLineEdit;
class QPushButton;

namespace Ui {
class RegisterViewController;
}

namespace quillbay {

// Registration with the remote account service: a user name and a password typed twice. On
// success the login screen beneath gets both texts and the screen goes back to it.
class RegisterViewController : public ViewController {
    Q_OBJECT
public:
    explicit RegisterViewController(QWidget* parent = nullptr);
    ~RegisterViewController() override;

    QLineEdit* usernameTextField() const;
    QLineEdit* passwordTextField() const;
    QLineEdit* passwordConfirmTextField() const;
    QWidget* contentView() const;
    QPushButton* registerButton() const;

public slots:
    void createNewUser();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The service's answer, on the main thread.
    void registrationFinished(bool success);

    std::unique_ptr<Ui::RegisterViewController> ui_;
};

} // namespace quillbay
