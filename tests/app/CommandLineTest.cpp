// Both executables answer --version and --help at once, without a window and without making or
// reading anything in the data folder or the settings.
#include "support/Version.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

using quillbay::test::readFile;
using quillbay::test::TempDir;

namespace {

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Outcome {
    int code;
    std::string out, err;
};

class CommandLine : public ::testing::TestWithParam<const char*> {
protected:
    // Runs the executable with one argument in a home of its own; a program that opened its
    // window instead would be stopped by timeout (status 124).
    Outcome run(const std::string& argument) {
        const std::string command =
            "env HOME=" + quoted(home.path().string()) +
            " XDG_DATA_HOME=" + quoted((home / "data").string()) +
            " XDG_CONFIG_HOME=" + quoted((home / "config").string()) +
            " QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 timeout 60 " +
            quoted(GetParam()) + " " + quoted(argument) + " >" +
            quoted((scratch / "out").string()) + " 2>" + quoted((scratch / "err").string());
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(scratch / "out"),
                readFile(scratch / "err")};
    }

    std::string name() const { return std::filesystem::path(GetParam()).filename().string(); }

    TempDir home, scratch;
};

} // namespace

TEST_P(CommandLine, VersionPrintsTheProjectVersionAndTouchesNothing) {
    const auto r = run("--version");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, name() + " " + quillbay::kVersion + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST_P(CommandLine, HelpPrintsTheUsageAndTouchesNothing) {
    for (const char* option : {"--help", "-h"}) {
        const auto r = run(option);
        EXPECT_EQ(r.code, 0) << option << ": " << r.err;
        EXPECT_EQ(r.out.rfind("usage: " + name() + " ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(std::filesystem::is_empty(home.path())) << option;
    }
}

INSTANTIATE_TEST_SUITE_P(BothExecutables, CommandLine,
                         ::testing::Values(QUILLBAY_EXECUTABLE, QUILLBAY_ADMIN),
                         [](const auto& info) { return info.index == 0 ? "App" : "Admin"; });
