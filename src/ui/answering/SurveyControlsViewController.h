#pragma once

#include "model/OrvoQuestion.h"
#include "ui/platform/ViewController.h"

#include <QLabel>
#include <QPointer>

class QScrollArea;

namespace quillbay {

// The lower part of the survey screen: the question's number and text, and the previous and
// next buttons, whose presses it reports as previousQuestion / nextQuestion. No logic of its own.
// The buttons keep their size at the sides; the question takes the width between them, and the
// height its lines need (at least the design's, at most kMaximumHeight, then it scrolls).
class SurveyControlsViewController : public ViewController {
    Q_OBJECT
public:
    static constexpr int kHeight = 164;
    static constexpr int kMaximumHeight = 240;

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
    void resizeEvent(QResizeEvent* event) override;

public:
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int heightForCurrentWidth() const;

    OrvoQuestionPtr question_;
    QPointer<QLabel> questionLabel_;
    QPointer<QScrollArea> questionArea_;
};

} // namespace quillbay
