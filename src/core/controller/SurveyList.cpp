#include "controller/DataController.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace quillbay {

SurveyList DataController::surveyListForQuestionSetName(Database& store, const OptionalText& name) {
    SurveyList list = name ? store.getSurveysForQuestionSetName(*name) : store.getSurveys();
    std::stable_sort(list.begin(), list.end(), [](const OrvoSurveyPtr& a, const OrvoSurveyPtr& b) {
        return a->created_at.value_or("") > b->created_at.value_or("");
    });
    return list;
}

SurveyList DataController::withStoredQuestionSets(Database& store, const SurveyList& surveys) {
    const bool anyWithout = std::any_of(surveys.begin(), surveys.end(), [](const OrvoSurveyPtr& s) {
        return s && s->_id && !s->question_setID;
    });
    if (!anyWithout)
        return surveys;
    // Every installed set name lists its surveys with their question_setID.
    std::map<std::string, std::string> setOfSurvey;
    std::set<std::string> names;
    for (const auto& set : store.getQuestionSets())
        if (set->surveyName)
            names.insert(*set->surveyName);
    for (const auto& name : names)
        for (const auto& s : store.getSurveysForQuestionSetName(name))
            if (s->_id && s->question_setID)
                setOfSurvey.emplace(*s->_id, *s->question_setID);
    SurveyList out;
    out.reserve(surveys.size());
    for (const auto& s : surveys) {
        auto it = s && s->_id && !s->question_setID ? setOfSurvey.find(*s->_id) : setOfSurvey.end();
        if (it == setOfSurvey.end()) {
            out.push_back(s);
            continue;
        }
        auto copy = std::make_shared<OrvoSurvey>(*s);
        copy->question_setID = it->second;
        out.push_back(std::move(copy));
    }
    return out;
}

} // namespace quillbay
