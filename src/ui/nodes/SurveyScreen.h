#pragma once

#include <functional>

namespace quillbay {

class ViewController;

// Makes the screen that the last node entry step opens once the survey is generated. Tests
// replace it; by default it makes the survey screen.
using SurveyScreenFactory = std::function<ViewController*()>;
SurveyScreenFactory& surveyScreenFactory();

} // namespace quillbay
