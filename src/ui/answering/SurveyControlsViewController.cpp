#include "ui/answering/SurveyControlsViewController.h"

#include "ui/platform/Bundle.h"

#include "ui_SurveyControlsViewController.h"

namespace quillbay {

SurveyControlsViewController::SurveyControlsViewController(QWidget* parent)
    : ViewController(parent) {
    Ui::SurveyControlsViewController ui;
    ui.setupUi(this);
    questionLabel_ = ui.questionLabel;
    connect(ui.previousQuestionButton, &QPushButton::clicked, this,
            &SurveyControlsViewController::previousQuestion);
    connect(ui.nextQuestionButton, &QPushButton::clicked, this,
            &SurveyControlsViewController::nextQuestion);
}

SurveyControlsViewController::~SurveyControlsViewController() = default;

void SurveyControlsViewController::viewDidLoad() {
    QPalette pal = palette();
    pal.setBrush(QPalette::Window,
                 QBrush(Bundle::image(QStringLiteral("SurveyControlsBackground.png"))));
    setPalette(pal);
    setAutoFillBackground(true);
}

QString SurveyControlsViewController::labelText(const OrvoQuestion& question) {
    return QStringLiteral("%1. %2").arg(
        QString::number(question.position),
        QString::fromStdString(question.prompt.value_or(std::string())));
}

void SurveyControlsViewController::setQuestion(const OrvoQuestionPtr& question) {
    question_ = question;
    if (!questionLabel_)
        return;
    questionLabel_->setText(question_ ? labelText(*question_) : QString());
    questionLabel_->setWordWrap(true); // as many lines as the label's height allows
}

} // namespace quillbay
