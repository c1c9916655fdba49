#pragma once

#include "model/OrvoQuestion.h"
#include "ui/platform/ViewController.h"

#include <QLabel>
#include <QPointer>

namespace quillbay {

// The lower part of the survey screen: the question's number and text, and the previous and
// next buttons, whose presses it reports as previousQuestion / nextQuestion. No logic of its own.
class SurveyControlsViewController : public ViewController {
    Q_OBJECT
public:
    explicit SurveyControlsViewController(QWidget* parent = nullptr);
    ~SurveyControlsViewController() override;

    const OrvoQuestionPtr& question() const { return question_; }
    // Holds the question and shows "<position>. <prompt>" (the raw 0-based position).
    void setQuestion(const OrvoQuestionPtr& question);

    // "<position>. <prompt>".
    static QString labelText(const OrvoQuestion& question);

signals:
    void previousQuestion();
    void nextQuestion();

protected:
    void viewDidLoad() override;

private:
    OrvoQuestionPtr question_;
    QPointer<QLabel> questionLabel_;
};

} // namespace quillbay
