/*
 * Lets the subject answer a survey by writing taps straight into the shared question objects,
 * which reach the database only through storeQuestion and finishSurvey. The constructor builds the
 * board and the controls, viewDidLoad the bar buttons, and viewDidAppear picks the question to
 * show. Previous and next store the current question first and then hand its neighbour to
 * setCurrentQuestion. The board reports tile changes made by code through the same slots as taps,
 * and those slots turn the answer into a People answer, so code that moves tiles assigns the
 * answer type afterwards. Finishing saves everything, then resets the controller and leaves the
 * screen.
 */
#include "ui/answering/SurveyViewController.h"

#include "answering/SurveyNavigation.h"
#include "controller/DataController.h"
#include "support/Log.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/BarButtonItem.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/NavigationItem.h"
#include "ui/platform/ProgressOverlay.h"

#include "ui_SurveyViewController.h"

#include <QVBoxLayout>

namespace quillbay {

SurveyViewController::SurveyViewController(QWidget* parent) : ViewController(parent) {
    Ui::SurveyViewController ui;
    ui.setupUi(this);

    // Has to come before the board loads its view below: the tiles are made from the people
    // present at that moment, so a person dropped later would keep a tile.
    DataController::sharedDataController().removeInvalidPeople();

    surveyControls_ = new SurveyControlsViewController;
    personSelection_ = new PersonSelectionViewController;
    connect(surveyControls_, &SurveyControlsViewController::nextQuestion, this,
            &SurveyViewController::nextQuestion);
    connect(surveyControls_, &SurveyControlsViewController::previousQuestion, this,
            &SurveyViewController::previousQuestion);
    connect(personSelection_, &PersonSelectionViewController::selectedPerson, this,
            &SurveyViewController::selectedPerson);
    connect(personSelection_, &PersonSelectionViewController::deselectedPerson, this,
            &SurveyViewController::deselectedPerson);

    personSelection_->loadViewIfNeeded(); // builds one tile per person
    surveyControls_->loadViewIfNeeded();

    // The controls lie directly below the board and take the height their question needs; the
    // board takes the rest and scales its design to it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(personSelection_, 1);
    layout->addWidget(surveyControls_);
}

// Until this has run the button pointers are null. setupButtons tests allButton_ alone for that,
// so the answer buttons have to be created together.
void SurveyViewController::viewDidLoad() {
    allButton_ = new BarButtonItem(tr("All"), BarButtonItem::Style::Bordered, this);
    noneButton_ = new BarButtonItem(tr("None"), BarButtonItem::Style::Bordered, this);
    notAvailableButton_ =
        new BarButtonItem(tr("Not Available"), BarButtonItem::Style::Bordered, this);
    doneButton_ = new BarButtonItem(BarButtonItem::SystemItem::Done, this);
    // Fixed names (also of the bar's buttons), whatever language the titles are in.
    allButton_->setObjectName(QStringLiteral("AllBarButton"));
    noneButton_->setObjectName(QStringLiteral("NoneBarButton"));
    notAvailableButton_->setObjectName(QStringLiteral("NotAvailableBarButton"));
    doneButton_->setObjectName(QStringLiteral("DoneBarButton"));
    connect(allButton_, &BarButtonItem::triggered, this, &SurveyViewController::selectAll);
    connect(noneButton_, &BarButtonItem::triggered, this, &SurveyViewController::selectNone);
    connect(notAvailableButton_, &BarButtonItem::triggered, this, &SurveyViewController::selectNA);
    connect(doneButton_, &BarButtonItem::triggered, this, &SurveyViewController::done);
    // From the right edge inwards.
    navigationItem()->setRightBarButtonItems({doneButton_, BarButtonItem::flexibleSpace(),
                                              notAvailableButton_, noneButton_, allButton_,
                                              BarButtonItem::flexibleSpace()});
}

// The question may be the one already shown, and then setCurrentQuestion leaves the controls and
// the board alone.
void SurveyViewController::viewDidAppear(bool) {
    const auto questions = DataController::sharedDataController().questions();
    const OrvoQuestionPtr question =
        SurveyNavigation::questionOnAppearance(*questions, currentQuestion_);
    if (question)
        setCurrentQuestion(question);
    else
        currentQuestion_ = nullptr;
    // Needed in both cases: setCurrentQuestion skips the buttons for an unchanged question, and
    // without a question they have to lose their highlight.
    setupButtons();
}

void SurveyViewController::setCurrentQuestion(const OrvoQuestionPtr& question) {
    if (!question) {
        currentQuestion_ = nullptr;
        surveyControls_->setQuestion(nullptr);
        return;
    }
    // Showing the question's people on the board reports each tile's change back, which turns
    // the question into a People answer; its own answer type is put back afterwards.
    const std::int32_t answerType = question->answerType;
    if (question != currentQuestion_) {
        // The switch comes before selectPeople, because the slots write each reported tile change
        // into currentQuestion_. In the other order the previous question would receive the people
        // of the new one.
        currentQuestion_ = question;
        surveyControls_->setQuestion(question);
        personSelection_->selectPeople(question->answersArray());
        setupButtons();
    }
    // Runs after the setupButtons call above, so callers refresh the buttons once more. For
    // example, a question of type All becomes People while its tiles are selected and is All again
    // from here; its button lights up with the setupButtons call that nextQuestion,
    // previousQuestion and viewDidAppear make afterwards.
    question->answerType = answerType;
}

void SurveyViewController::selectedPerson(const OrvoPersonPtr& person) {
    // Only a stored person can be an answer: one without an identity would be stored empty.
    if (!currentQuestion_ || !person || !person->_id || person->_id->empty())
        return;
    // Choosing a person replaces All, None or Not Available by a People answer. selectAll calls
    // this for each person and therefore sets its own type at the end.
    currentQuestion_->answerType = AnswerTypePeople;
    currentQuestion_->addAnswersObject(*person);
    currentQuestion_->answered = true;
    setupButtons();
}

void SurveyViewController::deselectedPerson(const OrvoPersonPtr& person) {
    if (!currentQuestion_ || !person)
        return;
    currentQuestion_->answerType = AnswerTypePeople;
    currentQuestion_->removeAnswersObject(*person);
    // The answers are optional text, so unset and empty both count as unanswered: taking away the
    // last person clears the flag.
    currentQuestion_->answered = currentQuestion_->answers && !currentQuestion_->answers->empty();
    setupButtons();
}

// Removes each person from the answer directly, whatever the tiles show, and then clears the
// board. Both steps can set the type to People and the answered flag to false, so callers assign
// their own values after this returns.
void SurveyViewController::deselectEveryPerson() {
    const auto people = DataController::sharedDataController().people();
    for (const auto& person : *people)
        deselectedPerson(person);
    personSelection_->deselectAllPeople();
}

// With three stored people, the first press adds all three and sets the type to All; the second
// removes them and leaves a People answer. Three people picked one by one are still a People
// answer, so the next press here turns it into All.
void SurveyViewController::selectAll() {
    if (!currentQuestion_)
        return;
    if (currentQuestion_->answerType == AnswerTypeAll) {
        deselectEveryPerson();
        currentQuestion_->answerType = AnswerTypePeople;
    } else {
        const auto people = DataController::sharedDataController().people();
        for (const auto& person : *people)
            selectedPerson(person);
        personSelection_->selectPeople(*people);
        // Assigned last, because both selectedPerson and the tile changes reported during
        // selectPeople set the type to People.
        currentQuestion_->answerType = AnswerTypeAll;
    }
    setupButtons();
}

void SurveyViewController::selectNone() {
    selectEmptyAnswer(AnswerTypeNone);
}

void SurveyViewController::selectNA() {
    selectEmptyAnswer(AnswerTypeNotAvailable);
}

// None and Not Available: a second press returns to an empty People answer.
void SurveyViewController::selectEmptyAnswer(std::int32_t answerType) {
    if (!currentQuestion_)
        return;
    // Read before the deselection, which resets the type to People; read afterwards, a second
    // press would look like a first one.
    const bool active = currentQuestion_->answerType == answerType;
    deselectEveryPerson();
    if (active) {
        currentQuestion_->answerType = AnswerTypePeople;
    } else {
        // An empty string rather than an unset value, and marked as answered: having nobody in it
        // is the answer here. This follows the deselection, which clears the answered flag when no
        // person is left.
        currentQuestion_->answers = std::string();
        currentQuestion_->answered = true;
        currentQuestion_->answerType = answerType;
    }
    setupButtons();
}

void SurveyViewController::setupButtons() {
    if (!allButton_)
        return; // before viewDidLoad
    using Style = BarButtonItem::Style;
    // Without a question the type counts as People, which leaves the three answer buttons plain.
    const std::int32_t type = currentQuestion_ ? currentQuestion_->answerType : AnswerTypePeople;
    if (type < AnswerTypePeople || type > AnswerTypeNotAvailable)
        return; // unknown: unchanged
    allButton_->setStyle(type == AnswerTypeAll ? Style::Done : Style::Bordered);
    noneButton_->setStyle(type == AnswerTypeNone ? Style::Done : Style::Bordered);
    notAvailableButton_->setStyle(type == AnswerTypeNotAvailable ? Style::Done : Style::Bordered);
}

OrvoQuestionPtr SurveyViewController::nextQuestionByOrder() const {
    if (!currentQuestion_)
        return nullptr;
    return SurveyNavigation::nextQuestionByOrder(
        *DataController::sharedDataController().questions(), *currentQuestion_);
}

OrvoQuestionPtr SurveyViewController::previousQuestionByOrder() const {
    if (!currentQuestion_)
        return nullptr;
    return SurveyNavigation::previousQuestionByOrder(
        *DataController::sharedDataController().questions(), *currentQuestion_);
}

// The copy holds the values as they are now, so later edits of the question show up as a
// difference. The address only tells questions apart, so two with equal answers do not match, and
// nothing reads through it.
SurveyViewController::StoredAnswer SurveyViewController::answerOf(const OrvoQuestion& question) {
    return {&question, question.answers, question.answerType, question.answered};
}

void SurveyViewController::storeQuestion(OrvoQuestion& question) {
    // The snapshot is renewed only after a successful save. After a failure the changed answer
    // still differs from lastStored_, so commitPendingInput tries it again.
    if (DataController::sharedDataController().database().saveQuestion(question))
        lastStored_ = answerOf(question);
    else
        log().error("The question at position {} could not be stored; its answer stays on screen "
                    "and is stored again when the survey is finished",
                    question.position);
}

void SurveyViewController::nextQuestion() {
    if (!currentQuestion_)
        return;
    // Stored before the move, since setCurrentQuestion replaces currentQuestion_. A failed save
    // does not hold the subject back: finishSurvey saves every question of the controller again.
    storeQuestion(*currentQuestion_);
    setCurrentQuestion(nextQuestionByOrder());
    setupButtons();
}

void SurveyViewController::previousQuestion() {
    if (!currentQuestion_)
        return;
    storeQuestion(*currentQuestion_);
    setCurrentQuestion(previousQuestionByOrder());
    setupButtons();
}

// On a new screen lastStored_ names no question, so the first call stores even an untouched one.
// The finishing_ test keeps a question from being written during the final save and after the
// controller was reset.
void SurveyViewController::commitPendingInput() {
    if (!currentQuestion_ || finishing_ || answerOf(*currentQuestion_) == lastStored_)
        return;
    storeQuestion(*currentQuestion_);
}

void SurveyViewController::done() {
    auto* alert = new AlertView(tr("Finish Survey?"),
                                tr("Are you ready to mark the survey as completed and log out?"),
                                tr("No"), {tr("Yes")});
    // The signal carries only the button's index; the alert is passed along because the handler
    // compares that index with the alert's own cancel button.
    connect(alert, &AlertView::clicked, this,
            [this, alert](int index) { alertViewClickedButtonAtIndex(alert, index); });
    alert->show();
}

void SurveyViewController::alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex) {
    // A null alert has no cancel button to compare with, so the call goes on to finish the survey.
    if (alertView && buttonIndex == alertView->cancelButtonIndex())
        return;
    if (finishing_)
        return; // a second finish question answered while the first one runs
    // Set before the work is handed over and cleared only when saving fails. After a success it
    // stays true for the rest of this screen's life.
    finishing_ = true;
    ProgressOverlay::run(window(), tr("Saving Results..."), this, [this] { finishSurvey(); });
}

// The questions are saved before the survey, so the survey is not marked completed in the database
// while an answer is missing there.
void SurveyViewController::finishSurvey() {
    DataController& controller = DataController::sharedDataController();
    Database& store = controller.database();
    // Every question in one transaction: one commit, however long the survey.
    bool stored = store.saveQuestions(*controller.questions());
    if (!stored)
        log().error("Not every question of the survey could be stored");
    const OrvoSurveyPtr survey = controller.survey();
    if (!survey) {
        log().error("There is no current survey to mark as completed");
        stored = false;
    } else if (stored) {
        // The flag is set first because saveSurvey writes the object as it stands; the failure
        // branch takes it back, so that memory does not claim a completion that was not stored.
        survey->completed = true;
        if (!store.saveSurvey(*survey)) {
            log().error("The survey {} could not be marked as completed",
                        survey->_id.value_or("(new)"));
            survey->completed = false;
            stored = false;
        }
    }
    ProgressOverlay::dismiss();

    if (!stored) {
        // Nothing is cleared: the answers stay on this screen and Done can be tried again.
        finishing_ = false;
        AlertView::show(tr("Not Saved"),
                        tr("The survey could not be saved. Your answers are kept on this "
                           "screen; please try again."),
                        tr("Ok"));
        return;
    }
    AlertView::show(tr("Saved!"), tr("Your survey is complete. Thank you for your time!"),
                    tr("Ok"));
    // Reached only when the questions and the survey are stored. This screen still holds its last
    // question, and finishing_ keeps that question from being written after the reset.
    controller.reset();
    if (NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

} // namespace quillbay
