#include "ui/nodes/SurveyScreen.h"

#include "ui/answering/SurveyViewController.h"

namespace quillbay {

SurveyScreenFactory& surveyScreenFactory() {
    static SurveyScreenFactory factory = [] { return new SurveyViewController; };
    return factory;
}

} // namespace quillbay
