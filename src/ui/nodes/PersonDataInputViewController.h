#pragma once

#include "ui/nodes/NodeEntryViewController.h"

namespace quillbay {

// Node entry with the standard fields, over three steps: names, nicknames, tattoos and age;
// then ethnicity and gender; then relationship length and type. Done on step 3 generates the
// survey's questions and opens the survey screen.
class PersonDataInputViewController : public NodeEntryViewController {
    Q_OBJECT
public:
    explicit PersonDataInputViewController(QWidget* parent = nullptr);

    // 1, 2 or 3 set the step's columns; another value keeps the columns as they were.
    void setStep(int step) override;
    static QString titleForType(int type);

protected:
    QString screenTitle() const override;
    QString columnTitle(const PromptType& column) const override;
    bool isLastStep() const override;
    ViewController* makeNextStep() const override;
};

} // namespace quillbay
