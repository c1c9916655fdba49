#pragma once

#include <functional>

namespace quillbay {

class ViewController;

// Makes the screen that the last node entry step opens once the survey is generated. Node entry
// knows no screen above it: the application shell sets the factory to make the survey screen
// (tests put a stand-in in its place). Without one, nothing is opened.
using SurveyScreenFactory = std::function<ViewController*()>;
SurveyScreenFactory& surveyScreenFactory();

} // namespace quillbay
