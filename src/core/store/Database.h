#pragma once

#include "model/OrvoCustomHeading.h"
#include "model/OrvoCustomHeadingResponse.h"
#include "model/OrvoPerson.h"
#include "model/OrvoPrompt.h"
#include "model/OrvoQuestion.h"
#include "model/OrvoQuestionSet.h"
#include "model/OrvoSurvey.h"
#include "store/Connection.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace quillbay {

// The local store: info.db in the data folder. Every operation opens the connection, runs its
// statements and closes it again on every path; operations of one store object never
// overlap (a lock). Failures are reported through results, never thrown.
class Database {
public:
    struct Options {
        std::filesystem::path migrationsDir; // empty: the resources' migrations folder
        Connection::Options connection;
    };

    // Makes the store for dataFolder/info.db and brings its schema up to date.
    explicit Database(const std::filesystem::path& dataFolder);
    Database(const std::filesystem::path& dataFolder, Options options);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::filesystem::path& path() const { return db.path(); }
    // How the store connects to its file: a reader with a connection of its own uses the same.
    const Connection::Options& connectionOptions() const { return db.options(); }

    // How many statements of this store object have failed since it was made: a reader that
    // must tell "nothing stored" from "could not read" compares it before and after.
    std::uint64_t failureCount() const { return db.failureCount(); }
    // SQLite's message of the last failure.
    std::string lastErrorMessage() const { return db.lastErrorMessage(); }

    // Runs every migration script newer than the recorded schema version, in version order,
    // in one exclusive transaction. Failing scripts are ignored; the whole is committed.
    void runMigrations();

    // Surveys, people, questions.
    bool saveSurvey(OrvoSurvey& survey);
    SurveyList getSurveys();
    SurveyList getSurveysForQuestionSetName(const std::string& name);
    // What a list of surveys needs to order its rows before it reads any of them: the
    // identifier and creation time of every survey of the sets of that name (of every survey
    // without a name), in _id order. None when the read failed.
    struct SurveyStamp {
        std::int64_t id = 0;
        std::int64_t createdAt = 0;
    };
    std::optional<std::vector<SurveyStamp>> getSurveyStamps(const OptionalText& questionSetName);
    // The surveys of those identifiers, in _id order; those no longer stored are missing.
    SurveyList getSurveysWithIDs(const std::vector<std::int64_t>& ids);
    bool savePerson(OrvoPerson& person);
    PersonList getPeopleForSurvey(const OrvoSurvey& survey);
    ResponseMap getCustomResponsesForPerson(const OrvoPerson& person);
    // Keyed by the person (peopleID as decimal text): one response per person of the heading.
    ResponseMap getCustomResponsesForHeading(const OrvoCustomHeading& heading);
    // The responses of every person of the survey in one read: keyed by the person's
    // identifier text, each map as getCustomResponsesForPerson gives it.
    std::map<std::string, ResponseMap>
    getCustomResponsesForPeopleOfSurvey(const OrvoSurvey& survey);
    // The row's identifier; empty text when an insert failed, none when an update failed.
    std::optional<std::string> saveHeadingResponse(const OrvoCustomHeadingResponse& response);
    bool saveQuestion(OrvoQuestion& question);
    // Saves every question as saveQuestion does, in one transaction (one commit for the whole
    // list). True when every question was saved; a question that fails does not stop the
    // others. When the commit fails nothing is stored and new questions stay without _id.
    bool saveQuestions(QuestionList& questions);
    QuestionList getQuestionsForSurvey(const OrvoSurvey& survey);

    // Settings.
    std::optional<std::string> getSetting(const std::string& key);
    // True when the value was written; callers that install a set check it.
    bool setSetting(const std::string& key, const std::string& value);
    bool checkPassword(const std::string& password); // the legacy list's "pw"
    // This device's own id (a UUID), the setting "device_id" that the schema makes once.
    std::optional<std::string> deviceID() { return getSetting("device_id"); }

    // Prompts. clearPrompts and getPrompts concern the legacy prompt list only (prompts
    // without a question set).
    bool clearPrompts(); // true when the rows were deleted
    bool savePrompt(OrvoPrompt& prompt);
    PromptList getPrompts();
    PromptList getPromptsForQuestionSet(const OrvoQuestionSet& questionSet);

    // Question sets and their headings.
    std::optional<std::string> saveQuestionSet(const OrvoQuestionSet& questionSet);
    QuestionSetList getQuestionSets();
    OrvoQuestionSetPtr getLatestQuestionSetWithName(const std::string& name);
    OrvoQuestionSetPtr getQuestionSetWithID(const OptionalText& id);
    std::optional<std::string> getQuestionSetVersionForQuestionSetName(const std::string& name);
    bool checkPassword(const std::string& password, const std::string& questionSetName);
    std::optional<std::string> saveCustomHeading(const OrvoCustomHeading& heading);
    bool questionSetHasCustomHeadings(const OrvoQuestionSet& questionSet);
    HeadingList getCustomPromptsForSurvey(const OrvoSurvey& survey);

    // Installing a whole question-set file, each in one transaction: all of it is stored, or
    // nothing is (a failed statement, a failed commit, a killed process). progress(done, total)
    // is called now and then with the rows written so far, on the calling thread.
    using InstallProgress = std::function<void(std::size_t done, std::size_t total)>;
    // A named set with its prompts and headings (their question_setID is the new set's). The
    // new set's identifier; none when nothing was stored.
    std::optional<std::string> installQuestionSet(const OrvoQuestionSet& questionSet,
                                                  const std::vector<OrvoPrompt>& prompts,
                                                  const std::vector<OrvoCustomHeading>& headings,
                                                  const InstallProgress& progress = {});
    // The legacy prompt list: the earlier list is replaced, "questions_version" and "pw" are
    // set (trimmed, the password hashed). True when all of it was stored.
    bool installLegacyPromptList(const std::string& version, const std::string& password,
                                 const std::vector<OrvoPrompt>& prompts,
                                 const InstallProgress& progress = {});

    // Uploads to the study server: the hash of the document last taken for each survey UUID;
    // none when the read failed.
    std::optional<std::map<std::string, std::string>> getUploadedSurveys();
    bool markSurveyUploaded(const std::string& uuid, const std::string& contentHash);

    // While one lives, the store's connection stays open from one operation to the next (a
    // tool reading many records in a row opens info.db once); each operation still takes the
    // store's lock on its own. The connection closes when the last one ends.
    class KeepOpen {
    public:
        explicit KeepOpen(Database& store);
        ~KeepOpen();
        KeepOpen(const KeepOpen&) = delete;
        KeepOpen& operator=(const KeepOpen&) = delete;

    private:
        Database& store_;
    };

private:
    // Holds the store's lock and the open connection for one operation; closes on every path
    // (unless a KeepOpen holds it open).
    class Operation;

    Connection db;
    std::filesystem::path migrationsDir_;
    std::mutex mutex_;
    int keptOpen_ = 0; // KeepOpen objects alive; under mutex_
};

} // namespace quillbay
