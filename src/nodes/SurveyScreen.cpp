/*
 * Hands out, by reference, the one factory that makes new survey screens.
 */
#include "nodes/SurveyScreen.h"

#include "answering/SurveyViewController.h"

namespace quillbay {

SurveyScreenFactory& surveyScreenFactory() {
    static SurveyScreenFactory factory = [] { return new SurveyViewController; };
    return factory;
}

} // namespace quillbay
