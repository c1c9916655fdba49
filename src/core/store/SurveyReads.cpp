/*
 * Reads the rows of one survey after another over a private connection. Each read() opens a
 * transaction if none is held, runs up to four statements that are prepared once and reused, and
 * then decides whether the next survey may share the transaction. A statement that fails leaves
 * its list empty, and the connection's failure count, compared before and after, reports it.
 */
#include "store/SurveyReads.h"

#include "store/Columns.h"
#include "store/Database.h"
#include "support/Text.h"

namespace quillbay {

namespace {

// Takes the options by value, so the caller's own copy is unchanged.
Connection::Options oneThread(Connection::Options options) {
    options.oneThread = true;
    return options;
}

// The rows of the store's own reads in the same order (getQuestionsForSurvey,
// getPeopleForSurvey, getCustomPromptsForSurvey, getCustomResponsesForPeopleOfSurvey); of
// questions and people only the columns the file shows.
constexpr const char* kQuestions = "select _id,prompt,answers,position,answerType from questions "
                                   "WHERE surveyID = ? ORDER BY _id";
constexpr const char* kPeople = "select _id,first_name,last_name,nicknames,age,gender from people "
                                "WHERE surveyID = ? ORDER BY _id";
constexpr const char* kHeadings =
    "select * from custom_headings where question_setID=? ORDER BY _id";
constexpr const char* kResponses = "select * from peopleResponseHeadings where peopleID IN "
                                   "(select _id from people WHERE surveyID = ?) ORDER BY _id";

} // namespace

SurveyReads::SurveyReads(const Database& store)
    : db_(store.path(), oneThread(store.connectionOptions())) {}

// The transaction is ended first, then the statements are released while their connection still
// exists.
SurveyReads::~SurveyReads() {
    endTransaction();
    questions_.reset();
    people_.reset();
    headings_.reset();
    responses_.reset();
}

ResultSet* SurveyReads::run(std::unique_ptr<RepeatedQuery>& query, const char* sql,
                            const BoundValues& values) {
    // Prepared at its first use: a statement that cannot be prepared (a table missing from a
    // salvaged copy) fails only the reads that need it, as the store's own reads do.
    if (!query && db_.open())
        query = db_.prepareRepeatedQuery(sql);
    return query ? query->run(values) : nullptr;
}

void SurveyReads::endTransaction() {
    // The flag says that read() began a transaction, the connection whether one is still active.
    // Both are needed, so that nothing is committed after the transaction has already ended.
    if (inTransaction_ && db_.inTransaction())
        db_.commit();
    inTransaction_ = false;
}

SurveyRows SurveyReads::read(const OrvoSurvey& survey) {
    SurveyRows rows;
    const auto failuresBefore = db_.failureCount();
    // When the transaction cannot begin, the flag stays false and the reads still run; the next
    // call tries again.
    if (!inTransaction_ && db_.open()) {
        inTransaction_ = db_.beginReadTransaction();
        begun_ = std::chrono::steady_clock::now();
    }
    const BoundValues surveyID{text::intValue(survey._id)};
    rows.questions = columns::readRows(run(questions_, kQuestions, surveyID), columns::questions)
                         .value_or(QuestionList{});
    // kQuestions does not select surveyID, so it is filled in from the survey asked for.
    for (auto& q : rows.questions)
        q->surveyID = survey._id;
    rows.people =
        columns::readRows(run(people_, kPeople, surveyID), columns::people).value_or(PersonList{});
    rows.headings =
        columns::readRows(run(headings_, kHeadings, {text::intValue(survey.question_setID)}),
                          columns::customHeadings)
            .value_or(HeadingList{});
    if (!rows.headings.empty()) {
        // Keyed by person, then heading, both as text: person 7's answer to heading 3 is
        // responses["7"]["3"]. Rows come in _id order, so of two for the same pair the later one
        // stays.
        auto responses =
            columns::readRows(run(responses_, kResponses, surveyID), columns::headingResponses);
        if (responses)
            for (auto& r : *responses)
                rows.responses[std::to_string(r->peopleID)][std::to_string(r->headingID)] =
                    std::move(r);
    }
    // Tested only after all of a survey's rows are read, so one survey is not split between two
    // transactions. If each read takes 30 ms, the transaction goes on after the third (90 ms) and
    // ends after the fourth (120 ms).
    if (!inTransaction_ || !db_.inTransaction() ||
        std::chrono::steady_clock::now() - begun_ >= kHeldFor)
        endTransaction();
    rows.readFailed = db_.failureCount() != failuresBefore;
    return rows;
}

} // namespace quillbay
