#pragma once

#include "model/OrvoSurvey.h"
#include "services/SurveyMailService.h"
#include "ui/platform/MailComposer.h"
#include "ui/platform/ViewController.h"
#include "ui/questionsets/LoginViewController.h"

#include <QList>
#include <QPointer>

#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;

namespace Ui {
class MainMenuViewController;
}

namespace quillbay {

class BarButtonItem;
class SurveyTableViewCell;

// The root of the main navigation stack. Each time it comes into view it either refreshes
// (a surveyor is logged in) or presents a fresh login screen modally, in a navigation stack of
// its own (nobody is). "Log Out" clears the working state and presents the login, animated.
//
// Logged in, it lists the surveys of the question set in use (every survey for the legacy
// prompt list), newest first, one SurveyTableViewCell per survey. New Survey stores a survey at
// once and opens subject input for it; a tap on a row reopens that survey; a completed row's
// detail-disclosure button mails its CSV file, and Mail All Surveys mails every completed
// survey of the list, numbered in list order.
class MainMenuViewController : public ViewController {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 93;
    static constexpr int kHeaderHeight = 1;

    explicit MainMenuViewController(QWidget* parent = nullptr);
    ~MainMenuViewController() override;

    QLabel* userNameLabel() const;
    QScrollArea* tableView() const;
    QPushButton* newSurveyButton() const;
    QPushButton* mailAllSurveysButton() const;
    BarButtonItem* logOutButton() const { return logOutButton_; }
    BarButtonItem* settingsButton() const { return settingsButton_; }
    // The login screen this menu presented last, while it exists.
    LoginViewController* loginViewController() const { return login_; }
    // How many times the survey list was loaded (on each appearance with a surveyor).
    int refreshCount() const { return refreshCount_; }

    // The listed surveys, in display order.
    const SurveyList& surveys() const { return surveys_; }

    // The table: one section, one row per survey, rows 93 high under a 1-point header.
    int numberOfSections() const { return 1; }
    int numberOfRowsInSection(int section) const;
    SurveyTableViewCell* cellForRow(int row) const;
    int heightForRow(int) const { return kRowHeight; }
    int heightForHeaderInSection(int) const { return kHeaderHeight; }
    QWidget* viewForHeaderInSection(int section) const;

public slots:
    // Shows the logged-in surveyor's screen: the greeting, and the list of surveys of the
    // question set in use. Runs on every appearance with a surveyor.
    virtual void refresh();
    void logOut();
    // A fresh login screen in its own navigation stack, presented over the main stack.
    void presentLogin(bool animated);
    // The deployment settings (with the mail account), over the window; a changed
    // question-set address makes an open login check it again.
    void openSettings();

    void newSurvey();
    void mailAllSurveys();
    void didSelectRow(int row);
    void accessoryButtonTappedForRow(int row);
    // The composer's result: dismisses it, then says whether the mail went out.
    void mailComposeControllerDidFinish(MailComposer* controller, MailComposer::Result result);

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    void loadSurveys();
    void reloadData();
    bool checkCanSendMail();
    void presentComposer(const SurveyMail& mail);
    void rowTapped(SurveyTableViewCell* cell);
    void rowAccessoryTapped(SurveyTableViewCell* cell);

    std::unique_ptr<Ui::MainMenuViewController> ui_;
    BarButtonItem* logOutButton_ = nullptr;
    BarButtonItem* settingsButton_ = nullptr;
    QPointer<LoginViewController> login_;
    SurveyList surveys_;
    QList<SurveyTableViewCell*> cells_;
    int refreshCount_ = 0;
};

} // namespace quillbay
