#pragma once

#include "model/OptionalText.h"

#include <memory>
#include <vector>

namespace quillbay {

// One installed version of a question set.
class OrvoQuestionSet {
public:
    OptionalText _id;
    OptionalText surveyName;
    OptionalText version;
    OptionalText surveyPW; // in the stored (hashed) form
};

using OrvoQuestionSetPtr = std::shared_ptr<OrvoQuestionSet>;
using QuestionSetList = std::vector<OrvoQuestionSetPtr>;

} // namespace quillbay
