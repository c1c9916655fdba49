#include "ui/answering/SurveyControlsViewController.h"

#include "ui/platform/Bundle.h"

#include "ui_SurveyControlsViewController.h"

#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>

namespace quillbay {

SurveyControlsViewController::SurveyControlsViewController(QWidget* parent)
    : ViewController(parent) {
    Ui::SurveyControlsViewController ui;
    ui.setupUi(this);
    questionLabel_ = ui.questionLabel;
    questionArea_ = ui.questionScrollArea;
    // The question lies on the controls' own background: neither the area nor the label paints.
    questionArea_->viewport()->setAutoFillBackground(false);
    questionLabel_->setAutoFillBackground(false);
    // The parent's layout gives exactly the height the question needs.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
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
    questionLabel_->setWordWrap(true);
    updateGeometry();
}

void SurveyControlsViewController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        updateGeometry(); // another width, another number of lines
}

QSize SurveyControlsViewController::sizeHint() const {
    const QSize layoutHint = layout() ? layout()->sizeHint() : QSize(kHeight, kHeight);
    return {layoutHint.width(), heightForCurrentWidth()};
}

QSize SurveyControlsViewController::minimumSizeHint() const {
    return sizeHint();
}

// As tall as the design while the question fits in it, taller for a question of more lines (up
// to kMaximumHeight), and beyond that the question scrolls.
int SurveyControlsViewController::heightForCurrentWidth() const {
    if (!questionLabel_ || !questionArea_ || !layout())
        return kHeight;
    const QMargins margins = layout()->contentsMargins();
    int room = width() - margins.left() - margins.right();
    for (int i = 0; i < layout()->count(); ++i)
        if (QWidget* w = layout()->itemAt(i)->widget(); w && w != questionArea_)
            room -= w->maximumWidth() + layout()->spacing();
    questionLabel_->ensurePolished(); // its style sheet gives its font
    const int text = questionLabel_->heightForWidth(std::max(1, room));
    const int wanted = text + margins.top() + margins.bottom();
    questionArea_->setVerticalScrollBarPolicy(wanted > kMaximumHeight ? Qt::ScrollBarAsNeeded
                                                                      : Qt::ScrollBarAlwaysOff);
    return std::clamp(wanted, kHeight, kMaximumHeight);
}

} // namespace quillbay
