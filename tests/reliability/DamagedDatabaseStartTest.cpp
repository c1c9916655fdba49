// A damaged or unavailable info.db at start: what the surveyor is told, what is kept, and that
// nothing is replaced or moved without their consent.
#include "store/Database.h"
#include "store/DatabaseHealth.h"
#include "testsupport/AppHarness.h"
#include "testsupport/FaultVfs.h"
#include "testsupport/GuiTestSupport.h"
#include "testsupport/TestSupport.h"
#include "ui/platform/AlertView.h"
#include "ui/shell/DatabaseStartCheck.h"

#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace quillbay;
using namespace quillbay::test;
namespace fs = std::filesystem;

namespace {

// Answers the alerts the start-up check shows, in order, while it waits for them: records
// each one's title and message, runs the step's action, then taps the step's button.
class AlertScript {
public:
    struct Step {
        QString button;
        std::function<void()> before = {};
    };
    struct Seen {
        QString title, message;
        QStringList buttons;
    };

    explicit AlertScript(std::vector<Step> steps) : steps_(std::move(steps)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    const std::vector<Seen>& seen() const { return seen_; }

private:
    void poll() {
        AlertView* alert = AlertView::lastOpenAlert();
        if (!alert || alert == last_)
            return;
        last_ = alert;
        seen_.push_back({alert->title(), alert->message(), alert->buttonTitles()});
        if (seen_.size() > steps_.size()) { // unexpected: end it so the check returns
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
            return;
        }
        const Step& step = steps_[seen_.size() - 1];
        if (step.before)
            step.before();
        if (!alert->pressButton(step.button))
            alert->dismissWithClickedButtonIndex(0);
    }

    std::vector<Step> steps_;
    std::vector<Seen> seen_;
    QTimer timer_;
    AlertView* last_ = nullptr;
};

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class DamagedAtStart : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        fs::copy_file(fixture(GetParam()), file);
        original = readFile(file);
    }

    fs::path folder = DataController::dataFolder() / "start";
    bool made = fs::create_directories(folder);
    fs::path file = folder / "info.db";
    std::string original;
};

} // namespace

TEST_P(DamagedAtStart, DecliningQuitsAndTouchesNothing) {
    AlertScript script({{"Quit"}});
    EXPECT_EQ(checkDatabaseAtStart(folder), DatabaseStartDecision::Quit);
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_EQ(script.seen()[0].title, "Damaged Database");
    EXPECT_TRUE(script.seen()[0].message.contains(QString::fromStdString(file.string())))
        << script.seen()[0].message.toStdString();
    EXPECT_EQ(script.seen()[0].buttons, QStringList({"Quit", "Start with a New Database"}));
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"info.db"});
    EXPECT_EQ(readFile(file), original);
}

TEST_P(DamagedAtStart, AgreeingKeepsTheFileAsideAndStartsOnAFreshDatabase) {
    AlertScript script({{"Start with a New Database"}, {"OK"}});
    EXPECT_EQ(checkDatabaseAtStart(folder), DatabaseStartDecision::Start);
    const auto names = namesIn(folder);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("info.db.damaged-", 0), 0u) << names[0];
    EXPECT_EQ(readFile(folder / names[0]), original);
    ASSERT_EQ(script.seen().size(), 2u);
    EXPECT_EQ(script.seen()[1].title, "Damaged Database Kept");
    EXPECT_TRUE(
        script.seen()[1].message.contains(QString::fromStdString((folder / names[0]).string())))
        << script.seen()[1].message.toStdString();

    // The store then makes a fresh file that works, beside the kept one.
    Database store(folder);
    OrvoSurvey survey;
    survey.surveyor = "maria";
    EXPECT_TRUE(store.saveSurvey(survey));
    EXPECT_EQ(store.getSurveys().size(), 1u);
    EXPECT_EQ(readFile(folder / names[0]), original);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedAtStart,
                         ::testing::Values("damaged-garbage.db", "damaged-truncated.db",
                                           "damaged-page.db"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name = name.substr(8, name.size() - 11); // "damaged-" ... ".db"
                             return name;
                         });

TEST(DatabaseAtStart, AHealthyOrMissingFileStartsWithoutAnAlert) {
    const fs::path folder = DataController::dataFolder() / "healthy";
    fs::create_directories(folder);
    AlertScript script({});
    EXPECT_EQ(checkDatabaseAtStart(folder), DatabaseStartDecision::Start);
    { Database store(folder); }
    EXPECT_EQ(checkDatabaseAtStart(folder), DatabaseStartDecision::Start);
    drainEvents();
    EXPECT_TRUE(script.seen().empty());
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"info.db"});
}

TEST(DatabaseAtStart, ALockedFileIsReportedNeverMovedAndTryAgainStartsOnceItIsFree) {
    const fs::path folder = DataController::dataFolder() / "locked";
    fs::create_directories(folder);
    { Database store(folder); }
    const std::string original = readFile(folder / "info.db");
    ExclusiveLockHolder lock(folder / "info.db");
    ASSERT_TRUE(lock.holding());

    AlertScript script({{"Try Again"}, {"Try Again", [&] { lock.release(); }}});
    EXPECT_EQ(checkDatabaseAtStart(folder), DatabaseStartDecision::Start);
    ASSERT_EQ(script.seen().size(), 2u);
    for (const auto& alert : script.seen()) {
        EXPECT_EQ(alert.title, "Database Unavailable");
        EXPECT_TRUE(alert.message.contains(QString::fromStdString((folder / "info.db").string())));
        EXPECT_EQ(alert.buttons, QStringList({"Quit", "Try Again"}));
    }
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"info.db"});
    EXPECT_EQ(readFile(folder / "info.db"), original);
}

// The whole start: once the surveyor agreed, the application opens on the fresh database.
TEST(DatabaseAtStart, TheApplicationStartsOnTheFreshDatabaseWithTheLogin) {
    const fs::path folder = DataController::dataFolder();
    fs::copy_file(fixture("damaged-truncated.db"), folder / "info.db");
    AlertScript script({{"Start with a New Database"}, {"OK"}});
    ASSERT_EQ(checkDatabaseAtStart(folder), DatabaseStartDecision::Start);
    RunningApp app(fixtureUrl("login/no-such-file.txt"));
    EXPECT_NE(app.login(), nullptr);
    EXPECT_TRUE(DataController::sharedDataController().database().getSurveys().empty());
    EXPECT_EQ(checkDatabaseFile(folder / "info.db").state, DatabaseFileState::Healthy);
}

// The executable itself: with a damaged info.db it asks before anything opens the file, and
// waits for the answer.
TEST(DatabaseAtStart, TheApplicationAsksBeforeAnythingOpensADamagedFile) {
    TempDir home;
    const fs::path folder = home / "data" / "Quillbay" / "Quillbay";
    fs::create_directories(folder);
    fs::copy_file(fixture("damaged-page.db"), folder / "info.db");
    const std::string original = readFile(folder / "info.db");

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", QString::fromStdString((home / "data").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    app.setProcessEnvironment(env);
    app.start(QUILLBAY_EXECUTABLE, {});
    ASSERT_TRUE(app.waitForStarted());
    QByteArray log;
    EXPECT_TRUE(waitUntil(
        [&] {
            log += app.readAllStandardError();
            return log.contains("is damaged") || log.contains("database created") ||
                   app.state() == QProcess::NotRunning;
        },
        60000));
    app.kill();
    app.waitForFinished();
    log += app.readAllStandardError();
    EXPECT_TRUE(
        log.contains(QByteArray("The database ") + (folder / "info.db").c_str() + " is damaged"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("database created")) << log.toStdString();
    // Beside the untouched file only the log file, which holds the same lines.
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"info.db", "quillbay.log"}));
    EXPECT_NE(readFile(folder / "quillbay.log").find("is damaged"), std::string::npos);
    EXPECT_EQ(readFile(folder / "info.db"), original);
}
