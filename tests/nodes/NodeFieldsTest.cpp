// The node field vocabulary, the insertion rules, the step columns and the column rectangles.
#include "nodes/NodeFields.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillbay;

namespace {

// One tap on a choice: the text in the field before it, the title tapped, and the whole text
// expected afterwards, not just the part inserted.
struct RuleCase {
    InsertionRule rule;
    std::string current;
    std::string item;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// RuleCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << "'" << c.current << "' + \"" << c.item << "\" -> '" << c.expected << "'";
}

// Shared by the three suites below, one for each rule, so a new rule needs only another list of
// cases.
class InsertionRuleTest : public ::testing::TestWithParam<RuleCase> {};

// Builds a heading in memory without storing it, so the caller picks the identifier; the tests use
// both numeric text such as "17" and plain labels such as "h0".
OrvoCustomHeadingPtr heading(const std::string& id, int type, const std::string& title = "T") {
    auto h = std::make_shared<OrvoCustomHeading>();
    h->_id = id;
    h->responseType = type;
    h->headingTitle = title;
    h->responsePrompt = "Enter " + title;
    return h;
}

} // namespace

TEST_P(InsertionRuleTest, GivesTheNewFieldText) {
    const RuleCase& c = GetParam();
    EXPECT_EQ(insertChoice(c.rule, c.current, c.item), c.expected);
}

// The rule reads a leading number, drops whatever follows it, and writes it with two decimals and
// the tapped unit. "2.00 Weeks" with Months therefore becomes "2.00 Months": a second tap swaps
// the unit and keeps the amount. Text with no leading number counts as 1. The singular has a small
// tolerance around 1, wide enough for 1.00004 but not for 1.0002, and -1 stays plural. Leading
// white space is skipped, including the no-break space; its literal is split because the hex
// escape would otherwise take in the digit 5.
INSTANTIATE_TEST_SUITE_P(
    Quantity, InsertionRuleTest,
    ::testing::Values(RuleCase{InsertionRule::Quantity, "3", "Weeks", "3.00 Weeks"},
                      RuleCase{InsertionRule::Quantity, "", "Years", "1.00 Year"},
                      RuleCase{InsertionRule::Quantity, "", "Weeks", "1.00 Week"},
                      RuleCase{InsertionRule::Quantity, "2.00 Weeks", "Months", "2.00 Months"},
                      RuleCase{InsertionRule::Quantity, "1", "Days", "1.00 Day"},
                      // The singular test uses the number read, not its two-decimal text.
                      RuleCase{InsertionRule::Quantity, "1.00004", "Days", "1.00 Day"},
                      RuleCase{InsertionRule::Quantity, "1.0002", "Days", "1.00 Days"},
                      RuleCase{InsertionRule::Quantity, "0.9998", "Days", "1.00 Days"},
                      RuleCase{InsertionRule::Quantity, "0.5", "Days", "0.50 Days"},
                      RuleCase{InsertionRule::Quantity, "-1", "Years", "-1.00 Years"},
                      RuleCase{InsertionRule::Quantity, "abc", "Months", "1.00 Month"},
                      RuleCase{InsertionRule::Quantity, "12 years old", "Years", "12.00 Years"},
                      RuleCase{InsertionRule::Quantity, " \n\t 4", "Months", "4.00 Months"},
                      RuleCase{InsertionRule::Quantity,
                               "\xC2\xA0"
                               "5",
                               "Days", "5.00 Days"},
                      RuleCase{InsertionRule::Quantity, "+2.5", "Years", "2.50 Years"},
                      RuleCase{InsertionRule::Quantity, ".5", "Weeks", "0.50 Weeks"},
                      RuleCase{InsertionRule::Quantity, "7.", "Weeks", "7.00 Weeks"},
                      RuleCase{InsertionRule::Quantity, "2e1", "Days", "20.00 Days"},
                      RuleCase{InsertionRule::Quantity, "1e-5", "Days", "0.00 Days"},
                      RuleCase{InsertionRule::Quantity, "3e", "Days",
                               "3.00 Days"}, // no exponent digits
                      RuleCase{InsertionRule::Quantity, "2.346", "Years", "2.35 Years"},
                      RuleCase{InsertionRule::Quantity, "-", "Days", "1.00 Day"},
                      RuleCase{InsertionRule::Quantity, ".", "Days", "1.00 Day"},
                      RuleCase{InsertionRule::Quantity, "x3", "Days", "1.00 Day"}));

// The item goes after the existing text with one space between, and with no space when the field
// is empty. Nothing checks for repeats, so tapping Parent twice gives "Parent Parent", and a
// qualifier lands after the relation in the order of the taps.
INSTANTIATE_TEST_SUITE_P(
    Append, InsertionRuleTest,
    ::testing::Values(RuleCase{InsertionRule::Append, "", "Parent", "Parent"},
                      RuleCase{InsertionRule::Append, "Parent", "Biological", "Parent Biological"},
                      RuleCase{InsertionRule::Append, "Parent", "Step", "Parent Step"},
                      RuleCase{InsertionRule::Append, "Parent", "Parent", "Parent Parent"},
                      RuleCase{InsertionRule::Append, "friend", "Step", "friend Step"}));

// The current text plays no part in the result, so tapping the title already shown leaves the
// field the same.
INSTANTIATE_TEST_SUITE_P(
    Replace, InsertionRuleTest,
    ::testing::Values(RuleCase{InsertionRule::Replace, "Male", "Female", "Female"},
                      RuleCase{InsertionRule::Replace, "", "Mixed", "Mixed"},
                      RuleCase{InsertionRule::Replace, "White", "White", "White"}));

TEST(QuantityRule, IgnoresTheProcessLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the pointer from setlocale refers to storage that a later call may
    // overwrite.
    const std::string saved = previous ? previous : "C";
    // A locale with a decimal comma, where the machine has one.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE")) {
        // Parsing or printing that followed the locale would fail here: with a decimal comma,
        // reading "2.5" stops at the point and yields 2, and the output would carry a comma.
        EXPECT_EQ(quantityRule("2.5", "Weeks"), "2.50 Weeks");
    }
    // The locale belongs to the whole process, so it is put back before any later test runs.
    std::setlocale(LC_NUMERIC, saved.c_str());
    // Repeated outside the branch so that the test still checks the rule on a machine without a
    // German locale.
    EXPECT_EQ(quantityRule("2.5", "Weeks"), "2.50 Weeks");
}

TEST(QuantityRule, ReadsOverflowingNumbersAsAScannerDoes) {
    // Too large a number becomes infinity and too small a one becomes zero; neither counts as
    // unreadable. No value is returned only when no digits come before the exponent, as in "" and
    // "e5".
    EXPECT_TRUE(std::isinf(*scanDouble("1e999")));
    EXPECT_EQ(*scanDouble("1e-999"), 0.0);
    EXPECT_FALSE(scanDouble("").has_value());
    EXPECT_FALSE(scanDouble("e5").has_value());
}

TEST(NodeFields, StandardFieldsHaveTheirTitlesPromptsKeyboardsAndChoices) {
    struct Row {
        int type;
        const char* title;
        // Optional because the row number column has no prompt, which must come back as absent and
        // not as empty text.
        OptionalText prompt;
        KeyboardType keyboard;
        std::vector<std::string> choices;
        std::vector<std::string> qualifiers;
        InsertionRule rule;
    };
    // Keyboard, choices and rule have to fit together: the two fields with unit choices use the
    // number pad and the quantity rule, and relationship type, the only one with qualifiers,
    // appends so that a qualifier can follow the relation. The rest replace the text.
    const std::vector<Row> rows{
        {FieldTypeRowNumber,
         "#",
         std::nullopt,
         KeyboardType::Default,
         {},
         {},
         InsertionRule::Replace},
        {FieldTypeFirstName,
         "First Name",
         "Enter First Name",
         KeyboardType::Default,
         {},
         {},
         InsertionRule::Replace},
        {FieldTypeLastName,
         "Last Name",
         "Enter Last Name",
         KeyboardType::Default,
         {},
         {},
         InsertionRule::Replace},
        {FieldTypeGender,
         "Gender",
         "Enter Gender",
         KeyboardType::Default,
         {"Male", "Female", "Male to Female", "Female to Male"},
         {},
         InsertionRule::Replace},
        {FieldTypeAge,
         "Person's Age",
         "Enter Age",
         KeyboardType::NumberPad,
         {"Days", "Weeks", "Months", "Years"},
         {},
         InsertionRule::Quantity},
        {FieldTypeRelationshipType,
         "Relationship Type",
         "Enter Relationship Type",
         KeyboardType::Default,
         {"Parent", "Sibling", "Cousin", "Aunt/Uncle", "Grandparent", "Child"},
         {"Biological", "Step", "Adoptive", "Foster", "God", "Street"},
         InsertionRule::Append},
        {FieldTypeRelationshipLength,
         "Relationship Length",
         "Enter Relationship Length",
         KeyboardType::NumberPad,
         {"Days", "Weeks", "Months", "Years"},
         {},
         InsertionRule::Quantity},
        {FieldTypeEthnicity,
         "Ethnicity",
         "Enter Ethnicity",
         KeyboardType::Default,
         {"Black", "White", "Latino", "Asian", "Native American", "Pacific Islander", "Mixed"},
         {},
         InsertionRule::Replace},
        {FieldTypeTattoos,
         "All Known Tattoos",
         "Enter Tattoos",
         KeyboardType::Default,
         {},
         {},
         InsertionRule::Replace},
        {FieldTypeNicknames,
         "Nicknames",
         "Enter Nicknames",
         KeyboardType::Default,
         {},
         {},
         InsertionRule::Replace},
    };
    for (const Row& r : rows) {
        // Adds the type number to any failure message inside the loop, since the checks themselves
        // do not show which row they belong to.
        SCOPED_TRACE(r.type);
        EXPECT_EQ(titleForType(r.type), OptionalText(r.title));
        EXPECT_EQ(promptForPersonDataInputCellFieldType(r.type), r.prompt);
        EXPECT_EQ(keyboardTypeForPersonDataInputCellFieldType(r.type), r.keyboard);
        const Choices choices = choicesForPersonDataInputCellFieldType(r.type);
        EXPECT_EQ(choices.items, r.choices);
        EXPECT_EQ(choices.qualifiers, r.qualifiers);
        EXPECT_EQ(insertionRuleForPersonDataInputCellFieldType(r.type), r.rule);
        EXPECT_EQ(textSpellCheckingTypeForType(r.type), SpellCheckingType::No);
    }
    // An unknown type yields absent text or empty choices instead of an error. The values -1 and
    // 10 sit just outside the range 0 to 9 that the loop below walks.
    for (int outside : {-1, 10, 99}) {
        EXPECT_FALSE(titleForType(outside));
        EXPECT_FALSE(promptForPersonDataInputCellFieldType(outside));
        EXPECT_TRUE(choicesForPersonDataInputCellFieldType(outside).items.empty());
    }
    // The custom-heading screen knows only the types it shows.
    for (int type = 0; type < 10; ++type) {
        // These are six types, as many as the columns customStepColumns gives for step 1.
        const bool shown = type <= 4 || type == 9;
        EXPECT_EQ(customScreenTitleForType(type).has_value(), shown) << type;
    }
}

TEST(NodeFields, CustomHeadingsFollowTheirResponseType) {
    struct Row {
        int type;
        KeyboardType keyboard;
        std::vector<std::string> choices;
        // Only the presence of qualifiers is compared here, not their words.
        bool qualifiers;
        InsertionRule rule;
    };
    // The expected lists come from the library's own functions, so this table checks which list a
    // type is given, not what the list contains. Type 42 stands for an unknown number and must
    // behave like plain text: default keyboard, no choices, and the new text replaces the old.
    const std::vector<Row> rows{
        {ResponseTypeText, KeyboardType::Default, {}, false, InsertionRule::Replace},
        {ResponseTypeDateTime, KeyboardType::NumberPad, lengthUnits(), false,
         InsertionRule::Quantity},
        {ResponseTypeRace, KeyboardType::Default, ethnicityList(), false, InsertionRule::Replace},
        {ResponseTypeGender, KeyboardType::Default, genderList(), false, InsertionRule::Replace},
        {ResponseTypeRelationship, KeyboardType::Default, relationshipList(), true,
         InsertionRule::Append},
        {ResponseTypeOther, KeyboardType::Default, {}, false, InsertionRule::Replace},
        {42, KeyboardType::Default, {}, false, InsertionRule::Replace},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        EXPECT_EQ(keyboardTypeForCustomHeadingType(r.type), r.keyboard);
        const Choices choices = choicesForCustomHeadingType(r.type);
        EXPECT_EQ(choices.items, r.choices);
        EXPECT_EQ(choices.hasQualifiers(), r.qualifiers);
        EXPECT_EQ(insertionRuleForCustomHeadingType(r.type), r.rule);
    }
}

TEST(NodeFields, ValuesAndWriteBackOfStandardFields) {
    auto person = OrvoPerson::initWithSurveyID(std::string("3"));
    // The number comes from the zero-based row argument plus one, not from the person: row 41
    // shows "42".
    EXPECT_EQ(valueForFieldOfType(FieldTypeRowNumber, *person, 0), OptionalText("1"));
    EXPECT_EQ(valueForFieldOfType(FieldTypeRowNumber, *person, 41), OptionalText("42"));
    EXPECT_EQ(valueForFieldOfType(FieldTypeFirstName, *person, 0), OptionalText(""));
    EXPECT_FALSE(valueForFieldOfType(10, *person, 0));

    // Pairs each type with the member it must reach, so the loop can look at the record directly
    // instead of relying on the getter alone.
    const std::vector<std::pair<int, OptionalText OrvoPerson::*>> properties{
        {FieldTypeFirstName, &OrvoPerson::first_name},
        {FieldTypeLastName, &OrvoPerson::last_name},
        {FieldTypeGender, &OrvoPerson::gender},
        {FieldTypeAge, &OrvoPerson::age},
        {FieldTypeRelationshipType, &OrvoPerson::relationship_type},
        {FieldTypeRelationshipLength, &OrvoPerson::relationship_length},
        {FieldTypeEthnicity, &OrvoPerson::ethnicity},
        {FieldTypeTattoos, &OrvoPerson::tattoos},
        {FieldTypeNicknames, &OrvoPerson::nicknames},
    };
    for (const auto& [type, property] : properties) {
        // The value contains the type number, so a type wired to the wrong member is noticed.
        // Checking the member as well as the getter matters, because a setter and getter that
        // shared the same wrong member would still agree with each other.
        setValueForFieldOfType(type, *person, "v" + std::to_string(type));
        EXPECT_EQ((*person).*property, OptionalText("v" + std::to_string(type))) << type;
        EXPECT_EQ(valueForFieldOfType(type, *person, 0), OptionalText("v" + std::to_string(type)));
    }
    // Text typed in words is kept as typed; empty text is written too.
    setValueForFieldOfType(FieldTypeAge, *person, "about forty");
    EXPECT_EQ(person->age, OptionalText("about forty"));
    setValueForFieldOfType(FieldTypeAge, *person, "");
    EXPECT_EQ(person->age, OptionalText(""));
    const OrvoPerson before = *person;
    // The row number is derived and cannot be written, and an unknown type has no member to write
    // to; both calls must leave the person alone.
    setValueForFieldOfType(FieldTypeRowNumber, *person, "7");
    setValueForFieldOfType(12, *person, "7");
    EXPECT_EQ(person->first_name, before.first_name);
    EXPECT_EQ(person->position, before.position);
}

TEST(NodeFields, HeadingResponsesAreMadeUnderTheHeadingIdentity) {
    auto person = OrvoPerson::initWithSurveyID(std::string("3"));
    auto h = heading("17", ResponseTypeText);
    // Absent, not empty: a heading never answered can be told from one whose answer was cleared,
    // which reads back as "" further down.
    EXPECT_FALSE(valueForCustomHeading(*h, *person));

    // A person never stored has no identity yet: peopleID 0 until the store gives one.
    setValueForCustomHeading(*h, *person, "blue");
    // A reference to the person's own map, so the later checks see what the following calls do to
    // it.
    auto& responses = person->customHeadingResponses();
    // Stops the test here if the entry is missing, before at() would throw.
    ASSERT_EQ(responses.count("17"), 1u);
    // Keeps a second pointer to the response, so a later check can tell an update of this object
    // from its replacement by a new one.
    auto response = responses.at("17");
    EXPECT_EQ(response->peopleID, 0);
    // The heading's identifier is text as the map key but a number inside the response: "17"
    // becomes 17.
    EXPECT_EQ(response->headingID, 17);
    EXPECT_EQ(response->response, OptionalText("blue"));
    EXPECT_EQ(valueForCustomHeading(*h, *person), OptionalText("blue"));

    // The same response object is updated later, with the person's identity once it has one.
    person->_id = "41";
    setValueForCustomHeading(*h, *person, "");
    // Compares pointers, not contents. A new response put under the same key would fail even if it
    // held the same text, and anyone holding the first object would miss the change.
    EXPECT_EQ(responses.at("17"), response);
    EXPECT_EQ(response->peopleID, 41);
    EXPECT_EQ(response->response, OptionalText(""));

    // Without an identifier the heading offers no key, so the write is dropped and the map keeps
    // its single entry.
    OrvoCustomHeading nameless;
    setValueForCustomHeading(nameless, *person, "x");
    EXPECT_EQ(responses.size(), 1u);
}

TEST(NodeFields, StandardStepColumns) {
    // Steps count from 1, and each opens with types 0, 1 and 2, so the person stays recognisable
    // on every screen. The remaining types 3 to 9 appear exactly once across the three steps;
    // moving one means changing two of these lists. Step numbers outside 1 to 3 give no list at
    // all.
    EXPECT_EQ(standardStepColumns(1), (std::vector<int>{0, 1, 2, 9, 8, 4}));
    EXPECT_EQ(standardStepColumns(2), (std::vector<int>{0, 1, 2, 7, 3}));
    EXPECT_EQ(standardStepColumns(3), (std::vector<int>{0, 1, 2, 6, 5}));
    EXPECT_FALSE(standardStepColumns(0));
    EXPECT_FALSE(standardStepColumns(4));
}

TEST(NodeFields, CustomStepsTakeTheHeadingsTwoAStepAndAnOddLastOneAlone) {
    // The count of steps is one for the standard fields plus one for each started pair of
    // headings: five headings give 1 + 3 = 4.
    struct Case {
        std::size_t n;
        int steps;
        std::vector<std::vector<std::string>> perStep; // heading ids from step 2 on
    };
    const std::vector<Case> cases{
        {0, 1, {}},
        {1, 2, {{"h0"}}},
        {2, 2, {{"h0", "h1"}}},
        {3, 3, {{"h0", "h1"}, {"h2"}}},
        {4, 3, {{"h0", "h1"}, {"h2", "h3"}}},
        {5, 4, {{"h0", "h1"}, {"h2", "h3"}, {"h4"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        HeadingList headings;
        for (std::size_t i = 0; i < c.n; ++i)
            headings.push_back(heading("h" + std::to_string(i), 0));
        // Both functions are checked against the same row, because the number of steps and the
        // split of the headings must agree or a heading would have no screen.
        EXPECT_EQ(numberOfCustomSteps(c.n), c.steps);
        // The first step takes no headings, whatever their number.
        EXPECT_EQ(customStepColumns(1, headings),
                  (PromptTypes{FieldTypeRowNumber, FieldTypeFirstName, FieldTypeLastName,
                               FieldTypeNicknames, FieldTypeAge, FieldTypeGender}));
        for (std::size_t s = 0; s < c.perStep.size(); ++s) {
            // Index 0 of perStep is step 2, hence the offset. With three headings, index 1 is step
            // 3, which shows h2 alone after the three fixed columns.
            const PromptTypes columns = customStepColumns(int(s) + 2, headings);
            // The size must hold before the columns are indexed below, so a mismatch ends the test
            // instead of reading past the end.
            ASSERT_EQ(columns.size(), 3 + c.perStep[s].size());
            EXPECT_EQ(columns[0], PromptType(FieldTypeRowNumber));
            EXPECT_EQ(columns[1], PromptType(FieldTypeFirstName));
            EXPECT_EQ(columns[2], PromptType(FieldTypeLastName));
            for (std::size_t i = 0; i < c.perStep[s].size(); ++i)
                EXPECT_EQ(headingOfColumn(columns[3 + i])->_id, OptionalText(c.perStep[s][i]));
        }
    }
    // A step beyond the last shows the names only.
    EXPECT_EQ(customStepColumns(3, {heading("a", 0)}).size(), 3u);
}

TEST(NodeFields, HeaderRectsShareTheWidthAfterTheRowNumber) {
    const HeaderRects five = headerRectsForColumnCount(5);
    ASSERT_EQ(five.size(), 5u);
    // The row number starts at 6 and is 26 wide, so the others begin at 32. The 992 left up to
    // 1024 is split among four columns of 248, giving 32, 280, 528 and 776.
    const std::vector<double> xs{6, 32, 280, 528, 776};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(five[i].x, xs[i]);
        EXPECT_DOUBLE_EQ(five[i].y, 6);
        EXPECT_DOUBLE_EQ(five[i].height, 22);
        EXPECT_DOUBLE_EQ(five[i].width, i == 0 ? 26 : 248);
    }
    // Five columns share the 992 here, 198.4 each.
    const HeaderRects six = headerRectsForColumnCount(6);
    for (std::size_t i = 1; i < 6; ++i)
        EXPECT_DOUBLE_EQ(six[i].width, 198.4);
    // A width of 198.4 has no exact binary form, so the right edge is compared with a small
    // tolerance.
    EXPECT_NEAR(six.back().right(), 1024, 1e-9);
    const HeaderRects four = headerRectsForColumnCount(4);
    // The share is not rounded to whole points: three columns get 330.67 each, and rounding would
    // leave the last edge short of or past 1024.
    EXPECT_DOUBLE_EQ(four[1].width, 992.0 / 3);

    // Fields reach from their title to the next; the last is as wide as its title.
    EXPECT_EQ(fieldFrameForColumn(five, 0), (HeaderRect{6, 0, 26, 28}));
    EXPECT_EQ(fieldFrameForColumn(five, 4), (HeaderRect{776, 0, 248, 28}));
    // Titles with a gap between them show that a field's width runs to the start of the next
    // title: from 10 to 50 is 40, although the title is only 20 wide. The field's y of 0 and
    // height of 28 do not follow the title's 6 and 22.
    HeaderRects gapped{{10, 6, 20, 22}, {50, 6, 30, 22}};
    EXPECT_EQ(fieldFrameForColumn(gapped, 0), (HeaderRect{10, 0, 40, 28}));
    EXPECT_EQ(fieldFrameForColumn(gapped, 1), (HeaderRect{50, 0, 30, 28}));
    // No columns must give an empty list, with no division by a column count of zero or less.
    EXPECT_TRUE(headerRectsForColumnCount(0).empty());
}

TEST(NodeFields, FocusMovesOneColumnWithoutWrapping) {
    EXPECT_EQ(moveLeftTarget(3), 2);
    EXPECT_EQ(moveLeftTarget(1), 0); // the row number, which refuses the focus
    EXPECT_EQ(moveLeftTarget(0), 0);
    // The second argument is the number of columns, so with 6 the last index is 5: focus moves
    // from 3 to 4, but at 5 it stays where it is.
    EXPECT_EQ(moveRightTarget(3, 6), 4);
    EXPECT_EQ(moveRightTarget(5, 6), 5);
}
