#pragma once

#include "model/OrvoSurvey.h"
#include "store/Database.h"
#include "store/SurveyReads.h"

#include <optional>
#include <string>

namespace quillbay {

// The CSV file of a survey, read through the store it is given: its questions by position, its
// people with their responses, and the headings of its question set. Nothing of the shared
// controller's working state is read or changed, so one exporter serves any number of surveys
// (the mail of all surveys, the admin tool) over one store object.
class SurveyExporter {
public:
    explicit SurveyExporter(Database& store);
    // Reads every survey through those reads instead (statements prepared once): for a run of
    // many exports with no writes of this process between them.
    explicit SurveyExporter(SurveyReads& reads);

    // The survey's CSV file; rows the store could not read are missing from it.
    std::string dataFileForSurvey(const OrvoSurvey& survey);
    // The same file, or none when a read of the store failed (a damaged or unreadable info.db
    // would otherwise give a file that looks complete but lacks rows). Callers that send or
    // write the file use this one.
    std::optional<std::string> checkedDataFileForSurvey(const OrvoSurvey& survey);

private:
    // The CSV of the survey; readFailed (when given) tells whether any read failed.
    std::string exportSurvey(const OrvoSurvey& survey, bool* readFailed);
    SurveyRows readRows(const OrvoSurvey& survey);

    Database* store_ = nullptr;
    SurveyReads* reads_ = nullptr;
};

} // namespace quillbay
