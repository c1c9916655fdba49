/*
 * Builds the shared question list from the prompts and people, and works out the exported answers.
 * generateQuestions fills the list from position 0; ensurePeopleQuestions later adds what people
 * still lack, after the highest position. Both append in place to the list the controller holds,
 * so survey and people must be set first, and the question set too for generateQuestions. The two
 * answer functions use only their arguments.
 */
#include "controller/DataController.h"

#include "support/Log.h"

#include <algorithm>

namespace quillbay {

void DataController::generateQuestions() {
    auto set = questionSetToUse();
    PromptList prompts = set ? database().getPromptsForQuestionSet(*set) : database().getPrompts();
    std::stable_sort(
        prompts.begin(), prompts.end(),
        [](const OrvoPromptPtr& a, const OrvoPromptPtr& b) { return a->position < b->position; });
    auto s = survey();
    const OptionalText surveyID = s ? s->_id : std::nullopt;
    // Nothing is cleared here: questions already in the list stay, and their positions would
    // overlap the new ones that start at 0.
    auto list = questions();
    std::int32_t position = 0;
    for (const auto& prompt : prompts) {
        auto q = OrvoQuestion::initPromptQuestion(*prompt);
        q->surveyID = surveyID;
        q->position = position++;
        list->push_back(std::move(q));
    }
    // Numbering runs on from the prompts: three prompts and two people give 0 to 2, then 3 and 4.
    for (const auto& person : *people()) {
        auto q = OrvoQuestion::initPersonQuestion(*person);
        q->surveyID = surveyID;
        q->position = position++;
        list->push_back(std::move(q));
    }
}

void DataController::ensurePeopleQuestions() {
    auto list = questions();
    // An empty list leaves this at 0, so the first question added gets position 1; after positions
    // 0 to 4 the next is 5.
    std::int32_t m = 0;
    for (const auto& q : *list)
        m = std::max(m, q->position);
    auto s = survey();
    const OptionalText surveyID = s ? s->_id : std::nullopt;
    for (const auto& person : *people()) {
        // The text is the only link to the person: two people with the same text share one
        // question, and after a rename the old question stays beside the new one.
        const std::string match = OrvoQuestion::personQuestionText(*person);
        bool exists = std::any_of(list->begin(), list->end(),
                                  [&](const OrvoQuestionPtr& q) { return q->prompt == match; });
        if (exists)
            continue;
        auto q = OrvoQuestion::initPersonQuestion(*person);
        q->surveyID = surveyID;
        q->position = ++m;
        log().info("Created 'who knows' question for: {} with index {}", person->fullName(), m);
        list->push_back(std::move(q));
    }
}

std::string DataController::answerForQuestion(const OrvoQuestion& question,
                                              const OrvoPerson& person) {
    switch (question.answerType) {
    case AnswerTypeNotAvailable:
        return "-99";
    case AnswerTypeNone:
        return "0";
    case AnswerTypeAll:
        return "1";
    default:
        break;
    }
    if (!person._id)
        return "0";
    // Identifiers are compared whole, so an answer of 12 does not count for person 1.
    auto pieces = question.answersArray();
    return std::find(pieces.begin(), pieces.end(), *person._id) != pieces.end() ? "1" : "0";
}

OptionalText DataController::answerForCustomHeading(const OrvoCustomHeading& heading,
                                                    OrvoPerson& person) {
    if (!heading._id)
        return std::nullopt;
    auto& responses = person.customHeadingResponses();
    auto it = responses.find(*heading._id);
    if (it == responses.end() || !it->second)
        return std::nullopt;
    return it->second->response;
}

} // namespace quillbay
