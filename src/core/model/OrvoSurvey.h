#pragma once

#include "model/OptionalText.h"

#include <memory>
#include <vector>

namespace quillbay {

// One interview of one subject.
class OrvoSurvey {
public:
    OptionalText surveyorID; // never set, read or stored
    OptionalText surveyor;
    OptionalText subjectName;
    OptionalText subjectQDRID;
    bool completed = false;
    bool started = false;
    OptionalText created_at; // seconds since 1970 as decimal text, filled when read back
    OptionalText _id;
    OptionalText question_setID; // absent for the legacy prompt list
    // The survey's identity across devices: a random UUID given at the first save (and to
    // every survey stored before it existed), never changed later.
    OptionalText uuid;
    // When the survey was completed, as created_at; absent while it is not, and for surveys
    // completed before the time was recorded. Filled when read back.
    OptionalText completed_at;
};

using OrvoSurveyPtr = std::shared_ptr<OrvoSurvey>;
using SurveyList = std::vector<OrvoSurveyPtr>;

} // namespace quillbay
