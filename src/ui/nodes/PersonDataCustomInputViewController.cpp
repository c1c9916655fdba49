/*
 * Chooses the columns and titles of a node entry screen from its step number and the current
 * survey's headings. Step 1 uses standard columns alone, while a later step passes the stored
 * headings to customStepColumns(). Moving on builds a fresh controller for the following step
 * instead of changing this one. The step count is cached for the title and the last-step test, and
 * is read again on loading, on a step change once loaded, and in prepareNext().
 */
#include "ui/nodes/PersonDataCustomInputViewController.h"

#include "controller/DataController.h"
#include "support/Log.h"

namespace quillbay {
namespace {

// Without a current survey the list is empty, so callers need no check of their own.
HeadingList headingsOfCurrentSurvey() {
    DataController& dc = DataController::sharedDataController();
    auto survey = dc.survey();
    return survey ? dc.database().getCustomPromptsForSurvey(*survey) : HeadingList{};
}

} // namespace

PersonDataCustomInputViewController::PersonDataCustomInputViewController(QWidget* parent)
    : NodeEntryViewController(parent) {
    setObjectName(QStringLiteral("PersonDataCustomInputViewController"));
    setStep(1);
}

void PersonDataCustomInputViewController::setStep(int step) {
    setStepValue(step);
    setPromptTypes(step == 1 ? customStepColumns(1, {})
                             : customStepColumns(step, headingsOfCurrentSurvey()));
    // Before loading only the columns are set, so the constructor's setStep(1) does not read the
    // store.
    if (isViewLoaded()) {
        numberOfSteps_ = numberOfStepsForCurrentSurvey();
        refresh();
    }
}

int PersonDataCustomInputViewController::numberOfStepsForCurrentSurvey() {
    const HeadingList headings = headingsOfCurrentSurvey();
    log().info("Number of prompts: {}", headings.size());
    const int steps = numberOfCustomSteps(headings.size());
    log().info("Number of screns: {}", steps);
    return steps;
}

QString PersonDataCustomInputViewController::titleForType(int type) {
    const OptionalText title = customScreenTitleForType(type);
    return title ? QString::fromStdString(*title) : QString();
}

QString
PersonDataCustomInputViewController::titleForCustomHeading(const OrvoCustomHeading& heading) {
    return QString::fromStdString(heading.headingTitle.value_or(std::string()));
}

void PersonDataCustomInputViewController::viewDidLoad() {
    // Counted before the base class loads, so that screenTitle() and isLastStep() no longer see
    // the initial 1.
    numberOfSteps_ = numberOfStepsForCurrentSurvey();
    NodeEntryViewController::viewDidLoad();
}

QString PersonDataCustomInputViewController::screenTitle() const {
    return tr("Enter Social Nodes (%1/%2)").arg(step()).arg(numberOfSteps_);
}

QString PersonDataCustomInputViewController::columnTitle(const PromptType& column) const {
    if (const OrvoCustomHeading* heading = headingOfColumn(column))
        return titleForCustomHeading(*heading);
    return titleForType(std::get<int>(column));
}

bool PersonDataCustomInputViewController::isLastStep() const {
    // The count can shrink when it is read again: step 3 with 2 steps left still ends the
    // sequence.
    return step() >= numberOfSteps_;
}

// The number of steps is read again from the store before going on.
void PersonDataCustomInputViewController::prepareNext() {
    numberOfSteps_ = numberOfStepsForCurrentSurvey();
}

ViewController* PersonDataCustomInputViewController::makeNextStep() const {
    // Made without a parent, so the caller takes it over.
    auto* next = new PersonDataCustomInputViewController;
    next->setStep(step() + 1);
    return next;
}

} // namespace quillbay
