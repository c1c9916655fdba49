#include "ui/shell/MainMenuViewController.h"

#include "ui_MainMenuViewController.h"

#include "controller/DataController.h"
#include "support/Log.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/BarButtonItem.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/NavigationItem.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/questionsets/LoginViewController.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/SettingsDialog.h"
#include "ui/shell/SubjectInputViewController.h"
#include "ui/shell/SurveyTableViewCell.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillbay {
namespace {

QString qs(const OptionalText& text) {
    return QString::fromStdString(text.value_or(std::string()));
}

void pushSubjectInput(ViewController* from) {
    if (NavigationController* nav = from->navigationController())
        nav->pushViewController(new SubjectInputViewController, true);
}

} // namespace

MainMenuViewController::MainMenuViewController(QWidget* parent)
    : ViewController(parent), ui_(std::make_unique<Ui::MainMenuViewController>()) {
    setObjectName(QStringLiteral("MainMenuViewController"));
}

MainMenuViewController::~MainMenuViewController() = default;

QLabel* MainMenuViewController::userNameLabel() const {
    return ui_->userNameLabel;
}

QScrollArea* MainMenuViewController::tableView() const {
    return ui_->tableView;
}

QPushButton* MainMenuViewController::newSurveyButton() const {
    return ui_->newSurveyButton;
}

QPushButton* MainMenuViewController::mailAllSurveysButton() const {
    return ui_->mailAllSurveysButton;
}

void MainMenuViewController::viewDidLoad() {
    ui_->setupUi(this);
    logOutButton_ = new BarButtonItem(tr("Log Out"), BarButtonItem::Style::Bordered);
    logOutButton_->setObjectName(QStringLiteral("logOutBarButton"));
    connect(logOutButton_, &BarButtonItem::triggered, this, &MainMenuViewController::logOut);
    navigationItem()->setLeftBarButtonItem(logOutButton_);
    // The mail account is set up where the mail goes out, as well as from the login.
    settingsButton_ = new BarButtonItem(tr("Settings"), BarButtonItem::Style::Bordered);
    settingsButton_->setObjectName(QStringLiteral("settingsBarButton"));
    connect(settingsButton_, &BarButtonItem::triggered, this,
            &MainMenuViewController::openSettings);
    navigationItem()->setRightBarButtonItem(settingsButton_);
    setTitle(tr("Main Menu"));

    ui_->tableView->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    ui_->tableContents->setAutoFillBackground(false);
    ui_->sectionHeader->setFixedHeight(kHeaderHeight);
    connect(ui_->newSurveyButton, &QPushButton::clicked, this, &MainMenuViewController::newSurvey);
    connect(ui_->mailAllSurveysButton, &QPushButton::clicked, this,
            &MainMenuViewController::mailAllSurveys);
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
    if (!surveyor)
        return;
    ui_->userNameLabel->setText(tr("Welcome, %1!").arg(qs(surveyor->username)));
    // The login's success message stays up; the list loads beneath it.
    if (ProgressOverlay::isShowing() && ProgressOverlay::isSuccess()) {
        loadSurveys();
        return;
    }
    ProgressOverlay::run(window(), tr("Loading Surveys..."), this, [this] {
        loadSurveys();
        ProgressOverlay::dismiss();
    });
}

void MainMenuViewController::loadSurveys() {
    DataController& dc = DataController::sharedDataController();
    if (!dc.surveyor())
        return;
    // With the legacy prompt list, every survey on the device.
    const auto set = dc.questionSetToUse();
    const OptionalText name =
        set ? OptionalText(set->surveyName.value_or(std::string())) : std::nullopt;
    surveys_ = DataController::surveyListForQuestionSetName(dc.database(), name);
    reloadData();
    ++refreshCount_;
}

int MainMenuViewController::numberOfRowsInSection(int section) const {
    return section == 0 ? int(surveys_.size()) : 0;
}

SurveyTableViewCell* MainMenuViewController::cellForRow(int row) const {
    return row >= 0 && row < cells_.size() ? cells_[row] : nullptr;
}

QWidget* MainMenuViewController::viewForHeaderInSection(int section) const {
    return section == 0 && ui_->sectionHeader ? ui_->sectionHeader : nullptr;
}

void MainMenuViewController::reloadData() {
    if (!isViewLoaded())
        return;
    const int rows = numberOfRowsInSection(0);
    auto* layout = static_cast<QVBoxLayout*>(ui_->tableContents->layout());
    // Row views are kept and given their new survey; only the difference is made or removed.
    while (cells_.size() > rows)
        delete cells_.takeLast();
    while (cells_.size() < rows) {
        auto* cell = new SurveyTableViewCell(ui_->tableContents);
        cell->setFixedHeight(heightForRow(int(cells_.size())));
        connect(cell, &SurveyTableViewCell::tapped, this, [this, cell] { rowTapped(cell); });
        connect(cell, &SurveyTableViewCell::accessoryButtonTapped, this,
                [this, cell] { rowAccessoryTapped(cell); });
        // After the header, before the closing spacer.
        layout->insertWidget(layout->count() - 1, cell);
        cell->show();
        cells_.append(cell);
    }
    for (int row = 0; row < rows; ++row) {
        const OrvoSurveyPtr& survey = surveys_[std::size_t(row)];
        cells_[row]->setSurvey(survey);
        cells_[row]->setAccessoryType(survey->completed
                                          ? SurveyTableViewCell::Accessory::DetailDisclosureButton
                                          : SurveyTableViewCell::Accessory::None);
    }
}

void MainMenuViewController::rowTapped(SurveyTableViewCell* cell) {
    didSelectRow(int(cells_.indexOf(cell)));
}

void MainMenuViewController::rowAccessoryTapped(SurveyTableViewCell* cell) {
    accessoryButtonTappedForRow(int(cells_.indexOf(cell)));
}

void MainMenuViewController::didSelectRow(int row) {
    if (row < 0 || row >= numberOfRowsInSection(0))
        return;
    // Subject input loads the survey's people; the lists are not touched here.
    DataController::sharedDataController().setSurvey(surveys_[std::size_t(row)]);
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
    ProgressOverlay::run(window(), tr("Creating Survey..."), this, [this, survey] {
        DataController& controller = DataController::sharedDataController();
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
        controller.setPeople(std::make_shared<PersonList>());
        controller.setQuestions(std::make_shared<QuestionList>());
        pushSubjectInput(this);
    });
}

bool MainMenuViewController::checkCanSendMail() {
    if (MailComposer::canSendMail())
        return true;
    AlertView::show(tr("Unable to Send Mail"),
                    tr("Please make sure an email account has been set up to send CSV data."),
                    tr("Okay"));
    return false;
}

void MainMenuViewController::accessoryButtonTappedForRow(int row) {
    if (row < 0 || row >= numberOfRowsInSection(0))
        return;
    if (!checkCanSendMail())
        return;
    SurveyMailService service(DataController::sharedDataController().database());
    presentComposer(service.mailForSurvey(*surveys_[std::size_t(row)]));
}

void MainMenuViewController::mailAllSurveys() {
    if (!checkCanSendMail())
        return;
    const auto surveyor = DataController::sharedDataController().surveyor();
    const std::string username = surveyor ? surveyor->username.value_or(std::string()) : "";
    // Reading many surveys takes a moment: the overlay paints first.
    ProgressOverlay::run(window(), tr("Preparing Mail..."), this, [this, username] {
        SurveyMailService service(DataController::sharedDataController().database());
        const SurveyMail mail = service.mailForAllSurveys(surveys_, username);
        ProgressOverlay::dismiss();
        presentComposer(mail);
    });
}

void MainMenuViewController::presentComposer(const SurveyMail& mail) {
    if (!mail.complete) {
        // A file missing rows must never leave the device looking complete.
        AlertView::show(tr("Unable to Read Surveys"),
                        tr("The survey data could not be read from this device's database, so no "
                           "mail was prepared. Please try again."),
                        tr("Okay"));
        return;
    }
    auto* composer = new MailComposer;
    composer->setSubject(QString::fromStdString(mail.subject));
    composer->setMessageBody(QString::fromStdString(mail.body), false);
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
    dismissViewControllerAnimated(true);
    switch (result) {
    case MailComposer::Result::Sent:
        AlertView::show(tr("Message Sent"), tr("Your message has been sent."), tr("Okay"));
        break;
    case MailComposer::Result::Failed:
        AlertView::show(tr("Couldn't Send Message"), tr("Please try again."), tr("Okay"));
        break;
    case MailComposer::Result::Cancelled:
    case MailComposer::Result::Saved:
        break;
    }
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
    QPointer<LoginViewController> login = login_;
    SettingsDialog::open(window(), [login](const QStringList& changedKeys) {
        if (login && changedKeys.contains(QString::fromLatin1(AppDelegate::kQuestionSetUrlKey)))
            login->checkForUpdates();
    });
}

} // namespace quillbay
