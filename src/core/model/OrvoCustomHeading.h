#pragma once

#include "model/OptionalText.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quillbay {

enum ResponseType : std::int32_t {
    ResponseTypeText = 0,
    ResponseTypeDateTime = 1,
    ResponseTypeRace = 2,
    ResponseTypeGender = 3,
    ResponseTypeRelationship = 4,
    ResponseTypeOther = 5,
};

// One attribute that a question set asks of each person instead of the standard fields.
class OrvoCustomHeading {
public:
    OptionalText _id;
    OptionalText question_setID;
    OptionalText headingTitle;
    OptionalText responsePrompt;
    std::int32_t responseType = 0;
    std::int32_t position = 0;

    // The response type of a heading's type word: lower-cased, compared exactly (untrimmed).
    static ResponseType getResponseTypeFromType(const OptionalText& type);
};

using OrvoCustomHeadingPtr = std::shared_ptr<OrvoCustomHeading>;
using HeadingList = std::vector<OrvoCustomHeadingPtr>;

} // namespace quillbay
