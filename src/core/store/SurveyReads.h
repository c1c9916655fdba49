#pragma once

#include "model/OrvoCustomHeading.h"
#include "model/OrvoCustomHeadingResponse.h"
#include "model/OrvoPerson.h"
#include "model/OrvoQuestion.h"
#include "model/OrvoSurvey.h"
#include "store/Connection.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace quillbay {

class Database;

// The rows of one survey that its CSV file shows: its questions and people (with the fields
// the file shows), the headings of its set and the people's responses.
struct SurveyRows {
    QuestionList questions;
    PersonList people;
    HeadingList headings;
    // Read only when the survey's set has headings.
    std::map<std::string, ResponseMap> responses;
    bool readFailed = false; // a read failed: rows are missing
};

// The rows of many surveys read in a row (the admin tool's export of every completed survey):
// a connection of its own to the store's file, each statement prepared once, each survey's
// rows from one state of the file. Consecutive surveys share a read transaction (one shared
// lock) for at most kHeldFor, so a writer waits no longer than that while reads go on; the
// last one ends with the object, which is therefore kept only for the run of reads.
class SurveyReads {
public:
    static constexpr std::chrono::milliseconds kHeldFor{100};

    explicit SurveyReads(const Database& store);
    ~SurveyReads();
    SurveyReads(const SurveyReads&) = delete;
    SurveyReads& operator=(const SurveyReads&) = delete;

    SurveyRows read(const OrvoSurvey& survey);

private:
    ResultSet* run(std::unique_ptr<RepeatedQuery>& query, const char* sql,
                   const BoundValues& values);
    void endTransaction();

    Connection db_;
    std::unique_ptr<RepeatedQuery> questions_, people_, headings_, responses_;
    bool inTransaction_ = false;
    std::chrono::steady_clock::time_point begun_;
};

} // namespace quillbay
