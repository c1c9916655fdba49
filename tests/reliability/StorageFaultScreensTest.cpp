// Storage faults under the screens: the shared store opens info.db through the fault-injecting
// VFS (the controller's store options), so a screen's own saves meet the fault as they would
// meet a failing disk. Each screen shows its alert, stores nothing it reports as saved, keeps
// what was entered, and its next save after the fault clears succeeds.
#include "nodes/NodeEntryFixture.h"
#include "testsupport/FaultVfs.h"
#include "ui/answering/PersonSelectionViewController.h"
#include "ui/answering/PersonView.h"
#include "ui/answering/SurveyControlsViewController.h"
#include "ui/answering/SurveyViewController.h"
#include "ui/nodes/PersonDataInputViewController.h"
#include "ui/platform/BarButtonItem.h"
#include "ui/platform/ProgressOverlay.h"

#include <QPushButton>

#include <sqlite3.h>

using namespace quillbay;
using namespace quillbay::test;
using namespace std::chrono_literals;

namespace {

// One injected fault, set and cleared on the shared store's file.
struct ScreenFault {
    const char* name;
    FaultPlan plan; // through the VFS; Fault::None: another process holds a lock instead
};

void PrintTo(const ScreenFault& fault, std::ostream* os) {
    *os << fault.name;
}

const ScreenFault kFaults[] = {
    {"WriteError", {Fault::WriteError}},
    {"DiskFull", {Fault::DiskFull}},
    {"ReadOnly", {Fault::ReadOnly}},
    {"LockedByAnotherProcess", {Fault::None}},
};

class InjectedFault {
public:
    InjectedFault(const ScreenFault& fault, const std::filesystem::path& database) {
        if (fault.plan.fault == Fault::None) {
            lock_ = std::make_unique<ExclusiveLockHolder>(database);
            EXPECT_TRUE(lock_->holding());
        } else {
            FaultVfs::set(fault.plan);
        }
    }
    ~InjectedFault() { clear(); }

    void clear() {
        FaultVfs::clear();
        if (lock_)
            lock_->release();
    }

private:
    std::unique_ptr<ExclusiveLockHolder> lock_;
};

// Before the shared controller is first made: its store through the fault VFS, with a busy
// wait shorter than the other process's lock.
void useFaultVfs() {
    Database::Options options;
    options.connection.vfs = FaultVfs::name();
    options.connection.busyTimeout = 200ms;
    DataController::setStoreOptions(options);
}

// A value read through SQLite's default VFS, as the next start of the application reads it.
std::string storedValue(const std::filesystem::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out = "<error>";
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW)
                out = sqlite3_column_type(st, 0) == SQLITE_NULL
                          ? "<null>"
                          : reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            else if (rc == SQLITE_DONE)
                out = "<none>";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

class NodeEntryUnderFault : public NodeEntryTest,
                            public ::testing::WithParamInterface<ScreenFault> {
protected:
    static void SetUpTestSuite() { useFaultVfs(); }

    std::string storedFirstName() {
        return storedValue(dc.database().path(), "SELECT first_name FROM people WHERE _id=" +
                                                     dc.people()->front()->_id.value_or("0"));
    }
};

} // namespace

TEST_P(NodeEntryUnderFault, ShowsErrorSavingResponsesAndTheNextSaveSucceeds) {
    addPerson("Ann", "Lee");
    auto* screen = push(new PersonDataInputViewController);
    InjectedFault fault(GetParam(), dc.database().path());

    focus(screen, 0, 1);
    QTest::keyClicks(focusedField(), "e");
    tapCell(screen, 0, 2); // ends the editing: the person is saved
    ASSERT_TRUE(waitUntil([] { return AlertView::openAlerts().size() == 1; }));
    AlertView* alert = AlertView::openAlerts().front();
    EXPECT_EQ(alert->title(), "Error Saving Responses");
    EXPECT_TRUE(alert->message().startsWith("Failed to save: Anne L (row 1)"))
        << alert->message().toStdString();
    alert->pressButton(0);
    ASSERT_TRUE(waitUntil([] { return AlertView::openAlerts().isEmpty(); }));

    fault.clear();
    EXPECT_EQ(storedFirstName(), "Ann");   // nothing stored, none reported as stored
    EXPECT_EQ(text(screen, 0, 1), "Anne"); // what was typed stays on the screen

    // The next end of editing saves what the row holds.
    ASSERT_TRUE(waitUntil([&] {
        window->activateWindow();
        NodeTextField* f = table(screen)->fieldOfCell(0, 2);
        return f && f->hasFocus();
    }));
    tapCell(screen, 0, 3);
    for (int i = 0; i < 5; ++i)
        drainEvents();
    EXPECT_TRUE(AlertView::openAlerts().isEmpty());
    EXPECT_EQ(saves("Anne L"), 2u);
    EXPECT_EQ(storedFirstName(), "Anne");
}

INSTANTIATE_TEST_SUITE_P(Faults, NodeEntryUnderFault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<ScreenFault>& info) {
                             return std::string(info.param.name);
                         });

namespace {

// The survey screen over a survey of two people and three questions, as the node entry leaves
// it, in a window whose root screen stands for the main menu.
class SurveyUnderFault : public ::testing::TestWithParam<ScreenFault> {
protected:
    static void SetUpTestSuite() { useFaultVfs(); }

    DataController& dc = DataController::sharedDataController();
    ViewController* root = new ViewController;
    NavigationController* nav = new NavigationController(root);
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(nav);
    OrvoSurveyPtr survey = std::make_shared<OrvoSurvey>();
    SurveyViewController* screen = nullptr;
    LogCapture logs;

    void SetUp() override {
        survey->surveyor = "maria";
        survey->subjectName = "Sam";
        survey->started = true;
        ASSERT_TRUE(dc.database().saveSurvey(*survey));
        auto people = std::make_shared<PersonList>();
        for (const char* name : {"Ann", "Bob"}) {
            auto p = OrvoPerson::initWithSurveyID(survey->_id);
            p->first_name = name;
            p->position = static_cast<int>(people->size());
            ASSERT_TRUE(dc.database().savePerson(*p));
            people->push_back(p);
        }
        dc.setSurvey(survey);
        dc.setPeople(people);
        auto questions = std::make_shared<QuestionList>();
        for (int i = 0; i < 3; ++i) {
            auto q = std::make_shared<OrvoQuestion>();
            q->prompt = "Question " + std::to_string(i);
            q->surveyID = survey->_id;
            q->position = i;
            ASSERT_TRUE(dc.database().saveQuestion(*q));
            questions->push_back(q);
        }
        dc.setQuestions(questions);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        screen = new SurveyViewController;
        nav->pushViewController(screen, false);
        ASSERT_EQ(nav->topViewController(), screen);
    }

    void TearDown() override {
        for (AlertView* alert : AlertView::openAlerts())
            alert->dismissWithClickedButtonIndex(0);
        drainEvents();
    }

    // Done, then Yes to "Finish Survey?"; the alert that follows.
    AlertView* finish() {
        QTest::mouseClick(
            nav->navigationBar()->widgetForItem(screen->findChild<BarButtonItem*>("DoneBarButton")),
            Qt::LeftButton);
        AlertView* question = AlertView::lastOpenAlert();
        EXPECT_TRUE(question && question->title() == "Finish Survey?");
        if (!question)
            return nullptr;
        question->pressButton(QStringLiteral("Yes"));
        EXPECT_TRUE(waitUntil([&] {
            AlertView* last = AlertView::lastOpenAlert();
            return last && last != question && !ProgressOverlay::isShowing();
        }));
        return AlertView::lastOpenAlert();
    }

    std::string stored(const std::string& sql) { return storedValue(dc.database().path(), sql); }
};

} // namespace

TEST_P(SurveyUnderFault, KeepsTheAnswersShowsNotSavedAndFinishesOnceTheFaultClears) {
    const std::string firstQuestion = *(*dc.questions())[0]->_id;
    const std::string ann = *dc.people()->front()->_id;
    InjectedFault fault(GetParam(), dc.database().path());

    // An answer, then Next: the question's save fails, which is logged; the answer stays.
    QTest::mouseClick(screen->findChildren<PersonView*>().at(0), Qt::LeftButton);
    QTest::mouseClick(screen->findChild<QPushButton*>("nextQuestionButton"), Qt::LeftButton);
    EXPECT_TRUE(logs.contains("The question at position 0 could not be stored"));
    EXPECT_TRUE(AlertView::openAlerts().isEmpty());
    EXPECT_EQ((*dc.questions())[0]->answers, OptionalText(ann));

    AlertView* notSaved = finish();
    ASSERT_NE(notSaved, nullptr);
    EXPECT_EQ(notSaved->title(), "Not Saved");
    EXPECT_FALSE(survey->completed);
    EXPECT_EQ(dc.survey(), survey);
    EXPECT_EQ(nav->topViewController(), screen);
    notSaved->pressButton(0);
    ASSERT_TRUE(waitUntil([] { return AlertView::openAlerts().isEmpty(); }));

    fault.clear();
    EXPECT_EQ(stored("SELECT completed FROM surveys WHERE _id=" + *survey->_id), "0");
    EXPECT_EQ(stored("SELECT answers FROM questions WHERE _id=" + firstQuestion), "");

    AlertView* saved = finish();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->title(), "Saved!");
    EXPECT_EQ(stored("SELECT completed FROM surveys WHERE _id=" + *survey->_id), "1");
    EXPECT_EQ(stored("SELECT answers FROM questions WHERE _id=" + firstQuestion), ann);
    EXPECT_TRUE(waitUntil([&] { return nav->topViewController() == root; }));
}

INSTANTIATE_TEST_SUITE_P(Faults, SurveyUnderFault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<ScreenFault>& info) {
                             return std::string(info.param.name);
                         });
