// A damaged or unavailable info.db at start: what the surveyor is told, what is kept, and that
// nothing is replaced or moved without their consent.
#include "store/Database.h"
#include "store/DatabaseHealth.h"
#include "testsupport/AppHarness.h"
#include "testsupport/FaultVfs.h"
#include "testsupport/GuiTestSupport.h"
#include "testsupport/TestSupport.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/MainWindow.h"
#include "ui/shell/DatabaseStartCheck.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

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

// A damaged fixture, and whether the check at start finds it (it reads the header, the schema
// and the tables the start reads, and the whole of a file it will migrate) or only the whole
// check that runs afterwards. The fixtures have an older schema: a migrated copy is one the
// start does not migrate (its damaged page of people is not one the migrations touch).
struct Damage {
    const char* fixture;
    bool foundAtStart;
    bool migrated = false;
};

// Copies the fixture to the file, brought to the current schema when asked.
void placeDamaged(const Damage& damage, const fs::path& file) {
    fs::copy_file(fixture(damage.fixture), file);
    if (damage.migrated) {
        Database store(file.parent_path());
    }
}
void PrintTo(const Damage& damage, std::ostream* os) {
    *os << damage.fixture << (damage.migrated ? " (migrated)" : "");
}

class DamagedAtStart : public ::testing::TestWithParam<Damage> {
protected:
    void SetUp() override {
        placeDamaged(GetParam(), file);
        original = readFile(file);
    }

    // The checks as the application runs them: at start, then the whole file in the
    // background; the decision of the one that found the damage.
    DatabaseStartDecision checkAsTheApplicationDoes(const AlertScript& script) {
        const DatabaseStartDecision atStart = checkDatabaseAtStart(folder);
        EXPECT_EQ(script.seen().empty(), !GetParam().foundAtStart);
        if (!script.seen().empty())
            return atStart;
        EXPECT_EQ(atStart, DatabaseStartDecision::Start);
        std::optional<WholeDatabaseCheck::Outcome> outcome;
        WholeDatabaseCheck check(folder);
        QObject::connect(&check, &WholeDatabaseCheck::finished,
                         [&](WholeDatabaseCheck::Outcome o) { outcome = o; });
        check.start();
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 30000));
        EXPECT_NE(outcome, WholeDatabaseCheck::Outcome::Healthy);
        return outcome == WholeDatabaseCheck::Outcome::Quit ? DatabaseStartDecision::Quit
                                                            : DatabaseStartDecision::Start;
    }

    fs::path folder = DataController::dataFolder() / "start";
    bool made = fs::create_directories(folder);
    fs::path file = folder / "info.db";
    std::string original;
};

} // namespace

TEST_P(DamagedAtStart, DecliningQuitsAndTouchesNothing) {
    AlertScript script({{"Quit"}});
    EXPECT_EQ(checkAsTheApplicationDoes(script), DatabaseStartDecision::Quit);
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
    EXPECT_EQ(checkAsTheApplicationDoes(script), DatabaseStartDecision::Start);
    std::vector<std::string> kept;
    for (const auto& name : namesIn(folder))
        if (name != "info.db")
            kept.push_back(name);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rfind("info.db.damaged-", 0), 0u) << kept[0];
    EXPECT_EQ(readFile(folder / kept[0]), original);
    ASSERT_EQ(script.seen().size(), 2u);
    EXPECT_EQ(script.seen()[1].title, "Damaged Database Kept");
    EXPECT_TRUE(
        script.seen()[1].message.contains(QString::fromStdString((folder / kept[0]).string())))
        << script.seen()[1].message.toStdString();

    // The store then works on a fresh file, beside the kept one.
    Database store(folder);
    OrvoSurvey survey;
    survey.surveyor = "maria";
    EXPECT_TRUE(store.saveSurvey(survey));
    EXPECT_EQ(store.getSurveys().size(), 1u);
    EXPECT_EQ(readFile(folder / kept[0]), original);
    EXPECT_EQ(checkDatabaseFile(file).state, DatabaseFileState::Healthy);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedAtStart,
                         ::testing::Values(Damage{"damaged-garbage.db", true},
                                           Damage{"damaged-truncated.db", true},
                                           Damage{"damaged-page.db", true},
                                           Damage{"damaged-page.db", false, true},
                                           Damage{"dropped-table.db", true}),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string name = info.param.fixture;
                             name = name.substr(0, name.size() - 3); // without ".db"
                             std::erase(name, '-');
                             return name + (info.param.migrated ? "Migrated" : "");
                         });

// A file this build must not use (a newer schema; a link, a folder) is said so with its reason
// and its path, and the start quits leaving it, and whatever a link points to, as it is.
TEST(DatabaseAtStart, ANewerSchemaALinkOrAFolderIsRefusedAndLeftAsItIs) {
    const fs::path folder = DataController::dataFolder() / "refused";
    const fs::path file = folder / "info.db";
    const fs::path elsewhere = DataController::dataFolder() / "elsewhere";
    fs::create_directories(elsewhere);
    struct Case {
        std::string name;
        std::function<void()> place;
        QString title, says;
    };
    const std::vector<Case> cases = {
        {"newer schema", [&] { fs::copy_file(fixture("newer-schema.db"), file); }, "Newer Database",
         "This database was written by a newer version of Quillbay"},
        {"dangling link", [&] { fs::create_symlink(elsewhere / "info.db", file); },
         "Database Not Usable", "a symbolic link"},
        {"link to a database",
         [&] {
             { Database store(elsewhere); }
             fs::create_symlink(elsewhere / "info.db", file);
         },
         "Database Not Usable", "a symbolic link"},
        {"folder", [&] { fs::create_directories(file / "x"); }, "Database Not Usable", "a folder"},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder);
        fs::remove_all(elsewhere);
        fs::create_directories(folder);
        fs::create_directories(elsewhere);
        c.place();
        const std::string before = fs::is_regular_file(fs::symlink_status(file)) ? readFile(file)
                                   : fs::exists(elsewhere / "info.db")
                                       ? readFile(elsewhere / "info.db")
                                       : "";
        AlertScript script({{"Quit"}});
        EXPECT_EQ(checkDatabaseAtStart(folder), DatabaseStartDecision::Quit) << c.name;
        ASSERT_EQ(script.seen().size(), 1u) << c.name;
        EXPECT_EQ(script.seen()[0].title, c.title) << c.name;
        EXPECT_TRUE(script.seen()[0].message.contains(c.says))
            << c.name << ": " << script.seen()[0].message.toStdString();
        EXPECT_TRUE(script.seen()[0].message.contains(QString::fromStdString(file.string())))
            << c.name;
        EXPECT_EQ(script.seen()[0].buttons, QStringList({"Quit"})) << c.name;
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"info.db"}) << c.name;
        if (fs::is_regular_file(fs::symlink_status(file)))
            EXPECT_EQ(readFile(file), before) << c.name;
        else if (fs::exists(elsewhere / "info.db"))
            EXPECT_EQ(readFile(elsewhere / "info.db"), before) << c.name;
        else
            EXPECT_TRUE(fs::is_empty(elsewhere)) << c.name << ": a link was followed";
    }
}

// Two copies of the real application on one data folder: the second is refused with a message
// while the first runs, and starts once the first has ended.
TEST(DatabaseAtStart, ASecondApplicationOnTheSameDataFolderIsRefused) {
    TempDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", QString::fromStdString((home / "data").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    const auto start = [&](QProcess& app, QByteArray& log, const char* until) {
        app.setProcessEnvironment(env);
        app.start(QUILLBAY_EXECUTABLE, {});
        EXPECT_TRUE(app.waitForStarted());
        return waitUntil(
                   [&] {
                       log += app.readAllStandardError();
                       return log.contains(until) || app.state() == QProcess::NotRunning;
                   },
                   60000) &&
               log.contains(until);
    };
    QProcess first, second, third;
    QByteArray firstLog, secondLog, thirdLog;
    ASSERT_TRUE(start(first, firstLog, "database created")) << firstLog.toStdString();
    EXPECT_TRUE(start(second, secondLog, "Another copy of Quillbay is using the data folder"))
        << secondLog.toStdString();
    EXPECT_FALSE(secondLog.contains("database created")) << secondLog.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    second.kill();
    second.waitForFinished();
    first.kill();
    first.waitForFinished();
    EXPECT_TRUE(start(third, thirdLog, "database created")) << thirdLog.toStdString();
    EXPECT_FALSE(thirdLog.contains("Another copy")) << thirdLog.toStdString();
    third.kill();
    third.waitForFinished();
}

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

// Damage only the whole check finds: the running application offers the same choice, and on
// agreeing starts over, logged out, on the fresh database.
TEST(DatabaseAtStart, DamageFoundWhileRunningStartsTheApplicationOverOnAFreshDatabase) {
    const fs::path folder = DataController::dataFolder();
    placeDamaged({"damaged-page.db", false, true}, folder / "info.db");
    const std::string original = readFile(folder / "info.db");
    AlertScript script({{"Start with a New Database"}, {"OK"}});
    ASSERT_EQ(checkDatabaseAtStart(folder), DatabaseStartDecision::Start);
    RunningApp app(fixtureUrl("login/no-such-file.txt"));
    ASSERT_NE(app.login(), nullptr);
    QPointer<MainWindow> before = app.delegate.window();
    EXPECT_EQ(DataController::sharedDataController().database().getSurveys().size(), 3u);

    startWholeDatabaseCheck(app.delegate);
    ASSERT_TRUE(
        waitUntil([&] { return app.delegate.window() != before.data() && app.login(); }, 30000));
    ASSERT_EQ(script.seen().size(), 2u);
    EXPECT_EQ(script.seen()[0].title, "Damaged Database");
    EXPECT_EQ(script.seen()[1].title, "Damaged Database Kept");
    EXPECT_TRUE(waitUntil([&] { return !before; })); // the old screens are gone
    EXPECT_EQ(DataController::sharedDataController().surveyor(), nullptr);
    EXPECT_TRUE(DataController::sharedDataController().database().getSurveys().empty());
    EXPECT_EQ(checkDatabaseFile(folder / "info.db").state, DatabaseFileState::Healthy);
    bool keptWhole = false;
    for (const auto& name : namesIn(folder))
        keptWhole = keptWhole ||
                    (name.rfind("info.db.damaged-", 0) == 0 && readFile(folder / name) == original);
    EXPECT_TRUE(keptWhole);
}

// The executable itself: with a damaged info.db it asks, and waits for the answer, before
// anything opens a file whose header, schema or start tables are damaged, or one it would
// migrate; other damage is found by the whole check once the login shows. Either way the file
// stays as it is.
class DamagedExecutable : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedExecutable, AsksAndLeavesTheFileAsItIs) {
    TempDir home;
    const fs::path folder = home / "data" / "Quillbay" / "Quillbay";
    fs::create_directories(folder);
    placeDamaged(GetParam(), folder / "info.db");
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
            return log.contains("is damaged") || app.state() == QProcess::NotRunning;
        },
        60000));
    app.kill();
    app.waitForFinished();
    log += app.readAllStandardError();
    EXPECT_TRUE(
        log.contains(QByteArray("The database ") + (folder / "info.db").c_str() + " is damaged"))
        << log.toStdString();
    EXPECT_EQ(log.contains("database created"), !GetParam().foundAtStart) << log.toStdString();
    // Beside the untouched file only the lock and the log file, which holds the same lines.
    EXPECT_EQ(namesIn(folder),
              (std::vector<std::string>{"info.db", "quillbay.lock", "quillbay.log"}));
    EXPECT_NE(readFile(folder / "quillbay.log").find("is damaged"), std::string::npos);
    EXPECT_EQ(readFile(folder / "info.db"), original);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedExecutable,
                         ::testing::Values(Damage{"damaged-page.db", true},
                                           Damage{"damaged-page.db", false, true}),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             return info.param.foundAtStart ? "AtStart" : "WhileRunning";
                         });
