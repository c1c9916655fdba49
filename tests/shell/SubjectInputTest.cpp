// Subject input on real widgets: the subject stored, and node entry chosen by custom headings.
#include "controller/DataController.h"
#include "support/Log.h"
#include "testsupport/GuiTestSupport.h"
#include "ui/nodes/PersonDataCustomInputViewController.h"
#include "ui/nodes/PersonDataInputViewController.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/BarButtonItem.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationBar.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/platform/TextFieldInset.h"
#include "ui/shell/SubjectInputViewController.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <memory>

using namespace quillbay;
using quillbay::test::drainEvents;
using quillbay::test::waitUntil;

namespace {

// Each test drives a real navigation stack: a plain root screen at the bottom, the subject screen
// pushed by open(), and the entry screen that Done brings. The members are initialised in this
// order, and nav and window need those above them. survey and screen stay null until makeSurvey()
// and open() are called, in that order.
class SubjectInput : public ::testing::Test {
protected:
    DataController& dc = DataController::sharedDataController();
    ViewController* root = new ViewController;
    NavigationController* nav = new NavigationController(root);
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(nav);
    LogCapture logs;
    OrvoSurveyPtr survey;
    SubjectInputViewController* screen = nullptr;

    void SetUp() override {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override {
        for (AlertView* alert : AlertView::openAlerts())
            alert->dismissWithClickedButtonIndex(0);
        drainEvents();
    }

    // The current survey, stored as the main menu stores a new one.
    void makeSurvey(OptionalText questionSetID = std::nullopt, bool started = false) {
        survey = std::make_shared<OrvoSurvey>();
        survey->surveyor = "tester";
        survey->question_setID = std::move(questionSetID);
        survey->started = started;
        // A started survey has its subject already, and these are the values that the read-only
        // fields are expected to show.
        if (started) {
            survey->subjectName = "Dana";
            survey->subjectQDRID = "Q-17";
        }
        // The record is in the database before it becomes the current one, so storedSurvey() can
        // find it by its _id. The fixture keeps the same shared object and can watch the screen
        // change it.
        ASSERT_TRUE(dc.database().saveSurvey(*survey));
        dc.setSurvey(survey);
    }

    // Makes a question set with the given number of headings, which may be zero, and returns its
    // row id as text. The set's row goes in by plain SQL over a second connection to the same
    // file; the headings go through the application's own database class.
    std::string makeQuestionSet(int headings) {
        SQLite::Database db(dc.database().path().string(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO question_set(surveyName, version, surveyPW) VALUES ('Wave', 1, 'x')");
        // SQLite keeps the last row id per connection, so it is read from the connection that did
        // the insert.
        const std::string setID = std::to_string(db.getLastInsertRowid());
        for (int i = 0; i < headings; ++i) {
            OrvoCustomHeading h;
            h.question_setID = setID;
            h.headingTitle = "Heading " + std::to_string(i);
            h.responsePrompt = "Enter it";
            // A missing result and an empty id both count as a failed save; value_or("") folds the
            // two into one check.
            EXPECT_FALSE(dc.database().saveCustomHeading(h).value_or("").empty());
        }
        return setID;
    }

    // Makes a new screen on each call and lets screen point to it. The survey has to be current by
    // then, and the wait makes sure that the fields are not used before the screen appears.
    void open() {
        screen = new SubjectInputViewController;
        nav->pushViewController(screen, false);
        ASSERT_TRUE(waitUntil([&] { return screen->isAppearing(); }));
    }

    // Types printable ASCII key by key; other text (tabs, Unicode spaces) is set as a paste
    // would leave it.
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->clear();
        bool printable = true;
        // One character outside 0x20 to 0x7e is enough to set the whole text at once: "\tQ-17  "
        // is pasted because of its tab, "  Dana Reyes " is typed. An empty text counts as
        // printable, types nothing and leaves the field cleared.
        for (QChar c : text)
            printable = printable && c.unicode() >= 0x20 && c.unicode() < 0x7f;
        if (printable)
            QTest::keyClicks(field, text);
        else
            field->setText(text);
    }

    // The bar knows which widget stands for the item, so the click lands on the button that a user
    // would press.
    void tapDone() {
        auto* button =
            qobject_cast<QToolButton*>(nav->navigationBar()->widgetForItem(screen->doneButton()));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Reads the surveys from the database again, so a test sees what was saved and not the object
    // in memory. The answer is nullptr when no row has the id.
    OrvoSurveyPtr storedSurvey() {
        for (const auto& s : dc.database().getSurveys())
            if (s->_id == survey->_id)
                return s;
        return nullptr;
    }

    // Waits until another screen is on top and the loading overlay is gone, then casts it. Null
    // therefore means that the screen on top is not of the wanted class.
    template <class Screen> Screen* waitForEntry() {
        EXPECT_TRUE(waitUntil(
            [&] { return nav->topViewController() != screen && !ProgressOverlay::isShowing(); }));
        drainEvents();
        return qobject_cast<Screen*>(nav->topViewController());
    }
};

} // namespace

TEST_F(SubjectInput, ShowsTheNewSurveyWithEditableInsetFields) {
    makeSurvey();
    open();
    EXPECT_EQ(screen->title(), "New Survey");
    EXPECT_EQ(screen->doneButton()->systemItem(), BarButtonItem::SystemItem::Done);
    for (QLineEdit* field : {screen->nameTextField(), screen->subjectIDTextField()}) {
        EXPECT_TRUE(field->isEnabled());
        EXPECT_TRUE(field->text().isEmpty());
        ASSERT_NE(leftInsetView(field), nullptr);
        EXPECT_EQ(leftInsetView(field)->size(), QSize(kLeftInsetWidth, kLeftInsetHeight));
    }
}

TEST_F(SubjectInput, ABlankNameOrIdentifierIsRefusedAndTheSurveyStaysUnchanged) {
    makeSurvey();
    open();
    // Blank name, blank identifier with a tab, both empty, and a name made of a no-break space and
    // an em space. The last one shows that trimming has to know Unicode spaces and not just ASCII
    // ones.
    const std::vector<std::pair<QString, QString>> cases{
        {"   ", "Q-1"}, {"Dana", " \t "}, {"", ""}, {QString::fromUtf8("\u00a0\u2003"), "Q-1"}};
    for (const auto& [name, identifier] : cases) {
        SCOPED_TRACE(name.toStdString() + "|" + identifier.toStdString());
        type(screen->nameTextField(), name);
        type(screen->subjectIDTextField(), identifier);
        tapDone();
        // Nothing is waited for after the tap, so the refusal must come within the click itself.
        // Exactly one alert also shows that the alert of the case before is gone.
        ASSERT_EQ(AlertView::openAlerts().size(), 1);
        AlertView* alert = AlertView::openAlerts().front();
        EXPECT_EQ(alert->title(), "Invalid Data");
        EXPECT_EQ(alert->message(), "Enter a value for both the subject name and identifier.");
        EXPECT_EQ(alert->buttonTitles(), QStringList({"Okay"}));
        alert->pressButton(0);
        drainEvents();
        EXPECT_EQ(nav->topViewController(), screen);
        EXPECT_FALSE(survey->started);
        // The optional is expected to hold an empty text, which is not equal to an optional
        // without a value.
        EXPECT_EQ(survey->subjectName, OptionalText(""));
        const OrvoSurveyPtr stored = storedSurvey();
        ASSERT_NE(stored, nullptr);
        EXPECT_FALSE(stored->started);
        EXPECT_EQ(stored->subjectName, OptionalText(""));
    }
}

TEST_F(SubjectInput, DoneStoresTheTrimmedSubjectMarksItStartedAndLoadsThePeople) {
    makeSurvey();
    auto stored = OrvoPerson::initWithSurveyID(survey->_id);
    stored->first_name = "Ann";
    ASSERT_TRUE(dc.database().savePerson(*stored));
    // The list in memory is emptied although Ann is in the database, so finding her at the end
    // proves that Done loaded the people.
    dc.setPeople(std::make_shared<PersonList>()); // loaded only at Done
    open();
    type(screen->nameTextField(), "  Dana Reyes ");
    type(screen->subjectIDTextField(), "\tQ-17  ");
    EXPECT_TRUE(screen->nameTextField()->hasFocus() || screen->subjectIDTextField()->hasFocus());
    tapDone();
    // Checked right after the click, without a wait: the overlay must be up by then, and the
    // loading must still lie ahead.
    EXPECT_TRUE(ProgressOverlay::isShowing());
    EXPECT_TRUE(ProgressOverlay::isMasked());
    EXPECT_EQ(ProgressOverlay::text(), "Loading Survey...");
    auto* entry = waitForEntry<PersonDataInputViewController>();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->step(), 1);

    const OrvoSurveyPtr saved = storedSurvey();
    EXPECT_EQ(saved->subjectName, OptionalText("Dana Reyes"));
    EXPECT_EQ(saved->subjectQDRID, OptionalText("Q-17"));
    EXPECT_TRUE(saved->started);
    ASSERT_EQ(dc.people()->size(), 1u);
    EXPECT_EQ(dc.people()->front()->first_name, OptionalText("Ann"));
    EXPECT_FALSE(logs.contains("custom headings")); // no question set to ask
}

TEST_F(SubjectInput, AStartedSurveyShowsItsSubjectReadOnlyAndGoesOnToNodeEntry) {
    makeSurvey(std::nullopt, true);
    open();
    EXPECT_EQ(screen->nameTextField()->text(), "Dana");
    EXPECT_EQ(screen->subjectIDTextField()->text(), "Q-17");
    EXPECT_FALSE(screen->nameTextField()->isEnabled());
    EXPECT_FALSE(screen->subjectIDTextField()->isEnabled());
    tapDone();
    ASSERT_NE(waitForEntry<PersonDataInputViewController>(), nullptr);
    // Done on a started survey moves on and leaves the stored subject as it was.
    EXPECT_EQ(storedSurvey()->subjectName, OptionalText("Dana"));

    // Coming back, the subject is read-only as well; a completed survey the same.
    QTest::mouseClick(nav->navigationBar()->findChild<QToolButton*>("backBarButton"),
                      Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return nav->topViewController() == screen && screen->isAppearing(); }));
    EXPECT_FALSE(screen->nameTextField()->isEnabled());
    // Only the object in memory is changed; it is the current survey, so the next screen reads
    // these flags. With started off and completed on, the read-only state can come from completed
    // alone.
    survey->started = false;
    survey->completed = true;
    // The old screen is taken off first, so that open() pushes a new one that sets up its fields
    // from the changed flags.
    nav->popViewControllerAnimated(false);
    open();
    EXPECT_FALSE(screen->nameTextField()->isEnabled());
}

// One row of the table below. An empty logLine means that nothing about custom headings may be
// logged at all; otherwise the line must appear exactly once. The name becomes part of the test's
// name, so it must be unique and made of letters and digits.
struct ChoiceCase {
    const char* name;
    int headings;        // -1: no question set (the legacy prompt list)
    bool recordNamesSet; // false: the record carries no question_setID, as getSurveys reads it
    bool custom;
    const char* logLine;
};

class SubjectInputChoice : public SubjectInput, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(SubjectInputChoice, OpensTheEntryScreenOfTheQuestionSet) {
    const ChoiceCase& c = GetParam();
    OptionalText setID;
    // Zero and -1 differ: 0 makes a question set without headings, -1 makes none and leaves setID
    // without a value.
    if (c.headings >= 0)
        setID = makeQuestionSet(c.headings);
    // With recordNamesSet false and two headings, the set is in the database but the survey does
    // not name it. The standard entry screen must open then, as headings count only through the
    // survey's own record.
    makeSurvey(c.recordNamesSet ? setID : std::nullopt);
    open();
    type(screen->nameTextField(), "Dana");
    type(screen->subjectIDTextField(), "Q-17");
    tapDone();
    ASSERT_TRUE(waitUntil(
        [&] { return nav->topViewController() != screen && !ProgressOverlay::isShowing(); }));
    drainEvents();
    ViewController* entry = nav->topViewController();
    if (c.custom) {
        EXPECT_NE(qobject_cast<PersonDataCustomInputViewController*>(entry), nullptr);
    } else {
        EXPECT_NE(qobject_cast<PersonDataInputViewController*>(entry), nullptr);
    }
    // Looks at the first character, which is the closing zero of an empty text.
    if (*c.logLine) {
        EXPECT_EQ(logs.count(c.logLine), 1u);
    } else {
        EXPECT_FALSE(logs.contains("custom headings"));
    }
}

// The last function gives each case its name in the test report in place of a bare index.
INSTANTIATE_TEST_SUITE_P(
    Sets, SubjectInputChoice,
    ::testing::Values(ChoiceCase{"WithHeadings", 2, true, true, "Has custom headings"},
                      ChoiceCase{"WithoutHeadings", 0, true, false,
                                 "Does NOT have custom headings"},
                      ChoiceCase{"LegacyPromptList", -1, false, false, ""},
                      ChoiceCase{"ReopenedFromTheLegacyList", 2, false, false, ""}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });
