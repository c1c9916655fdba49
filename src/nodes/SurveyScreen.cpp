#include "nodes/SurveyScreen.h"

#include "platform/ViewController.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillbay {
namespace {

// Stands in for the survey screen until that screen is part of the build.
class SurveyScreenPlaceholder : public ViewController {
public:
    SurveyScreenPlaceholder() {
        setObjectName(QStringLiteral("SurveyScreenPlaceholder"));
        setTitle(tr("Survey"));
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(tr("The survey screen is not part of this build yet."), this);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
};

} // namespace

SurveyScreenFactory& surveyScreenFactory() {
    static SurveyScreenFactory factory = [] { return new SurveyScreenPlaceholder; };
    return factory;
}

} // namespace quillbay
