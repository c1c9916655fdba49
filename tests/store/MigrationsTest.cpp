#include "store/Migrations.h"
#include "store/Connection.h"
#include "store/Database.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

using namespace quillbay;
using quillbay::test::TempDir;
using quillbay::test::writeFile;

TEST(Migrations, ScriptVersionsComeFromTheNameBeforeSql) {
    const std::vector<std::pair<std::string, double>> cases = {
        {"3.sql", 3},     {"1.5.sql", 1.5}, {"12_people.sql", 12}, {"notes.txt", 0},
        {"4.sql.bak", 4}, {"2.5.sql", 2.5}, {"x1.sql", 0}};
    for (const auto& [name, version] : cases)
        EXPECT_DOUBLE_EQ(migrations::versionOfScriptName(name), version) << name;
}

namespace {

// Each script records that it ran in a log table, and may set the version.
std::string script(const std::string& tag, const std::string& version = {}) {
    std::string s = "CREATE TABLE IF NOT EXISTS ran (tag TEXT);"
                    "CREATE TABLE IF NOT EXISTS settings (setting_key TEXT UNIQUE ON CONFLICT "
                    "REPLACE, setting_value TEXT);"
                    "INSERT INTO ran VALUES ('" +
                    tag + "');";
    if (!version.empty())
        s += "INSERT INTO settings VALUES ('version', '" + version + "');";
    return s;
}

std::vector<std::string> ran(const std::filesystem::path& db) {
    Connection c(db);
    c.open();
    std::vector<std::string> tags;
    auto rs = c.executeQuery("SELECT tag FROM ran ORDER BY rowid");
    while (rs && rs->next())
        tags.push_back(*rs->stringForColumn("tag"));
    return tags;
}

} // namespace

TEST(Migrations, FreshFileRunsEveryNumberedScriptInVersionOrder) {
    TempDir data, scripts;
    writeFile(scripts / "10.sql", script("10", "10"));
    writeFile(scripts / "2.sql", script("2"));
    writeFile(scripts / "1.sql", script("1", "1"));
    writeFile(scripts / "0.sql", script("0"));
    Database store(data.path(), Database::Options{scripts.path(), {}});
    EXPECT_EQ(ran(data / "info.db"), (std::vector<std::string>{"1", "2", "10"}));
    EXPECT_EQ(store.getSetting("version"), "10");
}

TEST(Migrations, FromVersionTwoOnlyNewerScriptsRunAndOthersAreSkipped) {
    TempDir data, scripts;
    {
        Connection c(data / "info.db");
        ASSERT_TRUE(c.open());
        ASSERT_TRUE(c.executeBatch(script("seed", "2")));
    }
    for (auto name : {"1.sql", "2.sql", "2.5.sql", "3.sql", "notes.txt", "4.sql.bak"})
        writeFile(scripts / name, script(name));
    Database store(data.path(), Database::Options{scripts.path(), {}});
    EXPECT_EQ(ran(data / "info.db"),
              (std::vector<std::string>{"seed", "2.5.sql", "3.sql", "4.sql.bak"}));
    // None recorded a version, so a second store object runs them again.
    Database again(data.path(), Database::Options{scripts.path(), {}});
    EXPECT_EQ(ran(data / "info.db").size(), 7u);
}

TEST(Migrations, FailingScriptKeepsItsEarlierStatementsAndLaterScriptsStillRun) {
    TempDir data, scripts;
    writeFile(scripts / "1.sql", script("1") + "INSERT INTO missing VALUES (1);" +
                                     "INSERT INTO ran VALUES ('after failure');");
    writeFile(scripts / "2.sql", script("2", "2"));
    writeFile(scripts / "3.sql", std::string("INSERT INTO ran VALUES ('\xC3\xA9');")); // not ASCII
    Database store(data.path(), Database::Options{scripts.path(), {}});
    EXPECT_EQ(ran(data / "info.db"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(store.getSetting("version"), "2");
}

TEST(Migrations, MissingFolderRunsNothingAndTheStoreWorksOnWhatTheFileHas) {
    TempDir data;
    {
        Database real(data.path()); // the application's own scripts build the schema
    }
    Database store(data.path(), Database::Options{data / "no-such-folder", {}});
    store.setSetting("k", "v");
    EXPECT_EQ(store.getSetting("k"), "v");
    TempDir empty;
    Database bare(empty.path(), Database::Options{empty / "none", {}});
    EXPECT_TRUE(bare.getSurveys().empty());
    OrvoSurvey s;
    EXPECT_FALSE(bare.saveSurvey(s));
}

TEST(Migrations, ApplicationScriptsCreateTheSchemaAndRecordTheirVersion) {
    TempDir data;
    Database store(data.path());
    Connection c(data / "info.db");
    ASSERT_TRUE(c.open());
    for (auto table : {"surveys", "people", "questions", "prompts", "question_set",
                       "custom_headings", "peopleResponseHeadings", "settings"})
        EXPECT_TRUE(c.tableExists(table)) << table;
    auto version = store.getSetting("version");
    ASSERT_TRUE(version);
    EXPECT_GE(std::stod(*version), 2);
    // Version compares as a number: 10 is above 9.
    ASSERT_TRUE(
        c.executeBatch("INSERT INTO question_set (surveyName, version) VALUES ('A', '9');"
                       "INSERT INTO question_set (surveyName, version) VALUES ('A', '10');"));
    EXPECT_EQ(c.stringForQuery("SELECT max(version) FROM question_set"), "10");
}
