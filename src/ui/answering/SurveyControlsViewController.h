#pragma once

#include "model/OrvoQuestion.h"
#include "ui/platform/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace quillbay {

// Receives the presses of the previous and next buttons.
class SurveyControlsDelegate {
public:
    virtual ~SurveyControlsDelegate() = default;
    virtual void nextQuestion() = 0;
    virtual void previousQuestion() = 0;
};

// The lower part of the survey screen: the question's number and text, and the previous and
// next buttons, whose presses go to the delegate. No logic of its own.
class SurveyControlsViewController : public ViewController {
    Q_OBJECT
public:
    explicit SurveyControlsViewController(QWidget* parent = nullptr);
    ~SurveyControlsViewController() override;

    // Not owned. nullptr: the buttons do nothing.
    SurveyControlsDelegate* delegate() const { return delegate_; }
    void setDelegate(SurveyControlsDelegate* delegate) { delegate_ = delegate; }

    QPushButton* previousQuestionButton() const { return previousQuestionButton_; }
    QPushButton* nextQuestionButton() const { return nextQuestionButton_; }
    QLabel* questionLabel() const { return questionLabel_; }

    const OrvoQuestionPtr& question() const { return question_; }
    // Holds the question and shows "<position>. <prompt>" (the raw 0-based position).
    void setQuestion(const OrvoQuestionPtr& question);

    // "<position>. <prompt>".
    static QString labelText(const OrvoQuestion& question);

public slots:
    void previous();
    void next();

protected:
    void viewDidLoad() override;

private:
    SurveyControlsDelegate* delegate_ = nullptr;
    OrvoQuestionPtr question_;
    QPointer<QPushButton> previousQuestionButton_;
    QPointer<QPushButton> nextQuestionButton_;
    QPointer<QLabel> questionLabel_;
};

} // namespace quillbay
