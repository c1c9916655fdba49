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
};

using OrvoSurveyPtr = std::shared_ptr<OrvoSurvey>;
using SurveyList = std::vector<OrvoSurveyPtr>;

} // namespace quillbay
