#pragma once

#include "model/OptionalText.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quillbay {

// One prompt of a question set or of the legacy prompt list.
class OrvoPrompt {
public:
    OptionalText prompt;
    std::int32_t position = 0;
    OptionalText _id;
    OptionalText question_setID; // absent for the legacy prompt list
};

using OrvoPromptPtr = std::shared_ptr<OrvoPrompt>;
using PromptList = std::vector<OrvoPromptPtr>;

} // namespace quillbay
