/*
 * Fetches the surveys of one question set, or all surveys without a name, and sorts them by
 * created_at text, latest first and undated last.
 */
#include "controller/DataController.h"

#include <algorithm>

namespace quillbay {

SurveyList DataController::surveyListForQuestionSetName(Database& store, const OptionalText& name) {
    SurveyList list = name ? store.getSurveysForQuestionSetName(*name) : store.getSurveys();
    std::stable_sort(list.begin(), list.end(), [](const OrvoSurveyPtr& a, const OrvoSurveyPtr& b) {
        return a->created_at.value_or("") > b->created_at.value_or("");
    });
    return list;
}

} // namespace quillbay
