/*
 * Builds questions from a prompt or a person and keeps the chosen people as identifiers joined by
 * commas in one text. Adding, removing, counting and listing all rely on that format, so an
 * identifier must not contain a comma. The factories leave surveyID and _id unset for the caller.
 */
#include "model/OrvoQuestion.h"

#include "model/OrvoPerson.h"
#include "model/OrvoPrompt.h"
#include "support/Localize.h"
#include "support/Text.h"

#include <algorithm>

namespace quillbay {

std::shared_ptr<OrvoQuestion> OrvoQuestion::initPromptQuestion(const OrvoPrompt& prompt) {
    auto q = std::make_shared<OrvoQuestion>();
    q->promptID = prompt._id;
    q->prompt = prompt.prompt;
    q->position = prompt.position;
    return q;
}

std::string OrvoQuestion::personQuestionText(const OrvoPerson& person) {
    return text::fillFormat(localized(QUILLBAY_TRANSLATE_NOOP("Quillbay", "Who does %@ know?")),
                            person.fullName());
}

std::shared_ptr<OrvoQuestion> OrvoQuestion::initPersonQuestion(const OrvoPerson& person) {
    auto q = std::make_shared<OrvoQuestion>();
    q->personID = person._id;
    q->prompt = personQuestionText(person);
    return q;
}

void OrvoQuestion::addAnswersObject(const OrvoPerson& person) {
    if (!answers)
        answers = std::string();
    if (!person._id)
        return;
    if (!answers->empty()) {
        // Whole pieces are compared, not substrings: with "12,13" stored, person "1" is still new
        // and gets appended.
        auto pieces = text::split(*answers, ',');
        if (std::find(pieces.begin(), pieces.end(), *person._id) != pieces.end())
            return;
        *answers += ",";
    }
    *answers += *person._id;
}

void OrvoQuestion::removeAnswersObject(const OrvoPerson& person) {
    // Even a removal that finds nothing turns an absent list into an empty one.
    if (!answers) {
        answers = std::string();
        return;
    }
    if (!person._id)
        return;
    auto pieces = text::split(*answers, ',');
    std::erase(pieces, *person._id);
    answers = text::join(pieces, ",");
}

int OrvoQuestion::answersCount() const {
    if (!answers || answers->empty())
        return 0;
    // Counts separators without splitting: "4,7,9" has two commas, hence 3. The empty text is
    // handled above, or it would count as 1.
    return static_cast<int>(std::count(answers->begin(), answers->end(), ',')) + 1;
}

std::vector<std::string> OrvoQuestion::answersArray() const {
    if (!answers)
        return {};
    return text::split(*answers, ',');
}

} // namespace quillbay
