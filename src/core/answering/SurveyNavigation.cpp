/*
 * Finds a question's neighbours in a list, wrapping round at both ends, and picks the one to show
 * first. Both neighbour functions build on indexOfQuestion, which compares addresses, so an equal
 * copy of a question counts as not in the list.
 */
#include "answering/SurveyNavigation.h"

namespace quillbay::SurveyNavigation {

std::optional<std::size_t> indexOfQuestion(const QuestionList& questions,
                                           const OrvoQuestion& current) {
    // The stored position is only a shortcut, confirmed by address before use; a stale one falls
    // through to the search.
    if (current.position >= 0 && std::size_t(current.position) < questions.size() &&
        questions[std::size_t(current.position)].get() == &current)
        return std::size_t(current.position);
    for (std::size_t i = 0; i < questions.size(); ++i)
        if (questions[i].get() == &current)
            return i;
    return std::nullopt;
}

OrvoQuestionPtr nextQuestionByOrder(const QuestionList& questions, const OrvoQuestion& current) {
    if (questions.empty())
        return nullptr;
    const auto index = indexOfQuestion(questions, current);
    // With three questions, index 2 gives 3 >= 3 and wraps to the first.
    if (!index || *index + 1 >= questions.size())
        return questions.front();
    return questions[*index + 1];
}

OrvoQuestionPtr previousQuestionByOrder(const QuestionList& questions,
                                        const OrvoQuestion& current) {
    if (questions.empty())
        return nullptr;
    const auto index = indexOfQuestion(questions, current);
    if (!index || *index == 0)
        return questions.back();
    return questions[*index - 1];
}

OrvoQuestionPtr questionOnAppearance(const QuestionList& questions,
                                     const OrvoQuestionPtr& current) {
    // Entries are dereferenced unchecked, so the list must hold no null pointers.
    for (const auto& q : questions)
        if (!q->answered)
            return q;
    if (current && indexOfQuestion(questions, *current))
        return current;
    return questions.empty() ? nullptr : questions.front();
}

} // namespace quillbay::SurveyNavigation
