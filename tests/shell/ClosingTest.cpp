// Ending the application mid-edit on the running application: the window's close through its
// window handle (as the window manager delivers it), Ctrl+Q, QApplication::quit, an event loop
// ended by QCoreApplication::exit and the session manager's commitData each end the editing in
// progress and store it, once.
#include "testsupport/AppHarness.h"
#include "ui/answering/PersonSelectionViewController.h"
#include "ui/answering/PersonView.h"
#include "ui/answering/SurveyViewController.h"
#include "ui/nodes/NodeTextField.h"
#include "ui/nodes/PersonDataInputViewController.h"
#include "ui/nodes/PersonTableModel.h"
#include "ui/nodes/PersonTableView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSessionManager>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>

using namespace quillbay;
using namespace quillbay::test;

namespace {

enum class End { CloseButton, CtrlQ, ApplicationQuit, EventLoopExit, CommitData };

void PrintTo(End end, std::ostream* os) {
    const char* names[] = {"close", "Ctrl+Q", "QApplication::quit", "QCoreApplication::exit",
                           "commitData"};
    *os << names[int(end)];
}

// Ends the application's run (or, for commitData, asks it to save) as that path does.
void endBy(End end, MainWindow* window) {
    switch (end) {
    case End::CloseButton: {
        // What the platform sends on the window manager's close request.
        QCloseEvent close;
        QCoreApplication::sendEvent(window->windowHandle(), &close);
        break;
    }
    case End::CtrlQ:
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                        Qt::Key_Q, Qt::ControlModifier);
        break;
    case End::ApplicationQuit: // closes the windows first
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QApplication::exec();
        break;
    case End::EventLoopExit: // ends the event loop with the window still shown
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QApplication::exec();
        break;
    case End::CommitData: {
        auto* manager = qApp->findChild<QSessionManager*>();
        ASSERT_NE(manager, nullptr);
        emit qApp->commitDataRequest(*manager);
        break;
    }
    }
    drainEvents();
}

// The running application logged in to a question set, with a survey of that set begun.
class Closing : public ::testing::TestWithParam<End> {
protected:
    void SetUp() override {
        installFixture("login/wave-b-1.txt");
        app = std::make_unique<RunningApp>(fixtureUrl("login/wave-b-1.txt"));
        LoginViewController* login = app->login();
        ASSERT_NE(login, nullptr);
        app->waitForUpdateCheck(login);
        app->logIn(1, "Ann", "pw-one");
        ASSERT_TRUE(waitUntil([&] { return app->visible() == app->menu(); }));
        window = app->delegate.window();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));

        survey = std::make_shared<OrvoSurvey>();
        survey->surveyor = "Ann";
        survey->subjectName = "Dana";
        survey->subjectQDRID = "Q1";
        survey->started = true;
        survey->question_setID = dc.questionSetToUse()->_id;
        ASSERT_TRUE(dc.database().saveSurvey(*survey));
        dc.setSurvey(survey);
        dc.setPeople(std::make_shared<PersonList>());
        dc.setQuestions(std::make_shared<QuestionList>());
    }

    OrvoPersonPtr addStoredPerson(const std::string& first) {
        auto person = OrvoPerson::initWithSurveyID(survey->_id);
        person->first_name = first;
        person->position = int(dc.people()->size());
        EXPECT_TRUE(dc.database().savePerson(*person));
        dc.people()->push_back(person);
        return person;
    }

    template <class Screen> Screen* push(Screen* screen) {
        app->delegate.navigationController()->pushViewController(screen, false);
        EXPECT_TRUE(waitUntil([&] { return screen->isAppearing(); }));
        drainEvents();
        return screen;
    }

    // Gives the cell's field the focus and types the text at its end.
    static void typeInto(PersonDataInputViewController* screen, int row, int column,
                         const QString& text) {
        auto* table = screen->findChild<PersonTableView*>("tableView");
        table->editCell(row, column, Qt::MouseFocusReason);
        NodeTextField* field = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            field = table->fieldOfCell(row, column);
            return field && field->hasFocus();
        }));
        field->end(false);
        QTest::keyClicks(field, text);
    }

    // The survey's stored people as "first last", in position order.
    QStringList storedPeople() {
        QStringList names;
        for (const auto& p : dc.database().getPeopleForSurvey(*survey))
            names << QString::fromStdString(p->first_name.value_or("") + " " +
                                            p->last_name.value_or(""));
        return names;
    }

    DataController& dc = DataController::sharedDataController();
    std::unique_ptr<RunningApp> app;
    MainWindow* window = nullptr;
    OrvoSurveyPtr survey;
};

} // namespace

// The field of an existing person and the one of a row just added: each end stores the typed
// text, and the person of the new row once (ending twice, or after the normal save of Return,
// adds nobody).
TEST_P(Closing, TheTextBeingTypedIntoANodeFieldIsStored) {
    addStoredPerson("Ann");
    auto* screen = push(new PersonDataInputViewController);
    typeInto(screen, 0, 2, "Lee"); // an existing person's last name
    endBy(GetParam(), window);
    EXPECT_EQ(storedPeople(), QStringList({"Ann Lee"}));
}

TEST_P(Closing, APersonTypedIntoANewRowIsStoredOnce) {
    addStoredPerson("Ann");
    auto* screen = push(new PersonDataInputViewController);
    typeInto(screen, 0, 2, "Lee");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // saves Ann, adds a row
    typeInto(screen, 1, 2, "Bo");
    endBy(GetParam(), window);
    EXPECT_EQ(storedPeople(), QStringList({"Ann Lee", " Bo"}));
    // Whatever ends the application afterwards stores no one again.
    endBy(End::CommitData, window);
    endBy(End::CloseButton, window);
    EXPECT_EQ(storedPeople(), QStringList({"Ann Lee", " Bo"}));
}

// The survey screen's current answer, chosen on the board and not yet stored by a move to
// another question, is stored.
TEST_P(Closing, TheSurveyScreensCurrentAnswerIsStored) {
    const OrvoPersonPtr ann = addStoredPerson("Ann");
    addStoredPerson("Bo");
    dc.generateQuestions();
    ASSERT_TRUE(dc.database().saveQuestions(*dc.questions()));
    auto* screen = push(new SurveyViewController);
    ASSERT_NE(screen->currentQuestion(), nullptr);
    const auto tiles =
        screen->findChild<PersonSelectionViewController*>("PersonSelectionViewController")->tiles();
    ASSERT_EQ(tiles.size(), 2);
    QTest::mouseClick(tiles[0], Qt::LeftButton);
    ASSERT_EQ(screen->currentQuestion()->answers, ann->_id);
    const OptionalText questionID = screen->currentQuestion()->_id;
    endBy(GetParam(), window);
    const auto stored = [&] {
        for (const auto& q : dc.database().getQuestionsForSurvey(*survey))
            if (q->_id == questionID)
                return q;
        return OrvoQuestionPtr();
    };
    ASSERT_NE(stored(), nullptr);
    EXPECT_EQ(stored()->answers, ann->_id);
    EXPECT_TRUE(stored()->answered);
}

INSTANTIATE_TEST_SUITE_P(Ends, Closing,
                         ::testing::Values(End::CloseButton, End::CtrlQ, End::ApplicationQuit,
                                           End::EventLoopExit, End::CommitData));
