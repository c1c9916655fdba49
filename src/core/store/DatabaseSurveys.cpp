// Surveys, people with their heading responses, and questions.
#include "store/Database.h"

#include "store/Columns.h"
#include "store/Operation.h"
#include "support/Log.h"
#include "support/Text.h"
#include "support/Uuid.h"

#include <chrono>

namespace quillbay {
namespace {

std::int32_t idValue(const OptionalText& id) {
    return text::intValue(id);
}

OptionalText decimal(std::int64_t v) {
    return std::to_string(v);
}

// Inserts or updates the record; a new record gets its _id.
template <class Record> bool save(Connection& db, const columns::Table<Record>& table, Record& r) {
    const bool insert = !r._id;
    if (!columns::writeRow(db, table, r))
        return false;
    if (insert)
        r._id = decimal(db.lastInsertRowId());
    return true;
}

// The identifiers given to records by inserts of one transaction: taken back when the
// transaction does not commit, so the next save inserts those records again, once.
class NewIdentifiers {
public:
    void add(OptionalText& id) { given_.push_back(&id); }
    void takeBack() {
        for (auto* id : given_)
            id->reset();
        given_.clear();
    }

private:
    std::vector<OptionalText*> given_;
};

// Ends a transaction of several writes: commits when all succeeded, else rolls back (unless
// SQLite has already done so). False when nothing of it was stored.
bool finish(Connection& db, bool allWritten, NewIdentifiers& ids) {
    if (allWritten && db.commit())
        return true;
    if (db.inTransaction())
        db.rollback();
    ids.takeBack();
    return false;
}

} // namespace

bool Database::saveSurvey(OrvoSurvey& survey) {
    Operation op(*this);
    Connection& db = op.connection();
    if (!survey._id) {
        if (!survey.subjectName)
            survey.subjectName = std::string();
        if (!survey.subjectQDRID)
            survey.subjectQDRID = std::string();
        // A new survey gets its identity once; one that carries a valid one keeps it.
        if (!survey.uuid || !uuid::isValid(*survey.uuid))
            survey.uuid = uuid::make();
        return save(db, columns::surveys, survey);
    }
    // The completion time is stamped when the stored row turns completed (the statement runs
    // before the row is written, so it sees the stored flag) and cleared when it no longer is;
    // one transaction with the row's own update.
    if (!db.beginTransaction())
        return false;
    NewIdentifiers none;
    const std::int32_t completed = survey.completed ? 1 : 0;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const bool stamped = db.executeUpdate(
        "UPDATE surveys SET completed_at=CASE WHEN ?=0 THEN NULL WHEN completed=0 OR completed "
        "IS NULL THEN ? ELSE completed_at END WHERE _id=?",
        {completed, now, idValue(survey._id)});
    return finish(db, stamped && save(db, columns::surveys, survey), none);
}

SurveyList Database::getSurveys() {
    Operation op(*this);
    auto rs = op->executeQuery("select * from surveys ORDER BY _id");
    auto list = columns::readRows(rs.get(), columns::surveys).value_or(SurveyList{});
    // Listed without their question set; withStoredQuestionSets gives it back where needed.
    for (auto& s : list)
        s->question_setID.reset();
    return list;
}

SurveyList Database::getSurveysForQuestionSetName(const std::string& name) {
    Operation op(*this);
    auto rs = op->executeQuery("select * from surveys WHERE question_setID IN "
                               "(select _id from question_set WHERE surveyName = ?) ORDER BY _id",
                               {textValue(name)});
    return columns::readRows(rs.get(), columns::surveys).value_or(SurveyList{});
}

bool Database::savePerson(OrvoPerson& person) {
    // The responses the person holds: those loaded with it and those entered since.
    ResponseMap& responses = person.customHeadingResponses();
    Operation op(*this);
    Connection& db = op.connection();
    // The person and its responses in one transaction: one commit reaches the disk, and a
    // person is never stored without the responses saved with it.
    const bool several = !responses.empty();
    if (several && !db.beginTransaction())
        return false;
    NewIdentifiers ids;
    const bool isNew = !person._id;
    bool ok = save(db, columns::people, person);
    if (ok && isNew)
        ids.add(person._id);
    if (!ok || !several)
        return several ? finish(db, false, ids) : ok;
    for (auto& [key, response] : responses) {
        if (!response)
            continue;
        response->peopleID = idValue(person._id);
        const bool responseIsNew = !response->_id;
        if (!save(db, columns::headingResponses, *response)) {
            log().error("Error Saving: {}", db.lastErrorMessage());
            return finish(db, false, ids);
        }
        if (responseIsNew)
            ids.add(response->_id);
    }
    return finish(db, true, ids);
}

PersonList Database::getPeopleForSurvey(const OrvoSurvey& survey) {
    Operation op(*this);
    auto rs = op->executeQuery("select * from people WHERE surveyID = ? ORDER BY _id",
                               {idValue(survey._id)});
    return columns::readRows(rs.get(), columns::people).value_or(PersonList{});
}

namespace {

// The responses of the rows, none when the read failed.
std::optional<std::vector<OrvoCustomHeadingResponsePtr>> readResponses(ResultSet* rs) {
    return columns::readRows(rs, columns::headingResponses);
}

// Rows in ascending _id order, so a later row of the same key replaces an earlier one.
ResponseMap responseMap(ResultSet* rs, bool byPerson) {
    ResponseMap map;
    auto rows = readResponses(rs);
    if (!rows)
        return map;
    for (auto& r : *rows)
        map[std::to_string(byPerson ? r->peopleID : r->headingID)] = std::move(r);
    return map;
}

} // namespace

ResponseMap Database::getCustomResponsesForPerson(const OrvoPerson& person) {
    Operation op(*this);
    auto rs = op->executeQuery("select * from peopleResponseHeadings where peopleID=? ORDER BY _id",
                               {idValue(person._id)});
    return responseMap(rs.get(), false);
}

ResponseMap Database::getCustomResponsesForHeading(const OrvoCustomHeading& heading) {
    Operation op(*this);
    auto rs =
        op->executeQuery("select * from peopleResponseHeadings where headingID=? ORDER BY _id",
                         {idValue(heading._id)});
    return responseMap(rs.get(), true);
}

std::map<std::string, ResponseMap>
Database::getCustomResponsesForPeopleOfSurvey(const OrvoSurvey& survey) {
    Operation op(*this);
    std::map<std::string, ResponseMap> byPerson;
    auto rs = op->executeQuery("select * from peopleResponseHeadings where peopleID IN "
                               "(select _id from people WHERE surveyID = ?) ORDER BY _id",
                               {idValue(survey._id)});
    auto rows = readResponses(rs.get());
    if (!rows)
        return byPerson;
    for (auto& r : *rows)
        byPerson[std::to_string(r->peopleID)][std::to_string(r->headingID)] = std::move(r);
    return byPerson;
}

std::optional<std::string>
Database::saveHeadingResponse(const OrvoCustomHeadingResponse& response) {
    Operation op(*this);
    const bool ok = columns::writeRow(op.connection(), columns::headingResponses, response);
    if (response._id)
        return ok ? response._id : std::nullopt;
    return ok ? std::to_string(op->lastInsertRowId()) : std::string();
}

namespace {

// An absent answers, promptID or personID becomes empty text, on the record too.
void fillQuestion(OrvoQuestion& q) {
    if (!q.answers)
        q.answers = std::string();
    if (!q.promptID)
        q.promptID = std::string();
    if (!q.personID)
        q.personID = std::string();
}

} // namespace

bool Database::saveQuestion(OrvoQuestion& q) {
    Operation op(*this);
    fillQuestion(q);
    return save(op.connection(), columns::questions, q);
}

bool Database::saveQuestions(QuestionList& questions) {
    Operation op(*this);
    Connection& db = op.connection();
    // One transaction instead of one per question: a single commit reaches the disk.
    if (!db.beginTransaction())
        return false;
    NewIdentifiers ids;
    bool ok = true;
    for (auto& q : questions) {
        if (!q)
            continue;
        fillQuestion(*q);
        const bool isNew = !q->_id;
        if (save(db, columns::questions, *q)) {
            if (isNew)
                ids.add(q->_id);
            continue;
        }
        ok = false;
        // After an I/O error or a full disk SQLite has rolled the whole transaction back by
        // itself: nothing of the batch is stored, and what followed would commit piecemeal.
        if (!db.inTransaction())
            break;
    }
    // A question that failed alone (the transaction still open) does not stop the others.
    if (!db.inTransaction()) {
        ids.takeBack();
        return false;
    }
    if (!db.commit()) {
        if (db.inTransaction())
            db.rollback();
        ids.takeBack();
        return false;
    }
    return ok;
}

QuestionList Database::getQuestionsForSurvey(const OrvoSurvey& survey) {
    Operation op(*this);
    auto rs = op->executeQuery("select * from questions WHERE surveyID = ? ORDER BY _id",
                               {idValue(survey._id)});
    auto list = columns::readRows(rs.get(), columns::questions).value_or(QuestionList{});
    for (auto& q : list)
        q->surveyID = survey._id;
    return list;
}

} // namespace quillbay
