#pragma once

#include "model/OptionalText.h"

#include <memory>

namespace quillbay {

// The surveyor working the device.
class OrvoSurveyor {
public:
    OptionalText username;
    OptionalText password; // only for the account service at registration; never stored
    OptionalText _id;
};

using OrvoSurveyorPtr = std::shared_ptr<OrvoSurveyor>;

} // namespace quillbay
