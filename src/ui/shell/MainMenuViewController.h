#pragma once

#include "model/OrvoSurvey.h"
#include "services/SurveyMailService.h"
#include "ui/platform/MailComposer.h"
#include "ui/platform/ViewController.h"
#include "ui/questionsets/LoginViewController.h"

#include <QList>
#include <QPointer>

#include <memory>

namespace Ui {
class MainMenuViewController;
}

namespace quillbay {

class SurveyListModel;
class SurveyTableViewCell;

// The root of the main navigation stack. Each time it comes into view it either refreshes
// (a surveyor is logged in) or presents a fresh login screen modally, in a navigation stack of
// its own (nobody is). "Log Out" clears the working state and presents the login, animated.
//
// Logged in, it lists the surveys of the question set in use (every survey for the legacy
// prompt list), newest first: a SurveyListModel in a list view whose rows SurveyTableViewCell
// paints; the list reads the order of its rows and the records of the rows it shows, so only
// the rows on screen cost anything. New Survey stores a survey at once and opens subject input
// for it; a tap on a row, or Return on the keyboard's current row, reopens that survey; a
// completed row's detail-disclosure button mails its CSV file, and Mail All Surveys mails
// every completed survey of the list, numbered in list order. Export for Analysis... writes
// the network files of the list's completed surveys into a folder the surveyor picks.
class MainMenuViewController : public ViewController {
    Q_OBJECT
public:
    explicit MainMenuViewController(QWidget* parent = nullptr);
    ~MainMenuViewController() override;

    // Where the composers of this menu save drafts: "drafts" beside info.db.
    static QString draftsFolder();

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
    // The network files of the list's completed surveys, into a folder the surveyor picks.
    void exportForAnalysis();
    void sendToStudyServer();
    // The composer's result: dismisses it, then says whether the mail went out.
    void mailComposeControllerDidFinish(MailComposer* controller, MailComposer::Result result);

signals:
    // The list was loaded from the store (on each appearance with a surveyor).
    void surveysLoaded();

protected:
    void viewDidLoad() override;
    // Return or Enter on the list opens the keyboard's current row, as a tap on it does.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void viewDidAppear(bool animated) override;

private:
    void loadSurveys();
    void didSelectRow(int row);
    void accessoryButtonTappedForRow(int row);
    bool checkCanSendMail();
    // With a study key set, encrypts the mail's files to it; the reason it could not, else
    // empty. Without a key the mail stays as it is.
    static std::string encryptForStudyKey(SurveyMail& mail);
    void presentComposer(const SurveyMail& mail, const std::string& encryptionError = {});

    std::unique_ptr<Ui::MainMenuViewController> ui_;
    QPointer<LoginViewController> login_;
    SurveyListModel* surveys_ = nullptr;
};

} // namespace quillbay
