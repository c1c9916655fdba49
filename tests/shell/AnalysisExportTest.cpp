// "Export for Analysis..." on the real main menu: the folder dialog, progress per survey, the
// files of the completed surveys, and the alerts when there is nothing to export or the files
// cannot be written.
#include "ui/shell/AnalysisExport.h"
#include "controller/DataController.h"
#include "support/Log.h"
#include "testsupport/GuiTestSupport.h"
#include "testsupport/TestSupport.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/shell/MainMenuViewController.h"

#include <QFileDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillbay;
using quillbay::test::drainEvents;
using quillbay::test::readFile;
using quillbay::test::TempDir;
using quillbay::test::waitUntil;

namespace {

// Members are initialised in the order they are declared: the store comes from the controller, the
// navigation controller takes the menu and the window takes the navigation controller. Reordering
// them would hand on pointers not yet set.
class ExportForAnalysis : public ::testing::Test {
protected:
    DataController& dc = DataController::sharedDataController();
    Database& store = dc.database();
    MainMenuViewController* menu = new MainMenuViewController;
    NavigationController* nav = new NavigationController(menu);
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(nav);
    TempDir folder;
    LogCapture logs;

    // Runs while the window and the other members still exist, so events left by the dismissed
    // alerts are handled before anything they may refer to is destroyed.
    void TearDown() override {
        for (AlertView* alert : AlertView::openAlerts())
            alert->dismissWithClickedButtonIndex(0);
        drainEvents();
    }

    // A survey of the legacy list whose subject trusts the first of two people, who knows
    // the second.
    OrvoSurveyPtr addSurvey(const std::string& qdrid, bool completed) {
        auto s = std::make_shared<OrvoSurvey>();
        s->surveyor = "maria";
        s->subjectQDRID = qdrid;
        s->started = true;
        // The first save comes before the people are made because they take the survey's _id. The
        // people are saved before the question for the same reason: it refers to both by _id. Only
        // then is completed set and the survey saved again.
        EXPECT_TRUE(store.saveSurvey(*s));
        OrvoPersonPtr people[2];
        for (int i = 0; i < 2; ++i) {
            people[i] = OrvoPerson::initWithSurveyID(s->_id);
            people[i]->first_name = i == 0 ? "Ann" : "Carl";
            people[i]->position = i;
            people[i]->setCustomHeadingResponses({});
            EXPECT_TRUE(store.savePerson(*people[i]));
        }
        OrvoQuestion knows;
        knows.prompt = "Who does Ann know?";
        knows.surveyID = s->_id;
        knows.personID = people[0]->_id;
        knows.answered = true;
        knows.addAnswersObject(*people[1]);
        EXPECT_TRUE(store.saveQuestion(knows));
        s->completed = completed;
        EXPECT_TRUE(store.saveSurvey(*s));
        return s;
    }

    // Surveys added before this call are there when the menu first appears; one added later needs
    // menu->refresh(). The final wait lets any overlay from the menu's start go, so that later
    // checks see the overlay of the export.
    void showMenu() {
        auto surveyor = std::make_shared<OrvoSurveyor>();
        surveyor->username = "maria";
        dc.setSurveyor(surveyor);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(waitUntil([] { return !ProgressOverlay::isShowing(); }));
    }

    // Returns null when the button is missing or no dialog turns up, so callers assert the result
    // before using it.
    QFileDialog* pressExport() {
        auto* button = menu->findChild<QPushButton*>("exportForAnalysisButton");
        EXPECT_TRUE(button && button->isVisible());
        if (!button)
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        QFileDialog* dialog = nullptr;
        // The dialog is looked up again at each poll, since it need not exist yet when the click
        // returns.
        waitUntil([&] {
            dialog = window->findChild<QFileDialog*>("exportFolderDialog");
            return dialog && dialog->isVisible();
        });
        return dialog;
    }

    // Picks the folder in the dialog; collects the overlay's text at each survey.
    QStringList choose(QFileDialog* dialog, const std::filesystem::path& path) {
        QStringList texts;
        dialog->setDirectory(QString::fromStdString(path.string()));
        // The run already exists while its dialog is open. It must be connected before the accept
        // button is clicked, or the first progress signals could be missed.
        auto* run = window->findChild<AnalysisExport*>("analysisExport");
        EXPECT_TRUE(run);
        if (run)
            QObject::connect(run, &AnalysisExport::progress,
                             [&texts](int, int) { texts << ProgressOverlay::text(); });
        QPushButton* accept = nullptr;
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "Export Here")
                accept = b;
        EXPECT_TRUE(accept && accept->isEnabled());
        if (accept)
            QTest::mouseClick(accept, Qt::LeftButton);
        // The run object disappears when the export ends, whether it succeeded or failed, so its
        // absence serves as the end signal for both.
        EXPECT_TRUE(
            waitUntil([&] { return !window->findChild<AnalysisExport*>("analysisExport"); }));
        return texts;
    }
};

} // namespace

// The open survey sits between the two completed ones. The count must therefore read "of 2"
// although three are stored, and the numbers in the files must skip from the first survey's to the
// third's.
TEST_F(ExportForAnalysis, WritesTheCompletedSurveysFilesIntoThePickedFolderShowingProgress) {
    auto first = addSurvey("Q-1", true);
    addSurvey("Q-2", false);
    auto third = addSurvey("Q-3", true);
    showMenu();
    QFileDialog* dialog = pressExport();
    ASSERT_TRUE(dialog);
    const QStringList texts = choose(dialog, folder.path());
    EXPECT_EQ(texts, (QStringList{"Exporting 1 of 2...", "Exporting 2 of 2..."}));
    EXPECT_TRUE(ProgressOverlay::isSuccess());
    EXPECT_EQ(ProgressOverlay::text(), "Exported");
    EXPECT_TRUE(AlertView::openAlerts().isEmpty());

    const std::string egos = readFile(folder / "egos.csv");
    EXPECT_NE(egos.find(*first->uuid + ",1,"), std::string::npos) << egos;
    EXPECT_NE(egos.find(*third->uuid + ",3,"), std::string::npos) << egos;
    EXPECT_EQ(egos.find("Q-2"), std::string::npos) << egos;
    for (const auto& s : {first, third})
        EXPECT_TRUE(std::filesystem::exists(folder / ("network-" + *s->uuid + ".graphml")));
    // People 1-6 and questions 1-3 were stored in the order of the surveys.
    const std::string ties = readFile(folder / "aaties.csv");
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // file begins with the header.
    EXPECT_EQ(ties.rfind("egoID,Source,Target,questionID\r\n", 0), 0u) << ties;
    EXPECT_NE(ties.find("\n" + *first->uuid + ",1,2,1\r\n"), std::string::npos) << ties;
    // Each survey stores two people and one question, so the third has people 5 and 6 and question
    // 3. The leading newline pins the match to the start of a row.
    EXPECT_NE(ties.find("\n" + *third->uuid + ",5,6,3\r\n"), std::string::npos) << ties;
    // One header and one tie for each completed survey make three line ends; a row from the open
    // survey would make four.
    EXPECT_EQ(std::count(ties.begin(), ties.end(), '\n'), 3) << ties;
    EXPECT_TRUE(std::filesystem::exists(folder / "codebook.md"));
}

TEST_F(ExportForAnalysis, NothingCompletedSaysSoAndACancelledDialogWritesNothing) {
    addSurvey("Q-1", false);
    showMenu();
    // Clicked directly because pressExport would wait for a dialog that must not appear here.
    QTest::mouseClick(menu->findChild<QPushButton*>("exportForAnalysisButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return AlertView::lastOpenAlert(); }));
    EXPECT_EQ(AlertView::lastOpenAlert()->title(), "No Completed Surveys");
    EXPECT_FALSE(window->findChild<QFileDialog*>("exportFolderDialog"));
    AlertView::lastOpenAlert()->pressButton(0);

    auto s = addSurvey("Q-2", true);
    // The menu was shown before this survey was stored, so it has to read the list again.
    menu->refresh();
    ASSERT_TRUE(waitUntil([] { return !ProgressOverlay::isShowing(); }));
    QFileDialog* dialog = pressExport();
    ASSERT_TRUE(dialog);
    dialog->reject();
    // Waiting for the cancelled run to be gone first means the folder is checked after its last
    // chance to write.
    ASSERT_TRUE(waitUntil([&] { return !window->findChild<AnalysisExport*>("analysisExport"); }));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(ExportForAnalysis, FilesThatCannotBeWrittenGiveAnAlertAndNoPartOfThem) {
    addSurvey("Q-1", true);
    showMenu();
    // Where the export's egos.csv grows stands a folder: the file cannot be made.
    std::filesystem::create_directory(folder / ".egos.csv.part");
    QFileDialog* dialog = pressExport();
    ASSERT_TRUE(dialog);
    choose(dialog, folder.path());
    // The end of the run and the alert are awaited separately, so the test does not depend on
    // which comes first.
    ASSERT_TRUE(waitUntil([] { return AlertView::lastOpenAlert(); }));
    EXPECT_EQ(AlertView::lastOpenAlert()->title(), "Export Failed");
    EXPECT_NE(AlertView::lastOpenAlert()->message().indexOf("egos.csv"), -1);
    EXPECT_FALSE(ProgressOverlay::isShowing());
    EXPECT_FALSE(std::filesystem::exists(folder / "egos.csv"));
    // The failure of one file must also leave no partial file of another behind.
    EXPECT_FALSE(std::filesystem::exists(folder / ".alters.csv.part"));
    EXPECT_TRUE(logs.contains("Export for analysis failed"));
}
