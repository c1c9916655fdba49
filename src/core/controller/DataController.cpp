/*
 * Holds the current survey's people and questions and the store they are read from, and hands
 * surveys to SurveyExporter for their data files. The folder and store options are process-wide
 * settings under one mutex; changing either moves an existing shared controller to a new store.
 * The load functions work on the current survey, so it must be set first. They detect read errors
 * by comparing the store's failure count before and after, and leave an empty list when a read
 * failed.
 */
#include "controller/DataController.h"

#include "export/SurveyExporter.h"
#include "support/Log.h"

#include <algorithm>
#include <mutex>

namespace quillbay {
namespace {

// Function-local statics are made on first use, so these settings also work when called during the
// start-up of other static objects.
std::mutex& folderMutex() {
    static std::mutex m;
    return m;
}
std::filesystem::path& folderSlot() {
    static std::filesystem::path p;
    return p;
}
Database::Options& optionsSlot() {
    static Database::Options o;
    return o;
}

// Builds a log text such as "(a1, new, b2)", where "new" marks a record without an _id.
std::string identifiers(const QuestionList& list) {
    std::string out = "(";
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i ? ", " : "") + list[i]->_id.value_or("new");
    return out + ")";
}

std::string identifiers(const PersonList& list) {
    std::string out = "(";
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i ? ", " : "") + list[i]->_id.value_or("new");
    return out + ")";
}

// Lets the setters reach the shared controller if it exists without creating it; null until the
// first sharedDataController call.
std::atomic<DataController*>& instanceSlot() {
    static std::atomic<DataController*> instance{nullptr};
    return instance;
}

} // namespace

void DataController::setDataFolder(const std::filesystem::path& folder) {
    {
        // The inner scope releases the lock before dataFolder() and storeOptions() are called
        // below. Both take the same non-recursive mutex, so holding it would deadlock.
        std::lock_guard<std::mutex> lock(folderMutex());
        folderSlot() = folder;
    }
    if (DataController* shared = instanceSlot().load())
        shared->moveTo(dataFolder(), storeOptions());
}

std::filesystem::path DataController::dataFolder() {
    std::lock_guard<std::mutex> lock(folderMutex());
    // Returns a copy, since the slot may change once the lock is released. Without a folder set,
    // the working directory is looked up anew at each call.
    return folderSlot().empty() ? std::filesystem::current_path() : folderSlot();
}

void DataController::setStoreOptions(Database::Options options) {
    {
        std::lock_guard<std::mutex> lock(folderMutex());
        optionsSlot() = std::move(options);
    }
    if (DataController* shared = instanceSlot().load())
        shared->moveTo(dataFolder(), storeOptions());
}

Database::Options DataController::storeOptions() {
    std::lock_guard<std::mutex> lock(folderMutex());
    return optionsSlot();
}

DataController& DataController::sharedDataController() {
    // A function-local static is initialised exactly once, also under concurrent first calls.
    static DataController* instance = [] {
        // Never deleted, so the reference handed out stays valid until the process ends.
        auto* made = new DataController(dataFolder(), storeOptions());
        instanceSlot().store(made);
        return made;
    }();
    return *instance;
}

void DataController::moveTo(const std::filesystem::path& folder, Database::Options options) {
    // The current records belong to the old folder, so they are cleared before the store changes.
    // This happens before databaseMutex_ is taken, which database() locks as well.
    reset();
    setQuestionSetToUse(nullptr);
    std::lock_guard<std::mutex> lock(databaseMutex_);
    // The store on the new folder is made on its first use, so moving creates no file.
    database_.reset();
    folder_ = folder;
    options_ = std::move(options);
}

// Creates the store if moveTo has dropped it. The lock covers only this step, and the returned
// reference is valid until the next moveTo.
Database& DataController::database() const {
    std::lock_guard<std::mutex> lock(databaseMutex_);
    if (!database_)
        database_ = std::make_unique<Database>(folder_, options_);
    return *database_;
}

DataController::DataController(const std::filesystem::path& folder, Database::Options options)
    : people_(std::make_shared<PersonList>()), questions_(std::make_shared<QuestionList>()),
      database_(std::make_unique<Database>(folder, options)), folder_(folder),
      options_(std::move(options)) {}

std::string DataController::dataFileForSurvey(const OrvoSurvey& survey) {
    return dataFileForSurvey(survey, dataFolder());
}

std::string DataController::dataFileForSurvey(const OrvoSurvey& survey,
                                              const std::filesystem::path& folder) {
    // A store of its own for this one call, so the export needs no shared controller and can read
    // a folder other than the current one.
    Database store(folder, storeOptions());
    return SurveyExporter(store).dataFileForSurvey(survey);
}

std::optional<std::string> DataController::checkedDataFileForSurvey(const OrvoSurvey& survey) {
    return checkedDataFileForSurvey(survey, dataFolder());
}

std::optional<std::string>
DataController::checkedDataFileForSurvey(const OrvoSurvey& survey,
                                         const std::filesystem::path& folder) {
    Database store(folder, storeOptions());
    return SurveyExporter(store).checkedDataFileForSurvey(survey);
}

void DataController::setPeople(std::shared_ptr<PersonList> p) {
    // Null is replaced by an empty list, so code that dereferences the list needs no null check.
    people_.store(p ? std::move(p) : std::make_shared<PersonList>());
}

void DataController::setQuestions(std::shared_ptr<QuestionList> q) {
    questions_.store(q ? std::move(q) : std::make_shared<QuestionList>());
}

void DataController::reset() {
    setSurvey(nullptr);
    setSurveyor(nullptr);
    setPeople(std::make_shared<PersonList>());
    setQuestions(std::make_shared<QuestionList>());
}

// Builds the complete list aside and publishes it only when both reads succeeded. Without a survey
// this is an empty list and counts as success.
bool DataController::loadPeople() {
    auto s = survey();
    const auto failuresBefore = database().failureCount();
    auto people =
        std::make_shared<PersonList>(s ? database().getPeopleForSurvey(*s) : PersonList{});
    // Their responses in one read, so the people are complete records before any screen uses
    // them.
    if (!people->empty()) {
        // Dereferencing s is sound here: people can only be non-empty when there was a survey.
        auto responses = database().getCustomResponsesForPeopleOfSurvey(*s);
        for (auto& person : *people) {
            // A person without an _id or without stored responses gets an empty map.
            auto it = person->_id ? responses.find(*person->_id) : responses.end();
            person->setCustomHeadingResponses(it != responses.end() ? std::move(it->second)
                                                                    : ResponseMap{});
        }
    }
    // One comparison covers both reads: a count of 4 before and 5 after means that one of them
    // failed.
    if (database().failureCount() == failuresBefore) {
        setPeople(std::move(people));
        return true;
    }
    // Never people without the responses stored for them.
    setPeople(std::make_shared<PersonList>());
    log().error("The people of survey {} could not be read", s ? s->_id.value_or("?") : "?");
    return false;
}

// Unlike loadPeople, this changes the existing list in place, so holders of the pointer see the
// new content. Failed and None both leave it empty; only the result tells them apart.
DataController::Loaded DataController::loadQuestions() {
    auto s = survey();
    const auto failuresBefore = database().failureCount();
    QuestionList loaded = s ? database().getQuestionsForSurvey(*s) : QuestionList{};
    auto list = questions();
    if (database().failureCount() != failuresBefore) {
        log().error("The questions of survey {} could not be read", s->_id.value_or("?"));
        list->clear();
        return Loaded::Failed;
    }
    // Logged before the questions are moved out of loaded.
    log().info("loaded {}", identifiers(loaded));
    if (!loaded.empty()) {
        log().info("retrieved {} questions from Orvola", loaded.size());
        *list = std::move(loaded);
        sortQuestionsByPosition();
        return Loaded::Some;
    }
    log().info("No questions for this survey found on Orvola (not necessarily a problem)");
    list->clear();
    return Loaded::None;
}

void DataController::sortQuestionsByPosition() {
    auto list = questions();
    // Questions with equal positions keep their loaded order. Positions are not renumbered, so 5,
    // 0, 2 becomes 0, 2, 5 with its gaps.
    std::stable_sort(list->begin(), list->end(),
                     [](const OrvoQuestionPtr& a, const OrvoQuestionPtr& b) {
                         return a->position < b->position;
                     });
}

void DataController::removeInvalidPeople() {
    auto list = people();
    PersonList invalid;
    // Collected first only so that the log can name them before they leave the list.
    for (const auto& p : *list)
        if (!p->isValidPerson())
            invalid.push_back(p);
    if (invalid.empty())
        return;
    log().info("Removing Invalid People: {}", identifiers(invalid));
    // Erases in place; the remaining people keep their order.
    std::erase_if(*list, [](const OrvoPersonPtr& p) { return !p->isValidPerson(); });
}

} // namespace quillbay
