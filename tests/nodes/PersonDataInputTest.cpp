// The entry row and the standard node entry screen, on real widgets.
#include "NodeEntryFixture.h"

#include "ui/answering/SurveyViewController.h"
#include "ui/nodes/PersonDataInputViewController.h"
#include "ui/platform/Keyboard.h"
#include "ui/platform/ProgressOverlay.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <array>

using namespace quillbay;
using namespace quillbay::test;

namespace {

// Tests add their people before open(), so that the screen finds them when it is shown. With none
// added, the screen starts with a person of its own.
class StandardEntry : public NodeEntryTest {
protected:
    // The step is set before the push, so the screen already has its columns when it is shown.
    // Step 1 is left unset, which makes these tests cover the default too. The model tester is a
    // child of the screen and is destroyed with it.
    PersonDataInputViewController* open(int step = 1) {
        auto* screen = new PersonDataInputViewController;
        if (step != 1)
            screen->setStep(step);
        // Qt's checks of the model's contract run along; a breach ends the test program.
        new QAbstractItemModelTester(model(screen),
                                     QAbstractItemModelTester::FailureReportingMode::Fatal, screen);
        return push(screen);
    }
};

QStringList labelTexts(NodeEntryViewController* screen) {
    QStringList texts;
    for (QLabel* label : titleLabels(screen))
        texts << label->text();
    return texts;
}

// The positions are relative to the labels' parent, and the tests compare them with field
// positions in the table, which works because both start at the same left edge.
QList<int> labelXs(NodeEntryViewController* screen) {
    QList<int> xs;
    for (QLabel* label : titleLabels(screen))
        xs << label->x();
    return xs;
}

} // namespace

TEST_F(StandardEntry, StepOneStartsWithOneEmptyNumberedRowThatIsStoredOnlyWhenEditingEnds) {
    auto* screen = open();
    // No person was added by the test, so this one comes from opening the screen. It exists in
    // memory only, as the empty store further down shows.
    ASSERT_EQ(dc.people()->size(), 1u);
    EXPECT_EQ(screen->title(), "Enter Social Nodes (1/3)");
    EXPECT_EQ(nextButton(screen)->title(), "Next");
    EXPECT_EQ(nextButton(screen)->style(), BarButtonItem::Style::Done);

    PersonTableModel* rows = model(screen);
    ASSERT_EQ(rows->rowCount(), 1);
    ASSERT_EQ(rows->columnCount(), 6);
    EXPECT_EQ(text(screen, 0, 0), "1");
    EXPECT_FALSE(rows->flags(rows->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(placeholder(screen, 0, 1), "Enter First Name");
    EXPECT_EQ(placeholder(screen, 0, 3), "Enter Nicknames");
    EXPECT_EQ(placeholder(screen, 0, 4), "Enter Tattoos");
    EXPECT_EQ(placeholder(screen, 0, 5), "Enter Age");
    EXPECT_EQ(table(screen)->rowHeight(0), PersonTableView::kRowHeight);
    EXPECT_EQ(screen->findChild<QWidget*>("titleStrip")->height(),
              NodeEntryViewController::kHeaderHeight);
    // No field exists before one is tapped: the rows are painted.
    EXPECT_EQ(fieldCount(screen), 0);
    // The field covers the pixel rows 0 to 27, so the line under it lies at 28. At x = 5, left of
    // the first name column at 32, the same height is still white: the line does not reach the
    // left edge.
    const QImage rowPicture = table(screen)->viewport()->grab().toImage();
    EXPECT_EQ(rowPicture.pixelColor(500, 28), QColor(0xbe, 0xbe, 0xbe)); // the line under a row
    EXPECT_EQ(rowPicture.pixelColor(5, 28), QColor(Qt::white));

    // The row number never takes the focus, also not from a tap.
    tapCell(screen, 0, 0);
    EXPECT_EQ(focusedField(), nullptr);
    // Asks for the field directly, past the handling of taps, so that the refusal is shown to hold
    // for calls from code as well.
    table(screen)->editCell(0, 0);
    EXPECT_EQ(focusedField(), nullptr);
    EXPECT_EQ(fieldCount(screen), 0);

    EXPECT_TRUE(storedPeople().empty());
    NodeTextField* first = focus(screen, 0, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(storedPeople().empty()); // focus alone stores nothing
    QTest::keyClicks(focusedField(), "Ann");
    // A tap on the row number leaves the editing alone.
    tapCell(screen, 0, 0);
    EXPECT_EQ(focusedField(), first);
    EXPECT_TRUE(storedPeople().empty());
    // Moving to the last name ends the editing of the first name, and that is the moment the
    // person is stored.
    focus(screen, 0, 2);
    const PersonList stored = storedPeople();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->first_name, OptionalText("Ann"));
    // The identity given by the store must come back to the person in memory; otherwise a later
    // save could not find the stored one again.
    EXPECT_EQ(stored[0]->_id, dc.people()->front()->_id);
    EXPECT_EQ(text(screen, 0, 1), "Ann");
    // The old field is removed only when events are handled, so counting before this could still
    // find two.
    drainEvents();
    EXPECT_EQ(fieldCount(screen), 1); // the field that lost the focus is gone

    for (int column = 1; column < 6; ++column) {
        NodeTextField* f = focus(screen, 0, column);
        ASSERT_NE(f, nullptr) << column;
        // The tag is the column's index, which the arrow keys use as the start of their move.
        EXPECT_EQ(f->tag(), column);
        EXPECT_EQ(f->placeholderText(), placeholder(screen, 0, column));
        EXPECT_EQ(f->height(), 28);
        EXPECT_EQ(f->y(), 0);
        EXPECT_TRUE(f->inputMethodHints() & Qt::ImhNoPredictiveText);
        EXPECT_TRUE(f->inputMethodHints() & Qt::ImhNoAutoUppercase);
        EXPECT_TRUE(f->font().bold());
        EXPECT_EQ(f->font().pixelSize(), 16);
        // Which of the two fixed-width families is used may differ between machines, so either one
        // passes.
        EXPECT_TRUE(f->font().family() == "Courier New" || f->font().family() == "Liberation Mono");
        // The age takes digits from the pad, but nothing typed is refused.
        EXPECT_EQ(bool(f->inputMethodHints() & Qt::ImhDigitsOnly), column == 5);
        EXPECT_EQ(f->validator(), nullptr);
    }
}

TEST_F(StandardEntry, ColumnTitlesStandAtTheirRectanglesAndATapFocusesTheFirstRow) {
    auto* screen = open(2);
    EXPECT_EQ(screen->title(), "Enter Social Nodes (2/3)");
    EXPECT_EQ(labelTexts(screen),
              QStringList({"#", "First Name", "Last Name", "Ethnicity", "Gender"}));
    // Four columns share 1024 - 32 = 992 pixels, 248 each: 32, 280, 528 and 776, ending at 1024.
    // The row number's title is inset and stands at 6.
    EXPECT_EQ(labelXs(screen), QList<int>({6, 32, 280, 528, 776}));
    const QList<QLabel*> labels = titleLabels(screen);
    for (QLabel* label : labels) {
        EXPECT_EQ(label->y(), 6);
        EXPECT_EQ(label->height(), 22);
    }
    EXPECT_EQ(labels[2]->width(), 248);
    // The rectangle computed for the painted cell and the geometry of the real field must agree,
    // or the text would jump when a field opens.
    EXPECT_EQ(fieldRect(screen, 0, 3), QRect(528, 0, 248, 28));
    NodeTextField* ethnicity = focus(screen, 0, 3);
    ASSERT_NE(ethnicity, nullptr);
    EXPECT_EQ(ethnicity->geometry(), QRect(528, 0, 248, 28));

    tap(labels[4]);
    EXPECT_NE(focusedAt(screen, 0, 4), nullptr);
    // The focus is expected to stay where the tap before it put it, not merely to avoid column 0.
    tap(labels[0]); // "#" moves nothing
    EXPECT_NE(focusedAt(screen, 0, 4), nullptr);
}

TEST_F(StandardEntry, SixColumnsShareTheWidthAndTheLastStepSaysDone) {
    auto* step1 = open(1);
    EXPECT_EQ(labelTexts(step1), QStringList({"#", "First Name", "Last Name", "Nicknames",
                                              "All Known Tattoos", "Person's Age"}));
    // The computed rectangle keeps the fraction, 992 / 5 = 198.4, while the labels below can only
    // come within a pixel of it. The last title starts near 32 + 793.6 = 825.6.
    EXPECT_DOUBLE_EQ(table(step1)->fieldDelegate()->headerRects()[3].width, 198.4);
    EXPECT_NEAR(titleLabels(step1)[3]->width(), 198.4, 1);
    EXPECT_NEAR(titleLabels(step1)[5]->x(), 32 + 4 * 198.4, 1);
    // The fields stand under their titles.
    for (int column = 1; column < 6; ++column)
        EXPECT_EQ(fieldRect(step1, 0, column).x(), titleLabels(step1)[column]->x()) << column;

    // This screen is pushed on top of the first one; the step is set directly, without passing
    // through step 2.
    auto* step3 = open(3);
    EXPECT_EQ(step3->title(), "Enter Social Nodes (3/3)");
    EXPECT_EQ(nextButton(step3)->title(), "Done");
    EXPECT_EQ(labelTexts(step3), QStringList({"#", "First Name", "Last Name", "Relationship Length",
                                              "Relationship Type"}));
}

TEST_F(StandardEntry, ReturnInTheLastRowAddsAPersonAndKeepsTheColumn) {
    addPerson("Ann", "Lee");
    addPerson("Bo", "Ray");
    addPerson("Cy", "Tan");
    auto* screen = open();
    // Row 2 is the last of the three, the one place where Return adds a person.
    focus(screen, 2, 4);
    pressReturn();
    ASSERT_EQ(dc.people()->size(), 4u);
    EXPECT_EQ(model(screen)->rowCount(), 4);
    const OrvoPersonPtr added = dc.people()->back();
    // Positions count from 0 and the shown row number from 1, so the fourth person has position 3
    // and is shown as "4".
    EXPECT_EQ(added->position, 3);
    EXPECT_FALSE(added->_id); // not stored before one of its fields was edited
    ASSERT_NE(focusedAt(screen, 3, 4), nullptr);
    // The new field must belong to the new person, since a field writes into the person it was
    // made for.
    EXPECT_EQ(focusedField()->person(), added);
    EXPECT_EQ(text(screen, 3, 0), "4");
    // People are logged by first name and the initial of the last name. Return ended the editing
    // in Cy's row, which makes one save.
    EXPECT_EQ(saves("Cy T"), 1u);

    // The new row is the last now, and an empty last row adds one more all the same.
    pressReturn();
    ASSERT_EQ(dc.people()->size(), 5u);
    // The row left here was still empty, so adding does not depend on the last row having any
    // content.
    EXPECT_EQ(dc.people()->back()->position, 4);
    EXPECT_NE(focusedAt(screen, 4, 4), nullptr);

    // Anywhere else Return only moves down.
    focus(screen, 0, 1);
    pressReturn();
    EXPECT_EQ(dc.people()->size(), 5u);
    EXPECT_NE(focusedAt(screen, 1, 1), nullptr);
    EXPECT_EQ(saves("Ann L"), 1u);
}

TEST_F(StandardEntry, ReturnAfterManyRowsScrollsTheNewRowIntoViewAboveTheChoiceBar) {
    for (int i = 0; i < 30; ++i)
        addPerson("P" + std::to_string(i), "X");
    auto* screen = open();
    PersonTableView* table = NodeEntryTest::table(screen);
    // Puts the last row at the very bottom, where the bar is going to lie. A row added below it
    // would be hidden unless the table scrolled again.
    table->scrollToRowAtBottom(29);
    focus(screen, 29, 5); // the age: its bar is docked over the table's bottom
    pressReturn();
    ASSERT_EQ(dc.people()->size(), 31u);
    NodeTextField* f = focusedField();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f, focusedAt(screen, 30, 5));
    ASSERT_NE(dockedBar(), nullptr);
    // The field, the bar and the table have different parents, so all are compared in the window's
    // coordinates. The height is one past the field's last pixel, which is why it may equal the
    // bar's top.
    const int rowBottom = f->mapTo(window.get(), QPoint(0, f->height())).y();
    EXPECT_LE(rowBottom, dockedBar()->geometry().top());
    // The lower bound catches a table that scrolled too far and lost the row above its top edge.
    EXPECT_GE(rowBottom, table->viewport()->mapTo(window.get(), QPoint(0, 0)).y());
}

TEST_F(StandardEntry, ArrowsMoveOneColumnAndStopAtTheEnds) {
    addPerson("Ann", "Lee");
    auto* screen = open();
    focus(screen, 0, 5);
    tapBarButton("moveRightBarButton");
    EXPECT_NE(focusedAt(screen, 0, 5), nullptr); // no wrap-around
    EXPECT_TRUE(logs.contains("MoveRight"));
    EXPECT_TRUE(logs.contains("Starting at tag: 5"));
    // At the right end the target itself is held at the last column, so the move from 5 goes to 5.
    EXPECT_TRUE(logs.contains("Move to: 5"));

    focus(screen, 0, 1);
    tapBarButton("moveLeftBarButton");
    EXPECT_NE(focusedAt(screen, 0, 1), nullptr); // the row number refuses the focus
    // The left end works differently: the move does aim at column 0, and the focus stays only
    // because that column refuses it.
    EXPECT_TRUE(logs.contains("Moving to tag: 0"));

    tapBarButton("moveRightBarButton");
    EXPECT_NE(focusedAt(screen, 0, 2), nullptr);
    tapBarButton("moveLeftBarButton");
    EXPECT_NE(focusedAt(screen, 0, 1), nullptr);
}

TEST_F(StandardEntry, TabGoesAlongTheRowThenOnToTheNextAndEachMoveSaves) {
    addPerson("Ann", "Lee");
    addPerson("Bo", "Ray");
    auto* screen = open();
    focus(screen, 0, 4);
    QTest::keyClick(focusedField(), Qt::Key_Tab);
    drainEvents();
    EXPECT_NE(focusedAt(screen, 0, 5), nullptr);
    QTest::keyClick(focusedField(), Qt::Key_Tab); // past the row number of the next row
    drainEvents();
    EXPECT_NE(focusedAt(screen, 1, 1), nullptr);
    // The way back skips the row number as well, from the first name of row 1 to the age of row 0.
    QTest::keyClick(focusedField(), Qt::Key_Backtab);
    drainEvents();
    EXPECT_NE(focusedAt(screen, 0, 5), nullptr);
    // Ann was left twice, from column 4 to 5 and from 5 to the next row; Bo once, by the step
    // back. The counts are read here because the next change of focus would save Ann a third time.
    EXPECT_EQ(saves("Ann L"), 2u);
    EXPECT_EQ(saves("Bo R"), 1u);
    focus(screen, 1, 5);
    QTest::keyClick(focusedField(), Qt::Key_Tab); // the last field keeps the focus
    drainEvents();
    EXPECT_NE(focusedAt(screen, 1, 5), nullptr);
    // Tab in the last field does not add a person, unlike Return in the last row.
    EXPECT_EQ(dc.people()->size(), 2u);
}

TEST_F(StandardEntry, ChoiceTapsChangeTheFieldAtOnceAndThePersonWhenTheFocusLeaves) {
    addPerson("Ann", "Lee");
    auto* screen = open();
    EXPECT_EQ(dockedBar(), nullptr);
    NodeTextField* age = focus(screen, 0, 5);
    ASSERT_NE(age, nullptr);

    // No on-screen keyboard here: the bar stands docked at the bottom of the window.
    QPointer<ChoiceBar> bar = dockedBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), window.get());
    EXPECT_EQ(bar->geometry(), QRect(0, window->height() - 50, 1024, 50));
    // An age has units but no qualifiers, so the bar is a single row of 50 pixels.
    EXPECT_EQ(bar->findChild<QWidget*>("qualifierRow"), nullptr);
    QWidget* mainRow = bar->findChild<QWidget*>("mainRow");
    ASSERT_NE(mainRow, nullptr);
    EXPECT_EQ(choiceTitles(mainRow), QStringList({"Days", "Weeks", "Months", "Years"}));
    // The arrows stand right of the choices, the left one first.
    const int lastChoice = mainRow->findChild<QToolButton*>("YearsBarButton")->x();
    const int left = mainRow->findChild<QToolButton*>("moveLeftBarButton")->x();
    EXPECT_GT(left, lastChoice);
    EXPECT_GT(mainRow->findChild<QToolButton*>("moveRightBarButton")->x(), left);

    // With an on-screen keyboard the bar rides on the keyboard's top edge instead.
    Keyboard::instance()->simulateShow(QRectF(0, 420, 1024, 348));
    EXPECT_EQ(bar->geometry(), QRect(0, 370, 1024, 50));
    Keyboard::instance()->simulateHide();
    EXPECT_EQ(bar->geometry(), QRect(0, window->height() - 50, 1024, 50));

    tapBarButton("WeeksBarButton");
    EXPECT_EQ(age->text(), "1.00 Week");
    // The choice has changed only the field; the person keeps the old, empty age until the editing
    // ends.
    EXPECT_EQ(dc.people()->front()->age, OptionalText(""));
    EXPECT_EQ(focusedField(), age);
    // The letter lands after the inserted text, which shows that the choice leaves the cursor at
    // the end.
    QTest::keyClicks(age, "x"); // typing goes on in the same field
    EXPECT_EQ(age->text(), "1.00 Weekx");
    // Replaces the whole text, so that the next unit finds a plain number: 3 becomes "3.00
    // Months".
    age->setText("3");
    tapBarButton("MonthsBarButton");
    EXPECT_EQ(age->text(), "3.00 Months");
    // Two choices and some typing without a single save: only leaving the field writes.
    EXPECT_EQ(saves("Ann L"), 0u);

    NodeTextField* first = focus(screen, 0, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(dc.people()->front()->age, OptionalText("3.00 Months"));
    // The person in memory and the stored copy are checked apart, since either could be updated
    // without the other.
    EXPECT_EQ(storedPeople().front()->age, OptionalText("3.00 Months"));
    EXPECT_EQ(text(screen, 0, 5), "3.00 Months");
    // The first name's bar has the arrows only; the age's went with its field.
    ASSERT_NE(dockedBar(), nullptr);
    EXPECT_TRUE(choiceTitles(dockedBar()).isEmpty());
    // Before events are handled the old bar may be hidden or already gone, and both are accepted.
    // After they are, it has to be deleted.
    EXPECT_TRUE(!bar || !bar->isVisible());
    drainEvents();
    EXPECT_TRUE(bar.isNull());

    // Once the field's editing ended, a choice from its bar does nothing.
    QPointer<ChoiceBar> firstBar = dockedBar();
    // Ends the editing with no other field to take over, so no new bar replaces this one.
    first->clearFocus();
    EXPECT_EQ(dockedBar(), nullptr);
    ASSERT_FALSE(firstBar.isNull());
    // The bar is detached but still alive, because no events have been handled since. Sending its
    // signal by hand plays a tap that arrives late; after draining there would be no bar to send
    // it.
    emit firstBar->choiceTapped("Weeks");
    EXPECT_EQ(first->text(), "Ann");
    drainEvents();
    EXPECT_EQ(fieldCount(screen), 0);
    EXPECT_EQ(text(screen, 0, 1), "Ann");
}

// A docked bar follows the window: wider columns widen it, a narrower window narrows it, and
// its arrows stay inside the window.
TEST_F(StandardEntry, ADockedChoiceBarFollowsTheWindowsWidth) {
    addPerson("Ann", "Lee");
    // Column 4 of step 3 is the relationship type, whose bar has two rows, so both rows can be
    // checked to follow the width.
    auto* screen = open(3);
    ASSERT_NE(focus(screen, 0, 4), nullptr);
    // The sizes go up, down and up again, since a bar that only ever grew would pass with growing
    // sizes alone.
    for (const QSize size : {QSize(1920, 1080), QSize(1024, 600), QSize(1366, 705)}) {
        window->resize(size);
        drainEvents();
        ChoiceBar* bar = dockedBar();
        ASSERT_NE(bar, nullptr);
        // QRect::bottom() is the last row inside the rectangle, one less than top plus height,
        // hence the 1.
        EXPECT_EQ(bar->geometry().bottom() + 1, window->height()) << size.width();
        // The bar may be up to 24 pixels narrower than the window, but never wider.
        EXPECT_GE(bar->width(), window->width() - 24) << size.width();
        EXPECT_LE(bar->width(), window->width()) << size.width();
        for (const char* row : {"qualifierRow", "mainRow"})
            EXPECT_EQ(bar->findChild<QWidget*>(row)->width(), bar->width()) << row;
        auto* right = bar->findChild<QToolButton*>("moveRightBarButton");
        // The button's position is relative to its row, so it is mapped to the window before the
        // two are compared.
        const QRect inWindow(right->mapTo(window.get(), QPoint(0, 0)), right->size());
        EXPECT_TRUE(window->rect().contains(inWindow)) << size.width();
    }
}

TEST_F(StandardEntry, RelationshipBarsCarryTheQualifiersAboveAndAppend) {
    addPerson("Ann", "Lee");
    auto* screen = open(3);
    NodeTextField* type = focus(screen, 0, 4);
    ASSERT_NE(type, nullptr);
    ChoiceBar* bar = dockedBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), 100);
    EXPECT_EQ(bar->geometry().bottom() + 1, window->height());
    auto* qualifierRow = bar->findChild<QWidget*>("qualifierRow");
    ASSERT_NE(qualifierRow, nullptr);
    EXPECT_EQ(qualifierRow->geometry(), QRect(0, 0, 1024, 50));
    // The positions are within the bar: the qualifiers take its upper 50 pixels and the main
    // choices the lower 50.
    EXPECT_EQ(bar->findChild<QWidget*>("mainRow")->geometry(), QRect(0, 50, 1024, 50));
    EXPECT_EQ(choiceTitles(qualifierRow),
              QStringList({"Biological", "Step", "Adoptive", "Foster", "God", "Street"}));

    tapBarButton("ParentBarButton");
    tapBarButton("BiologicalBarButton");
    // The order is that of the taps, not of the rows: the qualifier stands above but comes second
    // in the text.
    EXPECT_EQ(type->text(), "Parent Biological");
    // Text that is no choice at all is kept in the same way, and the qualifier is put behind it.
    type->setText("friend");
    tapBarButton("StepBarButton");
    EXPECT_EQ(type->text(), "friend Step");

    NodeTextField* length = focus(screen, 0, 3); // the relationship length: units, quantity
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(dockedBar()->height(), 50);
    tapBarButton("YearsBarButton");
    EXPECT_EQ(length->text(), "1.00 Year");
    // Moving to the length field ended the editing of the type, so the person now has the text
    // last shown there.
    EXPECT_EQ(dc.people()->front()->relationship_type, OptionalText("friend Step"));
}

// The ways in which a user can end the editing of a field.
enum class Leave { Arrow, Return, TapOtherField, RightButton };

class LeavingAField : public StandardEntry, public ::testing::WithParamInterface<Leave> {};

// Each way moves the focus by its own path, and some do more, such as pushing a screen. The save
// must come from the end of editing alone: a path that also saved by itself would count two.
TEST_P(LeavingAField, SavesThePersonExactlyOnce) {
    addPerson("Ann", "Lee");
    auto* screen = open();
    focus(screen, 0, 1);
    // Typing continues behind the existing text, so "Ann" becomes "Anne" and the new name tells
    // this save from an earlier one.
    QTest::keyClicks(focusedField(), "e");
    switch (GetParam()) {
    case Leave::Arrow:
        tapBarButton("moveRightBarButton");
        break;
    case Leave::Return:
        pressReturn();
        break;
    case Leave::TapOtherField:
        tapCell(screen, 0, 4);
        break;
    case Leave::RightButton:
        tapRightButton(screen);
        break;
    }
    // Lets a second save that was merely delayed happen before the count is taken.
    drainEvents();
    EXPECT_EQ(saves("Anne L"), 1u);
    EXPECT_EQ(storedPeople().front()->first_name, OptionalText("Anne"));
}

// A new way of leaving has to be added to this list, to the switch in the test and to the names
// below.
INSTANTIATE_TEST_SUITE_P(Ways, LeavingAField,
                         ::testing::Values(Leave::Arrow, Leave::Return, Leave::TapOtherField,
                                           Leave::RightButton),
                         [](const ::testing::TestParamInfo<Leave>& info) {
                             // The names become part of the test names, so they have to be unique
                             // and made of letters, digits or underscores.
                             switch (info.param) {
                             case Leave::Arrow:
                                 return "Arrow";
                             case Leave::Return:
                                 return "Return";
                             case Leave::TapOtherField:
                                 return "TapOtherField";
                             case Leave::RightButton:
                                 return "RightButton";
                             }
                             return "Unknown";
                         });

TEST_F(StandardEntry, LeavingAnUnchangedFieldStillWritesAndSaves) {
    addPerson("Ann", "Lee");
    auto* screen = open();
    focus(screen, 0, 2);
    // The field still shows "Lee". If leaving compared the text with what it started from and
    // skipped the write, this value would survive.
    dc.people()->front()->last_name = "changed behind the field's back";
    tapBarButton("moveRightBarButton");
    EXPECT_EQ(dc.people()->front()->last_name, OptionalText("Lee"));
    EXPECT_EQ(saves("Ann L"), 1u);
}

TEST_F(StandardEntry, AFailingStoreShowsTheAlertOncePerEndOfEditing) {
    addPerson("Ann", "Lee");
    auto* screen = open();
    // Broken before the field opens, so the first failure can only come from the end of this
    // editing.
    breakPeopleTable();
    focus(screen, 0, 1);
    QTest::keyClicks(focusedField(), "e");
    drainEvents();
    EXPECT_TRUE(AlertView::openAlerts().isEmpty()); // never during the editing

    // An overlay is put up only to show that the failure takes it down; it would otherwise stay
    // over the alert.
    ProgressOverlay::show(window.get(), "Working...", false);
    tapCell(screen, 0, 2);
    ASSERT_TRUE(waitUntil([] { return AlertView::openAlerts().size() == 1; }));
    AlertView* alert = AlertView::openAlerts().front();
    EXPECT_EQ(alert->title(), "Error Saving Responses");
    // Only the beginning is compared; what follows the name is left open.
    EXPECT_TRUE(alert->message().startsWith("Failed to save: Anne L"))
        << alert->message().toStdString();
    EXPECT_EQ(alert->buttonTitles(), QStringList({"OK"}));
    EXPECT_FALSE(ProgressOverlay::isShowing());
    // The alert taking the window's activation ends no editing and shows no second alert.
    for (int i = 0; i < 5; ++i)
        drainEvents();
    EXPECT_EQ(AlertView::openAlerts().size(), 1);
    // The failed attempt counts as a save as well, so the number tells how often the store was
    // tried.
    EXPECT_EQ(saves("Anne L"), 1u);
    alert->pressButton(0);
    ASSERT_TRUE(waitUntil([] { return AlertView::openAlerts().isEmpty(); }));

    // Entry goes on in the field that had the focus: the text stays, and the next end of
    // editing tries again.
    ASSERT_TRUE(waitUntil([&] {
        // The activation is asked for on every round, because a window system may grant it late or
        // ignore a single request.
        window->activateWindow();
        NodeTextField* f = table(screen)->fieldOfCell(0, 2);
        return f && f->hasFocus();
    }));
    EXPECT_EQ(saves("Anne L"), 1u);
    // The failed save does not undo the entry: the new name stays in the person and is shown in
    // the row.
    EXPECT_EQ(dc.people()->front()->first_name, OptionalText("Anne"));
    EXPECT_EQ(text(screen, 0, 1), "Anne");
    // Ends the editing in column 2, which was not changed; the whole person is saved, so the name
    // that failed before is tried again.
    tapCell(screen, 0, 3);
    ASSERT_TRUE(waitUntil([] { return AlertView::openAlerts().size() == 1; }));
    EXPECT_EQ(saves("Anne L"), 2u);
}

TEST_F(StandardEntry, DoneDropsEmptyPeopleAndGeneratesBehindTheMaskedOverlay) {
    addPerson("Ann", "Lee");
    // A person without any entry, which has to be gone when the survey is generated.
    addPerson("", "", false);
    auto* screen = open(3);
    // Triggered directly and followed by no wait, so the overlay is looked at before the
    // generation has finished and removed it.
    nextButton(screen)->trigger();
    EXPECT_TRUE(ProgressOverlay::isShowing());
    EXPECT_TRUE(ProgressOverlay::isMasked());
    EXPECT_EQ(ProgressOverlay::text(), "Generating Survey...");
    ASSERT_TRUE(waitUntil([&] { return surveyAppearances == 1; }));
    EXPECT_FALSE(ProgressOverlay::isShowing());
    ASSERT_EQ(dc.people()->size(), 1u);
    ASSERT_EQ(dc.questions()->size(), 1u);
    EXPECT_EQ(dc.questions()->front()->prompt, OptionalText("Who does Ann L know?"));
    // The question must be in the database as well, not only in the list in memory.
    EXPECT_EQ(dc.database().getQuestionsForSurvey(*survey).size(), 1u);
}

TEST_F(StandardEntry, DoneOpensTheSurveyScreenOnTheGeneratedQuestions) {
    // Set before Done, which asks this factory for the screen it shows.
    surveyScreenFactory() = [] { return new SurveyViewController; }; // as the shell sets it
    addPerson("Ann", "Lee");
    auto* screen = open(3);
    tapRightButton(screen);
    // This local name hides the fixture's survey, which other tests here use for their database
    // queries.
    auto* survey = waitForTop<SurveyViewController>();
    ASSERT_NE(survey, nullptr);
    ASSERT_NE(survey->currentQuestion(), nullptr);
    EXPECT_EQ(survey->currentQuestion()->prompt, OptionalText("Who does Ann L know?"));
}

TEST_F(StandardEntry, DoneAgainAfterComingBackAddsOnlyTheNewPersonsQuestion) {
    addPerson("Ann", "Lee");
    auto* screen = open(3);
    tapRightButton(screen);
    // The first round has to be finished before going back; its stored question is the reference
    // for the second.
    ASSERT_TRUE(waitUntil([&] { return surveyAppearances == 1; }));
    const QuestionList first = dc.database().getQuestionsForSurvey(*survey);
    ASSERT_EQ(first.size(), 1u);

    tapBack();
    ASSERT_EQ(waitForTop<PersonDataInputViewController>(), screen);
    ASSERT_EQ(model(screen)->rowCount(), 1);
    focus(screen, 0, 1);
    // Ann's row is the only one, hence the last, so Return adds the second person.
    pressReturn();
    QTest::keyClicks(focusedField(), "Bo");
    tapRightButton(screen); // Done
    // The count goes on from the first round, so 2 means that the screen appeared once more.
    ASSERT_TRUE(waitUntil([&] { return surveyAppearances == 2; }));
    const QuestionList stored = dc.database().getQuestionsForSurvey(*survey);
    ASSERT_EQ(stored.size(), 2u);
    // The same identity shows that Ann's question was kept, not deleted and written anew, which
    // would cut it off from whatever refers to it.
    EXPECT_EQ(stored[0]->_id, first[0]->_id);
    EXPECT_EQ(stored[1]->prompt, OptionalText("Who does Bo know?"));
    // Positions count from 0, so the new question follows Ann's at 1.
    EXPECT_EQ(stored[1]->position, 1);
}

TEST_F(StandardEntry, NextPushesTheStepsAndGoingBackShowsWhatWasAddedLater) {
    addPerson("Ann", "Lee");
    auto* step1 = open();
    tapRightButton(step1);
    auto* step2 = waitForTop<PersonDataInputViewController>();
    ASSERT_NE(step2, step1);
    EXPECT_EQ(step2->step(), 2);
    EXPECT_EQ(text(step2, 0, 1), "Ann"); // the same people on every step
    focus(step2, 0, 4);
    // Adds the second person from the last column of step 2; the focus then moves to the first
    // name in the new row.
    pressReturn();
    focus(step2, 1, 1);
    QTest::keyClicks(focusedField(), "Cy");
    tapBack(); // the field being edited is saved on the way back
    ASSERT_EQ(waitForTop<PersonDataInputViewController>(), step1);
    // Leaving column 4 of the new row stored a person without a name, which is not logged as "Cy".
    // The one save counted here is the one made on the way back.
    EXPECT_EQ(saves("Cy"), 1u);
    // Step 1 was opened with one person, so it has to read the people again when it reappears.
    ASSERT_EQ(model(step1)->rowCount(), 2);
    EXPECT_EQ(text(step1, 1, 1), "Cy");
    EXPECT_EQ(text(step1, 1, 0), "2");
}

TEST_F(StandardEntry, AScrolledTableShowsItsRowsPeopleAndOpensOnlyTheTappedField) {
    for (int i = 0; i < 60; ++i)
        addPerson("P" + std::to_string(i), "X");
    auto* screen = open();
    PersonTableView* view = table(screen);
    EXPECT_EQ(model(screen)->rowCount(), 60);
    EXPECT_TRUE(view->isRowVisible(0));
    EXPECT_FALSE(view->isRowVisible(59));
    // Nothing has the focus yet, so scrolling must not open any field by itself, as the count of 0
    // below confirms.
    view->scrollToRowAtBottom(59);
    EXPECT_TRUE(view->isRowVisible(59));
    EXPECT_FALSE(view->isRowVisible(0));
    EXPECT_EQ(text(screen, 59, 1), "P59");
    EXPECT_EQ(text(screen, 59, 0), "60");
    EXPECT_EQ(model(screen)->personAt(59), dc.people()->at(59));
    // The row is painted where it stands: its text darkens the field's area.
    const QImage picture = view->viewport()->grab().toImage();
    // Cut to the picture, because the loop must not ask for pixels outside it.
    const QRect name = fieldRect(screen, 59, 1).intersected(picture.rect());
    // One dark pixel is enough: the rows are white, so anything below half lightness inside the
    // field is text. The loops stop at the first hit.
    bool inked = false;
    for (int x = name.left(); x <= name.right() && !inked; ++x)
        for (int y = name.top(); y <= name.bottom() && !inked; ++y)
            inked = picture.pixelColor(x, y).lightness() < 128;
    EXPECT_TRUE(inked);

    EXPECT_EQ(fieldCount(screen), 0);
    NodeTextField* f = focus(screen, 59, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->text(), "P59");
    EXPECT_EQ(f->person(), dc.people()->at(59));
    EXPECT_EQ(fieldCount(screen), 1);
    // The field scrolls with its row and keeps the focus off screen.
    view->scrollToRowVisible(0);
    EXPECT_EQ(focusedField(), f);
    EXPECT_EQ(fieldCount(screen), 1);
}

TEST_F(StandardEntry, ARowReadAnewWhileEditingWritesIntoThePersonTheFieldWasMadeFor) {
    auto ann = addPerson("Ann", "Lee");
    auto bo = addPerson("Bo", "Ray");
    auto* screen = open();
    focus(screen, 0, 1);
    QTest::keyClicks(focusedField(), "e");
    // After the swap row 0 belongs to Bo, while the open field was made for Ann. Writing by row
    // number would turn Bo into "Anne"; writing through the field's own person changes Ann, who
    // now stands in row 1.
    std::swap((*dc.people())[0], (*dc.people())[1]);
    model(screen)->reload();
    drainEvents();
    EXPECT_EQ(ann->first_name, OptionalText("Anne"));
    EXPECT_EQ(bo->first_name, OptionalText("Bo"));
    EXPECT_EQ(saves("Anne L"), 1u);
    EXPECT_EQ(text(screen, 0, 1), "Bo");
    EXPECT_EQ(text(screen, 1, 1), "Anne");
    // Reading the rows anew ends the editing for good: the field is closed and not moved along to
    // Ann's new row.
    EXPECT_EQ(fieldCount(screen), 0);
}

// Step 1 with five people and the choice bar of an age field; with QUILLBAY_SCREENSHOT_DIR set,
// the picture is saved there as node-entry.png (the README's).
TEST_F(StandardEntry, ScreenshotOfStepOneWithTheAgeChoiceBar) {
    const std::vector<std::array<const char*, 5>> people{
        {"Maria", "Lopez", "Mari", "rose, left wrist", "34.00 Years"},
        {"Devon", "Carter", "Dev", "", "29.00 Years"},
        {"Keisha", "Brown", "", "star behind ear", "41.00 Years"},
        {"Tomas", "Nguyen", "Tommy", "dragon, back", "1.00 Year"},
        {"Ana", "Silva", "", "", ""},
    };
    for (const auto& p : people) {
        auto person = addPerson(p[0], p[1]);
        // The other entries are set before the screen opens, so its rows show them from the start.
        person->nicknames = p[2];
        person->tattoos = p[3];
        person->age = p[4];
    }
    auto* screen = open();
    // Ana's row has no age yet. The digits are left in the open field, so the picture shows an
    // entry in progress with its bar.
    focus(screen, 4, 5);
    QTest::keyClicks(focusedField(), "27");
    ASSERT_NE(dockedBar(), nullptr);
    drainEvents();
    const QImage image = window->grab().toImage();
    EXPECT_EQ(image.width(), MainWindow::kWidth);
    // The docked bar is in the picture: its colour fills the bottom edge.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 2), QColor(0xd6, 0xd9, 0xde));
    const QByteArray dir = qgetenv("QUILLBAY_SCREENSHOT_DIR");
    // Without the variable the test still checks the picture but writes no file.
    if (!dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        // PNG loses nothing at any quality; 0 asks Qt for the strongest compression.
        EXPECT_TRUE(
            image.save(QDir(QString::fromLocal8Bit(dir)).filePath("node-entry.png"), "PNG", 0));
    }
}

// A double click on the window at the right button takes one step: the second click, arriving
// while or just after the next step is shown, does not press that step's button lying under it.
TEST_F(StandardEntry, ADoubleClickOnNextOrDoneTakesExactlyOneStep) {
    auto* screen = open();
    focus(screen, 0, 1);
    QTest::keyClicks(focusedField(), "Ann");
    // The depth is taken with step 1 on the stack, so later depths can be checked without knowing
    // what lies below.
    const qsizetype depth = nav->viewControllers().size();
    NodeEntryViewController* current = screen;
    // The number is that of the step expected after the double click: 2 and 3 are entry screens,
    // and 4 means that Done was pressed on step 3.
    for (int step = 2; step <= 4; ++step) {
        QWidget* button = nav->navigationBar()->widgetForItem(nextButton(current));
        ASSERT_NE(button, nullptr);
        const QPoint at = button->mapTo(window.get(), button->rect().center());
        // Sent to the window and not to the button, so that Qt itself finds the widget under the
        // point for each click. Sent to the button, the second click could never reach the next
        // step's button.
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        if (step == 4)
            break; // Done
        current = waitForTop<PersonDataInputViewController>();
        ASSERT_NE(current, nullptr);
        // Gives a second press the chance to take effect, so that the checks below would notice
        // it.
        drainEvents();
        EXPECT_EQ(current->step(), step);
        // One screen more for each step: depth + 1 at step 2 and depth + 2 at step 3.
        EXPECT_EQ(nav->viewControllers().size(), depth + step - 1);
    }
    ASSERT_TRUE(waitUntil([&] { return surveyAppearances == 1; }));
    drainEvents();
    EXPECT_EQ(surveyAppearances, 1);
    // Steps 2 and 3 and the survey screen, each pushed once.
    EXPECT_EQ(nav->viewControllers().size(), depth + 3);
    EXPECT_EQ(dc.questions()->size(), 1u);

    // The guard holds no longer than the double click: a later click on the window acts.
    tapBack();
    auto* last = waitForTop<PersonDataInputViewController>();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->step(), 3);
    QWidget* back = nav->navigationBar()->findChild<QToolButton*>("backBarButton");
    // Goes through the window again, the same path as the double clicks, so a guard still in force
    // would swallow this click and step 2 would not appear.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      back->mapTo(window.get(), back->rect().center()));
    auto* second = waitForTop<PersonDataInputViewController>();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->step(), 2);
}
