#pragma once

#include "ui/platform/ViewController.h"

#include <memory>

namespace Ui {
class RegisterViewController;
}

namespace quillbay {

// Registration with the remote account service: a user name and a password typed twice. On
// success it reports both texts (registered) and goes back to the screen beneath.
class RegisterViewController : public ViewController {
    Q_OBJECT
public:
    explicit RegisterViewController(QWidget* parent = nullptr);
    ~RegisterViewController() override;

public slots:
    void createNewUser();

signals:
    // The account was made: the screen that pushed this one takes the user name and password.
    void registered(const QString& username, const QString& password);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The service's answer, on the main thread.
    void registrationFinished(bool success);

    std::unique_ptr<Ui::RegisterViewController> ui_;
};

} // namespace quillbay
