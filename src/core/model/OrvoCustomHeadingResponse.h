#pragma once

#include "model/OptionalText.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace quillbay {

// One person's response to one custom heading.
class OrvoCustomHeadingResponse {
public:
    OptionalText _id;
    std::int32_t peopleID = 0;
    std::int32_t headingID = 0;
    OptionalText response;
};

using OrvoCustomHeadingResponsePtr = std::shared_ptr<OrvoCustomHeadingResponse>;
// Responses keyed by the heading's identifier text.
using ResponseMap = std::map<std::string, OrvoCustomHeadingResponsePtr>;

} // namespace quillbay
