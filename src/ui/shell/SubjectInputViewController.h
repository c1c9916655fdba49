#pragma once

#include "ui/platform/ViewController.h"

#include <memory>

class QLineEdit;

namespace Ui {
class SubjectInputViewController;
}

namespace quillbay {

class BarButtonItem;

// The first screen of a survey: the subject's name and identifier, editable until the survey
// is started. Done stores them in the current survey, marks it started, saves it, loads its
// people and opens node entry: the custom-heading screen when the survey's question set has
// custom headings, else the standard one.
class SubjectInputViewController : public ViewController {
    Q_OBJECT
public:
    explicit SubjectInputViewController(QWidget* parent = nullptr);
    ~SubjectInputViewController() override;

    QLineEdit* nameTextField() const;
    QLineEdit* subjectIDTextField() const;
    BarButtonItem* doneButton() const { return doneButton_; }

    // The Done button.
    void done();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void openNodeEntry();

    std::unique_ptr<Ui::SubjectInputViewController> ui_;
    BarButtonItem* doneButton_ = nullptr;
};

} // namespace quillbay
