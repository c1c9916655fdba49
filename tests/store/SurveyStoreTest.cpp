/*
 * Checks how surveys, people, questions and heading responses are saved and read back through
 * Database, including shared access to one file from several connections and threads. Saving an
 * object without an id inserts a row and, for surveys, people and questions, writes the new id
 * back into the object; saving it again updates that row. Some fields are left absent by the reads
 * or filled in only by the store, so tests compare the saved object with a fresh read. Others
 * count rows through a separate Connection, or watch the process's open descriptors, to see what
 * the store's own calls don't show.
 */
#include "StoreFixture.h"

#include "store/Connection.h"
#include "support/Log.h"
#include "support/Uuid.h"

#include <chrono>
#include <thread>

using namespace quillbay;
using quillbay::test::StoreTest;

namespace {

// Whole seconds, the unit of created_at and completed_at. Both sides are cut to the second, so
// before <= stored <= now holds even when everything happens within one second.
std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Reads past the store through its own connection. A failed query gives "?", which cannot be
// mistaken for a count such as "0". The table name is joined into the SQL text because SQLite
// cannot bind identifiers, so pass only fixed names.
std::string count(const std::filesystem::path& db, const std::string& table) {
    Connection c(db);
    c.open();
    return c.stringForQuery("SELECT count(*) FROM " + table).value_or("?");
}

} // namespace

TEST_F(StoreTest, NewSurveyGetsEmptySubjectAndCreationTimeWhenReadBack) {
    OrvoSurvey s;
    s.surveyor = "maria";
    const auto before = nowSeconds();
    ASSERT_TRUE(store->saveSurvey(s));
    // The save writes the id and the empty subject texts back into the object, but not the
    // creation time, which has to be read from the store.
    EXPECT_EQ(s._id, "1");
    EXPECT_EQ(s.subjectName, "");
    EXPECT_EQ(s.subjectQDRID, "");
    EXPECT_FALSE(s.created_at);

    auto all = store->getSurveys();
    ASSERT_EQ(all.size(), 1u);
    const auto created = std::stoll(*all[0]->created_at);
    EXPECT_GE(created, before);
    EXPECT_LE(created, nowSeconds());
    EXPECT_EQ(all[0]->surveyor, "maria");
    EXPECT_FALSE(all[0]->question_setID); // the plain list leaves it absent

    // The object now has an id, so this save is an update. Its created_at is still absent, and
    // that must not wipe the stored time.
    s.subjectName = "Sam";
    s.started = true;
    ASSERT_TRUE(store->saveSurvey(s));
    all = store->getSurveys();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->subjectName, "Sam");
    EXPECT_TRUE(all[0]->started);
    EXPECT_EQ(all[0]->created_at, std::to_string(created)); // fixed at insert
}

TEST_F(StoreTest, SavingWithoutQuestionSetNeverChangesTheStoredOne) {
    OrvoQuestionSet set;
    set.surveyName = "Alpha";
    set.version = "1";
    set.surveyPW = "pw";
    auto setID = store->saveQuestionSet(set);
    ASSERT_TRUE(setID && !setID->empty());

    OrvoSurvey s;
    s.surveyor = "m";
    s.question_setID = *setID;
    ASSERT_TRUE(store->saveSurvey(s));
    // Saving a survey taken from the plain list is an ordinary step, and its absent question_setID
    // has to mean "leave as stored". If it were written as null, the lookup by set name below
    // would no longer find the survey.
    auto reopened = store->getSurveys().at(0); // question_setID absent here
    reopened->completed = true;
    ASSERT_TRUE(store->saveSurvey(*reopened));
    auto listed = store->getSurveysForQuestionSetName("Alpha");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->question_setID, *setID);
    EXPECT_TRUE(listed[0]->completed);
}

TEST_F(StoreTest, AbsentPersonFieldMakesTheSaveFailAndLeavesIdAbsent) {
    // An absent text makes the insert fail, and the id is set only on success, so the person can
    // still be told apart as unsaved. initWithSurveyID fills the texts with "" and therefore
    // saves.
    OrvoPerson p; // plain construction: every text absent
    EXPECT_FALSE(store->savePerson(p));
    EXPECT_FALSE(p._id);
    auto q = OrvoPerson::initWithSurveyID("1"); // empty text everywhere
    EXPECT_TRUE(store->savePerson(*q));
    EXPECT_TRUE(q->_id);
}

TEST_F(StoreTest, PersonIsInsertedOnceThenUpdatedWithEachFieldInItsColumn) {
    OrvoSurvey s;
    s.surveyor = "m";
    ASSERT_TRUE(store->saveSurvey(s));
    auto p = OrvoPerson::initWithSurveyID(s._id);
    p->first_name = "Ann";
    p->relationship_type = "Friend";
    p->relationship_length = "2.00 Years";
    p->position = 4;
    ASSERT_TRUE(store->savePerson(*p));
    // The first save gave the person an id, so this one updates; a count of "1" shows that no
    // second row was added.
    p->nicknames = "An";
    ASSERT_TRUE(store->savePerson(*p));
    EXPECT_EQ(count(store->path(), "people"), "1");

    auto people = store->getPeopleForSurvey(s);
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0]->_id, p->_id);
    EXPECT_EQ(people[0]->relationship_type, "Friend");
    EXPECT_EQ(people[0]->relationship_length, "2.00 Years");
    EXPECT_EQ(people[0]->nicknames, "An");
    EXPECT_EQ(people[0]->surveyID, s._id);
    EXPECT_EQ(people[0]->position, 4);
    // Reading people does not fetch their heading responses; the flag tells that they are still to
    // be loaded.
    EXPECT_FALSE(people[0]->hasLoadedCustomHeadingResponses());

    OrvoSurvey other;
    other._id = "99";
    EXPECT_TRUE(store->getPeopleForSurvey(other).empty());
}

TEST_F(StoreTest, ResponsesEnteredBeforeTheFirstSaveBelongToThePerson) {
    auto p = OrvoPerson::initWithSurveyID("1");
    auto r = std::make_shared<OrvoCustomHeadingResponse>();
    r->headingID = 3;
    r->response = "North High";
    // The map is keyed by the heading's id as text, here "3" for headingID 3. The person has no id
    // yet, so savePerson must insert the person first and then put the new id into the response's
    // peopleID before storing it.
    p->customHeadingResponses()["3"] = r; // unsaved person: starts empty
    ASSERT_TRUE(store->savePerson(*p));
    ASSERT_TRUE(p->_id && r->_id);
    EXPECT_EQ(r->peopleID, std::stoi(*p->_id));

    // The map shares this response object, so the edit reaches the next save without touching the
    // map. The response has its id by then and is updated in place.
    r->response = "East";
    ASSERT_TRUE(store->savePerson(*p));
    EXPECT_EQ(count(store->path(), "peopleResponseHeadings"), "1");

    auto read = store->getCustomResponsesForPerson(*p);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read.at("3")->response, "East");
    EXPECT_EQ(read.at("3")->_id, r->_id);

    OrvoPerson nobody;
    nobody._id = "42";
    EXPECT_TRUE(store->getCustomResponsesForPerson(nobody).empty());
}

TEST_F(StoreTest, HeadingResponsesSavedDirectlyAndListedPerPerson) {
    OrvoCustomHeadingResponse a;
    a.peopleID = 1;
    a.headingID = 5;
    a.response = "x";
    auto id = store->saveHeadingResponse(a);
    ASSERT_TRUE(id && !id->empty());
    // Copied while a has no id, so b is stored as a row of its own. Only afterwards is a given the
    // returned id, which turns its next save into an update.
    OrvoCustomHeadingResponse b = a;
    b.peopleID = 2;
    ASSERT_TRUE(store->saveHeadingResponse(b));
    a._id = *id;
    a.response = "y";
    EXPECT_EQ(store->saveHeadingResponse(a), *id);

    OrvoCustomHeading h;
    h._id = "5";
    auto byPerson = store->getCustomResponsesForHeading(h);
    // Here the keys are person ids, "1" and "2", whereas getCustomResponsesForPerson keys its map
    // by heading id.
    ASSERT_EQ(byPerson.size(), 2u);
    EXPECT_EQ(byPerson.at("1")->response, "y");
    EXPECT_EQ(byPerson.at("2")->response, "x");

    // Two rows of one heading for one person: the later row wins.
    OrvoCustomHeadingResponse later = b;
    later.response = "z";
    ASSERT_TRUE(store->saveHeadingResponse(later));
    OrvoPerson two;
    two._id = "2";
    EXPECT_EQ(store->getCustomResponsesForPerson(two).at("5")->response, "z");
}

TEST_F(StoreTest, ResponsesOfASurveysPeopleAreReadTogether) {
    // Saves a new person of the given survey with one heading response, and returns the person so
    // that the test can use the id.
    auto store2 = [&](const char* surveyID, int headingID, const char* text) {
        auto p = OrvoPerson::initWithSurveyID(std::string(surveyID));
        auto r = std::make_shared<OrvoCustomHeadingResponse>();
        r->headingID = headingID;
        r->response = text;
        p->customHeadingResponses()[std::to_string(headingID)] = r;
        EXPECT_TRUE(store->savePerson(*p));
        return p;
    };
    auto ann = store2("1", 3, "North");
    // Same heading as Ann's but another survey: this person must not appear in the result, which
    // is why two entries are expected and not three.
    store2("2", 3, "Elsewhere");
    auto carl = store2("1", 4, "Club");
    // Adds a second row for Ann's heading 3 behind the back of her own map, giving the read two
    // candidates for one key.
    OrvoCustomHeadingResponse later;
    later.peopleID = std::stoi(*ann->_id);
    later.headingID = 3;
    later.response = "South";
    ASSERT_TRUE(store->saveHeadingResponse(later));

    OrvoSurvey survey;
    survey._id = "1";
    // The outer key is the person's id and the inner one the heading's id. Where rows collide,
    // this read must pick the same row as the one for a single person, down to its id.
    auto all = store->getCustomResponsesForPeopleOfSurvey(survey);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.at(*ann->_id).size(), 1u);
    EXPECT_EQ(all.at(*ann->_id).at("3")->response, "South"); // the later row, as per person
    EXPECT_EQ(all.at(*carl->_id).at("4")->response, "Club");
    EXPECT_EQ(all.at(*ann->_id).at("3")->_id,
              store->getCustomResponsesForPerson(*ann).at("3")->_id);
}

TEST_F(StoreTest, QuestionsStoreEmptyAnswersAndReadBackWithoutPromptId) {
    OrvoQuestion q;
    q.prompt = "Who do you trust?";
    q.surveyID = "3";
    q.promptID = "8";
    q.position = 1;
    ASSERT_TRUE(store->saveQuestion(q));
    EXPECT_EQ(q.answers, "");
    EXPECT_EQ(q.personID, "");
    OrvoQuestion p;
    p.prompt = "Who does Ann B know?";
    p.surveyID = "3";
    p.personID = "7";
    p.answers = "7,9";
    p.answered = true;
    p.answerType = AnswerTypeNone;
    ASSERT_TRUE(store->saveQuestion(p));
    p.position = 5;
    ASSERT_TRUE(store->saveQuestion(p));

    OrvoSurvey s;
    s._id = "3";
    auto read = store->getQuestionsForSurvey(s);
    ASSERT_EQ(read.size(), 2u);
    // The object holds "" after saving, but the read gives "0" for a question about no person.
    // Code that tests for "no person" has to accept both.
    EXPECT_EQ(read[0]->personID, "0");
    EXPECT_FALSE(read[0]->promptID);
    EXPECT_EQ(read[0]->answers, "");
    EXPECT_EQ(read[1]->answers, "7,9");
    EXPECT_TRUE(read[1]->answered);
    EXPECT_EQ(read[1]->answerType, AnswerTypeNone);
    EXPECT_EQ(read[1]->position, 5);
    EXPECT_EQ(read[1]->personID, "7");
    EXPECT_EQ(read[1]->surveyID, "3");
}

TEST_F(StoreTest, SavingQuestionsTogetherStoresEachAsSavingThemOneByOne) {
    auto make = [](const char* prompt, std::int32_t position) {
        auto q = std::make_shared<OrvoQuestion>();
        q->prompt = prompt;
        q->surveyID = "3";
        q->position = position;
        return q;
    };
    auto stored = make("Stored before", 0);
    ASSERT_TRUE(store->saveQuestion(*stored));
    stored->answers = "4,7";
    stored->answered = true;
    QuestionList list = {stored, make("New", 1), make("Also new", 2)};
    // The list is now stored, New, broken, Also new: one update, then inserts with the failing one
    // in the middle, so that a later entry shows whether saving went on.
    list.insert(list.begin() + 2, make("broken", 3));
    list[2]->prompt.reset(); // an absent text makes its statement fail
    // One failure makes the result false but does not undo the others. The entries that did get
    // stored have ids; the broken one has none and can be recognised by that.
    EXPECT_FALSE(store->saveQuestions(list));
    EXPECT_EQ(stored->_id, "1");
    EXPECT_TRUE(list[1]->_id && list[3]->_id);
    EXPECT_FALSE(list[2]->_id);
    EXPECT_EQ(list[1]->answers, "");

    OrvoSurvey survey;
    survey._id = "3";
    auto read = store->getQuestionsForSurvey(survey);
    // The broken question has no row, so the positions differ: read[2] corresponds to list[3].
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0]->answers, "4,7");
    EXPECT_TRUE(read[0]->answered);
    EXPECT_EQ(read[1]->prompt, "New");
    EXPECT_EQ(read[2]->prompt, "Also new");
    EXPECT_EQ(read[2]->_id, list[3]->_id);

    // With the broken entry gone, the three left all have ids, so saving again must add no rows.
    list.erase(list.begin() + 2);
    EXPECT_TRUE(store->saveQuestions(list)); // now all updates
    EXPECT_EQ(store->getQuestionsForSurvey(survey).size(), 3u);
}

TEST_F(StoreTest, UpdateOfAMissingRowReportsSuccessAndChangesNothing) {
    OrvoQuestion q;
    // An id makes the save an UPDATE, and in SQL an UPDATE that matches no row is no error.
    // Success therefore does not prove that the row exists, and nothing is inserted in its place.
    q._id = "77";
    q.prompt = "x";
    EXPECT_TRUE(store->saveQuestion(q));
    EXPECT_EQ(count(store->path(), "questions"), "0");
}

TEST_F(StoreTest, TwoStoreObjectsOnOneFileWaitForEachOthersLock) {
    Database other(dir.path());
    Connection holder(dir / "info.db");
    ASSERT_TRUE(holder.open());
    ASSERT_TRUE(holder.beginTransaction());
    // Ends the holder's transaction after 300 ms, while the save below is under way; the save has
    // to wait for it instead of failing at once.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.commit();
        holder.close();
    });
    OrvoSurvey s;
    s.surveyor = "m";
    // EXPECT rather than ASSERT: an early return would destroy a thread that is still joinable,
    // which ends the process. The join also keeps holder alive until the thread has finished with
    // it.
    EXPECT_TRUE(other.saveSurvey(s));
    release.join();
    EXPECT_EQ(store->getSurveys().size(), 1u);
}

TEST_F(StoreTest, OperationsFromTwoThreadsOnOneStoreNeverOverlap) {
    // Settings and surveys are written through the same Database object from two threads. All 50
    // surveys and the last setting must be there at the end, so neither thread may disturb the
    // other's operation.
    std::thread writer([&] {
        for (int i = 0; i < 50; ++i)
            store->setSetting("k" + std::to_string(i), "v");
    });
    for (int i = 0; i < 50; ++i) {
        OrvoSurvey s;
        s.surveyor = "m";
        EXPECT_TRUE(store->saveSurvey(s));
    }
    writer.join();
    EXPECT_EQ(store->getSurveys().size(), 50u);
    EXPECT_EQ(store->getSetting("k49"), "v");
}

TEST(StoreBadInput, NotADatabaseGivesFailuresAndEmptyResultsWithTheMessageLogged) {
    quillbay::test::TempDir dir;
    // 4096 bytes without the SQLite header. Constructing the store must not throw; each operation
    // then reports its own failure, as false, an empty list or no value.
    quillbay::test::writeFile(dir / "info.db", std::string(4096, 'x'));
    LogCapture logs;
    Database store(dir.path());
    OrvoSurvey s;
    s.surveyor = "m";
    EXPECT_FALSE(store.saveSurvey(s));
    EXPECT_TRUE(store.getSurveys().empty());
    EXPECT_EQ(store.getSetting("version"), std::nullopt);
    EXPECT_FALSE(store.checkPassword("x"));
    EXPECT_TRUE(logs.contains("file is not a database"));
    // The foreign file must stay byte for byte as it was, neither replaced nor migrated.
    EXPECT_EQ(quillbay::test::readFile(dir / "info.db"), std::string(4096, 'x'));
}

TEST_F(StoreTest, SurveyIdentityIsGivenOnceAndCompletionTimeFollowsTheCompletedFlag) {
    OrvoSurvey a, b;
    a.surveyor = b.surveyor = "maria";
    ASSERT_TRUE(store->saveSurvey(a));
    ASSERT_TRUE(store->saveSurvey(b));
    ASSERT_TRUE(a.uuid && b.uuid);
    // The uuid is written into the object by its first save, and two surveys of the same surveyor
    // still get different ones.
    EXPECT_TRUE(uuid::isValid(*a.uuid));
    EXPECT_NE(a.uuid, b.uuid);

    const auto before = nowSeconds();
    // The caller sets only the flag; the store supplies the time, which shows up in a fresh read.
    // The other survey, stored[1], must stay without one.
    a.completed = true;
    ASSERT_TRUE(store->saveSurvey(a));
    auto stored = store->getSurveys();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]->uuid, a.uuid); // an update keeps the identity
    ASSERT_TRUE(stored[0]->completed_at);
    const auto completedAt = std::stoll(*stored[0]->completed_at);
    EXPECT_GE(completedAt, before);
    EXPECT_LE(completedAt, nowSeconds());
    EXPECT_FALSE(stored[1]->completed_at);

    // Saving a completed survey again keeps the time it was completed at.
    stored[0]->subjectName = "Sam";
    ASSERT_TRUE(store->saveSurvey(*stored[0]));
    EXPECT_EQ(store->getSurveys()[0]->completed_at, std::to_string(completedAt));
    // Clearing the flag also removes the stored time, so completed_at is present exactly while the
    // survey counts as completed.
    a.completed = false;
    ASSERT_TRUE(store->saveSurvey(a));
    EXPECT_FALSE(store->getSurveys()[0]->completed_at);

    // A survey created completed has its time at once.
    OrvoSurvey c;
    c.surveyor = "maria";
    c.completed = true;
    ASSERT_TRUE(store->saveSurvey(c));
    EXPECT_TRUE(store->getSurveys()[2]->completed_at);
}

namespace {

// How many of this process's file descriptors are open on the file.
int openDescriptors(const std::filesystem::path& file) {
    int n = 0;
    std::error_code ec;
    // On Linux this folder holds one symbolic link per open descriptor, pointing to the file's
    // resolved path. The caller must therefore pass a canonical path, or nothing matches and the
    // count is 0. A link that cannot be read gives an empty path and is not counted.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link;
        if (std::filesystem::read_symlink(entry.path(), link) == file)
            ++n;
    }
    return n;
}

} // namespace

// Each operation opens and closes info.db; while a KeepOpen lives, one connection serves them
// all, and it closes with the last KeepOpen.
TEST_F(StoreTest, KeepOpenHoldsOneConnectionAcrossOperationsUntilItEnds) {
    const auto file = std::filesystem::canonical(store->path());
    OrvoSurvey survey;
    survey.surveyor = "maria";
    ASSERT_TRUE(store->saveSurvey(survey));
    // With no KeepOpen alive, the connection used by the save is already closed again.
    EXPECT_EQ(openDescriptors(file), 0);
    {
        Database::KeepOpen outer(*store);
        EXPECT_EQ(store->getSurveys().size(), 1u);
        EXPECT_EQ(openDescriptors(file), 1);
        {
            // Nested on the same store: it must join the open connection, not add a second one,
            // and its end must not close what outer still needs. The count after the inner scope
            // is therefore still 1.
            Database::KeepOpen inner(*store);
            // The survey has its id from the first save, so this updates it and the list still
            // holds one survey.
            ASSERT_TRUE(store->saveSurvey(survey));
            EXPECT_EQ(store->getPeopleForSurvey(survey).size(), 0u);
        }
        EXPECT_EQ(openDescriptors(file), 1);
        EXPECT_EQ(store->getSurveys().size(), 1u);
    }
    // The last KeepOpen has closed the connection. The read that follows shows that the store can
    // open the file again by itself and leaves no descriptor behind.
    EXPECT_EQ(openDescriptors(file), 0);
    EXPECT_EQ(store->getSurveys().size(), 1u);
    EXPECT_EQ(openDescriptors(file), 0);
}
