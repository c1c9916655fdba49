// The log file in the data folder: the lines of standard error, rotated at 1 MiB into a few
// files, the user's alone, shown in Settings, and never holding a password or a token.
#include "support/Log.h"
#include "support/Version.h"
#include "testsupport/AppHarness.h"
#include "ui/shell/SettingsDialog.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillbay;
using namespace quillbay::test;
namespace fs = std::filesystem;

namespace {

// The log files of the folder, the current one first.
std::vector<fs::path> logFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const char* name : {"quillbay.log", "quillbay.1.log", "quillbay.2.log", "quillbay.3.log"})
        if (fs::exists(folder / name))
            files.push_back(folder / name);
    return files;
}

struct LogFileScope {
    explicit LogFileScope(const fs::path& folder) {
        std::string error;
        ok = startLogFile(folder, &error);
        EXPECT_TRUE(ok) << error;
    }
    ~LogFileScope() { stopLogFile(); }
    bool ok = false;
};

} // namespace

TEST(LogFile, HoldsTheLinesAndRotatesIntoThreeFilesOfOneMebibyteAtMost) {
    TempDir folder;
    {
        LogFileScope scope(folder.path());
        ASSERT_TRUE(scope.ok);
        EXPECT_EQ(logFilePath(), folder / "quillbay.log");
        log().info("first line {}", 1);
        log().warn("second line");
        const std::string first = readFile(folder / "quillbay.log");
        // time stamp, level, message: the form of the lines on standard error
        EXPECT_NE(first.find("[info] first line 1\n"), std::string::npos) << first;
        EXPECT_NE(first.find("[warning] second line\n"), std::string::npos) << first;
        EXPECT_EQ(first.substr(0, 2), "20") << first;

        // About 3.5 MiB of lines: the file moves on twice or more; the oldest is dropped.
        const std::string filler(1000, 'x');
        for (int i = 0; i < 3600; ++i)
            log().info("line {} {}", i, filler);
    }
    EXPECT_TRUE(logFilePath().empty());
    const auto files = logFiles(folder.path());
    ASSERT_EQ(files.size(), 3u);
    for (const auto& file : files) {
        EXPECT_LE(fs::file_size(file), kLogFileMaxBytes) << file;
        EXPECT_GT(fs::file_size(file), 0u) << file;
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
    EXPECT_EQ(readFile(files.back()).find("first line"), std::string::npos); // rotated away
    EXPECT_NE(readFile(files.front()).find("line 3599 "), std::string::npos);

    // A new start goes on in the current file.
    {
        LogFileScope scope(folder.path());
        log().info("after a restart");
    }
    const std::string current = readFile(folder / "quillbay.log");
    EXPECT_NE(current.find("line 3599 "), std::string::npos);
    EXPECT_NE(current.find("after a restart"), std::string::npos);
}

TEST(LogFile, AFolderThatCannotHoldItIsReported) {
    TempDir folder;
    writeFile(folder / "file", "not a folder");
    std::string error;
    EXPECT_FALSE(startLogFile(folder / "file", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(logFilePath().empty());
}

TEST(LogFile, NeverHoldsThePasswordTypedAtLoginNorAnAddressToken) {
    const std::string canary = "zebra-Canary-4417"; // line 2 of the fixture
    const std::string token = "T0KEN-of-the-study-8812";
    const fs::path folder = DataController::dataFolder();
    LogFileScope scope(folder);
    {
        RunningApp app(fixtureUrl("login/canary.txt"));
        LoginViewController* login = app.login();
        answerAlert(app.waitForUpdateCheck(login), "YES");
        ASSERT_EQ(pickerTitles(login), QStringList({"", "Canary Wave (v1)"}));
        // A failed login with the password (wrong set), a successful one, then an address
        // with an access token in it.
        app.logIn(0, "Ann", QString::fromStdString(canary));
        answerAlert(waitForAlert(), "Ok");
        app.logIn(1, "Ann", QString::fromStdString(canary));
        ASSERT_TRUE(waitUntil([&] { return app.visible() == app.menu(); }));
        UserDefaults::standardUserDefaults().setString(
            QString::fromLatin1(AppDelegate::kQuestionSetUrlKey),
            fixtureUrl("login/canary.txt") + QString::fromStdString("?token=" + token));
        app.logOut();
        ASSERT_TRUE(waitUntil([&] { return app.login() != nullptr; }));
        app.waitForUpdateCheck(app.login());

        // Settings says where the log is, and which release this is.
        SettingsDialog dialog;
        auto* where = dialog.findChild<QLabel*>("settingsLogFileLabel");
        ASSERT_NE(where, nullptr);
        EXPECT_TRUE(
            where->text().contains(QString::fromStdString((folder / "quillbay.log").string())))
            << where->text().toStdString();
        auto* version = dialog.findChild<QLabel*>("settingsVersionLabel");
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->text(), QStringLiteral("Quillbay ") + QString::fromLatin1(kVersion));
    }
    stopLogFile();
    const std::string text = readFile(folder / "quillbay.log");
    EXPECT_NE(text.find("fetching "), std::string::npos) << text;
    EXPECT_NE(text.find("?token=..."), std::string::npos) << text;
    EXPECT_EQ(text.find(canary), std::string::npos) << text;
    EXPECT_EQ(text.find(token), std::string::npos) << text;
}
