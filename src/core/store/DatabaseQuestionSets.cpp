// Settings, prompts, question sets and custom headings.
#include "store/Database.h"

#include "store/Columns.h"
#include "store/Operation.h"
#include "store/Passwords.h"
#include "support/Log.h"
#include "support/Text.h"

namespace quillbay {
namespace {

// Methods here open an Operation on the database, run their SQL through it and leave the mapping
// between rows and records to the columns helpers. Identifiers are held as text in the records and
// turned into integers by this function for binding. The saving methods take a record without an
// _id as new and one with an _id as stored. Passwords are hashed before they are written, and
// checked by verifying against the stored hash. The list readers give an empty list when a read
// fails, so a caller cannot tell that from having no rows.
std::int32_t idValue(const OptionalText& id) {
    return text::intValue(id);
}

// The first row's set; none without a row or when the read failed.
OrvoQuestionSetPtr readQuestionSet(ResultSet* rs) {
    auto rows = columns::readRows(rs, columns::questionSets);
    return rows && !rows->empty() ? rows->front() : nullptr;
}

// The stored form of a question set's password: hashed after dropping every CR and LF; a
// value already hashed is kept as it is.
OptionalText storedQuestionSetPassword(const OptionalText& pw) {
    // No password stays none. For a password that was given, none therefore means that hashing
    // failed, which saveQuestionSet relies on.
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
    std::string stored = text::trim(value);
    // Only the "pw" key is hashed; other values are stored trimmed but otherwise as given.
    if (key == "pw" && !passwords::isHashed(stored)) {
        stored = passwords::hash(stored);
        if (stored.empty()) {
            log().error("The password setting could not be hashed; it was not stored");
            return false;
        }
    }
    Operation op(*this);
    const bool exists =
        op->stringForQuery("SELECT setting_value FROM settings WHERE setting_key = ?",
                           {textValue(key)})
            .has_value();
    if (exists)
        return op->executeUpdate("UPDATE settings SET setting_value = ? WHERE setting_key = ?",
                                 {textValue(stored), textValue(key)});
    // Used when the lookup gave no value. OR REPLACE lets the new row take the place of one that
    // conflicts on a unique key, where a plain INSERT would fail.
    return op->executeUpdate(
        "INSERT OR REPLACE INTO settings (setting_key, setting_value) VALUES (?, ?)",
        {textValue(key), textValue(stored)});
}

bool Database::checkPassword(const std::string& password) {
    std::optional<std::string> stored;
    {
        // The inner scope ends the Operation once the hash is read, so it is not held open while
        // the password is verified.
        Operation op(*this);
        stored = op->stringForQuery("SELECT setting_value FROM settings WHERE setting_key='pw'");
    }
    // Without a stored password the check fails for whatever is entered.
    if (!stored)
        return false;
    return passwords::verify(password, *stored, passwords::normaliseSetting);
}

// Deletes only prompts without a question set; those of installed sets stay.
bool Database::clearPrompts() {
    Operation op(*this);
    return op->executeUpdate("DELETE FROM prompts WHERE question_setID IS NULL");
}

bool Database::savePrompt(OrvoPrompt& prompt) {
    if (!prompt.prompt || prompt.prompt->empty())
        return false;
    Operation op(*this);
    // Noted before the write, because afterwards only a new prompt may take the last row ID. With
    // its _id set, the next save of the same record updates the row instead of adding another;
    // after a failure it stays unset.
    const bool insert = !prompt._id;
    const bool ok = columns::writeRow(op.connection(), columns::prompts, prompt);
    if (ok && insert)
        prompt._id = std::to_string(op->lastInsertRowId());
    return ok;
}

PromptList Database::getPrompts() {
    Operation op(*this);
    // The order is that of _id, not of the position column.
    auto rs = op->executeQuery("select * from prompts WHERE question_setID IS NULL ORDER BY _id");
    return columns::readRows(rs.get(), columns::prompts).value_or(PromptList{});
}

PromptList Database::getPromptsForQuestionSet(const OrvoQuestionSet& questionSet) {
    Operation op(*this);
    auto rs = op->executeQuery("select * from prompts where question_setID=? ORDER BY _id",
                               {idValue(questionSet._id)});
    return columns::readRows(rs.get(), columns::prompts).value_or(PromptList{});
}

// Failure is told in two ways: none for a set that has an _id, empty text for a new one. On
// success the result is the set's _id, newly given or existing.
std::optional<std::string> Database::saveQuestionSet(const OrvoQuestionSet& questionSet) {
    const OptionalText pw = storedQuestionSetPassword(questionSet.surveyPW);
    if (questionSet.surveyPW && !pw)
        return questionSet._id ? std::nullopt : OptionalText("");
    // The hash goes into a copy, so the caller's record keeps the password as it was given, and a
    // new set's _id reaches the caller only through the result.
    OrvoQuestionSet stored = questionSet;
    stored.surveyPW = pw;
    Operation op(*this);
    const bool ok = columns::writeRow(op.connection(), columns::questionSets, stored);
    if (questionSet._id)
        return ok ? questionSet._id : std::nullopt;
    return ok ? std::to_string(op->lastInsertRowId()) : std::string();
}

QuestionSetList Database::getQuestionSets() {
    Operation op(*this);
    // One row for each name: versions 1, 2 and 3 of a set give a single record with version 3.
    // Only version and name are selected; getLatestQuestionSetWithName reads the full row.
    auto rs = op->executeQuery(
        "select max(version) AS version, surveyName from question_set GROUP BY surveyName "
        "ORDER BY surveyName COLLATE NOCASE;");
    return columns::readRows(rs.get(), columns::questionSets).value_or(QuestionSetList{});
}

OrvoQuestionSetPtr Database::getLatestQuestionSetWithName(const std::string& name) {
    Operation op(*this);
    // When a version is stored twice, say as _id 4 and _id 7, the higher _id, 7, is taken.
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
    // An aggregate without GROUP BY gives one row even when no set has the name, with a NULL
    // version. An unknown name therefore passes the check below and does not get its "0".
    auto rs = op->executeQuery(
        "select max(version) AS version from question_set WHERE surveyName = ?", {textValue(name)});
    // "0" when the query cannot be run or read: the update check takes it as not installed,
    // and the failure is counted for the callers that must tell the two apart.
    if (!rs || !rs->next())
        return std::string("0");
    return rs->stringForColumn("version");
}

bool Database::checkPassword(const std::string& password, const std::string& questionSetName) {
    // Only the latest version's password counts; those of older versions stored under the same
    // name are not tried.
    auto set = getLatestQuestionSetWithName(questionSetName);
    if (!set) {
        log().info("No question set found with that name");
        return false;
    }
    // A set without a password refuses every entry rather than accepting any.
    if (!set->surveyPW)
        return false;
    return passwords::verify(password, *set->surveyPW, passwords::normaliseQuestionSet);
}

std::optional<std::string> Database::saveCustomHeading(const OrvoCustomHeading& heading) {
    Operation op(*this);
    const bool ok = columns::writeRow(op.connection(), columns::customHeadings, heading);
    if (heading._id)
        return ok ? heading._id : std::nullopt;
    // The heading is const and does not receive its new _id. A caller that saves the same record
    // again must set it from this result, or a second row is inserted.
    return ok ? std::to_string(op->lastInsertRowId()) : std::string();
}

bool Database::questionSetHasCustomHeadings(const OrvoQuestionSet& questionSet) {
    Operation op(*this);
    // One row is enough to answer, so LIMIT 1 spares reading the rest. A failed query also gives
    // false.
    auto rs = op->executeQuery("select * from custom_headings where question_setID=? LIMIT 1",
                               {idValue(questionSet._id)});
    return rs && rs->next();
}

// Finds the headings through the survey's question_setID. Surveys from getSurveys come with that
// field cleared, so it has to be restored before they are passed here.
HeadingList Database::getCustomPromptsForSurvey(const OrvoSurvey& survey) {
    Operation op(*this);
    auto rs = op->executeQuery("select * from custom_headings where question_setID=? ORDER BY _id",
                               {idValue(survey.question_setID)});
    return columns::readRows(rs.get(), columns::customHeadings).value_or(HeadingList{});
}

} // namespace quillbay
