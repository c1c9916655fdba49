#pragma once

#include "model/OrvoCustomHeading.h"
#include "model/OrvoPerson.h"
#include "model/OrvoQuestion.h"
#include "model/OrvoQuestionSet.h"
#include "model/OrvoSurvey.h"
#include "model/OrvoSurveyor.h"
#include "store/Database.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillbay {

// The one shared working state: who is logged in, the question set in use, the current survey
// with its people and questions, and the store. Every property read and write is atomic; the
// lists themselves are touched on the main thread only.
class DataController {
public:
    // The single instance, created on first use (once, even when two threads ask together)
    // with the data folder set before.
    static DataController& sharedDataController();

    // The folder of info.db for the shared store. Set before the first use; set again later,
    // the shared controller drops its working state and makes its store on the new folder.
    static void setDataFolder(const std::filesystem::path& folder);
    static std::filesystem::path dataFolder();
    // How every store object of the controller opens info.db: the shared one and the export's
    // (e.g. a VFS of its own). Set before the first use (default options otherwise); set
    // again later, the shared store is made anew with them, as by setDataFolder.
    static void setStoreOptions(Database::Options options);
    static Database::Options storeOptions();

    OrvoSurveyorPtr surveyor() const { return surveyor_.load(); }
    void setSurveyor(OrvoSurveyorPtr s) { surveyor_.store(std::move(s)); }
    OrvoSurveyPtr survey() const { return survey_.load(); }
    void setSurvey(OrvoSurveyPtr s) { survey_.store(std::move(s)); }
    OrvoQuestionSetPtr questionSetToUse() const { return questionSetToUse_.load(); }
    void setQuestionSetToUse(OrvoQuestionSetPtr s) { questionSetToUse_.store(std::move(s)); }
    // Never absent; replaced through the setters or changed in place.
    std::shared_ptr<PersonList> people() const { return people_.load(); }
    void setPeople(std::shared_ptr<PersonList> p);
    std::shared_ptr<QuestionList> questions() const { return questions_.load(); }
    void setQuestions(std::shared_ptr<QuestionList> q);
    // Made on first use after the controller moved to another folder.
    Database& database() const;

    // survey and surveyor absent, people and questions new empty lists; the question set in
    // use and the store stay.
    void reset();
    // What a load from the store found.
    enum class Loaded {
        Some,   // the stored rows, every one of them
        None,   // none are stored
        Failed, // the store could not be read: nothing is known of what is stored
    };
    // people := the stored people of the survey, each with its stored responses; false (and no
    // people) when the read failed.
    bool loadPeople();
    // questions := the stored questions of the survey, by position. A failed read empties
    // the list too, but is never taken for a survey without questions.
    Loaded loadQuestions();
    void sortQuestionsByPosition();
    // Drops from people (not from the store) everyone with all nine text fields empty.
    void removeInvalidPeople();

    // One question per prompt of the set in use (or of the legacy list), then one per person.
    void generateQuestions();
    // A question for every person who has none under their current name, after the last one.
    void ensurePeopleQuestions();

    // "-99" for Not Available, "0" for None, "1" for All, else whether the person was chosen.
    static std::string answerForQuestion(const OrvoQuestion& question, const OrvoPerson& person);
    // The person's response to the heading, none when never given.
    static OptionalText answerForCustomHeading(const OrvoCustomHeading& heading,
                                               OrvoPerson& person);

    // The survey's CSV file (SurveyExporter) read with a store object of its own, made with
    // storeOptions() on the shared data folder or on the given one. The shared controller's
    // survey, people and questions are not touched. Code that holds a store hands it to a
    // SurveyExporter instead.
    static std::string dataFileForSurvey(const OrvoSurvey& survey);
    static std::string dataFileForSurvey(const OrvoSurvey& survey,
                                         const std::filesystem::path& dataFolder);
    // The same file, or none when the store could not be read.
    static std::optional<std::string> checkedDataFileForSurvey(const OrvoSurvey& survey);
    static std::optional<std::string>
    checkedDataFileForSurvey(const OrvoSurvey& survey, const std::filesystem::path& dataFolder);

    // The surveys as the main menu lists them: those of every installed version of the named
    // set, or every survey when no name is given; newest first (creation times compared as
    // texts, equal times in the store's order). The mail of all surveys numbers them so.
    static SurveyList surveyListForQuestionSetName(Database& store, const OptionalText& name);
    // The same list as identifiers only, in the same order: a list that reads its rows as it
    // shows them orders them first. Empty when the store could not be read.
    static std::vector<std::int64_t> surveyIDsForQuestionSetName(Database& store,
                                                                 const OptionalText& name);
    // The records of those surveys as that list gives them (without question_setID for the
    // list of every survey, as getSurveys), in _id order; those no longer stored are missing.
    static SurveyList surveysWithIDs(Database& store, const std::vector<std::int64_t>& ids,
                                     const OptionalText& name);
    // The surveys as their CSV files are exported: getSurveys leaves question_setID absent, so
    // a survey taken with a named set gets the set's stored identifier back (and with it the
    // set's heading columns). Surveys that gain one are copies; the others are the same records.
    static SurveyList withStoredQuestionSets(Database& store, const SurveyList& surveys);

private:
    DataController(const std::filesystem::path& folder, Database::Options options);
    // The working state dropped and the store made anew on the folder with the options.
    void moveTo(const std::filesystem::path& folder, Database::Options options);

    std::atomic<OrvoSurveyorPtr> surveyor_;
    std::atomic<OrvoSurveyPtr> survey_;
    std::atomic<std::shared_ptr<PersonList>> people_;
    std::atomic<std::shared_ptr<QuestionList>> questions_;
    std::atomic<OrvoQuestionSetPtr> questionSetToUse_;
    mutable std::mutex databaseMutex_;
    mutable std::unique_ptr<Database> database_;
    std::filesystem::path folder_; // of the store to make
    Database::Options options_;
};

} // namespace quillbay
