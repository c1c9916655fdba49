/*
 * Pins down the value rules of the survey records: how a question keeps its answers as one
 * comma-separated text of person identifiers, how a person's display name is built, when a person
 * counts as valid, and what new questions copy from their source. Two table-driven suites send
 * rows through one test body each, while the single tests cover states that do not fit a row.
 * Absent and empty text are checked separately throughout, because some calls treat them alike and
 * others do not. Each test builds its own records, so the tests share no mutable state and can run
 * in any order.
 */
#include "model/OrvoCustomHeading.h"
#include "model/OrvoPerson.h"
#include "model/OrvoPrompt.h"
#include "model/OrvoQuestion.h"

#include <gtest/gtest.h>

using namespace quillbay;

namespace {

// Leaves the descriptive fields unset, so whatever the answers text gains or loses can only come
// from the identifier.
OrvoPerson personWithId(const std::string& id) {
    OrvoPerson p;
    p._id = id;
    return p;
}

} // namespace

struct AnswersCase {
    // Optional because a question may start with no text at all, which is a different state from
    // empty text.
    OptionalText before;
    enum { Add, Remove } op;
    std::string person;
    std::string after;
};

class AnswersListTest : public ::testing::TestWithParam<AnswersCase> {};

TEST_P(AnswersListTest, ChangesTheListAsText) {
    const auto& c = GetParam();
    OrvoQuestion q;
    q.answers = c.before;
    if (c.op == AnswersCase::Add)
        q.addAnswersObject(personWithId(c.person));
    else
        q.removeAnswersObject(personWithId(c.person));
    // An absent optional never equals a plain string, so the row that removes from an absent list
    // also proves that the removal leaves empty text behind.
    EXPECT_EQ(q.answers, c.after);
}

// Whole identifiers are compared, not substrings: adding 3 to "31" gives "31,3". Adding one
// already listed changes nothing, removing takes out every occurrence ("5,3,5" without 5 is "3"),
// and an empty or absent list gets no leading comma.
INSTANTIATE_TEST_SUITE_P(Cases, AnswersListTest,
                         ::testing::Values(AnswersCase{"3", AnswersCase::Add, "3", "3"},
                                           AnswersCase{"3", AnswersCase::Add, "5", "3,5"},
                                           AnswersCase{"", AnswersCase::Add, "5", "5"},
                                           AnswersCase{std::nullopt, AnswersCase::Add, "5", "5"},
                                           AnswersCase{"31", AnswersCase::Add, "3", "31,3"},
                                           AnswersCase{"5,3,5", AnswersCase::Remove, "5", "3"},
                                           AnswersCase{"3", AnswersCase::Remove, "5", "3"},
                                           AnswersCase{std::nullopt, AnswersCase::Remove, "5",
                                                       ""}));

TEST(AnswersList, PersonWithoutIdentifierChangesNothing) {
    OrvoQuestion q;
    q.answers = "3";
    // No identifier is set here, so there is nothing to write into the list or look for in it;
    // both calls must leave "3" as it was.
    OrvoPerson unsaved;
    q.addAnswersObject(unsaved);
    q.removeAnswersObject(unsaved);
    EXPECT_EQ(q.answers, "3");
}

TEST(AnswersList, CountAndArray) {
    OrvoQuestion q;
    EXPECT_EQ(q.answersCount(), 0);
    EXPECT_TRUE(q.answersArray().empty());
    // Empty text counts as no answers yet still splits into one empty element, whereas absent text
    // gives an empty array. The size of the array therefore cannot replace answersCount().
    q.answers = "";
    EXPECT_EQ(q.answersCount(), 0);
    EXPECT_EQ(q.answersArray(), std::vector<std::string>{""});
    q.answers = "3,5";
    EXPECT_EQ(q.answersCount(), 2);
    EXPECT_EQ(q.answersArray(), (std::vector<std::string>{"3", "5"}));
}

struct NameCase {
    std::string first, last, nicknames, expected;
};

class FullNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FullNameTest, Display) {
    auto p = OrvoPerson::initWithSurveyID("1");
    p->first_name = GetParam().first;
    p->last_name = GetParam().last;
    p->nicknames = GetParam().nicknames;
    EXPECT_EQ(p->fullName(), GetParam().expected);
}

// The last name shrinks to its initial only beside a first name: "Ana" and "Lopez" give "Ana L",
// but "Lopez" alone stays whole. Nicknames stand in when both names are empty, and "No Name" is
// the last resort.
INSTANTIATE_TEST_SUITE_P(
    Cases, FullNameTest,
    ::testing::Values(NameCase{"Ana", "L", "", "Ana L"}, NameCase{"Ana", "Lopez", "", "Ana L"},
                      NameCase{"", "Lopez", "", "Lopez"}, NameCase{"Ana", "", "", "Ana"},
                      NameCase{"", "", "Lo", "Lo"}, NameCase{"", "", "", "No Name"}));

TEST(FullName, AbsentFieldsBehaveLikeEmpty) {
    // A default-constructed person has absent fields, while initWithSurveyID fills them with empty
    // text; both must lead to the same display name.
    OrvoPerson p;
    EXPECT_EQ(p.fullName(), "No Name");
    p.last_name = "Berg";
    EXPECT_EQ(p.fullName(), "Berg");
}

// Member pointers let one loop visit the fields that decide validity. A new field that should
// count has to be added here to be covered.
const OptionalText OrvoPerson::*const kNineFields[] = {&OrvoPerson::first_name,
                                                       &OrvoPerson::last_name,
                                                       &OrvoPerson::age,
                                                       &OrvoPerson::gender,
                                                       &OrvoPerson::relationship_length,
                                                       &OrvoPerson::relationship_type,
                                                       &OrvoPerson::ethnicity,
                                                       &OrvoPerson::tattoos,
                                                       &OrvoPerson::nicknames};

TEST(Person, InitWithSurveyIdGivesEmptyTextAndIsInvalidUntilAFieldIsFilled) {
    auto p = OrvoPerson::initWithSurveyID("9");
    EXPECT_EQ(p->surveyID, "9");
    EXPECT_FALSE(p->_id);
    EXPECT_EQ(p->position, 0);
    for (auto field : kNineFields)
        EXPECT_EQ((*p).*field, std::string());
    EXPECT_FALSE(p->isValidPerson());
    p->_id = "4";
    p->position = 3;
    EXPECT_FALSE(p->isValidPerson()); // identifier and position do not count
    for (auto field : kNineFields) {
        // A fresh copy for each field keeps the others empty, which proves that any one of the
        // nine is enough by itself.
        OrvoPerson copy = *p;
        // The pointers are to const members, hence the cast; writing through it is well defined
        // because the copy itself is not const.
        const_cast<OptionalText&>(copy.*field) = "x";
        EXPECT_TRUE(copy.isValidPerson());
    }
}

TEST(Person, ResponsesAreWhatWasSetAndChangeInPlace) {
    OrvoPerson stored;
    stored._id = "7"; // a record never reads the store: nothing set, nothing there
    EXPECT_FALSE(stored.hasLoadedCustomHeadingResponses());
    EXPECT_TRUE(stored.customHeadingResponses().empty());

    auto r = std::make_shared<OrvoCustomHeadingResponse>();
    r->response = "North High";
    stored.setCustomHeadingResponses({{"2", r}});
    EXPECT_EQ(stored.customHeadingResponses().at("2")->response, "North High");
    stored.customHeadingResponses().erase("2");
    EXPECT_TRUE(stored.customHeadingResponses().empty()); // the same map, changed in place
}

TEST(Question, InitializersCopyFromPromptAndPerson) {
    OrvoPrompt prompt;
    prompt.prompt = "Who do you trust?";
    prompt._id = "12";
    prompt.position = 4;
    auto q = OrvoQuestion::initPromptQuestion(prompt);
    EXPECT_EQ(q->prompt, "Who do you trust?");
    EXPECT_EQ(q->promptID, "12");
    EXPECT_EQ(q->position, 4);
    // Only the source's own identifier is filled in: a question made from a prompt has a promptID
    // and no personID.
    EXPECT_FALSE(q->personID);

    auto person = OrvoPerson::initWithSurveyID("1");
    person->first_name = "Ana";
    person->last_name = "Lopez";
    person->_id = "3";
    auto pq = OrvoQuestion::initPersonQuestion(*person);
    // The text embeds the display name, so "Lopez" appears as its initial.
    EXPECT_EQ(pq->prompt, "Who does Ana L know?");
    EXPECT_EQ(pq->personID, "3");
    EXPECT_EQ(pq->position, 0);
    EXPECT_FALSE(pq->answered);
    EXPECT_EQ(pq->answerType, AnswerTypePeople);
    person->first_name = "Bea";
    EXPECT_EQ(pq->prompt, "Who does Ana L know?"); // fixed when made
}

TEST(CustomHeading, ResponseTypeFromTypeWord) {
    // Case is ignored but the word is not trimmed: "TIME" matches, while " text" and "text\r" fall
    // through to the same type as an unknown or absent word.
    const std::vector<std::pair<OptionalText, ResponseType>> cases = {
        {"text", ResponseTypeText},
        {"Date", ResponseTypeDateTime},
        {"TIME", ResponseTypeDateTime},
        {"race", ResponseTypeRace},
        {"Sex", ResponseTypeGender},
        {"gender", ResponseTypeGender},
        {"relationship", ResponseTypeRelationship},
        {" text", ResponseTypeOther},
        {"text\r", ResponseTypeOther},
        {"colour", ResponseTypeOther},
        {std::nullopt, ResponseTypeOther}};
    for (const auto& [word, type] : cases)
        EXPECT_EQ(OrvoCustomHeading::getResponseTypeFromType(word), type)
            << word.value_or("(absent)");
}
