/*
 * Tests how the questions of a survey come about and how answers turn into table cells.
 * generateQuestions builds the list from prompts sorted by position and then adds a question for
 * each person, while ensurePeopleQuestions adds what is missing to a list that already exists. The
 * tests for the latter start from a survey that was generated, saved, reset and loaded, because it
 * has to recognise questions read back from the store. The answer functions are static and take
 * what they need as arguments, so their tests use no store.
 */
#include "ControllerFixture.h"

#include "support/Log.h"

using namespace quillbay;
using quillbay::test::ControllerTest;

namespace {

// What differs between generated questions. personID is absent for a question made from a prompt
// and holds the person's _id for one made from a person.
struct Expected {
    std::string prompt;
    std::int32_t position;
    OptionalText personID;
};

// Besides the expected values, it checks what a fresh question has in common with the others: no
// answer yet, the type for choosing people, and no _id because generating does not store it. The
// size is asserted first, as the loop indexes both lists; a failure there leaves this function but
// not the calling test.
void expectQuestions(const QuestionList& list, const std::vector<Expected>& expected,
                     const OptionalText& surveyID) {
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i]->prompt, expected[i].prompt);
        EXPECT_EQ(list[i]->position, expected[i].position);
        EXPECT_EQ(list[i]->personID, expected[i].personID);
        EXPECT_EQ(list[i]->surveyID, surveyID);
        EXPECT_FALSE(list[i]->answers);
        EXPECT_FALSE(list[i]->answered);
        EXPECT_EQ(list[i]->answerType, AnswerTypePeople);
        EXPECT_FALSE(list[i]->_id);
    }
}

} // namespace

// People are numbered on from the prompts: with positions 0 to 2 taken, Ann gets 3 and Carl 4.
// Their question shows the first name and the initial of the last name. The prompt of "Beta" is
// there to show that other sets are left out.
TEST_F(ControllerTest, GenerateQuestionsSortsPromptsAndNumbersPeopleAfterThem) {
    auto setID = storedQuestionSet("Alpha", {{"Third", 2}, {"First", 0}, {"Second", 1}});
    storedQuestionSet("Beta", {{"Not ours", 0}});
    dc().setQuestionSetToUse(store().getLatestQuestionSetWithName("Alpha"));
    auto survey = storedSurvey("S-1", setID);
    dc().setSurvey(survey);
    auto a = person(*survey, "Ann", "Berg");
    auto b = person(*survey, "Carl", "Dunn");
    *dc().people() = {a, b};

    dc().generateQuestions();
    expectQuestions(*dc().questions(),
                    {{"First", 0, std::nullopt},
                     {"Second", 1, std::nullopt},
                     {"Third", 2, std::nullopt},
                     {"Who does Ann B know?", 3, a->_id},
                     {"Who does Carl D know?", 4, b->_id}},
                    survey->_id);
}

TEST_F(ControllerTest, GenerateQuestionsWithoutASetUsesTheStoredPromptList) {
    auto survey = storedSurvey();
    dc().setSurvey(survey);
    // With nothing to build from, the result is an empty list. The second call then starts from
    // the same state with two prompts stored, neither of which has a set.
    dc().generateQuestions(); // no prompts, no people
    EXPECT_TRUE(dc().questions()->empty());

    for (auto [text, position] : {std::pair{"Who helps you?", 1}, {"Who do you trust?", 0}}) {
        OrvoPrompt p;
        p.prompt = text;
        p.position = position;
        ASSERT_TRUE(store().savePrompt(p));
    }
    dc().generateQuestions();
    expectQuestions(*dc().questions(),
                    {{"Who do you trust?", 0, std::nullopt}, {"Who helps you?", 1, std::nullopt}},
                    survey->_id);
}

// A survey whose questions were generated and stored (three prompts, Ann and Carl at 3 and 4)
// and loaded again, as when node entry is left and entered once more.
class EnsureQuestionsTest : public ControllerTest {
protected:
    // The order matters: the questions are saved before reset empties the list, and the survey is
    // set again before loading because reset clears it too. Afterwards the lists hold objects read
    // from the store.
    void SetUp() override {
        auto setID = storedQuestionSet("Alpha", {{"P0", 0}, {"P1", 1}, {"P2", 2}});
        dc().setQuestionSetToUse(store().getLatestQuestionSetWithName("Alpha"));
        survey = storedSurvey("S-1", setID);
        dc().setSurvey(survey);
        ann = person(*survey, "Ann", "Berg");
        carl = person(*survey, "Carl", "Dunn");
        *dc().people() = {ann, carl};
        dc().generateQuestions();
        for (auto& q : *dc().questions())
            ASSERT_TRUE(store().saveQuestion(*q));
        dc().reset();
        dc().setSurvey(survey);
        dc().loadPeople();
        ASSERT_EQ(dc().loadQuestions(), DataController::Loaded::Some);
        ASSERT_EQ(dc().questions()->size(), 5u);
    }

    const QuestionList& questions() { return *dc().questions(); }

    OrvoSurveyPtr survey;
    OrvoPersonPtr ann, carl;
};

// The highest position is 4, so Eve's question gets 5. The second call must recognise that
// question and add nothing, or entering the survey repeatedly would pile up copies.
TEST_F(EnsureQuestionsTest, AddsExactlyOneQuestionForANewPersonThenNone) {
    dc().people()->push_back(person(*survey, "Eve", "Fox"));
    LogCapture log;
    dc().ensurePeopleQuestions();
    ASSERT_EQ(questions().size(), 6u);
    EXPECT_EQ(questions()[5]->prompt, "Who does Eve F know?");
    EXPECT_EQ(questions()[5]->position, 5);
    EXPECT_EQ(questions()[5]->personID, dc().people()->back()->_id);
    EXPECT_EQ(questions()[5]->surveyID, survey->_id);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"Created 'who knows' question for: Eve F with index 5"});

    log.clear();
    dc().ensurePeopleQuestions();
    EXPECT_EQ(questions().size(), 6u);
    EXPECT_TRUE(log.lines().empty());
}

// A person's question is recognised by its text. "Eve Fox" and "Eve Farr" both give "Who does Eve
// F know?", so the second Eve finds it already there and gets none.
TEST_F(EnsureQuestionsTest, TwoPeopleWithOneNameGetOneQuestionForTheFirst) {
    auto first = person(*survey, "Eve", "Fox");
    auto second = person(*survey, "Eve", "Farr");
    dc().people()->push_back(first);
    dc().people()->push_back(second);
    dc().ensurePeopleQuestions();
    ASSERT_EQ(questions().size(), 6u);
    EXPECT_EQ(questions()[5]->prompt, "Who does Eve F know?");
    EXPECT_EQ(questions()[5]->personID, first->_id);
}

TEST_F(EnsureQuestionsTest, ARenamedPersonGetsANewQuestionAndTheOldOneStays) {
    // Changed in the list without saving, which is enough because the text is built from the
    // person in memory. The question for "Ann B" keeps place 3, and the new text goes to the end.
    dc().people()->at(0)->first_name = "Anna";
    LogCapture log;
    dc().ensurePeopleQuestions();
    ASSERT_EQ(questions().size(), 6u);
    EXPECT_EQ(questions()[3]->prompt, "Who does Ann B know?");
    EXPECT_EQ(questions()[5]->prompt, "Who does Anna B know?");
    EXPECT_EQ(questions()[5]->position, 5);
    EXPECT_EQ(log.count("Created 'who knows' question for: Anna B with index 5"), 1u);
}

TEST_F(ControllerTest, EnsurePeopleQuestionsCountsFromZeroWhenAllPositionsAreBelow) {
    auto survey = storedSurvey();
    dc().setSurvey(survey);
    auto q = std::make_shared<OrvoQuestion>();
    q->prompt = "Old";
    // The search for the highest position starts at 0, so -4 does not lower it and the new
    // question gets 0 + 1 = 1, not -3.
    q->position = -4;
    dc().questions()->push_back(q);
    dc().people()->push_back(person(*survey, "Ann", "Berg"));
    dc().ensurePeopleQuestions();
    ASSERT_EQ(dc().questions()->size(), 2u);
    EXPECT_EQ(dc().questions()->at(1)->position, 1);
}

struct AnswerCase {
    std::int32_t answerType;
    OptionalText answers;
    std::string person;
    std::string expected;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of AnswerCase.
// Without it, a failing case would be printed as raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << "type " << c.answerType << " answers " << c.answers.value_or("(absent)") << " person "
        << c.person;
}

class AnswerForQuestionTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerForQuestionTest, GivesTheCellValue) {
    const auto& c = GetParam();
    OrvoQuestion q;
    q.answerType = c.answerType;
    q.answers = c.answers;
    OrvoPerson p;
    p._id = c.person;
    EXPECT_EQ(DataController::answerForQuestion(q, p), c.expected);
}

// The type is looked at before the answers: None gives 0 and NotAvailable gives -99 even when
// person 5 is among them. For People the identifiers are compared whole, so "4,7" contains 7, but
// "47" does not contain 4.
INSTANTIATE_TEST_SUITE_P(Cases, AnswerForQuestionTest,
                         ::testing::Values(AnswerCase{AnswerTypeAll, "4", "5", "1"},
                                           AnswerCase{AnswerTypeAll, std::nullopt, "5", "1"},
                                           AnswerCase{AnswerTypeNone, "5", "5", "0"},
                                           AnswerCase{AnswerTypeNotAvailable, "5", "5", "-99"},
                                           AnswerCase{AnswerTypeNotAvailable, "", "7", "-99"},
                                           AnswerCase{AnswerTypePeople, "4,7", "7", "1"},
                                           AnswerCase{AnswerTypePeople, "4,7", "5", "0"},
                                           AnswerCase{AnswerTypePeople, "47", "4", "0"},
                                           AnswerCase{AnswerTypePeople, "", "5", "0"},
                                           AnswerCase{AnswerTypePeople, std::nullopt, "5", "0"},
                                           AnswerCase{9, "5", "5", "1"}));

// The lookup goes by map key alone, as the response here has no headingID set. A heading without
// an entry gives no value, which differs from an empty text.
TEST(AnswerForCustomHeading, GivesTheResponseOrNothing) {
    OrvoPerson p;
    ResponseMap responses;
    auto r = std::make_shared<OrvoCustomHeadingResponse>();
    r->response = "East";
    responses["3"] = r;
    p.setCustomHeadingResponses(responses);
    OrvoCustomHeading school, club;
    school._id = "3";
    club._id = "4";
    EXPECT_EQ(DataController::answerForCustomHeading(school, p), "East");
    EXPECT_FALSE(DataController::answerForCustomHeading(club, p));
}
