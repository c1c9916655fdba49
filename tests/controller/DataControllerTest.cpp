/*
 * Checks how the controller holds its state and fills it from the store: one shared instance, a
 * reset, the loading of questions and people, the removal of empty people, and the order of survey
 * lists. The loading tests save rows through the store first, then set the survey, then load,
 * because the controller looks up rows by the survey it holds. LogCapture is created just before
 * the step under test, so that the log lines counted come from that step. The survey list tests
 * write creation times with SQL over a second connection, which fixes the order and the ties they
 * expect.
 */
#include "ControllerFixture.h"

#include "store/Connection.h"
#include "support/Log.h"

#include <latch>
#include <map>
#include <thread>

using namespace quillbay;
using quillbay::test::ControllerTest;

namespace {

// Counts the lines that have the text at their very beginning: rfind with position 0 can match
// nowhere else, so a line with the text further in is not counted. Tests use it where the rest of
// the line holds a path or a number that varies.
std::size_t linesStartingWith(const LogCapture& log, const std::string& start) {
    std::size_t n = 0;
    for (const auto& line : log.lines())
        if (line.rfind(start, 0) == 0)
            ++n;
    return n;
}

// Keeps the order of the list and does not sort, so comparing the result with 0, 1, 2, 3 really
// tests the order the controller made.
std::vector<std::int32_t> positions(const QuestionList& list) {
    std::vector<std::int32_t> out;
    for (const auto& q : list)
        out.push_back(q->position);
    return out;
}

} // namespace

// The fixture has set the folder before this body runs, but the store is made when the controller
// is first asked for. That is why a capture started here still sees the creation line.
TEST_F(ControllerTest, SharedInstanceIsCreatedOnceWhenTwoThreadsAskTogether) {
    LogCapture log;
    // Both threads wait at the latch until the other has arrived, which makes their first calls
    // overlap as closely as possible. Without it, the first thread could be finished before the
    // second starts.
    std::latch start(2);
    // Each thread writes its own element, and the test reads them after both joins, so the array
    // needs no lock.
    DataController* seen[2] = {nullptr, nullptr};
    auto ask = [&](int i) {
        start.arrive_and_wait();
        seen[i] = &DataController::sharedDataController();
    };
    std::thread a(ask, 0), b(ask, 1);
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &DataController::sharedDataController());
    // One controller, hence one store made on the folder set before.
    EXPECT_EQ(linesStartingWith(log, "database created with path"), 1u);
    EXPECT_EQ(seen[0]->database().path(), dir.path() / "info.db");
}

// Fills the survey, the surveyor, both lists and the question set before the reset, so that an
// empty result afterwards shows clearing and not a state that was empty from the start.
TEST_F(ControllerTest, ResetClearsTheSurveyButKeepsTheQuestionSetAndTheStore) {
    auto set = std::make_shared<OrvoQuestionSet>();
    set->surveyName = "Alpha";
    dc().setQuestionSetToUse(set);
    dc().setSurveyor(std::make_shared<OrvoSurveyor>());
    auto survey = storedSurvey();
    dc().setSurvey(survey);
    dc().people()->push_back(person(*survey, "Ann", "Berg"));
    dc().questions()->push_back(std::make_shared<OrvoQuestion>());
    // The address is compared after the reset: a store closed and made anew could hold the same
    // data and still be a different object.
    Database* before = &dc().database();

    dc().reset();
    EXPECT_FALSE(dc().survey());
    EXPECT_FALSE(dc().surveyor());
    ASSERT_TRUE(dc().people());
    EXPECT_TRUE(dc().people()->empty());
    ASSERT_TRUE(dc().questions());
    EXPECT_TRUE(dc().questions()->empty());
    EXPECT_EQ(dc().questionSetToUse(), set);
    EXPECT_EQ(&dc().database(), before);
    EXPECT_EQ(&DataController::sharedDataController(), &dc());

    dc().setPeople(nullptr); // the lists are never absent
    EXPECT_TRUE(dc().people() && dc().people()->empty());
}

// The rows are saved with positions 3, 0, 1, 2, so neither the order of saving nor its reverse
// would pass for the sorted result.
TEST_F(ControllerTest, LoadQuestionsSortsThemByPositionIntoTheSameList) {
    auto survey = storedSurvey();
    for (int position : {3, 0, 1, 2}) {
        OrvoQuestion q;
        q.prompt = "Q" + std::to_string(position);
        q.surveyID = survey->_id;
        q.position = position;
        ASSERT_TRUE(store().saveQuestion(q));
    }
    dc().setSurvey(survey);
    // Taken before loading, as a caller who keeps the list would do. The later checks read through
    // this pointer, so filling a new list instead would leave it empty and fail.
    auto list = dc().questions();
    LogCapture log;
    EXPECT_EQ(dc().loadQuestions(), DataController::Loaded::Some);
    EXPECT_EQ(dc().questions(), list); // the list object stays
    EXPECT_EQ(positions(*list), (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(list->at(0)->prompt, "Q0");
    EXPECT_EQ(log.count("retrieved 4 questions from Orvola"), 1u);
    EXPECT_EQ(linesStartingWith(log, "loaded "), 1u);
}

TEST_F(ControllerTest, LoadQuestionsWithoutStoredQuestionsEmptiesTheList) {
    dc().setSurvey(storedSurvey());
    // A leftover question makes the difference visible: loading nothing must also remove what the
    // list held before, or questions of an earlier survey would stay on show.
    dc().questions()->push_back(std::make_shared<OrvoQuestion>());
    LogCapture log;
    EXPECT_EQ(dc().loadQuestions(), DataController::Loaded::None);
    EXPECT_TRUE(dc().questions()->empty());
    EXPECT_EQ(log.count("No questions for this survey found on Orvola (not necessarily a problem)"),
              1u);
}

TEST_F(ControllerTest, LoadPeopleGivesTheStoredPeopleInStoreOrder) {
    auto survey = storedSurvey();
    dc().setSurvey(survey);
    // The result tells whether the read worked, not whether it found anybody: with no rows it is
    // still true and the list is empty.
    EXPECT_TRUE(dc().loadPeople()); // also with nobody stored
    EXPECT_TRUE(dc().people()->empty());

    person(*survey, "Ann", "Berg");
    person(*survey, "Carl", "Dunn");
    // Eve belongs to a second survey in the same store, so a read that ignored the survey would
    // give three people instead of two.
    person(*storedSurvey("other"), "Eve", "Fox");
    EXPECT_TRUE(dc().loadPeople());
    ASSERT_EQ(dc().people()->size(), 2u);
    EXPECT_EQ(dc().people()->at(0)->first_name, "Ann");
    EXPECT_EQ(dc().people()->at(1)->first_name, "Carl");
}

TEST_F(ControllerTest, RemoveInvalidPeopleDropsOnlyEmptyPeopleAndKeepsTheOrder) {
    auto survey = storedSurvey();
    // A reference to the controller's own list, so the removals below are seen through it without
    // asking again. The people are not saved, as the removal is checked on the list alone.
    auto& people = *dc().people();
    // One of the two names is enough to keep a person: Ann has no last name and Dunn no first
    // name, yet both stay and nothing is logged.
    people = {person(*survey, "Ann", "", false), person(*survey, "", "Dunn", false)};
    LogCapture log;
    dc().removeInvalidPeople();
    EXPECT_EQ(people.size(), 2u);
    EXPECT_TRUE(log.lines().empty());

    // The empty person goes in the middle, between Ann and Dunn, so the checks that follow also
    // show that the neighbours keep their order.
    people.insert(people.begin() + 1, OrvoPerson::initWithSurveyID(survey->_id));
    dc().removeInvalidPeople();
    ASSERT_EQ(people.size(), 2u);
    EXPECT_EQ(people[0]->first_name, "Ann");
    EXPECT_EQ(people[1]->last_name, "Dunn");
    EXPECT_EQ(linesStartingWith(log, "Removing Invalid People: "), 1u);
}

// The controller loads the people of the survey with their responses; a person read from the
// store by anyone else holds none until given them.
TEST_F(ControllerTest, LoadPeopleGivesEachPersonItsStoredResponses) {
    auto survey = storedSurvey();
    auto ann = person(*survey, "Ann", "Berg", false);
    auto r = std::make_shared<OrvoCustomHeadingResponse>();
    r->headingID = 4;
    r->response = "North High";
    // The map key is the heading's identifier as text and must agree with the number in headingID,
    // here "4" and 4. Answers are later looked up by this key.
    ann->customHeadingResponses()["4"] = r;
    ASSERT_TRUE(store().savePerson(*ann));
    person(*survey, "Carl", "Dunn"); // without responses

    // A direct read from the store leaves the responses marked as not loaded, which differs from
    // loaded and empty, the state Carl has after loadPeople.
    auto readBack = store().getPeopleForSurvey(*survey).at(0);
    EXPECT_FALSE(readBack->hasLoadedCustomHeadingResponses());

    dc().setSurvey(survey);
    ASSERT_TRUE(dc().loadPeople());
    auto people = dc().people();
    ASSERT_EQ(people->size(), 2u);
    for (const auto& p : *people)
        EXPECT_TRUE(p->hasLoadedCustomHeadingResponses()) << p->first_name.value_or("");
    OrvoCustomHeading school;
    school._id = "4";
    EXPECT_EQ(DataController::answerForCustomHeading(school, *people->at(0)), "North High");
    EXPECT_FALSE(DataController::answerForCustomHeading(school, *people->at(1)));

    // Saved again, a loaded response is updated in its row, not stored a second time.
    people->at(0)->customHeadingResponses().at("4")->response = "East";
    ASSERT_TRUE(store().savePerson(*people->at(0)));
    const ResponseMap stored = store().getCustomResponsesForPerson(*people->at(0));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.at("4")->response, "East");
    // Saving Ann gave r the identifier of its row. Finding the same one after the second save
    // shows that the row was updated, and the size of 1 that no other was added.
    EXPECT_EQ(stored.at("4")->_id, r->_id);
}

TEST_F(ControllerTest, SurveyListIsNewestFirstWithEqualTimesInStoreOrder) {
    const auto setID = storedQuestionSet("Alpha", {});
    struct Row {
        OptionalText set;
        std::int64_t created;
    };
    const Row rows[] = {{setID, 1700000100},
                        {setID, 1700000300},
                        {std::nullopt, 1700000200},
                        {setID, 1700000300},
                        {setID, 1700000050}};
    // Times are written by SQL after each save, so the test decides them itself. The connection is
    // closed again before the store saves the next survey.
    Connection c(store().path());
    for (const auto& row : rows) {
        auto s = storedSurvey("S", row.set);
        ASSERT_TRUE(c.open());
        ASSERT_TRUE(c.executeUpdate("UPDATE surveys SET created_at=? WHERE _id=?",
                                    {row.created, std::stoi(*s->_id)}));
        c.close();
    }
    auto ids = [](const SurveyList& list) {
        std::vector<std::string> out;
        for (const auto& s : list)
            out.push_back(s->_id.value_or("?"));
        return out;
    };
    // Surveys 2 and 4 share the latest time and keep their store order, followed by 1 and 5.
    // Survey 3 has no set, so it appears only in the list asked for without a name, between 4 and
    // 1.
    EXPECT_EQ(ids(DataController::surveyListForQuestionSetName(store(), "Alpha")),
              (std::vector<std::string>{"2", "4", "1", "5"}));
    EXPECT_EQ(ids(DataController::surveyListForQuestionSetName(store(), std::nullopt)),
              (std::vector<std::string>{"2", "4", "3", "1", "5"}));
    EXPECT_TRUE(DataController::surveyListForQuestionSetName(store(), "Nope").empty());
}

// The list that reads its rows as it shows them orders them as the whole list does: times
// compared as texts (so 999 is newer than 1000, and a missing time reads as 0), equal times in
// store order; the records it reads give the legacy list's surveys without their set.
TEST_F(ControllerTest, SurveyIDsAreOrderedAsTheListAndTheirRecordsReadAsTheListGivesThem) {
    const auto alpha = storedQuestionSet("Alpha", {});
    // A second set with the same name: asking for "Alpha" has to find the surveys of both sets,
    // not just those of the first or the latest.
    const auto alpha2 = storedQuestionSet("Alpha", {});
    const auto beta = storedQuestionSet("Beta", {});
    struct Row {
        OptionalText set;
        std::optional<std::int64_t> created; // none: NULL
    };
    // Counting rows from 1, text order puts the second store newest first as 1, 9, 3, 8, 2, 4, 6,
    // 7, 5: "999" twice, "99", "1700000000", "1000" twice, "0" twice and "-5", since the minus
    // sign sorts before the digits.
    const std::vector<std::vector<Row>> stores = {
        // Every time ten digits long, with a tie: the usual store.
        {{alpha, 1700000100}, {alpha2, 1700000300}, {beta, 1700000200}, {alpha, 1700000300}},
        // Times of other lengths, negative and missing ones.
        {{alpha, 999},
         {alpha, 1000},
         {alpha2, 99},
         {std::nullopt, 1000},
         {alpha, -5},
         {alpha, std::nullopt},
         {beta, 0},
         {alpha, 1700000000},
         {alpha2, 999}},
    };
    auto ids = [](const SurveyList& list) {
        std::vector<std::int64_t> out;
        for (const auto& s : list)
            out.push_back(std::stoll(s->_id.value_or("0")));
        return out;
    };
    for (std::size_t n = 0; n < stores.size(); ++n) {
        SCOPED_TRACE("store " + std::to_string(n));
        Connection c(store().path());
        ASSERT_TRUE(c.open());
        // Removes the surveys of the previous round so that they cannot mix with this one. The
        // question sets stay, as the rows refer to them.
        ASSERT_TRUE(c.executeUpdate("DELETE FROM surveys"));
        c.close();
        for (const auto& row : stores[n]) {
            auto s = storedSurvey("S", row.set);
            ASSERT_TRUE(c.open());
            ASSERT_TRUE(row.created
                            ? c.executeUpdate("UPDATE surveys SET created_at=? WHERE _id=?",
                                              {*row.created, std::stoi(*s->_id)})
                            : c.executeUpdate("UPDATE surveys SET created_at=NULL WHERE _id=?",
                                              {std::stoi(*s->_id)}));
            c.close();
        }
        // The absent name asks for every survey, and "No" matches no set, so the reads by
        // identifier are also tried with an empty list.
        for (const OptionalText& name :
             {OptionalText("Alpha"), OptionalText(), OptionalText("No")}) {
            SCOPED_TRACE(name.value_or("(every survey)"));
            const SurveyList whole = DataController::surveyListForQuestionSetName(store(), name);
            const auto order = DataController::surveyIDsForQuestionSetName(store(), name);
            EXPECT_EQ(order, ids(whole));
            // The records of the same surveys, in _id order, as the whole list has them.
            const SurveyList read = DataController::surveysWithIDs(store(), order, name);
            ASSERT_EQ(read.size(), whole.size());
            std::map<std::string, OrvoSurveyPtr> byID;
            for (const auto& s : whole)
                byID[*s->_id] = s;
            for (std::size_t i = 0; i < read.size(); ++i) {
                // Compared as numbers, because as texts "10" would come before "9". The strict
                // comparison also rules out a survey given twice.
                if (i > 0) {
                    EXPECT_LT(std::stoll(*read[i - 1]->_id), std::stoll(*read[i]->_id));
                }
                // For an unknown identifier the map gives a null pointer, which the next line
                // catches before it is used.
                const auto& expected = byID[*read[i]->_id];
                ASSERT_NE(expected, nullptr);
                EXPECT_EQ(read[i]->created_at, expected->created_at);
                EXPECT_EQ(read[i]->question_setID, expected->question_setID);
                EXPECT_EQ(read[i]->uuid, expected->uuid);
            }
        }
    }
    // Many identifiers (more than one statement takes), repeated ones and one never stored.
    std::vector<std::int64_t> many;
    for (int i = 0; i < 1200; ++i)
        many.push_back(std::stoll(*storedSurvey("M", alpha)->_id));
    // Asked for in reverse, with the first one repeated and one unknown: 1202 identifiers must
    // give 1200 surveys, each once and in ascending order, even across the borders between
    // statements.
    std::vector<std::int64_t> asked(many.rbegin(), many.rend());
    asked.push_back(many.front());
    asked.push_back(999999);
    EXPECT_EQ(ids(store().getSurveysWithIDs(asked)), many);
}
