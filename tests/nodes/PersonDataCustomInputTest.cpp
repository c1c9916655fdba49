// The custom-heading node entry screen, on real widgets.
#include "NodeEntryFixture.h"

#include "ui/nodes/PersonDataCustomInputViewController.h"
#include "ui/platform/ProgressOverlay.h"

using namespace quillbay;
using namespace quillbay::test;

namespace {

// Every test here builds its own question set, because the number of entry steps and the columns
// after the first step follow from that set's headings.
class CustomEntry : public NodeEntryTest {
protected:
    // A survey of a question set with these headings, and its first entry step.
    PersonDataCustomInputViewController*
    open(const std::vector<std::pair<std::string, int>>& headings) {
        // The set comes first because the survey is made for it, and both must exist before the
        // screen is pushed, since its title already shows the number of steps.
        const OptionalText setID = makeQuestionSet(headings);
        makeSurvey(setID);
        return push(new PersonDataCustomInputViewController);
    }

    // Waits for a custom entry screen on top, then checks that it is not the one just left. The
    // check does not stop the test, so the screen found is returned either way.
    PersonDataCustomInputViewController* next(NodeEntryViewController* screen) {
        tapRightButton(screen);
        auto* shown = waitForTop<PersonDataCustomInputViewController>();
        EXPECT_NE(shown, screen);
        return shown;
    }

    // The column is the table's index, with the row number at 0 and the names at 1 and 2, so the
    // first heading of a step is column 3. It must be a heading column of a stored set, since both
    // the heading and its identity are taken without a test. The cast only satisfies model();
    // nothing is changed.
    std::string headingID(const NodeEntryViewController* screen, int column) {
        return headingOfColumn(model(const_cast<NodeEntryViewController*>(screen))
                                   ->columns()[std::size_t(column)])
            ->_id.value();
    }
};

// Keeps the labels' order, so one comparison of lists checks the number, the order and the wording
// of the titles.
QStringList labelTexts(NodeEntryViewController* screen) {
    QStringList texts;
    for (QLabel* label : titleLabels(screen))
        texts << label->text();
    return texts;
}

} // namespace

TEST_F(CustomEntry, ASetWithoutHeadingsHasOneStepWhoseDoneGenerates) {
    auto* screen = open({});
    EXPECT_EQ(screen->title(), "Enter Social Nodes (1/1)");
    EXPECT_EQ(nextButton(screen)->title(), "Done");
    // Counting instead of searching makes a second logging of the step count fail the test.
    EXPECT_EQ(logs.count("Number of screns: 1"), 1u);
    EXPECT_EQ(labelTexts(screen),
              QStringList({"#", "First Name", "Last Name", "Nicknames", "Person's Age", "Gender"}));
    // The row number takes 32 of the 1024 pixels, and five columns share the other 992: 198.4
    // each. A label has whole pixels, hence the tolerance of 1.
    EXPECT_NEAR(titleLabels(screen)[1]->width(), 198.4, 1);
    focus(screen, 0, 1);
    QTest::keyClicks(focusedField(), "Ann");
    // The name is still being typed here, so the question about Ann below proves that Done ends
    // the editing before it generates.
    nextButton(screen)->trigger();
    EXPECT_EQ(ProgressOverlay::text(), "Generating Survey...");
    ASSERT_TRUE(waitUntil([&] { return surveyAppearances == 1; }));
    ASSERT_EQ(dc.questions()->size(), 1u);
    EXPECT_EQ(dc.questions()->front()->prompt, OptionalText("Who does Ann know?"));
}

// Headings come two to a step after the standard first step: three headings give 1 + 2 = 3 steps,
// and the last one holds the third heading alone.
TEST_F(CustomEntry, ThreeHeadingsGiveTwoHeadingStepsTheLastWithOneHeading) {
    auto* step1 = open({{"Hair", ResponseTypeText},
                        {"Known for", ResponseTypeDateTime},
                        {"Kin", ResponseTypeRelationship}});
    EXPECT_EQ(step1->title(), "Enter Social Nodes (1/3)");
    EXPECT_EQ(nextButton(step1)->title(), "Next");
    EXPECT_TRUE(logs.contains("Number of prompts: 3"));
    EXPECT_EQ(logs.count("Number of screns: 3"), 1u);

    auto* step2 = next(step1);
    EXPECT_EQ(step2->step(), 2);
    EXPECT_EQ(step2->title(), "Enter Social Nodes (2/3)");
    EXPECT_EQ(labelTexts(step2),
              QStringList({"#", "First Name", "Last Name", "Hair", "Known for"}));
    // Four columns share 992 pixels, which is exactly 248 each, so no tolerance is needed.
    EXPECT_EQ(titleLabels(step2)[3]->width(), 248);
    EXPECT_EQ(placeholder(step2, 0, 3), "Enter Hair");
    // A heading of the date type takes digits and offers the length units, by quantity.
    NodeTextField* known = focus(step2, 0, 4);
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known->placeholderText(), "Enter Known for");
    EXPECT_TRUE(known->inputMethodHints() & Qt::ImhDigitsOnly);
    // The unit is tapped on an empty field first, which counts as a quantity of one and gives the
    // singular. With 3 in the field, the same tap gives two decimals and the plural.
    tapBarButton("MonthsBarButton");
    EXPECT_EQ(known->text(), "1.00 Month");
    known->setText("3");
    tapBarButton("MonthsBarButton");
    EXPECT_EQ(known->text(), "3.00 Months");

    auto* step3 = next(step2);
    EXPECT_EQ(step3->title(), "Enter Social Nodes (3/3)");
    EXPECT_EQ(nextButton(step3)->title(), "Done");
    EXPECT_EQ(labelTexts(step3), QStringList({"#", "First Name", "Last Name", "Kin"}));
    EXPECT_NEAR(titleLabels(step3)[3]->width(), 992.0 / 3, 1);
    NodeTextField* kin = focus(step3, 0, 3);
    ASSERT_NE(kin, nullptr);
    // Two rows of 50 pixels: a relationship heading gets the qualifiers as well as the main
    // choices.
    EXPECT_EQ(dockedBar()->height(), 100);
    tapBarButton("ParentBarButton");
    // The second choice is appended after a space; it does not replace the first.
    tapBarButton("StepBarButton");
    EXPECT_EQ(kin->text(), "Parent Step");

    // A tap on a heading's title focuses its field in the first row.
    tap(titleLabels(step3)[1]);
    EXPECT_NE(focusedAt(step3, 0, 1), nullptr);
    // The tap on the other title ended the editing of this field, so the text now comes from the
    // stored answer.
    EXPECT_EQ(text(step3, 0, 3), "Parent Step");
    tap(titleLabels(step3)[3]);
    EXPECT_NE(focusedAt(step3, 0, 3), nullptr);
}

TEST_F(CustomEntry, OtherAndUnknownHeadingTypesGetTheDefaultKeyboardAndArrowsOnly) {
    // The 9 stands for a type the screen has no case for; it must behave like the plain type
    // beside it.
    auto* step1 = open({{"Notes", ResponseTypeOther}, {"Odd", 9}});
    auto* step2 = next(step1);
    for (int column : {3, 4}) {
        NodeTextField* f = focus(step2, 0, column);
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(f->inputMethodHints() & Qt::ImhDigitsOnly);
        ASSERT_NE(dockedBar(), nullptr);
        // The bar exists but has no choices, which leaves the arrows in a single row of 50 pixels.
        EXPECT_TRUE(choiceTitles(dockedBar()).isEmpty());
        EXPECT_EQ(dockedBar()->height(), 50);
    }
}

TEST_F(CustomEntry, HeadingAnswersAreStoredUnderThePersonsIdentityAndShowAgain) {
    auto* step1 = open({{"Hair", ResponseTypeText},
                        {"Eyes", ResponseTypeText},
                        {"Kin", ResponseTypeRelationship}});
    focus(step1, 0, 1);
    QTest::keyClicks(focusedField(), "Ann");
    auto* step2 = next(step1);
    const OrvoPersonPtr ann = dc.people()->at(0);
    // Moving on to step 2 ended the editing of the name and stored Ann, so she has an identity
    // before her first answer refers to it.
    ASSERT_TRUE(ann->_id);

    focus(step2, 0, 3);
    QTest::keyClicks(focusedField(), "red");
    pressReturn(); // adds a person whose first entry is a heading answer
    ASSERT_EQ(dc.people()->size(), 2u);
    QTest::keyClicks(focusedField(), "grey");
    // Leaving the field is what stores "grey"; without this tap the database would be read too
    // early.
    tapCell(step2, 0, 4);

    const OrvoPersonPtr added = dc.people()->at(1);
    // The added person has no name, yet needs an identity as soon as an answer is stored under it.
    ASSERT_TRUE(added->_id);
    const std::string hair = headingID(step2, 3);
    for (const auto& [person, text] : {std::pair{ann, "red"}, std::pair{added, "grey"}}) {
        const ResponseMap stored = dc.database().getCustomResponsesForPerson(*person);
        ASSERT_EQ(stored.count(hair), 1u) << text;
        EXPECT_EQ(stored.at(hair)->response, OptionalText(text));
        // People and headings carry their identities as text, the stored response as numbers,
        // hence the conversions.
        EXPECT_EQ(stored.at(hair)->peopleID, std::stoi(*person->_id));
        EXPECT_EQ(stored.at(hair)->headingID, std::stoi(hair));
    }

    // Back from step 3, step 2 shows the answers again.
    auto* step3 = next(step2);
    tapBack();
    // Going back must uncover the same screen object, not build a new one.
    ASSERT_EQ(waitForTop<PersonDataCustomInputViewController>(), step2);
    (void)step3;
    EXPECT_EQ(text(step2, 0, 3), "red");
    EXPECT_EQ(text(step2, 1, 3), "grey");
}

TEST_F(CustomEntry, APersonWithOnlyHeadingAnswersIsDroppedAtGeneration) {
    auto* step1 = open({{"Hair", ResponseTypeText}});
    focus(step1, 0, 1);
    QTest::keyClicks(focusedField(), "Ann");
    auto* step2 = next(step1);
    // One heading gives 1 + 1 = 2 steps, so this step is already the last.
    EXPECT_EQ(nextButton(step2)->title(), "Done");
    EXPECT_EQ(labelTexts(step2), QStringList({"#", "First Name", "Last Name", "Hair"}));
    focus(step2, 0, 3);
    // Return in the only row adds a second person and keeps the column, so "long" becomes that
    // person's sole entry.
    pressReturn();
    QTest::keyClicks(focusedField(), "long");
    tapRightButton(step2);
    ASSERT_TRUE(waitUntil([&] { return surveyAppearances == 1; }));
    // A heading answer alone does not keep a person: of the two rows only Ann's is left, and only
    // she gets a question.
    ASSERT_EQ(dc.people()->size(), 1u);
    EXPECT_EQ(dc.people()->front()->first_name, OptionalText("Ann"));
    ASSERT_EQ(dc.questions()->size(), 1u);
}

// Titles are shown as the set gives them, markup and brackets included; a prompt wider than its
// column is readable whole in the column's tooltip and, while its field holds the focus, on the
// prompt line under the titles.
TEST_F(CustomEntry, HeadingTitlesArePlainTextAndPromptsAreReadableInFull) {
    const std::string longTitle = "What do you call this person when you talk about them";
    auto* step1 = open({{"<b>Hair</b>", ResponseTypeText},
                        {"Contact <phone>", ResponseTypeText},
                        {longTitle, ResponseTypeText}});
    auto* step2 = next(step1);
    EXPECT_EQ(labelTexts(step2),
              QStringList({"#", "First Name", "Last Name", "<b>Hair</b>", "Contact <phone>"}));
    // A QLabel left to detect the format would show the first heading in bold. Its text() returns
    // the raw string either way, so the format has to be checked as well.
    for (QLabel* label : titleLabels(step2))
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(titleLabels(step2)[4]->toolTip(), "Contact <phone>\nEnter Contact <phone>");
    auto* promptLine = step2->findChild<QLabel*>("columnPromptLabel");
    ASSERT_NE(promptLine, nullptr);
    EXPECT_FALSE(promptLine->isVisible());
    focus(step2, 0, 4);
    EXPECT_TRUE(promptLine->isVisible());
    EXPECT_EQ(promptLine->text(), "Enter Contact <phone>");
    EXPECT_EQ(promptLine->textFormat(), Qt::PlainText);
    focus(step2, 0, 1); // a standard column has no heading prompt
    EXPECT_FALSE(promptLine->isVisible());

    // A prompt that the field cuts.
    auto* screen = next(step2);
    const QString prompt = QString::fromStdString("Enter " + longTitle);
    NodeTextField* field = focus(screen, 0, 3);
    ASSERT_NE(field, nullptr);
    // Makes sure the test's premise holds: with a prompt that fitted, the checks below would prove
    // nothing.
    EXPECT_GT(field->fontMetrics().horizontalAdvance(prompt), field->width()); // cut in the field
    EXPECT_EQ(field->toolTip(), prompt);
    // The model gives the prompt too, for cells that are only painted and have no field.
    EXPECT_EQ(model(screen)->index(0, 3).data(Qt::ToolTipRole).toString(), prompt);
    EXPECT_TRUE(titleLabels(screen)[3]->toolTip().contains(prompt));
    auto* line = screen->findChild<QLabel*>("columnPromptLabel");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), prompt);
    EXPECT_GE(line->width(), line->fontMetrics().horizontalAdvance(prompt));
    // Together with the width above, this rules out a line that is wide enough only because it
    // runs off the screen.
    EXPECT_TRUE(screen->rect().contains(line->mapTo(screen, line->rect().bottomRight())));
}
