#pragma once

#include "model/OptionalText.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillbay {

class OrvoPerson;
class OrvoPrompt;

enum AnswerType : std::int32_t {
    AnswerTypePeople = 0,
    AnswerTypeAll = 1,
    AnswerTypeNone = 2,
    AnswerTypeNotAvailable = 3,
};

// One question of one survey.
class OrvoQuestion {
public:
    OptionalText prompt;
    OptionalText promptID;
    OptionalText personID;
    OptionalText surveyID;
    OptionalText answers; // the selected people's identifiers joined by ","
    std::int32_t position = 0;
    bool answered = false;
    std::int32_t answerType = AnswerTypePeople;
    OptionalText _id;

    static std::shared_ptr<OrvoQuestion> initPromptQuestion(const OrvoPrompt& prompt);
    // "Who does %@ know?" with the person's full name, fixed when the question is made.
    static std::shared_ptr<OrvoQuestion> initPersonQuestion(const OrvoPerson& person);
    static std::string personQuestionText(const OrvoPerson& person);

    // The answers list. Only stored people (with an identifier) can be added or removed.
    void addAnswersObject(const OrvoPerson& person);
    void removeAnswersObject(const OrvoPerson& person);
    int answersCount() const;
    std::vector<std::string> answersArray() const;
};

using OrvoQuestionPtr = std::shared_ptr<OrvoQuestion>;
using QuestionList = std::vector<OrvoQuestionPtr>;

} // namespace quillbay
