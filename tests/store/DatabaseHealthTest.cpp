/*
 * Runs the check, move-aside and salvage of a store's SQLite file against damaged fixtures, files
 * cut short, locks, hot journals, links and pipes. The tests work in a temporary folder on copies
 * of the fixtures or on files they build there, and compare bytes before and after to show that
 * checking and reading leave the source alone. A healthy file comes from constructing a Database
 * on a folder in its own scope, so that its connection is gone before the file is copied, locked
 * or checked. Salvage is the last stage: it reads what a damaged file still gives and writes it
 * into a new folder, which the test then opens as an ordinary store.
 */
#include "store/DatabaseHealth.h"

#include "store/Database.h"
#include "testsupport/FaultVfs.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <sqlite3.h>

#include <ctime>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillbay;
using namespace quillbay::test;
namespace fs = std::filesystem;

namespace {

// A fixture copied into the folder under the given name, so that no test touches the original.
fs::path place(const std::string& fixtureName, const TempDir& dir,
               const std::string& as = "info.db") {
    fs::copy_file(fixture(fixtureName), dir / as);
    return dir / as;
}

// Reads through its own read-only handle, so counting can neither repair nor change the file. A
// file that cannot be opened or queried gives "<error>", which no expected number equals. The
// table name is pasted into the SQL, so pass only a plain identifier.
std::string count(const fs::path& db, const std::string& table) {
    sqlite3* h = nullptr;
    sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::string out = "<error>";
    if (sqlite3_prepare_v2(h, ("SELECT count(*) FROM " + table).c_str(), -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    // The text from sqlite3_column_text belongs to the statement and dies here, which is why it
    // was copied into the string first. Finalizing the null statement left by a failed prepare
    // does nothing.
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

// The id is taken to be the first column of the row. A value of another type gives nullopt, while
// a row without columns makes at() throw.
std::optional<std::int64_t> idOf(const std::vector<SqlValue>& row) {
    if (auto* i = std::get_if<std::int64_t>(&row.at(0)))
        return *i;
    return std::nullopt;
}

// A row whose id is not an integer yields nullopt, which never equals a number, so it is passed
// over rather than ending the search.
bool hasRowId(const SalvagedTable& t, std::int64_t id) {
    for (auto& r : t.rows)
        if (idOf(r) == id)
            return true;
    return false;
}

// The damaged page fixture brought to the current schema (the migrations do not touch the
// damaged page of people).
fs::path migratedPage(const fs::path& dir) {
    fs::create_directories(dir / "migrated");
    fs::copy_file(fixture("damaged-page.db"), dir / "migrated" / "info.db");
    { Database store(dir / "migrated"); }
    return dir / "migrated" / "info.db";
}

} // namespace

TEST(DatabaseHealth, CheckTellsMissingHealthyAndDamagedFilesApartAndChangesNone) {
    TempDir dir;
    fs::create_directories(dir / "healthy");
    { Database store(dir / "healthy"); }
    writeFile(dir / "empty.db", "");
    // The uncut bytes from which the shortened files below are made.
    const std::string real = readFile(fixture("damaged-page.db"));
    struct Case {
        std::string name;
        fs::path file;
        DatabaseFileState state;
        std::string detail;       // part of the detail
        bool foundAtStart = true; // by the check of what the start reads
    };
    std::vector<Case> cases = {
        {"no file", dir / "none.db", DatabaseFileState::Missing, "no file"},
        {"empty file", dir / "empty.db", DatabaseFileState::Missing, "empty"},
        {"a fresh store's file", dir / "healthy" / "info.db", DatabaseFileState::Healthy, "ok"},
        {"garbage", place("damaged-garbage.db", dir, "garbage.db"), DatabaseFileState::Damaged,
         "not a database"},
        {"truncated", place("damaged-truncated.db", dir, "truncated.db"),
         DatabaseFileState::Damaged, "malformed"},
        // An older schema: the start migrates it, so it reads it in whole.
        {"a corrupted page of people", place("damaged-page.db", dir, "page.db"),
         DatabaseFileState::Damaged, "Page"},
        {"a corrupted page of people, schema up to date", migratedPage(dir.path()),
         DatabaseFileState::Damaged, "Page", false},
    };
    // Cut within the header, within the first page and within the tables.
    for (std::size_t length : {50u, 100u, 1000u, 4096u, 4196u, 30000u}) {
        // SQLite's header takes the first 100 bytes, so a length of 50 leaves half a header and
        // 100 leaves a header with nothing after it. The longer cuts keep a whole header but lose
        // content that it describes.
        const fs::path f = dir / ("cut-" + std::to_string(length) + ".db");
        writeFile(f, real.substr(0, length));
        cases.push_back({"cut at " + std::to_string(length), f, DatabaseFileState::Damaged, ""});
    }
    for (const auto& c : cases) {
        const std::string before = fs::exists(c.file) ? readFile(c.file) : "";
        const DatabaseFileCheck check = checkDatabaseFile(c.file);
        EXPECT_EQ(check.state, c.state) << c.name << ": " << check.detail;
        EXPECT_NE(check.detail.find(c.detail), std::string::npos) << c.name << ": " << check.detail;
        // The narrower check may miss damage: for the migrated page fixture the whole check says
        // Damaged and this one Healthy, because an up-to-date schema gives the start no reason to
        // read that page of people. Healthy from StartTables therefore does not vouch for the rest
        // of the file.
        const DatabaseFileCheck atStart =
            checkDatabaseFile(c.file, DatabaseCheckScope::StartTables);
        EXPECT_EQ(atStart.state, c.foundAtStart ? c.state : DatabaseFileState::Healthy)
            << c.name << " at start: " << atStart.detail;
        EXPECT_EQ(fs::exists(c.file) ? readFile(c.file) : "", before) << c.name;
        EXPECT_EQ(fs::exists(c.file.string() + "-journal"), false) << c.name;
    }
}

TEST(DatabaseHealth, ACancelledCheckIsUnavailableNeverDamagedOrHealthy) {
    TempDir dir;
    { Database store(dir.path()); }
    // The flag is already set when the check begins, so the result does not depend on timing. The
    // file itself is healthy, which shows that an unfinished check reports neither verdict.
    const std::atomic<bool> cancel{true};
    const DatabaseFileCheck check =
        checkDatabaseFile(dir / "info.db", DatabaseCheckScope::Whole, &cancel);
    EXPECT_EQ(check.state, DatabaseFileState::Unavailable);
    EXPECT_EQ(check.detail, "interrupted");
}

TEST(DatabaseHealth, AFileLockedByAnotherProcessIsUnavailableNotDamaged) {
    TempDir dir;
    { Database store(dir.path()); }
    {
        ExclusiveLockHolder lock(dir / "info.db");
        // Without this assertion a lock that was never taken would look like a wrong verdict of
        // the check. The lock ends with the scope, and the same untouched file must then be
        // Healthy.
        ASSERT_TRUE(lock.holding());
        EXPECT_EQ(checkDatabaseFile(dir / "info.db").state, DatabaseFileState::Unavailable);
    }
    EXPECT_EQ(checkDatabaseFile(dir / "info.db").state, DatabaseFileState::Healthy);
}

TEST(DatabaseHealth, TheHotJournalOfACrashIsRolledBackAndTheFileIsHealthy) {
    TempDir dir;
    { Database store(dir.path()); }
    const fs::path db = dir / "info.db";
    // A process that dies in the middle of a large transaction, its changes partly written
    // into the file (a tiny cache spills them) and the journal left hot.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        sqlite3* h = nullptr;
        sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr);
        // 3000 names of 200 characters come to about 600,000 bytes, far more than two cached pages
        // hold, so SQLite has to write changed pages into the file before any commit.
        sqlite3_exec(h,
                     "PRAGMA cache_size=2; BEGIN;"
                     "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x < 3000) "
                     "INSERT INTO people (first_name) SELECT printf('%.200c', 'p') FROM n;",
                     nullptr, nullptr, nullptr);
        // Leaves without closing the handle or running destructors. A normal close would roll the
        // transaction back and remove the journal, and there would be nothing to recover.
        _exit(0);
    }
    int status = 0;
    // The child must be gone before the file is looked at: until then it may still be writing, and
    // its lock would keep the journal from counting as hot.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(fs::exists(dir / "info.db-journal"));

    EXPECT_EQ(checkDatabaseFile(db).state, DatabaseFileState::Healthy);
    // A read-only connection cannot roll back a hot journal and would give "<error>" here. Reading
    // "0" thus shows that the check had already undone the 3000 partly written rows.
    EXPECT_EQ(count(db, "people"), "0");
}

TEST(DatabaseHealth, MovedAsideUnderATimestampedNameWithItsJournalAndNothingOverwritten) {
    TempDir dir;
    const fs::path db = place("damaged-garbage.db", dir);
    writeFile(dir / "info.db-journal", "journal of the damaged file");
    std::tm tm{};
    // Years count from 1900 and months from 0, so 124 and 2 stand for March 2024. mktime takes the
    // fields as local time, and -1 for tm_isdst lets it work out daylight saving, so the name
    // expected below is in local time as well.
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 14;
    tm.tm_min = 7;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&tm));

    auto moved = moveAsideDamagedDatabase(db, when);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, dir / "info.db.damaged-20240305-140709");
    EXPECT_EQ(readFile(*moved), readFile(fixture("damaged-garbage.db")));
    EXPECT_EQ(readFile(moved->string() + "-journal"), "journal of the damaged file");
    EXPECT_FALSE(fs::exists(db));
    EXPECT_FALSE(fs::exists(dir / "info.db-journal"));

    // Another damaged file in the same second takes the next name; the first stays as it was.
    writeFile(db, "second damaged file");
    auto again = moveAsideDamagedDatabase(db, when);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, dir / "info.db.damaged-20240305-140709-2");
    EXPECT_EQ(readFile(*again), "second damaged file");
    EXPECT_EQ(readFile(*moved), readFile(fixture("damaged-garbage.db")));

    EXPECT_FALSE(moveAsideDamagedDatabase(dir / "info.db", when));
    // The three entries are the first damaged file, its journal and the second damaged file. The
    // second had no journal beside it, so none was made for it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST(DatabaseHealth, DamagedFilesStillGiveTheRowsSQLiteCanRead) {
    TempDir dir;
    const fs::path garbage = place("damaged-garbage.db", dir, "garbage.db");
    const fs::path truncated = place("damaged-truncated.db", dir, "truncated.db");
    const fs::path page = place("damaged-page.db", dir, "page.db");
    const std::string pageBytes = readFile(page);

    SalvagedDatabase none = readDamagedDatabase(garbage);
    EXPECT_FALSE(none.opened);
    EXPECT_NE(none.error.find("not a database"), std::string::npos) << none.error;

    // Cut short: the tables on the pages left are whole; people were on the pages cut off.
    SalvagedDatabase cut = readDamagedDatabase(truncated);
    ASSERT_TRUE(cut.opened) << cut.error;
    ASSERT_TRUE(cut.table("surveys"));
    EXPECT_TRUE(cut.table("surveys")->complete);
    EXPECT_EQ(cut.table("surveys")->rows.size(), 3u);
    EXPECT_FALSE(cut.table("people")->complete);

    // One page of people overwritten: its rows are lost, those after it are read.
    SalvagedDatabase damaged = readDamagedDatabase(page);
    ASSERT_TRUE(damaged.opened) << damaged.error;
    const SalvagedTable* surveys = damaged.table("surveys");
    ASSERT_TRUE(surveys);
    EXPECT_TRUE(surveys->complete);
    ASSERT_EQ(surveys->rows.size(), 3u);
    EXPECT_EQ(surveys->columns.at(2), "subjectName");
    // Values stand at the same index as their column name, here 2 for both. std::get throws if the
    // value was salvaged as another type than text.
    EXPECT_EQ(std::get<std::string>(surveys->rows[1].at(2)), "Subject 2");
    const SalvagedTable* people = damaged.table("people");
    ASSERT_TRUE(people);
    EXPECT_FALSE(people->complete);
    EXPECT_GE(people->unreadable, 1);
    // The bounds leave open how many rows the bad page costs: more than 80 must survive, and fewer
    // than 122 since some are lost. Ids 1 and 122 lie on either side of the damage, so a reader
    // that gave up at the first error would fail.
    EXPECT_GT(people->rows.size(), 80u);
    EXPECT_LT(people->rows.size(), 122u);
    EXPECT_TRUE(hasRowId(*people, 1));
    EXPECT_TRUE(hasRowId(*people, 121)); // Ada and Bo, after the damaged page
    EXPECT_TRUE(hasRowId(*people, 122));
    EXPECT_TRUE(damaged.table("questions")->complete);
    EXPECT_EQ(damaged.table("questions")->rows.size(), 120u);
    EXPECT_EQ(readFile(page), pageBytes);

    // A healthy file reads whole.
    fs::create_directories(dir / "healthy");
    { Database store(dir / "healthy"); }
    SalvagedDatabase healthy = readDamagedDatabase(dir / "healthy" / "info.db");
    ASSERT_TRUE(healthy.opened);
    for (auto& t : healthy.tables)
        EXPECT_TRUE(t.complete) << t.name;
}

TEST(DatabaseHealth, SalvageCopiesTheReadableSurveysIntoAFreshStore) {
    TempDir dir;
    const fs::path page = place("damaged-page.db", dir, "info.db.damaged-20240305-140709");
    const std::string before = readFile(page);

    SalvageReport report = salvageDatabase(page, dir / "salvaged");
    ASSERT_TRUE(report.ok) << report.error;
    EXPECT_GE(report.unreadable, 1);
    EXPECT_EQ(readFile(page), before);

    Database store(dir / "salvaged");
    SurveyList surveys = store.getSurveys();
    ASSERT_EQ(surveys.size(), 3u);
    EXPECT_EQ(surveys[0]->subjectName, "Subject 1");
    EXPECT_TRUE(surveys[0]->completed);
    PersonList two = store.getPeopleForSurvey(*surveys[1]);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0]->first_name, "Ada");
    EXPECT_EQ(store.getQuestionsForSurvey(*surveys[0]).size(), 120u);
    EXPECT_EQ(store.getSetting("version"), "4");
    // Surveys stored before they carried an identity get one in the copy.
    std::set<std::string> identities;
    for (const auto& s : surveys)
        identities.insert(s->uuid.value_or(""));
    EXPECT_EQ(identities.size(), 3u);
    EXPECT_FALSE(identities.count(""));
    // Adds 3 surveys, the surviving people of the first survey, the 2 of the second and 120
    // questions. The first survey's people are counted in the copy because the damage decides
    // their number: with 100 left, the sum would be 225.
    EXPECT_EQ(report.rowsCopied, 3 + store.getPeopleForSurvey(*surveys[0]).size() + 2 + 120);

    // Never into a folder that already holds a database.
    SalvageReport refused = salvageDatabase(page, dir / "salvaged");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(store.getSurveys().size(), 3u);
}

// A schema the store cannot work with, and an info.db that is no regular file: found by the
// check at start as by the whole one, and nothing is changed, followed or created.
TEST(DatabaseHealth, MissingTablesAndColumnsNewerSchemasAndNonFilesAreFound) {
    TempDir dir;
    fs::create_directories(dir / "healthy");
    { Database store(dir / "healthy"); }
    const fs::path healthy = dir / "healthy" / "info.db";
    fs::copy_file(healthy, dir / "no-column.db");
    sqlite3* h = nullptr;
    sqlite3_open((dir / "no-column.db").c_str(), &h);
    ASSERT_EQ(
        sqlite3_exec(h, "ALTER TABLE people DROP COLUMN nicknames", nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Closed before the checks, so that this handle holds no lock on the file and its change is
    // fully written.
    sqlite3_close(h);
    fs::create_directory(dir / "folder.db");
    fs::create_symlink(healthy, dir / "link.db");
    fs::create_symlink(dir / "elsewhere" / "info.db", dir / "dangling.db");
    // Opening a pipe for reading can block until a writer appears, and this one never gets a
    // writer. Its type has to be learned from the file status.
    ASSERT_EQ(mkfifo((dir / "fifo.db").c_str(), 0600), 0);

    struct Case {
        std::string name;
        fs::path file;
        DatabaseFileState state;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"a dropped table", place("dropped-table.db", dir, "dropped.db"),
         DatabaseFileState::Damaged, "the table question_set is missing"},
        {"a dropped column", dir / "no-column.db", DatabaseFileState::Damaged,
         "the column nicknames of the table people is missing"},
        {"a newer schema", place("newer-schema.db", dir, "newer.db"), DatabaseFileState::Newer,
         "This database was written by a newer version of Quillbay"},
        {"a folder", dir / "folder.db", DatabaseFileState::NotAFile, "a folder"},
        {"a link to a sound file", dir / "link.db", DatabaseFileState::NotAFile, "a symbolic link"},
        {"a dangling link", dir / "dangling.db", DatabaseFileState::NotAFile, "a symbolic link"},
        {"a named pipe", dir / "fifo.db", DatabaseFileState::NotAFile, "not a regular file"},
    };
    for (const auto& c : cases) {
        // symlink_status looks at the link itself, so a link to a sound file is not regular here.
        // This also keeps readFile away from the folder, the dangling link and the pipe, where
        // reading would fail or hang.
        const bool regular = fs::is_regular_file(fs::symlink_status(c.file));
        const std::string before = regular ? readFile(c.file) : "";
        for (auto scope : {DatabaseCheckScope::Whole, DatabaseCheckScope::StartTables}) {
            const DatabaseFileCheck check = checkDatabaseFile(c.file, scope);
            EXPECT_EQ(check.state, c.state) << c.name << ": " << check.detail;
            EXPECT_NE(check.detail.find(c.detail), std::string::npos)
                << c.name << ": " << check.detail;
        }
        if (regular) {
            EXPECT_EQ(readFile(c.file), before) << c.name;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "elsewhere")) << "a link was followed";
    EXPECT_EQ(checkDatabaseFile(healthy).state, DatabaseFileState::Healthy);
}

// The store never opens info.db through a link: a dangling one creates nothing where it
// points, and every operation fails instead of reading another file.
TEST(DatabaseHealth, TheStoreNeverFollowsALinkedInfoDb) {
    TempDir dir;
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "elsewhere");
    fs::create_symlink(dir / "elsewhere" / "info.db", dir / "data" / "info.db");
    Database store(dir / "data");
    OrvoSurvey survey;
    survey.surveyor = "maria";
    // Taken after construction, so that failures from opening the linked file are not counted and
    // the rise must come from saveSurvey.
    const auto failures = store.failureCount();
    EXPECT_FALSE(store.saveSurvey(survey));
    EXPECT_GT(store.failureCount(), failures);
    // The target folder exists, so following the link could really have created a file there; its
    // emptiness is what proves that the link was not followed.
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_TRUE(fs::is_symlink(dir / "data" / "info.db"));
}
