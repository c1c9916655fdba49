/*
 * Runs the surveyor's main screen: it lists surveys, opens or creates them, and mails, exports or
 * sends them. State passes between screens through the shared DataController: a survey is set
 * there before the subject input is pushed, and without a surveyor the login is presented instead
 * of the list. loadSurveys fills the model, which fetches rows page by page through a callback.
 * Mail takes one path from both buttons: check the account, build the mail, encrypt it if a study
 * key is set, then present the composer, which refuses incomplete or unencryptable mail.
 */
#include "ui/shell/MainMenuViewController.h"

#include "ui_MainMenuViewController.h"

#include "controller/DataController.h"
#include "crypto/StudyKey.h"
#include "services/EncryptedMail.h"
#include "support/Log.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/BarButtonItem.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/NavigationItem.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/questionsets/LoginViewController.h"
#include "ui/shell/AnalysisExport.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/CachedScrollBar.h"
#include "ui/shell/SettingsDialog.h"
#include "ui/shell/StudyKeySection.h"
#include "ui/shell/StudySend.h"
#include "ui/shell/SubjectInputViewController.h"
#include "ui/shell/SurveyListModel.h"
#include "ui/shell/SurveyTableViewCell.h"

#include <QKeyEvent>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>

namespace quillbay {
namespace {

// An absent text becomes an empty string, so labels need no case for it.
QString qs(const OptionalText& text) {
    return QString::fromStdString(text.value_or(std::string()));
}

// The new screen gets no argument: callers set the survey in DataController first. Without a
// navigation controller no screen is made.
void pushSubjectInput(ViewController* from) {
    if (NavigationController* nav = from->navigationController())
        nav->pushViewController(new SubjectInputViewController, true);
}

} // namespace

MainMenuViewController::MainMenuViewController(QWidget* parent)
    : ViewController(parent), ui_(std::make_unique<Ui::MainMenuViewController>()),
      surveys_(new SurveyListModel(this)) {
    setObjectName(QStringLiteral("MainMenuViewController"));
    surveys_->setObjectName(QStringLiteral("surveyListModel"));
}

// Defined here because deleting ui_ needs the complete generated class, which this file includes.
MainMenuViewController::~MainMenuViewController() = default;

void MainMenuViewController::viewDidLoad() {
    ui_->setupUi(this);
    auto* logOutButton = new BarButtonItem(tr("Log Out"), BarButtonItem::Style::Bordered);
    logOutButton->setObjectName(QStringLiteral("logOutBarButton"));
    connect(logOutButton, &BarButtonItem::triggered, this, &MainMenuViewController::logOut);
    navigationItem()->setLeftBarButtonItem(logOutButton);
    // The mail account is set up where the mail goes out, as well as from the login.
    auto* settingsButton = new BarButtonItem(tr("Settings"), BarButtonItem::Style::Bordered);
    settingsButton->setObjectName(QStringLiteral("settingsBarButton"));
    connect(settingsButton, &BarButtonItem::triggered, this, &MainMenuViewController::openSettings);
    navigationItem()->setRightBarButtonItem(settingsButton);
    setTitle(tr("Main Menu"));

    // One section of rows 93 high under a light-grey header 1 high; the rows paint themselves
    // over a clear list.
    auto* cell = new SurveyTableViewCell(ui_->tableView);
    ui_->tableView->setModel(surveys_);
    // The view does not take ownership of a delegate; cell lives as long as the table because the
    // table is its parent.
    ui_->tableView->setItemDelegate(cell);
    // Every row is one height: the list lays out rows without asking each one its size.
    ui_->tableView->setUniformItemSizes(true);
    ui_->tableView->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    ui_->tableView->viewport()->setAutoFillBackground(false);
    ui_->tableView->viewport()->setCursor(Qt::PointingHandCursor);
    ui_->tableView->setVerticalScrollBar(new CachedScrollBar(Qt::Vertical));
    // Has to follow setVerticalScrollBar, which replaces the bar and deletes the old one with its
    // settings. A row of 93 gives a step of 31, so three steps pass one row.
    ui_->tableView->verticalScrollBar()->setSingleStep(SurveyTableViewCell::kRowHeight / 3);
    // Lets eventFilter below open the current row with Return or Enter.
    ui_->tableView->installEventFilter(this);
    connect(cell, &SurveyTableViewCell::tapped, this, &MainMenuViewController::didSelectRow);
    connect(cell, &SurveyTableViewCell::accessoryButtonTapped, this,
            &MainMenuViewController::accessoryButtonTappedForRow);
    connect(ui_->newSurveyButton, &QPushButton::clicked, this, &MainMenuViewController::newSurvey);
    connect(ui_->mailAllSurveysButton, &QPushButton::clicked, this,
            &MainMenuViewController::mailAllSurveys);
    connect(ui_->exportForAnalysisButton, &QPushButton::clicked, this,
            &MainMenuViewController::exportForAnalysis);
    connect(ui_->sendToStudyServerButton, &QPushButton::clicked, this,
            &MainMenuViewController::sendToStudyServer);
}

// start() can give null, and then there is nothing to wait for. Once a send finishes the list is
// loaded again, because loadSurveys also reads which surveys have been uploaded.
void MainMenuViewController::sendToStudyServer() {
    if (auto* send = StudySend::start(window(), DataController::dataFolder()))
        connect(send, &StudySend::finished, this, [this] { loadSurveys(); });
}

void MainMenuViewController::exportForAnalysis() {
    AnalysisExport::start(window(), DataController::sharedDataController().database(),
                          surveys_->surveys());
}

// Decides at each appearance whether this screen can be used: with a surveyor the list is read
// again, without one the login covers the menu, with no animation.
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
    if (!surveyor)
        return;
    ui_->userNameLabel->setText(tr("Welcome, %1!").arg(qs(surveyor->username)));
    // The login's success message stays up; the list loads beneath it.
    if (ProgressOverlay::isShowing() && ProgressOverlay::isSuccess()) {
        loadSurveys();
        return;
    }
    // The load runs as a callback so that the overlay can show first. The callback has to dismiss
    // the overlay itself, after the rows are in place.
    ProgressOverlay::run(window(), tr("Loading Surveys..."), this, [this] {
        loadSurveys();
        ProgressOverlay::dismiss();
    });
}

// Fills the model in a fixed order: the sent surveys, then the IDs with the reader for later
// pages, then the first page. surveysLoaded is emitted last, when the rows are laid out. Without a
// surveyor the list stays as it was and no signal is sent.
void MainMenuViewController::loadSurveys() {
    DataController& dc = DataController::sharedDataController();
    if (!dc.surveyor())
        return;
    // With the legacy prompt list, every survey on the device.
    const auto set = dc.questionSetToUse();
    // No name and an empty name differ: no set gives none, which lists every survey, while a set
    // that lacks a name gives "" and is still used as a filter.
    const OptionalText name =
        set ? OptionalText(set->surveyName.value_or(std::string())) : std::nullopt;
    // One connection for the reads of the opening: the sent surveys, the order of every row
    // and the first page of rows; later pages are read as the list shows them.
    Database::KeepOpen open(dc.database());
    std::set<std::string> sent;
    // If the uploads cannot be read, sent stays empty and the surveys are listed all the same.
    // Only the UUIDs are used; the hashes are passed over.
    if (const auto uploaded = dc.database().getUploadedSurveys())
        for (const auto& [uuid, hash] : *uploaded)
            sent.insert(uuid);
    surveys_->setSentSurveys(std::move(sent));
    // The model keeps the reader and calls it after this function has returned, so name is
    // captured by value and the database is looked up again at each call.
    surveys_->setSurveyIDs(DataController::surveyIDsForQuestionSetName(dc.database(), name),
                           [name](const std::vector<std::int64_t>& ids) {
                               return DataController::surveysWithIDs(
                                   DataController::sharedDataController().database(), ids, name);
                           });
    // The result is not used: the call makes the model read its first page now, while open still
    // holds the connection.
    surveys_->surveyAt(0);
    // The rows laid out now rather than on the list's next turn, so the window paints the new
    // list once.
    ui_->tableView->doItemsLayout();
    emit surveysLoaded();
}

// Handles Return and Enter as a tap on the current row. True ends the event there, so the list
// does not act on the same key as well; with no current row the key passes on as usual.
bool MainMenuViewController::eventFilter(QObject* watched, QEvent* event) {
    if (ui_ && watched == ui_->tableView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex current = ui_->tableView->currentIndex();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current.isValid()) {
            didSelectRow(current.row());
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}

void MainMenuViewController::didSelectRow(int row) {
    const OrvoSurveyPtr survey = surveys_->surveyAt(row);
    // The model can give no survey for a row; the screen then stays, and the shared survey is left
    // as it was.
    if (!survey)
        return;
    // Subject input loads the survey's people; the lists are not touched here.
    DataController::sharedDataController().setSurvey(survey);
    pushSubjectInput(this);
}

void MainMenuViewController::newSurvey() {
    DataController& dc = DataController::sharedDataController();
    const auto surveyor = dc.surveyor();
    if (!surveyor)
        return;
    auto survey = std::make_shared<OrvoSurvey>();
    survey->surveyor = surveyor->username;
    // None for the legacy prompt list.
    if (const auto set = dc.questionSetToUse())
        survey->question_setID = set->_id;
    // The callback runs later, so it holds the shared pointer by value, which keeps the unsaved
    // survey alive until then.
    ProgressOverlay::run(window(), tr("Creating Survey..."), this, [this, survey] {
        DataController& controller = DataController::sharedDataController();
        // Storing also gives the survey its _id. Both are tested below, since a survey without an
        // ID could not be referred to later.
        const bool stored = controller.database().saveSurvey(*survey);
        ProgressOverlay::dismiss();
        // Nothing typed for a survey that the store does not hold could be kept.
        if (!stored || !survey->_id) {
            log().error("A new survey could not be stored");
            AlertView::show(tr("Unable to Create Survey"),
                            tr("The new survey could not be stored. Please try again."),
                            tr("Okay"));
            return;
        }
        controller.setSurvey(survey);
        // Empty lists replace those of the survey opened before, whose people and questions would
        // otherwise appear under the new one.
        controller.setPeople(std::make_shared<PersonList>());
        controller.setQuestions(std::make_shared<QuestionList>());
        pushSubjectInput(this);
    });
}

// Both mail actions ask this before they read any data. The alert has been shown when it answers
// false, so callers just return.
bool MainMenuViewController::checkCanSendMail() {
    if (MailComposer::canSendMail())
        return true;
    AlertView::show(tr("Unable to Send Mail"),
                    tr("Please make sure an email account has been set up to send CSV data."),
                    tr("Okay"));
    return false;
}

void MainMenuViewController::accessoryButtonTappedForRow(int row) {
    const OrvoSurveyPtr survey = surveys_->surveyAt(row);
    if (!survey)
        return;
    if (!checkCanSendMail())
        return;
    SurveyMailService service(DataController::sharedDataController().database());
    // One survey is read directly, without the progress overlay that the mail of all surveys uses.
    SurveyMail mail = service.mailForSurvey(*survey);
    const std::string encryptionError = encryptForStudyKey(mail);
    presentComposer(mail, encryptionError);
}

void MainMenuViewController::mailAllSurveys() {
    if (!checkCanSendMail())
        return;
    // The name is taken before the overlay starts and copied into the callback. It is empty when
    // there is no surveyor or the surveyor has no name.
    const auto surveyor = DataController::sharedDataController().surveyor();
    const std::string username = surveyor ? surveyor->username.value_or(std::string()) : "";
    // Reading many surveys takes a moment: the overlay paints first.
    ProgressOverlay::run(window(), tr("Preparing Mail..."), this, [this, username] {
        SurveyMailService service(DataController::sharedDataController().database());
        SurveyMail mail = service.mailForAllSurveys(surveys_->surveys(), username);
        const std::string encryptionError = encryptForStudyKey(mail);
        // Dismissed before the composer or an alert is presented, so that neither opens beneath
        // the overlay.
        ProgressOverlay::dismiss();
        presentComposer(mail, encryptionError);
    });
}

// Changes mail in place and answers the error text. Empty means only that nothing failed: the
// files were encrypted, no study key is set and they stay as they are, or the mail is incomplete
// and presentComposer will turn it down.
std::string MainMenuViewController::encryptForStudyKey(SurveyMail& mail) {
    if (!mail.complete)
        return {};
    const StudyKey key(StudyKeySection::keyHome());
    if (!key.hasKey())
        return {};
    return encryptSurveyMail(mail, key);
}

QString MainMenuViewController::draftsFolder() {
    return QString::fromStdString((DataController::dataFolder() / "drafts").string());
}

// The last gate before the composer. Completeness is tested first, because encryptForStudyKey
// reports no error for an incomplete mail: such a mail arrives here with an empty error text and
// would otherwise pass.
void MainMenuViewController::presentComposer(const SurveyMail& mail,
                                             const std::string& encryptionError) {
    if (!mail.complete) {
        // A file missing rows must never leave the device looking complete.
        AlertView::show(tr("Unable to Read Surveys"),
                        tr("The survey data could not be read from this device's database, so no "
                           "mail was prepared. Please try again."),
                        tr("Okay"));
        return;
    }
    if (!encryptionError.empty()) {
        // With a study key set, the files never go out in clear instead.
        log().warn("Mail not prepared: the files could not be encrypted to the study key: {}",
                   encryptionError);
        AlertView::show(tr("Unable to Encrypt Mail"),
                        QString::fromStdString(encryptionError) + QLatin1Char(' ') +
                            tr("No mail was prepared, so nothing was sent. Please import the "
                               "study's current key in Settings."),
                        tr("Okay"));
        return;
    }
    auto* composer = new MailComposer(draftsFolder());
    composer->setSubject(QString::fromStdString(mail.subject));
    composer->setMessageBody(QString::fromStdString(mail.body), false);
    // The data is copied with its full length, so encrypted attachments containing zero bytes
    // arrive whole.
    for (const auto& attachment : mail.attachments)
        composer->addAttachmentData(QByteArray::fromStdString(attachment.data),
                                    QString::fromStdString(attachment.mimeType),
                                    QString::fromStdString(attachment.fileName));
    connect(composer, &MailComposer::finished, this, [this, composer](MailComposer::Result result) {
        mailComposeControllerDidFinish(composer, result);
    });
    presentViewController(composer, true);
}

void MainMenuViewController::mailComposeControllerDidFinish(MailComposer*,
                                                            MailComposer::Result result) {
    // The composer is closed first, whatever the result, so an alert appears over the menu.
    dismissViewControllerAnimated(true);
    switch (result) {
    case MailComposer::Result::Sent:
        AlertView::show(tr("Message Sent"), tr("Your message has been sent."), tr("Okay"));
        break;
    case MailComposer::Result::Failed:
        AlertView::show(tr("Couldn't Send Message"), tr("Please try again."), tr("Okay"));
        break;
    // The surveyor chose these results in the composer, so no message follows.
    case MailComposer::Result::Cancelled:
    case MailComposer::Result::Saved:
        break;
    }
}

void MainMenuViewController::logOut() {
    DataController::sharedDataController().reset();
    presentLogin(true);
}

// login_ remembers the login so that openSettings can reach it, whether the settings are opened
// from the login or from the menu's own button.
void MainMenuViewController::presentLogin(bool animated) {
    auto* login = new LoginViewController;
    login_ = login;
    connect(login, &LoginViewController::settingsRequested, this,
            &MainMenuViewController::openSettings);
    presentViewController(new NavigationController(login), animated);
}

void MainMenuViewController::openSettings() {
    // The dialog's callback may run after the login has gone, so it holds a QPointer that turns
    // null then. Only a changed question set URL makes a login that still exists look for updates;
    // other changed keys are ignored here.
    QPointer<LoginViewController> login = login_;
    SettingsDialog::open(window(), [login](const QStringList& changedKeys) {
        if (login && changedKeys.contains(QString::fromLatin1(AppDelegate::kQuestionSetUrlKey)))
            login->checkForUpdates();
    });
}

} // namespace quillbay
