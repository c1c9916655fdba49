// Surveys, people with their heading responses, and questions.
#include "store/Database.h"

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

std::int32_t flag(bool b) {
    return b ? 1 : 0;
}

OptionalText decimal(std::int64_t v) {
    return std::to_string(v);
}

} // namespace

bool Database::saveSurvey(OrvoSurvey& survey) {
    Operation op(*this);
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    if (survey._id) {
        // completed_at is stamped when the stored survey turns completed (the right-hand side
        // reads the row as it was) and cleared when it is no longer completed.
        const std::int32_t completed = flag(survey.completed);
        if (survey.question_setID)
            return op->executeUpdate(
                "UPDATE surveys SET surveyor=?,subjectName=?,subjectQDRID=?,completed=?,started=?,"
                "question_setID=?,completed_at=CASE WHEN ?=0 THEN NULL WHEN completed=0 OR "
                "completed IS NULL THEN ? ELSE completed_at END WHERE _id=?",
                {survey.surveyor, survey.subjectName, survey.subjectQDRID, completed,
                 flag(survey.started), idValue(survey.question_setID), completed, now,
                 idValue(survey._id)});
        return op->executeUpdate(
            "UPDATE surveys SET surveyor=?,subjectName=?,subjectQDRID=?,completed=?,started=?,"
            "completed_at=CASE WHEN ?=0 THEN NULL WHEN completed=0 OR completed IS NULL THEN ? "
            "ELSE completed_at END WHERE _id=?",
            {survey.surveyor, survey.subjectName, survey.subjectQDRID, completed,
             flag(survey.started), completed, now, idValue(survey._id)});
    }
    if (!survey.subjectName)
        survey.subjectName = std::string();
    if (!survey.subjectQDRID)
        survey.subjectQDRID = std::string();
    // A survey keeps the identity it was given (one read from another store); a new one gets
    // its own.
    const std::string identity =
        survey.uuid && uuid::isValid(*survey.uuid) ? *survey.uuid : uuid::make();
    bool ok;
    if (survey.question_setID)
        ok = op->executeUpdate(
            "INSERT INTO surveys(surveyor,subjectName,subjectQDRID,completed,started,created_at,"
            "question_setID,uuid,completed_at) VALUES (?,?,?,?,?,?,?,?,CASE WHEN ?=1 THEN ? END)",
            {survey.surveyor, survey.subjectName, survey.subjectQDRID, flag(survey.completed),
             flag(survey.started), now, idValue(survey.question_setID), textValue(identity),
             flag(survey.completed), now});
    else
        ok = op->executeUpdate(
            "INSERT INTO surveys(surveyor,subjectName,subjectQDRID,completed,started,created_at,"
            "uuid,completed_at) VALUES (?,?,?,?,?,?,?,CASE WHEN ?=1 THEN ? END)",
            {survey.surveyor, survey.subjectName, survey.subjectQDRID, flag(survey.completed),
             flag(survey.started), now, textValue(identity), flag(survey.completed), now});
    if (ok) {
        survey._id = decimal(op->lastInsertRowId());
        survey.uuid = identity;
    }
    return ok;
}

namespace {

SurveyList readSurveys(ResultSet* rs, bool withQuestionSet) {
    SurveyList list;
    if (!rs)
        return list;
    while (rs->next()) {
        auto s = std::make_shared<OrvoSurvey>();
        s->_id = decimal(rs->longLongIntForColumn("_id"));
        s->surveyor = rs->stringForColumn("surveyor");
        s->subjectName = rs->stringForColumn("subjectName");
        s->subjectQDRID = rs->stringForColumn("subjectQDRID");
        s->completed = rs->boolForColumn("completed");
        s->started = rs->boolForColumn("started");
        s->created_at = decimal(rs->longLongIntForColumn("created_at"));
        if (withQuestionSet)
            s->question_setID = decimal(rs->intForColumn("question_setID"));
        s->uuid = rs->stringForColumn("uuid");
        if (rs->stringForColumn("completed_at"))
            s->completed_at = decimal(rs->longLongIntForColumn("completed_at"));
        list.push_back(std::move(s));
    }
    if (rs->failed())
        return {}; // never a part of the list as if it were all of it
    return list;
}

} // namespace

SurveyList Database::getSurveys() {
    Operation op(*this);
    auto rs = op->executeQuery("select * from surveys ORDER BY _id");
    return readSurveys(rs.get(), false);
}

SurveyList Database::getSurveysForQuestionSetName(const std::string& name) {
    Operation op(*this);
    auto rs = op->executeQuery("select * from surveys WHERE question_setID IN "
                               "(select _id from question_set WHERE surveyName = ?) ORDER BY _id",
                               {textValue(name)});
    return readSurveys(rs.get(), true);
}

bool Database::savePerson(OrvoPerson& person) {
    // The response map is filled (by a store operation of its own) before this one opens.
    ResponseMap& responses = person.customHeadingResponses();
    Operation op(*this);
    bool ok;
    if (person._id) {
        ok = op->executeUpdate(
            "UPDATE people SET first_name=?, last_name=?,age=?,gender=?,relationship_length=?,"
            "relationship_type=?,surveyID=?,ethnicity=?,tattoos=?,nicknames=?,position=? "
            "WHERE _id=?",
            {person.first_name, person.last_name, person.age, person.gender,
             person.relationship_length, person.relationship_type, person.surveyID,
             person.ethnicity, person.tattoos, person.nicknames, person.position,
             idValue(person._id)});
    } else {
        ok = op->executeUpdate(
            "INSERT INTO people(first_name,last_name,age,gender,relationship_length,"
            "relationship_type,surveyID,ethnicity,tattoos,nicknames,position) "
            "VALUES (?,?,?,?,?,?,?,?,?,?,?)",
            {person.first_name, person.last_name, person.age, person.gender,
             person.relationship_length, person.relationship_type, person.surveyID,
             person.ethnicity, person.tattoos, person.nicknames, person.position});
        if (ok)
            person._id = decimal(op->lastInsertRowId());
    }
    // Responses are written only for a stored person, so none is left without its owner.
    if (!person._id)
        return ok;
    // Success means every statement succeeded: a later response's success never hides an
    // earlier failure, the person's own included.
    bool all = ok;
    for (auto& [key, response] : responses) {
        if (!response)
            continue;
        response->peopleID = idValue(person._id);
        bool done;
        if (response->_id) {
            done = op->executeUpdate(
                "UPDATE peopleResponseHeadings SET peopleID=?, headingID=?, response=? where _id=?",
                {response->peopleID, response->headingID, response->response,
                 idValue(response->_id)});
        } else {
            done = op->executeUpdate(
                "INSERT INTO peopleResponseHeadings(peopleID,headingID,response) VALUES(?,?,?)",
                {response->peopleID, response->headingID, response->response});
            if (done)
                response->_id = decimal(op->lastInsertRowId());
        }
        if (!done) {
            log().error("Error Saving: {}", op->lastErrorMessage());
            all = false;
        }
    }
    return all;
}

PersonList Database::getPeopleForSurvey(const OrvoSurvey& survey) {
    Operation op(*this);
    PersonList list;
    auto rs = op->executeQuery("select * from people WHERE surveyID = ? ORDER BY _id",
                               {idValue(survey._id)});
    if (!rs)
        return list;
    while (rs->next()) {
        auto p = std::make_shared<OrvoPerson>();
        p->_id = decimal(rs->longLongIntForColumn("_id"));
        p->first_name = rs->stringForColumn("first_name");
        p->last_name = rs->stringForColumn("last_name");
        p->age = rs->stringForColumn("age");
        p->gender = rs->stringForColumn("gender");
        p->relationship_type = rs->stringForColumn("relationship_type");
        p->relationship_length = rs->stringForColumn("relationship_length");
        p->surveyID = rs->stringForColumn("surveyID");
        p->ethnicity = rs->stringForColumn("ethnicity");
        p->tattoos = rs->stringForColumn("tattoos");
        p->nicknames = rs->stringForColumn("nicknames");
        p->position = rs->intForColumn("position");
        list.push_back(std::move(p));
    }
    if (rs->failed())
        return {};
    return list;
}

namespace {

// Rows in ascending _id order, so a later row of the same key replaces an earlier one.
ResponseMap readResponses(ResultSet* rs, const char* keyColumn) {
    ResponseMap map;
    if (!rs)
        return map;
    while (rs->next()) {
        auto r = std::make_shared<OrvoCustomHeadingResponse>();
        r->_id = rs->stringForColumn("_id");
        r->peopleID = rs->intForColumn("peopleID");
        r->headingID = rs->intForColumn("headingID");
        r->response = rs->stringForColumn("response");
        map[std::to_string(rs->intForColumn(keyColumn))] = std::move(r);
    }
    if (rs->failed())
        return {};
    return map;
}

} // namespace

ResponseMap Database::getCustomResponsesForPerson(const OrvoPerson& person) {
    Operation op(*this);
    auto rs = op->executeQuery("select * from peopleResponseHeadings where peopleID=? ORDER BY _id",
                               {idValue(person._id)});
    return readResponses(rs.get(), "headingID");
}

ResponseMap Database::getCustomResponsesForHeading(const OrvoCustomHeading& heading) {
    Operation op(*this);
    auto rs =
        op->executeQuery("select * from peopleResponseHeadings where headingID=? ORDER BY _id",
                         {idValue(heading._id)});
    return readResponses(rs.get(), "peopleID");
}

std::map<std::string, ResponseMap>
Database::getCustomResponsesForPeopleOfSurvey(const OrvoSurvey& survey) {
    Operation op(*this);
    std::map<std::string, ResponseMap> byPerson;
    auto rs = op->executeQuery("select * from peopleResponseHeadings where peopleID IN "
                               "(select _id from people WHERE surveyID = ?) ORDER BY _id",
                               {idValue(survey._id)});
    if (!rs)
        return byPerson;
    while (rs->next()) {
        auto r = std::make_shared<OrvoCustomHeadingResponse>();
        r->_id = rs->stringForColumn("_id");
        r->peopleID = rs->intForColumn("peopleID");
        r->headingID = rs->intForColumn("headingID");
        r->response = rs->stringForColumn("response");
        byPerson[std::to_string(r->peopleID)][std::to_string(r->headingID)] = std::move(r);
    }
    return byPerson;
}

std::optional<std::string>
Database::saveHeadingResponse(const OrvoCustomHeadingResponse& response) {
    Operation op(*this);
    if (response._id) {
        bool ok = op->executeUpdate(
            "UPDATE peopleResponseHeadings SET peopleID=?, headingID=?, response=? where _id=?",
            {response.peopleID, response.headingID, response.response, idValue(response._id)});
        return ok ? response._id : std::nullopt;
    }
    bool ok = op->executeUpdate(
        "INSERT INTO peopleResponseHeadings (peopleID,headingID,response) VALUES (?,?,?)",
        {response.peopleID, response.headingID, response.response});
    return ok ? std::to_string(op->lastInsertRowId()) : std::string();
}

namespace {

// One question's insert or update on an open connection; a new question gets its _id.
bool writeQuestion(Connection& db, OrvoQuestion& q) {
    if (!q.answers)
        q.answers = std::string();
    if (!q.promptID)
        q.promptID = std::string();
    if (!q.personID)
        q.personID = std::string();
    if (q._id)
        return db.executeUpdate(
            "UPDATE questions SET prompt=?,promptID=?,personID=?,surveyID=?,answers=?,position=?,"
            "answered=?,answerType=? WHERE _id=?",
            {q.prompt, idValue(q.promptID), idValue(q.personID), idValue(q.surveyID), q.answers,
             q.position, flag(q.answered), q.answerType, idValue(q._id)});
    bool ok = db.executeUpdate(
        "INSERT INTO questions (prompt,promptID,personID,surveyID,answers,position,answered,"
        "answerType) VALUES (?,?,?,?,?,?,?,?)",
        {q.prompt, idValue(q.promptID), idValue(q.personID), idValue(q.surveyID), q.answers,
         q.position, flag(q.answered), q.answerType});
    if (ok)
        q._id = decimal(db.lastInsertRowId());
    return ok;
}

} // namespace

bool Database::saveQuestion(OrvoQuestion& q) {
    Operation op(*this);
    return writeQuestion(op.connection(), q);
}

bool Database::saveQuestions(QuestionList& questions) {
    Operation op(*this);
    // One transaction instead of one per question: a single commit reaches the disk.
    const bool inTransaction = op->beginTransaction();
    bool ok = true;
    std::vector<OrvoQuestion*> inserted;
    for (auto& q : questions) {
        if (!q)
            continue;
        const bool isNew = !q->_id;
        if (!writeQuestion(op.connection(), *q)) {
            ok = false;
            continue;
        }
        if (isNew)
            inserted.push_back(q.get());
    }
    if (inTransaction && !op->commit()) {
        // Nothing of the batch was stored: the new questions must be inserted again next time.
        op->rollback();
        for (auto* q : inserted)
            q->_id.reset();
        return false;
    }
    return ok;
}

QuestionList Database::getQuestionsForSurvey(const OrvoSurvey& survey) {
    Operation op(*this);
    QuestionList list;
    auto rs = op->executeQuery("select * from questions WHERE surveyID = ? ORDER BY _id",
                               {idValue(survey._id)});
    if (!rs)
        return list;
    while (rs->next()) {
        auto q = std::make_shared<OrvoQuestion>();
        q->_id = decimal(rs->longLongIntForColumn("_id"));
        q->prompt = rs->stringForColumn("prompt");
        q->answers = rs->stringForColumn("answers");
        q->surveyID = survey._id;
        q->answered = rs->boolForColumn("answered");
        q->answerType = rs->intForColumn("answerType");
        q->position = rs->intForColumn("position");
        q->personID = decimal(rs->longLongIntForColumn("personID"));
        list.push_back(std::move(q));
    }
    if (rs->failed())
        return {};
    return list;
}

} // namespace quillbay
