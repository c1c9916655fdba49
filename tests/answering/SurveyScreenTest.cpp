// The survey screen, its person board and its controls, on real widgets.
#include "answering/LayoutCoordinates.h"
#include "controller/DataController.h"
#include "store/Connection.h"
#include "support/Log.h"
#include "support/Paths.h"
#include "testsupport/GuiTestSupport.h"
#include "testsupport/TestSupport.h"
#include "ui/answering/PersonSelectionViewController.h"
#include "ui/answering/PersonView.h"
#include "ui/answering/SurveyControlsViewController.h"
#include "ui/answering/SurveyViewController.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/BarButtonItem.h"
#include "ui/platform/Bundle.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationBar.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/NavigationItem.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/platform/ViewController.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace quillbay;
using quillbay::test::waitUntil;

namespace {

// Absent text gets a visible mark, so a failed comparison shows it apart from empty text.
QString qs(const OptionalText& text) {
    return QString::fromStdString(text.value_or("<absent>"));
}

// A survey prepared in the shared controller and the store as the node entry leaves it, and a
// window whose root screen gets the survey screen pushed onto it.
struct SurveyFixture {
    // Members are initialised in the order they are declared, and later ones use earlier ones: the
    // store comes from the controller, the navigation controller takes the root, and the window
    // takes the navigation controller.
    DataController& dc = DataController::sharedDataController();
    Database& store = dc.database();
    OrvoSurveyPtr survey = std::make_shared<OrvoSurvey>();
    std::shared_ptr<PersonList> people = std::make_shared<PersonList>();
    std::shared_ptr<QuestionList> questions = std::make_shared<QuestionList>();

    ViewController* root = new ViewController;
    NavigationController* nav = new NavigationController(root);
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(nav);
    // Null until open() has run; the lookups below go through it and must not be called earlier.
    SurveyViewController* screen = nullptr;

    SurveyFixture() {
        root->setTitle("Main Menu");
        survey->surveyor = "maria";
        survey->subjectName = "Sam";
        survey->started = true;
        // The survey is stored before anything else because addPerson and addQuestions copy its
        // _id into their own records.
        EXPECT_TRUE(store.saveSurvey(*survey));
        // The controller is shared by the whole process, so each fixture puts in its own survey
        // and lists in place of whatever was there.
        dc.setSurvey(survey);
        dc.setPeople(people);
        dc.setQuestions(questions);
    }

    OrvoPersonPtr addPerson(const std::string& first, const std::string& last = "",
                            const std::string& nicknames = "") {
        auto p = OrvoPerson::initWithSurveyID(survey->_id);
        p->first_name = first;
        p->last_name = last;
        p->nicknames = nicknames;
        // Taken before the person joins the list, so it equals the index: the third person gets 2.
        p->position = std::int32_t(people->size());
        // Storing comes before use in answers, as ids() dereferences the person's _id.
        EXPECT_TRUE(store.savePerson(*p));
        people->push_back(p);
        return p;
    }

    void addPeople(int count) {
        // Numbering starts at 0 on each call whatever the list already holds. After one person
        // added by hand, Person0 stands at index 1.
        for (int i = 0; i < count; ++i)
            addPerson("Person" + std::to_string(i), "Last");
    }

    // One question per prompt, then one per person, stored, positions equal to indexes.
    void addQuestions(const std::vector<std::string>& prompts) {
        for (const auto& prompt : prompts) {
            auto q = std::make_shared<OrvoQuestion>();
            q->prompt = prompt;
            // Counted before the push, so prompt IDs start at "1" while positions start at 0.
            q->promptID = std::to_string(questions->size() + 1);
            questions->push_back(q);
        }
        // People must be added before this call, since only those already listed get a question.
        // Two prompts and two valid people give the person questions indexes 2 and 3; a second
        // call would append them again.
        for (const auto& person : *people)
            if (person->isValidPerson())
                questions->push_back(OrvoQuestion::initPersonQuestion(*person));
        // A second pass, because an index is known for certain only once prompts and person
        // questions are all in the list.
        for (std::size_t i = 0; i < questions->size(); ++i) {
            (*questions)[i]->position = std::int32_t(i);
            (*questions)[i]->surveyID = survey->_id;
            EXPECT_TRUE(store.saveQuestion(*(*questions)[i]));
        }
    }

    // Call this after people and questions are in place: the screen makes its tiles and picks its
    // first question while it opens. An ASSERT that fails here leaves only this method, and the
    // test body goes on.
    void open() {
        window->show();
        // The window is exposed before the push, so the screen is laid out in a window that
        // already has its real size.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        screen = new SurveyViewController();
        nav->pushViewController(screen, false);
        ASSERT_EQ(nav->topViewController(), screen);
        test::drainEvents(); // the screen's layout settles
    }

    PersonSelectionViewController* board() const {
        return screen->findChild<PersonSelectionViewController*>("PersonSelectionViewController");
    }
    SurveyControlsViewController* controls() const {
        return screen->findChild<SurveyControlsViewController*>("SurveyControlsViewController");
    }
    // An answer button of the navigation bar: "All", "None", "NotAvailable" or "Done".
    BarButtonItem* button(const QString& name) const {
        // The object name has no space: "NotAvailable" finds the button whose title reads "Not
        // Available".
        return screen->findChild<BarButtonItem*>(name + "BarButton");
    }
    QList<PersonView*> tiles() const { return board()->tiles(); }
    // These are tile indexes in rising order. They differ from indexes into people once somebody
    // without a tile stands earlier in the list.
    QList<int> selectedTiles() const {
        QList<int> out;
        const auto all = tiles();
        for (int i = 0; i < all.size(); ++i)
            if (all[i]->selected())
                out << i;
        return out;
    }
    // The click is delivered to the tile widget itself, so anything lying over it makes no
    // difference. The scaling test clicks the window instead, to check where a tap really lands.
    void tap(int tile) { QTest::mouseClick(tiles().at(tile), Qt::LeftButton); }
    void press(BarButtonItem* item) {
        // A bar button item is not clicked directly; the navigation bar holds the widget that
        // stands for it.
        QWidget* w = nav->navigationBar()->widgetForItem(item);
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton);
    }
    void next() {
        // Clicking the real button also covers the connection from the controls to the screen,
        // which a direct call would bypass.
        QTest::mouseClick(controls()->findChild<QPushButton*>("nextQuestionButton"),
                          Qt::LeftButton);
    }
    void previous() {
        QTest::mouseClick(controls()->findChild<QPushButton*>("previousQuestionButton"),
                          Qt::LeftButton);
    }
    // The titles of the answer buttons in the highlighted style.
    QStringList highlighted() const {
        QStringList out;
        // Style::Done is the highlighted look here and not the Done button, which is left out of
        // this loop.
        for (BarButtonItem* b : {button("All"), button("None"), button("NotAvailable")})
            if (b->style() == BarButtonItem::Style::Done)
                out << b->title();
        return out;
    }
    // Builds the text an answer should hold: the given people's IDs joined by commas, so indexes 0
    // and 2 give the first ID, a comma and the third. Answers are compared as text, so order
    // matters, and each person named must have been stored.
    std::string ids(std::initializer_list<int> indexes) const {
        std::string out;
        for (int i : indexes)
            out += (out.empty() ? "" : ",") + *(*people)[std::size_t(i)]->_id;
        return out;
    }
    // Reads the row afresh from the store, so a test sees what was written and not the object the
    // screen is still changing. Null means the store holds no such question.
    OrvoQuestionPtr storedQuestion(const OrvoQuestion& q) {
        for (const auto& s : store.getQuestionsForSurvey(*survey))
            if (s->_id == q._id)
                return s;
        return nullptr;
    }
    // As with storedQuestion, the result is a separate object from the survey the screen works on.
    OrvoSurveyPtr storedSurvey() {
        for (const auto& s : store.getSurveys())
            if (s->_id == survey->_id)
                return s;
        return nullptr;
    }
    QString label() const { return controls()->findChild<QLabel*>("questionLabel")->text(); }
    QuestionList& list() const { return *questions; }
};

// Records the board's reports while it is connected to them.
struct BoardRecorder : QObject {
    QStringList events;
    void connectTo(PersonSelectionViewController* board) {
        // The recorder is the context object of the connections, so they end with it and can be
        // cut with one disconnect call naming it.
        connect(board, &PersonSelectionViewController::selectedPerson, this,
                [this](const OrvoPersonPtr& p) { events << "selected " + qs(p->_id); });
        connect(board, &PersonSelectionViewController::deselectedPerson, this,
                [this](const OrvoPersonPtr& p) { events << "deselected " + qs(p->_id); });
    }
};

QLabel* tileLabel(PersonView* tile) {
    return tile->findChild<QLabel*>("personLabel");
}

// Presses the alert's only button and waits until it is gone.
void closeAlert(AlertView* alert) {
    // The guard becomes null when the alert is destroyed, so the wait covers its deletion and not
    // just its hiding. An alert left open could be taken for a later test's own by
    // lastOpenAlert().
    QPointer<AlertView> guard(alert);
    alert->pressButton(0);
    EXPECT_TRUE(waitUntil([&] { return !guard; }));
}

// Two prompts, so the first person's question always stands at index 2 in tests that use them.
const std::vector<std::string> kPrompts{"Who do you trust?", "Who do you eat with?"};

} // namespace

// --- Building the screen and the question on view ---

class FirstQuestion : public ::testing::TestWithParam<bool> {};

TEST_P(FirstQuestion, TheFirstUnansweredQuestionIsShownOrTheFirstWhenAllAre) {
    const bool allAnswered = GetParam();
    SurveyFixture f;
    f.addPerson("Ann", "Berg");
    f.addPerson("", "", ""); // invalid: no tile
    f.addPerson("Carl", "Dunn");
    f.addQuestions(kPrompts); // 2 prompts, 2 people: 4 questions
    // In the false case questions 0 and 1 are answered and Ann's question at index 2 is the first
    // gap. In the true case all four are, and the screen falls back to index 0.
    for (std::size_t i = 0; i < (allAnswered ? 4u : 2u); ++i)
        f.list()[i]->answered = true;
    f.open();

    const OrvoQuestionPtr expected = f.list()[allAnswered ? 0 : 2];
    EXPECT_EQ(f.screen->currentQuestion(), expected);
    // The number is the position itself, counted from 0, and the person is named with the last
    // name cut to its initial.
    EXPECT_EQ(f.label(), allAnswered ? "0. Who do you trust?" : "2. Who does Ann B know?");
    EXPECT_EQ(f.dc.people()->size(), 2u); // the invalid person left the working list
    ASSERT_EQ(f.tiles().size(), 2);
    // Tile 1 is the third person added: tiles are counted after the invalid one has been dropped.
    EXPECT_EQ(tileLabel(f.tiles()[1])->text(), "Carl D");

    // The bar, from the right edge inwards: Done, space, Not Available, None, All, space.
    const QList<BarButtonItem*> right = f.screen->navigationItem()->rightBarButtonItems();
    // The two flexible spaces are items too, so four buttons make six entries.
    ASSERT_EQ(right.size(), 6);
    EXPECT_EQ(right[0], f.button("Done"));
    EXPECT_EQ(right[0]->systemItem(), BarButtonItem::SystemItem::Done);
    EXPECT_EQ(right[1]->systemItem(), BarButtonItem::SystemItem::FlexibleSpace);
    EXPECT_EQ(right[2]->title(), "Not Available");
    EXPECT_EQ(right[3]->title(), "None");
    EXPECT_EQ(right[4]->title(), "All");
    EXPECT_EQ(right[5]->systemItem(), BarButtonItem::SystemItem::FlexibleSpace);
    // The question on view has a plain People answer type, so no button is lit.
    EXPECT_TRUE(f.highlighted().isEmpty());

    // The controls lie directly below the board, and both fit on the screen.
    const QRect board = f.board()->geometry();
    const QRect controls = f.controls()->geometry();
    // The sum of top and height is used because QRect::bottom() gives the last row inside, one
    // less than the row where the controls begin.
    EXPECT_EQ(controls.topLeft(), QPoint(board.left(), board.top() + board.height()));
    EXPECT_TRUE(f.screen->rect().contains(board.united(controls))) << f.screen->size().height();
}

INSTANTIATE_TEST_SUITE_P(Survey, FirstQuestion, ::testing::Bool());

TEST(Survey, NextAndPreviousWrapAndStoreTheQuestionLeft) {
    SurveyFixture f;
    f.addPeople(2);
    f.addQuestions({"Who do you trust?"}); // 3 questions
    f.open();
    // The order is the prompt at 0, Person0 at 1 and Person1 at 2.
    ASSERT_EQ(f.screen->currentQuestion(), f.list()[0]);

    f.tap(0);
    f.previous(); // from the first to the last
    EXPECT_EQ(f.screen->currentQuestion(), f.list()[2]);
    EXPECT_EQ(f.label(), "2. Who does Person1 L know?");
    // Leaving a question is what writes it, so the row is read after the move.
    auto stored = f.storedQuestion(*f.list()[0]);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->answers, f.ids({0}));
    EXPECT_TRUE(stored->answered);
    // The question now on view has no answer, so its tiles are clear, and clearing them must not
    // touch the answer just left.
    EXPECT_TRUE(f.selectedTiles().isEmpty());

    f.tap(1);
    f.next(); // from the last to the first, whose answer is shown again
    EXPECT_EQ(f.screen->currentQuestion(), f.list()[0]);
    EXPECT_EQ(f.selectedTiles(), QList<int>({0}));
    // Showing an answer clears the tiles and selects them again, and each step is reported back as
    // a change. The answer must come out of that the same as it went in.
    EXPECT_EQ(f.list()[0]->answers, f.ids({0}));
    stored = f.storedQuestion(*f.list()[2]);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->answers, f.ids({1}));

    f.next();
    EXPECT_EQ(f.screen->currentQuestion(), f.list()[1]);
    EXPECT_EQ(f.label(), "1. Who does Person0 L know?");
    EXPECT_EQ(f.storedQuestion(*f.list()[1])->answers, ""); // not left yet: as prepared
}

// --- The answer buttons and the tiles ---

TEST(Survey, AllSelectsEveryoneAndAllAgainClearsTheAnswer) {
    SurveyFixture f;
    f.addPeople(3);
    f.addQuestions(kPrompts);
    f.open();
    // The screen changes this object in place, so the pointer can be held across presses and shows
    // each new state.
    const OrvoQuestionPtr q = f.screen->currentQuestion();

    f.press(f.button("All"));
    EXPECT_EQ(f.selectedTiles(), QList<int>({0, 1, 2}));
    EXPECT_EQ(f.highlighted(), QStringList({"All"}));
    // The IDs follow the order of the tiles.
    EXPECT_EQ(q->answers, f.ids({0, 1, 2}));
    EXPECT_TRUE(q->answered);
    EXPECT_EQ(q->answerType, AnswerTypeAll);
    EXPECT_TRUE(nullptr != f.nav->navigationBar()->widgetForItem(f.button("All")));
    // The highlight is checked twice: as the item's style in highlighted(), and here as a property
    // on the widget that is drawn.
    EXPECT_TRUE(
        f.nav->navigationBar()->widgetForItem(f.button("All"))->property("highlighted").toBool());

    // The button is a toggle. The second press goes back to a People answer with nobody in it,
    // which counts as unanswered.
    f.press(f.button("All"));
    EXPECT_TRUE(f.selectedTiles().isEmpty());
    EXPECT_TRUE(f.highlighted().isEmpty());
    EXPECT_EQ(q->answers, "");
    EXPECT_FALSE(q->answered);
    EXPECT_EQ(q->answerType, AnswerTypePeople);
}

TEST(Survey, NoneClearsTheTilesAndNoneAgainReturnsToAnEmptyPeopleAnswer) {
    SurveyFixture f;
    f.addPeople(3);
    f.addQuestions(kPrompts);
    f.open();
    const OrvoQuestionPtr q = f.screen->currentQuestion();

    // Tiles are chosen first so that None has something to clear.
    f.tap(0);
    f.tap(2);
    EXPECT_EQ(q->answers, f.ids({0, 2}));
    f.press(f.button("None"));
    EXPECT_TRUE(f.selectedTiles().isEmpty());
    EXPECT_EQ(f.highlighted(), QStringList({"None"}));
    EXPECT_EQ(q->answers, "");
    // The answer text is empty yet the question counts as answered, because None is an answer in
    // itself. The flag can therefore not be worked out from the text alone.
    EXPECT_TRUE(q->answered);
    EXPECT_EQ(q->answerType, AnswerTypeNone);

    // Taking None back does not restore tiles 0 and 2; the question is left unanswered.
    f.press(f.button("None"));
    EXPECT_TRUE(f.highlighted().isEmpty());
    EXPECT_FALSE(q->answered);
    EXPECT_EQ(q->answerType, AnswerTypePeople);
}

struct ButtonCase {
    // The stem of the button's object name. It also names the test case, and googletest allows no
    // spaces there.
    const char* button;
    std::int32_t answerType;
};

class AnswerButton : public ::testing::TestWithParam<ButtonCase> {
protected:
    // Accepts the title as well as the object name, so "Not Available" and "NotAvailable" find the
    // same button.
    static BarButtonItem* button(SurveyViewController* s, const std::string& name) {
        const std::string object = name == "Not Available" ? "NotAvailable" : name;
        return s->findChild<BarButtonItem*>(QString::fromStdString(object + "BarButton"));
    }
};

TEST_P(AnswerButton, ATileTappedWhileTheButtonIsActiveMakesAPeopleAnswerOfTheSelectedTiles) {
    SurveyFixture f;
    f.addPeople(3);
    f.addQuestions(kPrompts);
    f.open();
    const OrvoQuestionPtr q = f.screen->currentQuestion();
    f.press(button(f.screen, GetParam().button));
    EXPECT_EQ(q->answerType, GetParam().answerType);
    EXPECT_EQ(f.highlighted(), QStringList({button(f.screen, GetParam().button)->title()}));

    f.tap(1);
    EXPECT_EQ(q->answerType, AnswerTypePeople);
    EXPECT_TRUE(f.highlighted().isEmpty());
    EXPECT_TRUE(q->answered);
    // A tap toggles the tile from whatever the button left. After All, tapping tile 1 removes it
    // and leaves 0 and 2; after the other two, every tile was clear and only tile 1 is chosen.
    if (GetParam().answerType == AnswerTypeAll) {
        EXPECT_EQ(f.selectedTiles(), QList<int>({0, 2}));
        EXPECT_EQ(q->answers, f.ids({0, 2}));
    } else {
        EXPECT_EQ(f.selectedTiles(), QList<int>({1}));
        EXPECT_EQ(q->answers, f.ids({1}));
    }
}

INSTANTIATE_TEST_SUITE_P(Survey, AnswerButton,
                         ::testing::Values(ButtonCase{"All", AnswerTypeAll},
                                           ButtonCase{"None", AnswerTypeNone},
                                           ButtonCase{"NotAvailable", AnswerTypeNotAvailable}),
                         [](const auto& info) { return std::string(info.param.button); });

// A separate suite over the same helper, limited to the two buttons whose answer names no tiles.
class EmptyAnswerButton : public AnswerButton {};

TEST_P(EmptyAnswerButton, ReturningToTheQuestionHighlightsItsButtonAgain) {
    SurveyFixture f;
    f.addPeople(2);
    f.addQuestions(kPrompts);
    f.open();
    const OrvoQuestionPtr q = f.screen->currentQuestion();
    f.press(button(f.screen, GetParam().button));
    // The move stores the question, so the row read next shows the state the button press left.
    f.next();
    const auto stored = f.storedQuestion(*q);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->answerType, GetParam().answerType);
    EXPECT_TRUE(stored->answered);

    f.previous();
    // Stops the test if the way back led elsewhere, since the checks below would then concern
    // another question.
    ASSERT_EQ(f.screen->currentQuestion(), q);
    EXPECT_EQ(f.highlighted(), QStringList({button(f.screen, GetParam().button)->title()}));
    EXPECT_EQ(q->answerType, GetParam().answerType);
    // Showing it deselected every tile, each report making it an empty People answer, before
    // its answer type was put back.
    EXPECT_FALSE(q->answered);
    EXPECT_EQ(q->answers, "");
    EXPECT_TRUE(f.selectedTiles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Survey, EmptyAnswerButton,
                         ::testing::Values(ButtonCase{"None", AnswerTypeNone},
                                           ButtonCase{"NotAvailable", AnswerTypeNotAvailable}),
                         [](const auto& info) { return std::string(info.param.button); });

TEST(Survey, WithoutQuestionsTheButtonsAndControlsDoNothing) {
    SurveyFixture f;
    f.addPeople(2); // no questions at all
    // People without questions still give tiles and working buttons, but there is no current
    // question. Each handler below must cope with null.
    f.open();
    EXPECT_EQ(f.screen->currentQuestion(), nullptr);
    EXPECT_EQ(f.label(), "");
    f.next();
    f.previous();
    f.press(f.button("All"));
    f.press(f.button("None"));
    f.press(f.button("NotAvailable"));
    f.tap(0);
    EXPECT_EQ(f.screen->currentQuestion(), nullptr);
    // The screen's own lookup follows the list's rule: no questions, no neighbour.
    EXPECT_EQ(f.screen->nextQuestionByOrder(), nullptr);
    EXPECT_TRUE(f.highlighted().isEmpty());
    EXPECT_EQ(f.nav->topViewController(), f.screen);
}

// --- Finishing ---

TEST(Survey, AnsweringNoToTheFinishQuestionChangesNothing) {
    SurveyFixture f;
    f.addPeople(2);
    f.addQuestions(kPrompts);
    f.open();
    // Makes an answer that so far exists only in memory, which the checks at the end rely on.
    f.tap(0);
    // Done only asks; nothing is saved or completed until an answer is chosen in the alert.
    f.press(f.button("Done"));
    AlertView* alert = AlertView::lastOpenAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Finish Survey?");
    EXPECT_EQ(alert->message(), "Are you ready to mark the survey as completed and log out?");
    EXPECT_EQ(alert->buttonTitles(), QStringList({"No", "Yes"}));

    alert->pressButton(QString("No"));
    // Gives work that might have been queued the chance to run, so that finding nothing changed
    // means something.
    quillbay::test::drainEvents();
    EXPECT_FALSE(ProgressOverlay::isShowing());
    EXPECT_TRUE(AlertView::openAlerts().isEmpty());
    EXPECT_EQ(f.nav->topViewController(), f.screen);
    EXPECT_EQ(f.dc.survey(), f.survey);
    EXPECT_FALSE(f.survey->completed);
    EXPECT_FALSE(f.storedSurvey()->completed);
    EXPECT_EQ(f.storedQuestion(*f.list()[0])->answers, ""); // not stored
    EXPECT_EQ(f.list()[0]->answers, f.ids({0}));            // still on screen
}

TEST(Survey, AnsweringYesStoresEverythingCompletesTheSurveyAndReturnsToTheRoot) {
    SurveyFixture f;
    f.addPeople(3);
    f.addQuestions(kPrompts);
    f.open();
    // The screen is destroyed once it is popped, so its end is watched through a guarded pointer.
    // After that f.screen and every helper built on it must not be used.
    QPointer<SurveyViewController> screen(f.screen);
    f.tap(0);
    f.tap(2);
    // Held now because the screen that could name its current question will be gone when the
    // stored row is checked.
    const OrvoQuestionPtr answered = f.screen->currentQuestion();

    f.press(f.button("Done"));
    ASSERT_NE(AlertView::lastOpenAlert(), nullptr);
    AlertView::lastOpenAlert()->pressButton(QString("Yes"));
    // The overlay has to be checked before the wait: it is up as soon as Yes is pressed, and the
    // saving finishes later, while events are processed.
    EXPECT_TRUE(ProgressOverlay::isShowing());
    EXPECT_TRUE(ProgressOverlay::isMasked());
    EXPECT_EQ(ProgressOverlay::text(), "Saving Results...");

    // Both conditions are needed, as the root can be on top before the old screen has been
    // deleted.
    ASSERT_TRUE(waitUntil([&] { return f.nav->topViewController() == f.root && !screen; }));
    EXPECT_FALSE(ProgressOverlay::isShowing());
    AlertView* saved = AlertView::lastOpenAlert();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->title(), "Saved!");
    EXPECT_EQ(saved->message(), "Your survey is complete. Thank you for your time!");
    EXPECT_EQ(saved->buttonTitles(), QStringList({"Ok"}));

    EXPECT_TRUE(f.storedSurvey()->completed);
    // This question was never left with the arrows, so finishing has to store the one on view as
    // well.
    EXPECT_EQ(f.storedQuestion(*answered)->answers, f.ids({0, 2}));
    EXPECT_TRUE(f.storedQuestion(*answered)->answered);
    // Two prompts and three people make five questions, and all of them must be in the store.
    EXPECT_EQ(f.store.getQuestionsForSurvey(*f.survey).size(), f.list().size());
    // The working state is cleared: nobody is logged in and no survey is open.
    EXPECT_EQ(f.dc.survey(), nullptr);
    EXPECT_EQ(f.dc.surveyor(), nullptr);
    EXPECT_TRUE(f.dc.people()->empty());
    EXPECT_TRUE(f.dc.questions()->empty());
    closeAlert(saved);
}

TEST(Survey, AStoreThatFailsKeepsTheAnswersAndNeitherCompletesNorClearsTheSurvey) {
    SurveyFixture f;
    f.addPeople(2);
    f.addQuestions(kPrompts);
    f.open();
    {
        // A second connection to the same database removes only the questions table. Saving a
        // question then fails while the survey's row stays readable for the checks below, and the
        // scope ends the connection before the screen is used again.
        Connection c(f.store.path());
        ASSERT_TRUE(c.open());
        ASSERT_TRUE(c.executeUpdate("DROP TABLE questions"));
    }
    // Started before the tap and the move, so that the message of the failed save is caught.
    LogCapture log;
    f.tap(1);
    f.next(); // the move still happens; the failure is logged
    EXPECT_EQ(f.screen->currentQuestion(), f.list()[1]);
    EXPECT_TRUE(log.contains("The question at position 0 could not be stored"));

    f.press(f.button("Done"));
    AlertView::lastOpenAlert()->pressButton(QString("Yes"));
    // The overlay's end marks the end of the attempt; until then the open alert could still be the
    // earlier question.
    ASSERT_TRUE(waitUntil([] { return !ProgressOverlay::isShowing(); }));
    AlertView* alert = AlertView::lastOpenAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Not Saved");
    EXPECT_EQ(f.nav->topViewController(), f.screen);
    EXPECT_EQ(f.dc.survey(), f.survey);
    EXPECT_FALSE(f.survey->completed);
    // Completing the survey must wait until the questions are stored, or this row would claim a
    // finished survey whose answers are lost.
    EXPECT_FALSE(f.storedSurvey()->completed);
    // The answer survives in memory, so the user can try again.
    EXPECT_EQ(f.list()[0]->answers, f.ids({1}));
    EXPECT_EQ(f.dc.questions()->size(), f.list().size());
    closeAlert(alert);
}

// --- The board ---

TEST(Board, TilesArePlacedFromTheLayoutAndMissingPlacesGiveTheOrigin) {
    SurveyFixture f;
    f.addPerson("Ann", "Berg");
    f.addPerson("", "", "Bee");
    f.addPerson("Carl");
    // Without prompts the list holds just one question for each of the three people.
    f.addQuestions({});
    test::TempDir resources;
    // The fixture is copied under the file name the application looks for in its resource folder.
    std::filesystem::copy_file(test::fixture("answering/two-places.plist"),
                               resources / "LayoutCoordinates.plist");
    // The resource folder is a setting for the whole process. The layout is read while the screen
    // opens, so the shipped folder can be put back straight after, and that happens even if an
    // ASSERT inside open() fails.
    const auto shipped = resourceDir();
    setResourceDir(resources.path());
    f.open();
    setResourceDir(shipped);

    const auto tiles = f.tiles();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[0]->geometry(), QRect(100, 50, 80, 43));
    EXPECT_EQ(tiles[1]->geometry(), QRect(300, 200, 80, 43));
    // The layout has two places, so the third tile falls back to the origin.
    EXPECT_EQ(tiles[2]->geometry(), QRect(0, 0, 80, 43));
    EXPECT_EQ(tileLabel(tiles[0])->text(), "Ann B");
    EXPECT_EQ(tileLabel(tiles[1])->text(), "Bee");
    EXPECT_EQ(tileLabel(tiles[2])->text(), "Carl");
    // The label is inset by 4 at the sides and 8 above and below: 80 less 8 gives 72, and 43 less
    // 16 gives 27.
    EXPECT_EQ(tileLabel(tiles[0])->geometry(), QRect(4, 8, 72, 27));
    EXPECT_EQ(tileLabel(tiles[0])->alignment(), Qt::AlignCenter);
    EXPECT_EQ(tileLabel(tiles[0])->palette().color(QPalette::WindowText), QColor(Qt::white));
    // Later tiles lie above earlier ones.
    EXPECT_EQ(f.board()->childAt(40, 20), tiles[2]);
}

// A person whose every save failed (no stored identity) gets no tile, and All names only the
// stored people: no answer is stored empty.
TEST(Board, APersonTheStoreNeverTookGetsNoTileAndIsNoAnswer) {
    SurveyFixture f;
    f.addPerson("Ann");
    // The person is never passed to the store and so has no _id, as after a failed save.
    auto unsaved = OrvoPerson::initWithSurveyID(f.survey->_id);
    unsaved->first_name = "Bob";
    // Takes the second place by hand; the next person then gets position 2 from the list's size.
    unsaved->position = 1;
    f.people->push_back(unsaved);
    f.addPerson("Carl");
    f.addQuestions(kPrompts);
    f.open();
    const auto tiles = f.tiles();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tileLabel(tiles[0])->text(), "Ann");
    EXPECT_EQ(tileLabel(tiles[1])->text(), "Carl");
    const OrvoQuestionPtr q = f.screen->currentQuestion();
    f.tap(1);
    // Tile 1 is the third person added, because the unsaved one in between has no tile, while
    // ids() counts in the fixture's full list.
    EXPECT_EQ(q->answers, f.ids({2}));
    // None first clears the tapped tile, so that All builds its answer from nothing.
    f.press(f.button("None"));
    f.press(f.button("All"));
    // An entry for the unsaved person would show up here as an empty ID between the commas.
    EXPECT_EQ(q->answers, f.ids({0, 2}));
    EXPECT_EQ(f.selectedTiles(), QList<int>({0, 1}));

    // The person's tile (were one made) is refused too.
    f.screen->selectedPerson(unsaved);
    EXPECT_EQ(q->answers, f.ids({0, 2}));
}

TEST(Board, TheShippedLayoutPlacesSixtyTilesInsideTheBoardWithoutOverlap) {
    SurveyFixture f;
    // No questions are needed, as only the geometry is checked.
    f.addPeople(60);
    f.open();
    // Read through the same path the application uses, so the test follows the shipped file.
    const auto points = readLayoutCoordinatesFile(Bundle::layoutCoordinates().toStdString());
    ASSERT_GE(points.size(), 60u);
    const QRect board = f.board()->rect();
    QList<QRect> frames;
    for (const auto& p : points)
        frames << QRect(int(p.x), int(p.y), 80, 43);
    // Each pair is compared once by starting j after i; 60 places make 1770 pairs.
    for (int i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(board.contains(frames[i])) << i;
        for (int j = i + 1; j < frames.size(); ++j)
            EXPECT_FALSE(frames[i].intersects(frames[j])) << i << " " << j;
    }
    const auto tiles = f.tiles();
    ASSERT_EQ(tiles.size(), 60);
    // The frames are unscaled, so this also shows that the window's initial size leaves the board
    // at its design scale.
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(tiles[i]->geometry(), frames[i]);
    EXPECT_TRUE(board.width() <= MainWindow::kWidth);
}

// The board's design canvas is scaled by one factor to the room the window leaves it, and
// centred: every tile keeps its place in proportion, its size, font and border scale with it,
// and a tap on the window hits the tile where it is drawn, never the gap beside it.
TEST(Board, ItsDesignCanvasScalesUniformlyToTheWindowAndTapsFollowTheTiles) {
    // The sizes have different proportions, so the limit is the height for some boards and can be
    // the width for others.
    for (const QSize size : {QSize(1024, 600), QSize(1366, 705), QSize(1920, 1080),
                             QSize(2560, 1600), QSize(1024, 768)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        SurveyFixture f;
        f.addPerson("Ann", "Berg");
        f.addPeople(59);
        f.addQuestions(kPrompts);
        // Resized before opening, so the board is laid out for this size from the start.
        f.window->resize(size);
        f.open();
        // A platform may refuse a size; the numbers below would then be about another window.
        ASSERT_EQ(f.window->size(), size);
        PersonSelectionViewController* board = f.board();
        // The smaller ratio is taken so the whole canvas fits. A board of 1920 by 840 would allow
        // 1.875 across but 1.5 down, so 1.5 is used.
        const qreal scale = std::min(board->width() / 1024.0, board->height() / 560.0);
        EXPECT_DOUBLE_EQ(board->scale(), scale);
        // Half of the room left over goes to each side. In the same example the canvas is 1536
        // wide, which leaves 192 on the left and 0 at the top.
        const QPointF origin((board->width() - 1024 * scale) / 2,
                             (board->height() - 560 * scale) / 2);
        // The product is zero when at least one offset is, which is how one direction being filled
        // is tested without knowing which.
        EXPECT_NEAR(origin.x() * origin.y(), 0, 1e-6); // centred, filling one direction
        const auto points = readLayoutCoordinatesFile(Bundle::layoutCoordinates().toStdString());
        const auto tiles = f.tiles();
        ASSERT_EQ(tiles.size(), 60);
        for (int i = 0; i < 60; ++i) {
            const QRect g = tiles[i]->geometry();
            // Widget geometry is in whole pixels, so half a pixel of rounding is allowed.
            EXPECT_NEAR(g.x(), origin.x() + points[i].x * scale, 0.5) << i;
            EXPECT_NEAR(g.y(), origin.y() + points[i].y * scale, 0.5) << i;
            EXPECT_NEAR(g.width(), 80 * scale, 0.5) << i;
            EXPECT_NEAR(g.height(), 43 * scale, 0.5) << i;
        }
        // "Ann B" fits its tile at the design's font size, scaled.
        EXPECT_EQ(tileLabel(tiles[0])->font().pixelSize(), qRound(18 * scale));
        EXPECT_TRUE(tiles[0]->rect().contains(tileLabel(tiles[0])->geometry()));

        // Taps where the window shows tile 12, and in the gap between tiles 12 and 13.
        QWindow* handle = f.window->windowHandle();
        // Turns a point of the design canvas into window coordinates: scaled, moved by the
        // centring offset, then mapped from the board to the window.
        const auto inWindow = [&](double x, double y) {
            return board->mapTo(f.window.get(), (origin + QPointF(x, y) * scale).toPoint());
        };
        const LayoutPoint p = points[12];
        // 40 and 21 are about the middle of an 80 by 43 tile.
        QTest::mouseClick(handle, Qt::LeftButton, {}, inWindow(p.x + 40, p.y + 21));
        // Clicks sent to the window handle pass through the window system's event path, so the
        // result is waited for.
        EXPECT_TRUE(waitUntil([&] { return f.selectedTiles() == QList<int>({12}); }));
        // 86 is 6 past the tile's right edge at 80, so this tap falls in the gap.
        QTest::mouseClick(handle, Qt::LeftButton, {}, inWindow(p.x + 86, p.y + 21));
        // There is no change to wait for here, so pending events are run before checking that
        // nothing moved.
        test::drainEvents();
        EXPECT_EQ(f.selectedTiles(), QList<int>({12}));
        EXPECT_EQ(f.screen->currentQuestion()->answers, f.ids({12}));
    }
}

TEST(Board, EverySelectionChangeIsReportedAlsoWhenUnchanged) {
    SurveyFixture f;
    f.addPeople(10);
    // The board works without the survey screen; it takes its people from the shared controller.
    // It has no parent here, so the unique pointer deletes it.
    auto* board = new PersonSelectionViewController;
    std::unique_ptr<PersonSelectionViewController> owner(board);
    BoardRecorder recorder;
    // Connected before the view is loaded, as otherwise reports made while building would go
    // unseen.
    recorder.connectTo(board);
    board->loadViewIfNeeded();
    EXPECT_TRUE(recorder.events.isEmpty()); // building reports nothing
    const auto tiles = board->tiles();
    ASSERT_EQ(tiles.size(), 10);

    // Setting a tile to the state it already has is still reported, and the survey screen depends
    // on that.
    tiles[0]->setSelected(false); // already not selected
    EXPECT_EQ(recorder.events, QStringList({"deselected " + qs((*f.people)[0]->_id)}));

    recorder.events.clear();
    // All ten tiles are deselected first and only then are 6 and 8 selected, which makes twelve
    // reports in a fixed order. Selecting first would let the clearing undo it.
    board->selectPeople(std::vector<std::string>{*(*f.people)[6]->_id, *(*f.people)[8]->_id});
    QStringList expected;
    for (const auto& p : *f.people)
        expected << "deselected " + qs(p->_id);
    expected << "selected " + qs((*f.people)[6]->_id) << "selected " + qs((*f.people)[8]->_id);
    EXPECT_EQ(recorder.events, expected);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(tiles[i]->selected(), i == 6 || i == 8) << i;

    board->selectPeople(std::vector<std::string>{""}); // an empty answer's one entry
    // The empty entry matches no tile, so the board ends up clear.
    for (PersonView* t : tiles)
        EXPECT_FALSE(t->selected());

    recorder.events.clear();
    // The first click selects the tile and the second takes it back, with one report each.
    QTest::mouseClick(tiles[3], Qt::LeftButton);
    QTest::mouseClick(tiles[3], Qt::LeftButton);
    EXPECT_EQ(recorder.events, QStringList({"selected " + qs((*f.people)[3]->_id),
                                            "deselected " + qs((*f.people)[3]->_id)}));
    // Cuts the recorder off while the board lives on; the count must stay at the two clicks above.
    QObject::disconnect(board, nullptr, &recorder, nullptr);
    tiles[3]->setSelected(true); // nobody connected: nothing reported, no fault
    EXPECT_EQ(recorder.events.size(), 2);
}

TEST(Board, ADeselectionOfAnUnselectedTileReachesTheSurveyScreen) {
    SurveyFixture f;
    f.addPeople(2);
    f.addQuestions(kPrompts);
    f.open();
    f.press(f.button("None"));
    ASSERT_EQ(f.screen->currentQuestion()->answerType, AnswerTypeNone);
    // The tile looks the same before and after, but its report turns the None answer into an empty
    // People answer. Code that clears tiles to show a question must therefore set the answer type
    // afterwards.
    f.tiles()[0]->setSelected(false);
    EXPECT_EQ(f.screen->currentQuestion()->answerType, AnswerTypePeople);
    EXPECT_FALSE(f.screen->currentQuestion()->answered);
    EXPECT_TRUE(f.highlighted().isEmpty());
}

// --- The controls ---

TEST(Controls, ShowThePositionAndPromptAsTheyStandAndPassThePresses) {
    // The controls are tested alone, with neither a screen nor a stored question behind them.
    SurveyControlsViewController controls;
    controls.loadViewIfNeeded();
    auto q = std::make_shared<OrvoQuestion>();
    q->position = 4;
    q->prompt = "Who do you trust?";
    controls.setQuestion(q);
    EXPECT_EQ(controls.question(), q);
    auto* label = controls.findChild<QLabel*>("questionLabel");
    ASSERT_NE(label, nullptr);
    // Position 4 is shown as 4, with nothing added for counting from one.
    EXPECT_EQ(label->text(), "4. Who do you trust?");
    EXPECT_TRUE(label->wordWrap());

    // The same object is set again with new text, so the label must be refreshed even if the
    // pointer has not changed. The tags would vanish in a label that guesses rich text, and %1
    // would be replaced if the text went through another arg() call.
    q->prompt = "<b>Who</b> %1 do you see?";
    controls.setQuestion(q);
    EXPECT_EQ(label->text(), "4. <b>Who</b> %1 do you see?");
    EXPECT_EQ(label->textFormat(), Qt::PlainText);

    auto* next = controls.findChild<QPushButton*>("nextQuestionButton");
    auto* previous = controls.findChild<QPushButton*>("previousQuestionButton");
    ASSERT_TRUE(next && previous);
    // A press with no receiver must be harmless.
    QTest::mouseClick(next, Qt::LeftButton); // nobody connected: nothing
    QStringList events;
    // Declared after the event list, so it is destroyed first and its connections end before the
    // list they write to.
    QObject receiver;
    QObject::connect(&controls, &SurveyControlsViewController::nextQuestion, &receiver,
                     [&] { events << "next"; });
    QObject::connect(&controls, &SurveyControlsViewController::previousQuestion, &receiver,
                     [&] { events << "previous"; });
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(previous, Qt::LeftButton);
    EXPECT_EQ(events, QStringList({"next", "previous"}));
}

// --- The look ---

// Renders the screen with 30 people and a question answered by 5 of them; with
// QUILLBAY_SCREENSHOT_DIR set, the picture is saved there as survey.png.
TEST(Look, TheScreenShowsSelectedAndUnselectedTilesOnThePatternedBoard) {
    SurveyFixture f;
    // The order matters, since later checks use fixed indexes: 25 is the name too long for the
    // normal font. Two entries lack a first or last name, and both still count as valid people.
    const char* names[][2] = {{"Maria", "Lopez"},  {"James", "Okafor"},
                              {"Li", "Wei"},       {"Sofia", "Rossi"},
                              {"Ahmed", "Khan"},   {"Emma", "Novak"},
                              {"Tom", "Baker"},    {"Aisha", "Bello"},
                              {"Lucas", "Silva"},  {"Nina", "Petrova"},
                              {"Omar", "Haddad"},  {"Grace", "Kim"},
                              {"Pablo", "Ruiz"},   {"Hana", "Sato"},
                              {"Ivan", "Horvat"},  {"Zoe", "Martin"},
                              {"Kofi", "Mensah"},  {"Leah", "Cohen"},
                              {"Raj", "Patel"},    {"Mia", "Jensen"},
                              {"Diego", "Torres"}, {"Eva", "Schmidt"},
                              {"Sam", "Walker"},   {"Yuki", "Tanaka"},
                              {"Ben", "Murphy"},   {"Alexandria", "Fitzgerald"},
                              {"Jo", ""},          {"", "Nakamura"},
                              {"Ali", "Demir"}};
    for (const auto& n : names)
        f.addPerson(n[0], n[1]);
    f.addPerson("", "", "Big Mike"); // 30 people, the last known by a nickname only
    f.addQuestions({"Who do you go to for advice about health?", "Who do you trust?"});
    f.open();
    // Includes tile 4 but not 5, so that neighbours in different states can be compared below.
    for (int i : {1, 4, 9, 17, 22})
        f.tap(i);
    EXPECT_EQ(f.screen->currentQuestion()->answersCount(), 5);

    const QImage shot = f.window->grab().toImage();
    // The picture must be as wide as the design width, since the colour checks read pixels at
    // unscaled tile coordinates.
    ASSERT_EQ(shot.width(), MainWindow::kWidth);
    // Takes a point inside a tile, maps it to the window and reads the colour there from the
    // picture.
    const auto at = [&](PersonView* tile, QPoint p) {
        return QColor(shot.pixel(tile->mapTo(f.window.get(), p)));
    };
    PersonView* chosen = f.tiles()[4];
    PersonView* other = f.tiles()[5];
    // Row 4 lies below the border and above the label, which starts at 8, so only the fill colour
    // is met and no lettering.
    EXPECT_EQ(at(chosen, {40, 4}), PersonView::kSelectedColor);
    EXPECT_EQ(at(other, {40, 4}), PersonView::kDeselectedColor);
    EXPECT_EQ(at(chosen, {40, 0}), PersonView::kBorderColor);
    // Column 79 is the last one of an 80 wide tile, so it falls on the right border.
    EXPECT_EQ(at(other, {79, 21}), PersonView::kBorderColor);
    EXPECT_NE(at(other, {0, 0}), PersonView::kBorderColor); // the rounded corner shows the board
    EXPECT_EQ(tileLabel(f.tiles()[25])->text(), "Alexandria F");
    // A name too long for the tile is drawn in a smaller font and not cut off, so the label's text
    // stays whole.
    EXPECT_LT(tileLabel(f.tiles()[25])->font().pixelSize(), PersonView::kFontPixelSize);
    EXPECT_EQ(tileLabel(f.tiles()[29])->text(), "Big Mike");

    const QByteArray dir = qgetenv("QUILLBAY_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        // PNG loses nothing; the 0 asks Qt for the strongest compression and does not lower the
        // quality.
        EXPECT_TRUE(shot.save(QDir(QString::fromLocal8Bit(dir)).filePath("survey.png"), "PNG", 0));
    }
}
