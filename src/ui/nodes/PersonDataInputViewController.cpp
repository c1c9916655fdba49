/*
 * Runs the three standard entry steps with one class: the step number alone picks the columns, the
 * screen title and whether the step is the last. setStep() hands the columns to the base class,
 * and makeNextStep() builds a further controller of the same class for the following step.
 */
#include "ui/nodes/PersonDataInputViewController.h"

namespace quillbay {

PersonDataInputViewController::PersonDataInputViewController(QWidget* parent)
    : NodeEntryViewController(parent) {
    setObjectName(QStringLiteral("PersonDataInputViewController"));
    setStep(1);
}

void PersonDataInputViewController::setStep(int step) {
    setStepValue(step);
    if (auto columns = standardStepColumns(step))
        setPromptTypes(PromptTypes(columns->begin(), columns->end()));
    // The constructor comes through here too, so the refresh is left out until a view is loaded.
    if (isViewLoaded())
        refresh();
}

QString PersonDataInputViewController::titleForType(int type) {
    const OptionalText title = quillbay::titleForType(type);
    return title ? QString::fromStdString(*title) : QString();
}

QString PersonDataInputViewController::screenTitle() const {
    switch (step()) {
    case 1:
        return tr("Enter Social Nodes (1/3)");
    case 2:
        return tr("Enter Social Nodes (2/3)");
    case 3:
        return tr("Enter Social Nodes (3/3)");
    default:
        return QString();
    }
}

QString PersonDataInputViewController::columnTitle(const PromptType& column) const {
    const int* type = std::get_if<int>(&column);
    return type ? titleForType(*type) : QString();
}

// Step 3, and any value outside the three steps, generates the survey.
bool PersonDataInputViewController::isLastStep() const {
    return step() != 1 && step() != 2;
}

ViewController* PersonDataInputViewController::makeNextStep() const {
    // Made without a parent, so the receiver must take it over; from step 1 it stands at step 2.
    auto* next = new PersonDataInputViewController;
    next->setStep(step() + 1);
    return next;
}

} // namespace quillbay
