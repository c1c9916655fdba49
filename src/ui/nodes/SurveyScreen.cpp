/*
 * Keeps one shared factory, empty until assigned through the returned reference.
 */
#include "ui/nodes/SurveyScreen.h"

namespace quillbay {

SurveyScreenFactory& surveyScreenFactory() {
    static SurveyScreenFactory factory;
    return factory;
}

} // namespace quillbay
