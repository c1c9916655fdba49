/*
 * Checks which migration scripts a store runs when it is constructed, in what order, and what they
 * leave in the file. Small generated scripts log their tag in a table, and reading that log back
 * through a separate connection gives the order of execution. The recorded version setting decides
 * what runs next: scripts at or below it are skipped, and a script that records none is run again
 * by the next store. The later tests use the application's own scripts to build the current
 * schema, and to upgrade a version 2 database whose surveys have no identity yet.
 */
#include "store/Migrations.h"
#include "store/Connection.h"
#include "store/Database.h"
#include "support/Paths.h"
#include "support/Uuid.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace quillbay;
using quillbay::test::TempDir;
using quillbay::test::writeFile;

TEST(Migrations, ScriptVersionsComeFromTheNameBeforeSql) {
    // The number that begins the name counts, fractions included, and what follows it is ignored:
    // "12_people.sql" gives 12 and "4.sql.bak" gives 4. A name that does not begin with a number
    // gives 0, the value at which a script is not run even on a fresh file.
    const std::vector<std::pair<std::string, double>> cases = {
        {"3.sql", 3},     {"1.5.sql", 1.5}, {"12_people.sql", 12}, {"notes.txt", 0},
        {"4.sql.bak", 4}, {"2.5.sql", 2.5}, {"x1.sql", 0}};
    for (const auto& [name, version] : cases)
        EXPECT_DOUBLE_EQ(migrations::versionOfScriptName(name), version) << name;
}

namespace {

// Each script records that it ran in a log table, and may set the version.
std::string script(const std::string& tag, const std::string& version = {}) {
    // Any script may be the first to run, so each one creates both tables if needed. ON CONFLICT
    // REPLACE lets a later script's version take the place of the earlier one instead of failing
    // on the unique key.
    std::string s = "CREATE TABLE IF NOT EXISTS ran (tag TEXT);"
                    "CREATE TABLE IF NOT EXISTS settings (setting_key TEXT UNIQUE ON CONFLICT "
                    "REPLACE, setting_value TEXT);"
                    "INSERT INTO ran VALUES ('" +
                    tag + "');";
    if (!version.empty())
        s += "INSERT INTO settings VALUES ('version', '" + version + "');";
    return s;
}

// rowid order is insertion order, and so the order in which the scripts ran. A query that gives no
// cursor yields an empty list.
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
    // Sorted as text, "10.sql" would come before "2.sql"; the expected 1, 2, 10 shows that
    // versions are compared as numbers. 0.sql does not run, as 0 is not above the version of a
    // fresh file.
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
    // Four rows from before (the seed and three scripts) plus the same three scripts once more
    // make 7.
    EXPECT_EQ(ran(data / "info.db").size(), 7u);
}

TEST(Migrations, FailingScriptKeepsItsEarlierStatementsAndLaterScriptsStillRun) {
    TempDir data, scripts;
    writeFile(scripts / "1.sql", script("1") + "INSERT INTO missing VALUES (1);" +
                                     "INSERT INTO ran VALUES ('after failure');");
    writeFile(scripts / "2.sql", script("2", "2"));
    writeFile(scripts / "3.sql", std::string("INSERT INTO ran VALUES ('\xC3\xA9');")); // not ASCII
    Database store(data.path(), Database::Options{scripts.path(), {}});
    // The statement after the failing one has left no row, though the one before it has. The
    // script with non-ASCII text has added none either.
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
    // With neither a schema nor scripts the store can still be constructed: reading surveys gives
    // an empty list and saving one reports false.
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
    // Both versions were inserted as quoted text, and as text '9' would be the maximum. Getting 10
    // depends on the column's declared type turning them into numbers.
    EXPECT_EQ(c.stringForQuery("SELECT max(version) FROM question_set"), "10");
}

namespace {

// A database of the schema before survey identity: the application's scripts up to version 2.
void makeVersionTwoDatabase(const std::filesystem::path& data) {
    TempDir scripts;
    for (auto name : {"1.sql", "2.sql"})
        std::filesystem::copy_file(migrationsDir() / name, scripts / name);
    Database old(data, Database::Options{scripts.path(), {}});
    // A failed ASSERT returns from this helper only, not from the calling test, and it compiles
    // only in a function returning void.
    ASSERT_EQ(old.getSetting("version"), "2");
}

// A survey without a uuid is kept as an empty string, so the list has one entry for each survey,
// in _id order.
std::vector<std::string> storedUuids(const std::filesystem::path& db) {
    Connection c(db);
    c.open();
    std::vector<std::string> ids;
    auto rs = c.executeQuery("SELECT uuid FROM surveys ORDER BY _id");
    while (rs && rs->next())
        ids.push_back(rs->stringForColumn("uuid").value_or(""));
    return ids;
}

} // namespace

TEST(Migrations, SurveysStoredBeforeIdentityGetDistinctUuidsAndTheDeviceAnIdOnce) {
    TempDir data;
    makeVersionTwoDatabase(data.path());
    {
        Connection c(data / "info.db");
        ASSERT_TRUE(c.open());
        // The rows name no uuid, since the version 2 schema is older than survey identity; the
        // upgrade below has to fill in all 50.
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(c.executeUpdate("INSERT INTO surveys (surveyor, subjectQDRID, completed, "
                                        "started, created_at) VALUES ('ann', ?, 1, 1, 1700000000)",
                                        {std::string("Q-") + std::to_string(i)}));
    }
    Database store(data.path());
    EXPECT_EQ(store.getSetting("version"), "4");
    const auto ids = storedUuids(data / "info.db");
    ASSERT_EQ(ids.size(), 50u);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    for (const auto& id : ids) {
        EXPECT_TRUE(uuid::isValid(id)) << id;
        // In the 8-4-4-4-12 layout, index 14 is the first digit of the third group, which holds
        // the version, and index 19 the first of the fourth, which holds the variant.
        EXPECT_EQ(id[14], '4') << id; // random (version 4)
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    }
    // Completed before the time was recorded: no completion time is made up.
    auto surveys = store.getSurveys();
    ASSERT_EQ(surveys.size(), 50u);
    EXPECT_EQ(surveys[0]->uuid, ids[0]);
    EXPECT_FALSE(surveys[0]->completed_at);

    const auto device = store.deviceID();
    ASSERT_TRUE(device);
    EXPECT_TRUE(uuid::isValid(*device));
    // A second store on the same folder must find the ids already there; making new ones at each
    // start would break every reference to a survey or device.
    Database again(data.path());
    EXPECT_EQ(again.deviceID(), device);
    EXPECT_EQ(storedUuids(data / "info.db"), ids);

    TempDir other;
    Database otherDevice(other.path());
    // The device id belongs to the data folder, not to the machine: two folders on one machine get
    // different ids.
    EXPECT_NE(otherDevice.deviceID(), device);
}
