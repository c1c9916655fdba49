#pragma once

#include "model/OrvoQuestionSet.h"
#include "ui/platform/ViewController.h"

#include <QPointer>

#include <memory>

namespace Ui {
class LoginViewController;
}

namespace quillbay {

class QuestionSetUpdateCheck;

// The login screen: the installed question sets in a picker (a blank first row for the legacy
// prompt list, then "<name> (v<version>)" per set name), the user name and the set's password,
// and the buttons to log in, to register and to open the deployment settings. The log-in
// itself is the LoginService's; the screen shows its outcome.
//
// Loading the view starts the update check (a QuestionSetUpdateCheck on the address of
// `question_set_url`). The check is not part of the screen: a successful login dismisses the
// screen with its navigation stack while the download may still run or its alert be open, and
// the check goes on to its end without it.
class LoginViewController : public ViewController {
    Q_OBJECT
public:
    explicit LoginViewController(QWidget* parent = nullptr);
    ~LoginViewController() override;

    // Whether the last appearance was animated (the login covers the menu at launch without).
    bool lastAppearanceAnimated() const { return lastAppearanceAnimated_; }

    // Whether an update check this screen started is still running (its download or its
    // alert).
    bool isCheckingForUpdates() const { return runningChecks_ > 0; }

public slots:
    // Reloads arrayQuestionSets from the store and the picker; the chosen set stays chosen.
    void refreshQuestionSets();
    // The update check (runs once when the view loads; again when the address changes: only
    // the latest check may offer its file).
    void checkForUpdates();
    void login();
    void createUser();

signals:
    // The Settings button: whoever presents the login opens the settings.
    void settingsRequested();
    // Every update check that has ended while this screen exists.
    void updateCheckFinished();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Picker rows: 0 is the legacy prompt list, r >= 1 entry r - 1 of arrayQuestionSets_.
    int selectedRow() const;
    void loginFailed(const QString& message);

    std::unique_ptr<Ui::LoginViewController> ui_;
    // The installed sets, one per name at its highest version, ordered by name.
    QuestionSetList arrayQuestionSets_;
    QPointer<QuestionSetUpdateCheck> updateCheck_; // the latest
    int runningChecks_ = 0;
    bool lastAppearanceAnimated_ = false;
};

} // namespace quillbay
