#pragma once

#include "ui/nodes/NodeEntryViewController.h"

namespace quillbay {

// Node entry for a question set with custom headings: step 1 asks for names, nicknames, age
// and gender; every later step shows the names and the next one or two headings, in the order
// the store gives them, until each heading has had a screen.
class PersonDataCustomInputViewController : public NodeEntryViewController {
    Q_OBJECT
public:
    explicit PersonDataCustomInputViewController(QWidget* parent = nullptr);

    void setStep(int step) override;
    // The number of steps of the current survey, from its headings in the store.
    static int numberOfStepsForCurrentSurvey();
    // Only the standard types this screen shows have a title (0, 1, 2, 3, 4 and 9).
    static QString titleForType(int type);
    static QString titleForCustomHeading(const OrvoCustomHeading& heading);

protected:
    void viewDidLoad() override;
    QString screenTitle() const override;
    QString columnTitle(const PromptType& column) const override;
    bool isLastStep() const override;
    ViewController* makeNextStep() const override;
    void prepareNext() override;

private:
    int numberOfSteps_ = 1;
};

} // namespace quillbay
