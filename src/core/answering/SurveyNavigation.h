#pragma once

#include "model/OrvoQuestion.h"

#include <cstddef>
#include <optional>

namespace quillbay::SurveyNavigation {

// Moving between the questions of the survey screen. The list is in position order with each
// question's position equal to its index; the functions still answer sensibly when it is not.

// The index of the current question in the list: its position when the question sits there,
// else where the question is found in the list; nothing when it is not in the list.
std::optional<std::size_t> indexOfQuestion(const QuestionList& questions,
                                           const OrvoQuestion& current);

// The question after the current one, the first after the last; nullptr for an empty list.
// A question that is not in the list is followed by the first.
OrvoQuestionPtr nextQuestionByOrder(const QuestionList& questions, const OrvoQuestion& current);
// The question before the current one, the last before the first; nullptr for an empty list.
// A question that is not in the list is preceded by the last.
OrvoQuestionPtr previousQuestionByOrder(const QuestionList& questions, const OrvoQuestion& current);

// The question to show when the screen comes into view: the first not answered, in list order;
// when every question is answered, the current one (when it is in the list), else the first;
// nullptr for an empty list.
OrvoQuestionPtr questionOnAppearance(const QuestionList& questions, const OrvoQuestionPtr& current);

} // namespace quillbay::SurveyNavigation
