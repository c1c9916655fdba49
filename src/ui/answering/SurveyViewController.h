#pragma once

#include "model/OrvoQuestion.h"
#include "ui/answering/PersonSelectionViewController.h"
#include "ui/answering/SurveyControlsViewController.h"
#include "ui/platform/ViewController.h"

namespace quillbay {

class AlertView;
class BarButtonItem;

// The screen on which the subject answers the survey, one question at a time: the person board
// above, the question with previous/next below, and All / None / Not Available / Done in the
// navigation bar. Everything comes from and goes to DataController::sharedDataController().
//
// A question is stored when the subject moves away from it (previous, next), when the
// application ends (commitPendingInput) and, with every other question and the survey marked
// completed, when the survey is finished; leaving the screen otherwise stores nothing.
class SurveyViewController : public ViewController {
    Q_OBJECT
public:
    // Drops the invalid people from the shared controller, then builds the board (one tile per
    // person) and the controls beneath it.
    explicit SurveyViewController(QWidget* parent = nullptr);

    const OrvoQuestionPtr& currentQuestion() const { return currentQuestion_; }
    // Shows a question: its text in the controls and its people selected on the board, keeping
    // its answer type. The current question again only keeps its answer type.
    void setCurrentQuestion(const OrvoQuestionPtr& question);

    // The neighbours of the current question, wrapping at both ends; nullptr without one.
    OrvoQuestionPtr nextQuestionByOrder() const;
    OrvoQuestionPtr previousQuestionByOrder() const;

    // Highlights the button of the current question's answer type (none for a People answer).
    void setupButtons();

public slots:
    // A tile's change on the board becomes the current question's answer.
    void selectedPerson(const quillbay::OrvoPersonPtr& person);
    void deselectedPerson(const quillbay::OrvoPersonPtr& person);
    // The controls' buttons: store the current question and show its neighbour.
    void nextQuestion();
    void previousQuestion();

    // The answer buttons; each toggles its answer.
    void selectAll();
    void selectNone();
    void selectNA();
    // Asks whether to finish the survey.
    void done();
    // Stores the current question's answer as it stands, unless it was stored unchanged.
    void commitPendingInput() override;
    // The finish question's answer: any button but the cancel button finishes the survey.
    void alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex);

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    void selectEmptyAnswer(std::int32_t answerType);
    void deselectEveryPerson();
    void storeQuestion(OrvoQuestion& question);
    void finishSurvey();

    OrvoQuestionPtr currentQuestion_;
    // The answer as last stored: the question, its answers, answer type and answered flag.
    struct StoredAnswer {
        const OrvoQuestion* question = nullptr;
        OptionalText answers;
        std::int32_t answerType = AnswerTypePeople;
        bool answered = false;
        bool operator==(const StoredAnswer&) const = default;
    };
    static StoredAnswer answerOf(const OrvoQuestion& question);
    StoredAnswer lastStored_;
    SurveyControlsViewController* surveyControls_ = nullptr;
    PersonSelectionViewController* personSelection_ = nullptr;
    BarButtonItem* allButton_ = nullptr;
    BarButtonItem* noneButton_ = nullptr;
    BarButtonItem* notAvailableButton_ = nullptr;
    BarButtonItem* doneButton_ = nullptr;
    bool finishing_ = false;
};

} // namespace quillbay
