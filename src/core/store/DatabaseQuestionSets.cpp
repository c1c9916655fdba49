// Settings, prompts, question sets and custom headings.
#include "store/Database.h"

#include "store/Operation.h"
#include "store/Passwords.h"
#include "support/Log.h"
#include "support/Text.h"

namespace quillbay {
namespace {

std::int32_t idValue(const OptionalText& id) {
    return text::intValue(id);
}

OrvoQuestionSetPtr readQuestionSet(ResultSet* rs) {
    if (!rs || !rs->next())
        return nullptr;
    auto set = std::make_shared<OrvoQuestionSet>();
    set->surveyName = rs->stringForColumn("surveyName");
    set->surveyPW = rs->stringForColumn("surveyPW");
    set->_id = rs->stringForColumn("_id");
    set->version = rs->stringForColumn("version");
    return set;
}

// The stored form of a question set's password: hashed after dropping every CR and LF; a
// value already hashed is kept as it is.
OptionalText storedQuestionSetPassword(const OptionalText& pw) {
    if (!pw)
        return pw;
    if (passwords::isHashed(*pw))
        return pw;
    std::string hashed = passwords::hash(passwords::normaliseQuestionSet(*pw));
    if (hashed.empty())
        return std::nullopt; // never fall back to storing clear text
    return hashed;
}

} // namespace

std::optional<std::string> Database::getSetting(const std::string& key) {
    Operation op(*this);
    return op->stringForQuery("SELECT setting_value FROM settings WHERE setting_key = ?",
                              {textValue(key)});
}

bool Database::setSetting(const std::string& key, const std::string& value) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const bool exists = getSetting(key).has_value();
    std::string stored = text::trim(value);
    if (key == "pw" && !passwords::isHashed(stored)) {
        stored = passwords::hash(stored);
        if (stored.empty()) {
            log().error("The password setting could not be hashed; it was not stored");
            return false;
        }
    }
    Operation op(*this);
    if (exists)
        return op->executeUpdate("UPDATE settings SET setting_value = ? WHERE setting_key = ?",
                                 {textValue(stored), textValue(key)});
    return op->executeUpdate(
        "INSERT OR REPLACE INTO settings (setting_key, setting_value) VALUES (?, ?)",
        {textValue(key), textValue(stored)});
}

bool Database::checkPassword(const std::string& password) {
    std::optional<std::string> stored;
    {
        Operation op(*this);
        stored = op->stringForQuery("SELECT setting_value FROM settings WHERE setting_key='pw'");
    }
    if (!stored)
        return false;
    return passwords::verify(password, *stored, passwords::normaliseSetting);
}

bool Database::clearPrompts() {
    Operation op(*this);
    return op->executeUpdate("DELETE FROM prompts WHERE question_setID IS NULL");
}

bool Database::savePrompt(OrvoPrompt& prompt) {
    if (!prompt.prompt || prompt.prompt->empty())
        return false;
    Operation op(*this);
    bool ok;
    const bool insert = !prompt._id;
    if (prompt.question_setID && prompt._id)
        ok = op->executeUpdate(
            "UPDATE prompts SET prompt=?, position=?, question_setID=? WHERE _id=?",
            {prompt.prompt, prompt.position, idValue(prompt.question_setID), idValue(prompt._id)});
    else if (prompt.question_setID)
        ok = op->executeUpdate("INSERT INTO prompts(prompt,position,question_setID) VALUES (?,?,?)",
                               {prompt.prompt, prompt.position, idValue(prompt.question_setID)});
    else if (prompt._id)
        ok = op->executeUpdate("UPDATE prompts SET prompt=?, position=? WHERE _id=?",
                               {prompt.prompt, prompt.position, idValue(prompt._id)});
    else
        ok = op->executeUpdate("INSERT INTO prompts(prompt,position) VALUES (?,?)",
                               {prompt.prompt, prompt.position});
    if (ok && insert)
        prompt._id = std::to_string(op->lastInsertRowId());
    return ok;
}

namespace {

PromptList readPrompts(ResultSet* rs, bool withQuestionSet) {
    PromptList list;
    if (!rs)
        return list;
    while (rs->next()) {
        auto p = std::make_shared<OrvoPrompt>();
        p->prompt = rs->stringForColumn("prompt");
        p->position = rs->intForColumn("position");
        if (withQuestionSet)
            p->question_setID = rs->stringForColumn("question_setID");
        list.push_back(std::move(p));
    }
    if (rs->failed())
        return {}; // never a part of the list as if it were all of it
    return list;
}

} // namespace

PromptList Database::getPrompts() {
    Operation op(*this);
    auto rs = op->executeQuery("select * from prompts WHERE question_setID IS NULL ORDER BY _id");
    return readPrompts(rs.get(), false);
}

PromptList Database::getPromptsForQuestionSet(const OrvoQuestionSet& questionSet) {
    Operation op(*this);
    auto rs = op->executeQuery("select * from prompts where question_setID=? ORDER BY _id",
                               {idValue(questionSet._id)});
    return readPrompts(rs.get(), true);
}

std::optional<std::string> Database::saveQuestionSet(const OrvoQuestionSet& questionSet) {
    const OptionalText pw = storedQuestionSetPassword(questionSet.surveyPW);
    if (questionSet.surveyPW && !pw)
        return questionSet._id ? std::nullopt : OptionalText("");
    Operation op(*this);
    if (questionSet._id) {
        bool ok = op->executeUpdate(
            "UPDATE question_set SET surveyName=?,version=?,surveyPW=? WHERE _id=?",
            {questionSet.surveyName, questionSet.version, pw, idValue(questionSet._id)});
        return ok ? questionSet._id : std::nullopt;
    }
    bool ok =
        op->executeUpdate("INSERT INTO question_set (surveyName,version,surveyPW) VALUES (?,?,?)",
                          {questionSet.surveyName, questionSet.version, pw});
    return ok ? std::to_string(op->lastInsertRowId()) : std::string();
}

QuestionSetList Database::getQuestionSets() {
    Operation op(*this);
    QuestionSetList list;
    auto rs = op->executeQuery(
        "select max(version) AS version, surveyName from question_set GROUP BY surveyName "
        "ORDER BY surveyName COLLATE NOCASE;");
    if (!rs)
        return list;
    while (rs->next()) {
        auto set = std::make_shared<OrvoQuestionSet>();
        set->version = rs->stringForColumn("version");
        set->surveyName = rs->stringForColumn("surveyName");
        list.push_back(std::move(set));
    }
    if (rs->failed())
        return {};
    return list;
}

OrvoQuestionSetPtr Database::getLatestQuestionSetWithName(const std::string& name) {
    Operation op(*this);
    auto rs = op->executeQuery(
        "select * from question_set WHERE surveyName = ? ORDER BY version DESC, _id DESC LIMIT 1",
        {textValue(name)});
    return readQuestionSet(rs.get());
}

OrvoQuestionSetPtr Database::getQuestionSetWithID(const OptionalText& id) {
    Operation op(*this);
    auto rs = op->executeQuery("select * from question_set WHERE _id=?;", {idValue(id)});
    return readQuestionSet(rs.get());
}

std::optional<std::string>
Database::getQuestionSetVersionForQuestionSetName(const std::string& name) {
    Operation op(*this);
    auto rs = op->executeQuery(
        "select max(version) AS version from question_set WHERE surveyName = ?", {textValue(name)});
    if (!rs || !rs->next())
        return std::string("0");
    return rs->stringForColumn("version");
}

bool Database::checkPassword(const std::string& password, const std::string& questionSetName) {
    auto set = getLatestQuestionSetWithName(questionSetName);
    if (!set) {
        log().info("No question set found with that name");
        return false;
    }
    if (!set->surveyPW)
        return false;
    return passwords::verify(password, *set->surveyPW, passwords::normaliseQuestionSet);
}

std::optional<std::string> Database::saveCustomHeading(const OrvoCustomHeading& heading) {
    Operation op(*this);
    if (heading._id) {
        bool ok = op->executeUpdate(
            "UPDATE custom_headings SET question_setID=?, headingTitle=?, responsePrompt=?, "
            "responseType=?, position=? WHERE _id=?",
            {idValue(heading.question_setID), heading.headingTitle, heading.responsePrompt,
             heading.responseType, heading.position, idValue(heading._id)});
        return ok ? heading._id : std::nullopt;
    }
    bool ok = op->executeUpdate(
        "INSERT INTO custom_headings (question_setID,headingTitle,responsePrompt,responseType,"
        "position) VALUES (?,?,?,?,?)",
        {idValue(heading.question_setID), heading.headingTitle, heading.responsePrompt,
         heading.responseType, heading.position});
    return ok ? std::to_string(op->lastInsertRowId()) : std::string();
}

bool Database::questionSetHasCustomHeadings(const OrvoQuestionSet& questionSet) {
    Operation op(*this);
    auto rs = op->executeQuery("select * from custom_headings where question_setID=? LIMIT 1",
                               {idValue(questionSet._id)});
    return rs && rs->next();
}

HeadingList Database::getCustomPromptsForSurvey(const OrvoSurvey& survey) {
    Operation op(*this);
    HeadingList list;
    auto rs = op->executeQuery("select * from custom_headings where question_setID=? ORDER BY _id",
                               {idValue(survey.question_setID)});
    if (!rs)
        return list;
    while (rs->next()) {
        auto h = std::make_shared<OrvoCustomHeading>();
        h->_id = rs->stringForColumn("_id");
        h->question_setID = rs->stringForColumn("question_setID");
        h->headingTitle = rs->stringForColumn("headingTitle");
        h->responsePrompt = rs->stringForColumn("responsePrompt");
        h->responseType = rs->intForColumn("responseType");
        h->position = rs->intForColumn("position");
        list.push_back(std::move(h));
    }
    if (rs->failed())
        return {};
    return list;
}

} // namespace quillbay
