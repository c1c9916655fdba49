// The column table of every record. Identifiers are written as the integer of their text and
// read back as decimal text; text fields are bound as they stand (an absent one makes the
// statement fail).
#include "store/Columns.h"

#include "support/Text.h"

#include <chrono>

namespace quillbay::columns {
namespace {

BoundValue text(const OptionalText& t) {
    return t;
}
BoundValue id(const OptionalText& t) {
    return text::intValue(t);
}
BoundValue flag(bool b) {
    return std::int32_t{b ? 1 : 0};
}
OptionalText decimal(std::int64_t v) {
    return std::to_string(v);
}
BoundValue nowInSeconds() {
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
}

} // namespace

// The macros keep each column to one line: its name, the field it writes and reads.
// clang-format off
#define QB_TEXT(R, f) \
    Column<R> { #f, [](const R& r) { return text(r.f); }, \
                [](R& r, const ResultSet& row) { r.f = row.stringForColumn(#f); } }
#define QB_INT(R, f) \
    Column<R> { #f, [](const R& r) -> BoundValue { return r.f; }, \
                [](R& r, const ResultSet& row) { r.f = row.intForColumn(#f); } }
#define QB_FLAG(R, f) \
    Column<R> { #f, [](const R& r) { return flag(r.f); }, \
                [](R& r, const ResultSet& row) { r.f = row.boolForColumn(#f); } }
// clang-format on

const Table<OrvoSurvey> surveys{
    "surveys",
    {
        {"_id", nullptr,
         [](OrvoSurvey& r, const ResultSet& row) {
             r._id = decimal(row.longLongIntForColumn("_id"));
         }},
        QB_TEXT(OrvoSurvey, surveyor),
        QB_TEXT(OrvoSurvey, subjectName),
        QB_TEXT(OrvoSurvey, subjectQDRID),
        QB_FLAG(OrvoSurvey, completed),
        QB_FLAG(OrvoSurvey, started),
        // Fixed at the insert; the record gets it when read back.
        {"created_at", [](const OrvoSurvey&) { return nowInSeconds(); },
         [](OrvoSurvey& r, const ResultSet& row) {
             r.created_at = decimal(row.longLongIntForColumn("created_at"));
         },
         nullptr, true},
        // A survey of the legacy prompt list has none: NULL at the insert, never overwritten.
        {"question_setID", [](const OrvoSurvey& r) { return id(r.question_setID); },
         [](OrvoSurvey& r, const ResultSet& row) {
             r.question_setID = decimal(row.intForColumn("question_setID"));
         },
         [](const OrvoSurvey& r) { return r.question_setID.has_value(); }},
        // Given at the insert and never changed.
        {"uuid", [](const OrvoSurvey& r) { return text(r.uuid); },
         [](OrvoSurvey& r, const ResultSet& row) { r.uuid = row.stringForColumn("uuid"); },
         [](const OrvoSurvey& r) { return r.uuid.has_value(); }, true},
        // Written by the insert of a survey made completed; updates stamp it in saveSurvey.
        {"completed_at", [](const OrvoSurvey&) { return nowInSeconds(); },
         [](OrvoSurvey& r, const ResultSet& row) {
             if (row.stringForColumn("completed_at"))
                 r.completed_at = decimal(row.longLongIntForColumn("completed_at"));
         },
         [](const OrvoSurvey& r) { return r.completed; }, true},
    }};

const Table<OrvoPerson> people{"people",
                               {
                                   {"_id", nullptr,
                                    [](OrvoPerson& r, const ResultSet& row) {
                                        r._id = decimal(row.longLongIntForColumn("_id"));
                                    }},
                                   QB_TEXT(OrvoPerson, first_name),
                                   QB_TEXT(OrvoPerson, last_name),
                                   QB_TEXT(OrvoPerson, age),
                                   QB_TEXT(OrvoPerson, gender),
                                   QB_TEXT(OrvoPerson, relationship_length),
                                   QB_TEXT(OrvoPerson, relationship_type),
                                   QB_TEXT(OrvoPerson, surveyID),
                                   QB_TEXT(OrvoPerson, ethnicity),
                                   QB_TEXT(OrvoPerson, tattoos),
                                   QB_TEXT(OrvoPerson, nicknames),
                                   QB_INT(OrvoPerson, position),
                               }};

const Table<OrvoQuestion> questions{
    "questions",
    {
        {"_id", nullptr,
         [](OrvoQuestion& r, const ResultSet& row) {
             r._id = decimal(row.longLongIntForColumn("_id"));
         }},
        QB_TEXT(OrvoQuestion, prompt),
        // Not read back: a question read from the store has no promptID.
        {"promptID", [](const OrvoQuestion& r) { return id(r.promptID); }},
        {"personID", [](const OrvoQuestion& r) { return id(r.personID); },
         [](OrvoQuestion& r, const ResultSet& row) {
             r.personID = decimal(row.longLongIntForColumn("personID"));
         }},
        // Read back as the survey the questions were asked for, by the caller.
        {"surveyID", [](const OrvoQuestion& r) { return id(r.surveyID); }},
        QB_TEXT(OrvoQuestion, answers),
        QB_INT(OrvoQuestion, position),
        QB_FLAG(OrvoQuestion, answered),
        QB_INT(OrvoQuestion, answerType),
    }};

const Table<OrvoPrompt> prompts{
    "prompts",
    {
        // Prompts are read for question generation only, which needs no identifier.
        {"_id"},
        QB_TEXT(OrvoPrompt, prompt),
        QB_INT(OrvoPrompt, position),
        {"question_setID", [](const OrvoPrompt& r) { return id(r.question_setID); },
         [](OrvoPrompt& r, const ResultSet& row) {
             r.question_setID = row.stringForColumn("question_setID");
         },
         [](const OrvoPrompt& r) { return r.question_setID.has_value(); }},
    }};

const Table<OrvoQuestionSet> questionSets{
    "question_set",
    {
        {"_id", nullptr,
         [](OrvoQuestionSet& r, const ResultSet& row) { r._id = row.stringForColumn("_id"); }},
        QB_TEXT(OrvoQuestionSet, surveyName),
        QB_TEXT(OrvoQuestionSet, version),
        QB_TEXT(OrvoQuestionSet, surveyPW),
    }};

const Table<OrvoCustomHeading> customHeadings{
    "custom_headings",
    {
        {"_id", nullptr,
         [](OrvoCustomHeading& r, const ResultSet& row) { r._id = row.stringForColumn("_id"); }},
        {"question_setID", [](const OrvoCustomHeading& r) { return id(r.question_setID); },
         [](OrvoCustomHeading& r, const ResultSet& row) {
             r.question_setID = row.stringForColumn("question_setID");
         }},
        QB_TEXT(OrvoCustomHeading, headingTitle),
        QB_TEXT(OrvoCustomHeading, responsePrompt),
        QB_INT(OrvoCustomHeading, responseType),
        QB_INT(OrvoCustomHeading, position),
    }};

const Table<OrvoCustomHeadingResponse> headingResponses{
    "peopleResponseHeadings",
    {
        {"_id", nullptr,
         [](OrvoCustomHeadingResponse& r, const ResultSet& row) {
             r._id = row.stringForColumn("_id");
         }},
        QB_INT(OrvoCustomHeadingResponse, peopleID),
        QB_INT(OrvoCustomHeadingResponse, headingID),
        QB_TEXT(OrvoCustomHeadingResponse, response),
    }};

#undef QB_TEXT
#undef QB_INT
#undef QB_FLAG

std::vector<TableColumns> requiredSchema() {
    return {
        {"settings", {"setting_key", "setting_value"}},
        {surveys.name, surveys.names()},
        {people.name, people.names()},
        {questions.name, questions.names()},
        {prompts.name, prompts.names()},
        {questionSets.name, questionSets.names()},
        {customHeadings.name, customHeadings.names()},
        {headingResponses.name, headingResponses.names()},
    };
}

} // namespace quillbay::columns
