#pragma once

#include "model/OrvoQuestionSet.h"
#include "ui/platform/ViewController.h"

#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace Ui {
class LoginViewController;
}

namespace quillbay {

class ImageView;

// The login screen: the installed question sets in a picker (a blank first row for the legacy
// prompt list, then "<name> (v<version>)" per set name), the user name and the set's password,
// and the buttons to log in, to register and to open the deployment settings.
//
// Loading the view starts the update check: the file at `question_set_url` is downloaded
// asynchronously and, when it announces a newer version than the installed one, the
// "New Question Set" alert offers it; "YES" installs it from the downloaded lines.
//
// The screen outlives its update check: when a successful login dismisses it while the
// download runs or its alert is open, the screen is kept (hidden, by the window) until the
// check has ended, so the answer always reaches it; then it deletes itself.
class LoginViewController : public ViewController {
    Q_OBJECT
public:
    explicit LoginViewController(QWidget* parent = nullptr);
    ~LoginViewController() override;

    // The lines of the last download that yielded text.
    const std::vector<std::string>& questionSet() const { return questionSet_; }
    // The installed sets, one per name at its highest version, ordered by name.
    const QuestionSetList& arrayQuestionSets() const { return arrayQuestionSets_; }

    QLineEdit* usernameTextField() const;
    QLineEdit* passwordTextField() const;
    QListWidget* pickerQuestionSets() const;
    QWidget* contentView() const;
    ImageView* bgImageView() const;
    QPushButton* loginButton() const;
    QPushButton* registerButton() const;
    QPushButton* settingsButton() const;

    // Picker rows: 0 is the legacy prompt list, r >= 1 entry r - 1 of arrayQuestionSets().
    int selectedRow() const;
    void selectRow(int row);

    // Whether the last appearance was animated (the login covers the menu at launch without).
    bool lastAppearanceAnimated() const { return lastAppearanceAnimated_; }

    // Whether the update check's download is running or its alert is open.
    bool isCheckingForUpdates() const { return pendingDownloads_ > 0 || alertOpen_; }

public slots:
    // Reloads arrayQuestionSets from the store and the picker; the chosen set stays chosen.
    void refreshQuestionSets();
    // The update check (runs once when the view loads; again when the address changes).
    void checkForUpdates();
    void login();
    void createUser();

signals:
    // The Settings button: whoever presents the login opens the settings.
    void settingsRequested();
    // Every update check that has ended (downloaded or not, offered or not, answered).
    void updateCheckFinished();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void downloadFinished(int generation, bool ok, const QByteArray& body);
    void alertViewWillDismiss(int buttonIndex);
    void loginFailed(const QString& message);
    // After a successful login: keep the screen while its update check runs.
    void stayAliveWhileChecking();
    void releaseIfDone();

    std::unique_ptr<Ui::LoginViewController> ui_;
    std::vector<std::string> questionSet_;
    QuestionSetList arrayQuestionSets_;
    int pendingDownloads_ = 0;
    bool alertOpen_ = false;
    bool detached_ = false;
    int checkGeneration_ = 0;
    bool lastAppearanceAnimated_ = false;
};

} // namespace quillbay
