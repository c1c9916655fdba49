/*
 * Tells whether an SQLite file can be used, renames a damaged one out of the way, and copies what
 * can still be read into a fresh store. checkDatabaseFile tests the directory entry first, then
 * the content, then the schema, with SQLite's failures sorted by classify.
 * moveAsideDamagedDatabase keeps the file and its journals together under one new name.
 * salvageDatabase has readDamagedDatabase load the tables into memory, lets Database make a new
 * info.db, and inserts the rows there in one transaction. The target folder must not hold an
 * info.db by then, or salvageDatabase refuses.
 */
#include "store/DatabaseHealth.h"

#include "store/Database.h"
#include "store/Migrations.h"
#include "store/SchemaCheck.h"
#include "support/Log.h"
#include "support/Paths.h"
#include "support/Text.h"
#include "support/Uuid.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace quillbay {
namespace fs = std::filesystem;

namespace {

// sqlite3_close refuses a connection that still has unfinalized statements. Declare a DbHandle
// before the StmtHandles made from it, so that reverse destruction order finalizes them first.
struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using DbHandle = std::unique_ptr<sqlite3, CloseDb>;

struct FinalizeStmt {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using StmtHandle = std::unique_ptr<sqlite3_stmt, FinalizeStmt>;

// A null handle means the SQL could not be compiled. The reason stays on the connection, so a
// caller that wants it must read sqlite3_errcode before making another call on db.
StmtHandle prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    return StmtHandle(st);
}

// SQLite gives no connection at all when it cannot allocate one; the text then has to come from
// the code alone.
std::string message(sqlite3* db, int rc) {
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

// Only what SQLite calls malformed or not a database is damage; anything else (a lock, no
// access, an I/O error) says nothing about the file's content.
DatabaseFileCheck classify(int rc, std::string detail) {
    // The low byte is the primary result code; extended codes add detail above it.
    // SQLITE_CORRUPT_VTAB is 267, and 267 & 0xff gives 11, SQLITE_CORRUPT.
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
        return {DatabaseFileState::Damaged, std::move(detail)};
    default:
        return {DatabaseFileState::Unavailable, std::move(detail)};
    }
}

// Doubling the inner quotes keeps a name read from a file a single identifier: a"b becomes "a""b".
// Names cannot be bound as parameters, so they have to go into the SQL text.
std::string quotedName(const std::string& name) {
    return "\"" + text::replaceAll(name, "\"", "\"\"") + "\"";
}

} // namespace

namespace {

// The first finding of an integrity pragma: "ok", a finding, or the failure to run it.
DatabaseFileCheck runCheck(sqlite3* db, const std::string& pragma) {
    auto st = prepare(db, pragma);
    if (!st)
        return classify(sqlite3_errcode(db), message(db, sqlite3_errcode(db)));
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW)
        return classify(rc, message(db, rc));
    const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    const std::string finding = first ? first : "";
    if (finding == "ok")
        return {DatabaseFileState::Healthy, "ok"};
    return {DatabaseFileState::Damaged, finding};
}

// The tables the application reads before its login shows, besides the schema.
const char* const kStartTables[] = {"settings", "question_set"};

DatabaseFileCheck checkStartTables(sqlite3* db) {
    // Reading the schema reads the header and the schema's pages (a file shorter than its
    // header says is malformed here); then each table the start reads, with its indexes.
    auto check = runCheck(db, "PRAGMA quick_check(sqlite_master)");
    if (check.state != DatabaseFileState::Healthy)
        return check;
    for (const char* table : kStartTables) {
        auto exists = prepare(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?");
        if (!exists)
            return classify(sqlite3_errcode(db), message(db, sqlite3_errcode(db)));
        // SQLITE_STATIC makes SQLite keep the pointer without a copy, which is fine for string
        // literals that live as long as the program.
        sqlite3_bind_text(exists.get(), 1, table, -1, SQLITE_STATIC);
        const int rc = sqlite3_step(exists.get());
        if (rc == SQLITE_DONE)
            continue; // a file made before the table's migration: the store makes it
        if (rc != SQLITE_ROW)
            return classify(rc, message(db, rc));
        check = runCheck(db, std::string("PRAGMA quick_check(") + table + ")");
        if (check.state != DatabaseFileState::Healthy)
            return check;
    }
    // A file the start migrates is read in whole: the migration rewrites its data, and must
    // never write into a damaged file.
    double version = 0;
    // Without a settings table, a version row or a readable value, version stays 0, so the file
    // counts as older than any script numbered above 0 and gets the full check below.
    if (auto st = prepare(db, "SELECT setting_value FROM settings WHERE setting_key='version'")) {
        if (sqlite3_step(st.get()) == SQLITE_ROW)
            if (const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)))
                version = text::leadingNumber(v);
    }
    double newest = 0;
    for (const auto& script : migrations::listScripts(migrationsDir()))
        newest = std::max(newest, script.version);
    // With version 3 recorded and a newest script of 5, the whole file is checked. With 5 and 5 no
    // script is due, and the quick result for the start tables stands.
    if (version < newest)
        return runCheck(db, "PRAGMA quick_check(20)");
    return check;
}

// SQLite calls this while a statement runs; a nonzero result ends that statement with
// SQLITE_INTERRUPT, which classify reports as Unavailable rather than Damaged.
int stopWhenCancelled(void* flag) {
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

} // namespace

// Goes from cheap to costly and returns at the first answer: directory entry, size, open, content,
// schema. The schema is compared only once the content has come out Healthy. A cancel flag must
// stay alive for the whole call, since SQLite keeps a pointer to it.
DatabaseFileCheck checkDatabaseFile(const fs::path& path, DatabaseCheckScope scope,
                                    const std::atomic<bool>* cancel) {
    std::error_code ec;
    // The entry itself, not what a link points to: a link would have the store open (or
    // create) a file outside the data folder.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (!fs::exists(status)) {
        // An absent entry can itself be reported through ec, so that one error still means
        // Missing. Others, such as a folder that may not be searched, leave open whether a file is
        // there.
        if (ec && ec != std::errc::no_such_file_or_directory)
            return {DatabaseFileState::Unavailable, ec.message()};
        return {DatabaseFileState::Missing, "no file"};
    }
    if (fs::is_symlink(status))
        return {DatabaseFileState::NotAFile, "a symbolic link"};
    if (fs::is_directory(status))
        return {DatabaseFileState::NotAFile, "a folder"};
    if (!fs::is_regular_file(status))
        return {DatabaseFileState::NotAFile, "not a regular file"};
    const auto size = fs::file_size(path, ec);
    if (ec)
        return {DatabaseFileState::Unavailable, ec.message()};
    // SQLite takes an empty file for a new database, so there is no content to judge. Database can
    // leave one behind if the process ends between createPrivateFile and the first write.
    if (size == 0)
        return {DatabaseFileState::Missing, "empty file"};

    sqlite3* raw = nullptr;
    // Without SQLITE_OPEN_CREATE, a file that vanished since the tests above is not made anew.
    // Write access lets SQLite roll back a journal left by a killed process before the content is
    // read.
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // SQLite usually hands out a connection even when opening fails, and it has to be closed too,
    // so the handle takes it before rc is looked at.
    DbHandle db(raw);
    if (rc != SQLITE_OK)
        return classify(rc, message(raw, rc));
    // Another connection may hold a lock for a moment. SQLite retries for up to 2000 ms, and only
    // then does the check end as busy, which classify turns into Unavailable.
    sqlite3_busy_timeout(raw, 2000);
    // The handler runs about every 1000 virtual machine instructions, so a long check soon notices
    // the flag. The const_cast only satisfies the void* parameter; stopWhenCancelled just reads
    // the flag.
    if (cancel)
        sqlite3_progress_handler(raw, 1000, &stopWhenCancelled,
                                 const_cast<std::atomic<bool>*>(cancel));
    DatabaseFileCheck check = scope == DatabaseCheckScope::StartTables
                                  ? checkStartTables(raw)
                                  : runCheck(raw, "PRAGMA quick_check(20)");
    // Once cancelled, a result other than Damaged may rest on a check that was cut short, so it is
    // not passed on. Damage that was already found remains true and is kept.
    if (cancel && cancel->load() && check.state != DatabaseFileState::Damaged)
        return {DatabaseFileState::Unavailable, "interrupted"};
    if (check.state != DatabaseFileState::Healthy)
        return check;
    const SchemaFinding schema = checkSchema(raw, migrationsDir());
    switch (schema.kind) {
    case SchemaFinding::Kind::Sound:
        return check;
    case SchemaFinding::Kind::Newer:
        return {DatabaseFileState::Newer, schema.detail};
    case SchemaFinding::Kind::Incomplete:
        return {DatabaseFileState::Damaged, schema.detail};
    }
    return check;
}

// ---- Moving aside ----

namespace {

// 0, or the errno of the failure; EEXIST when the target exists. Never replaces the target.
int renameNoReplace(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // These codes say that the kernel or the file system does not support the flag, so the
    // fallback is tried. Any other code, EEXIST included, is the real answer and goes to the
    // caller.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
#endif
    // Without an atomic no-replace rename: a hard link fails on an existing target.
    if (link(from.c_str(), to.c_str()) == 0) {
        if (unlink(from.c_str()) == 0)
            return 0;
        // The file now has both names. Removing the new one restores the state before the call;
        // errno is saved first because the second unlink may overwrite it.
        const int e = errno;
        unlink(to.c_str());
        return e;
    }
    if (errno == EEXIST)
        return EEXIST;
    // A file system without hard links: the test and the rename are two steps.
    std::error_code ec;
    if (fs::exists(to, ec))
        return EEXIST;
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return 0;
    return errno;
}

// Local time to the second, such as 20240307-140509. Two calls can give the same text, within one
// second or when clocks are set back, so moveAsideDamagedDatabase adds a number where needed.
std::string stamp(std::chrono::system_clock::time_point now) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// SQLite finds these files by appending the suffix to the database's own name, so they belong to
// the moved database only if they get its new name with the same suffix.
const char* const kCompanions[] = {"-journal", "-wal", "-shm"};

} // namespace

std::optional<fs::path> moveAsideDamagedDatabase(const fs::path& path) {
    return moveAsideDamagedDatabase(path, std::chrono::system_clock::now());
}

// Returns the new path, or none with the file left under its old name as far as the renames could
// be undone. The caller supplies the time, so the name that is tried first is predictable.
std::optional<fs::path> moveAsideDamagedDatabase(const fs::path& path,
                                                 std::chrono::system_clock::time_point now) {
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link whose target is gone still counts as
    // existing, here and in the name tests below.
    if (!fs::exists(fs::symlink_status(path, ec))) {
        log().error("The damaged database {} cannot be moved aside: it does not exist",
                    path.string());
        return std::nullopt;
    }
    std::vector<std::string> companions;
    for (const char* c : kCompanions)
        if (fs::exists(fs::symlink_status(path.string() + c, ec)))
            companions.push_back(c);

    const std::string base = path.string() + ".damaged-" + stamp(now);
    for (int n = 1; n <= 1000; ++n) {
        // The first try has no number, the second ends in -2: info.db.damaged-20240307-140509,
        // then info.db.damaged-20240307-140509-2.
        const fs::path target = n == 1 ? base : base + "-" + std::to_string(n);
        bool taken = fs::exists(fs::symlink_status(target, ec));
        // A name is also taken when only a journal of that name exists; otherwise SQLite would
        // pair that foreign journal with the database moved next to it.
        for (const char* c : kCompanions)
            taken = taken || fs::exists(fs::symlink_status(target.string() + c, ec));
        if (taken)
            continue;

        // Journals first: a journal left behind without its database could be taken for the
        // journal of a fresh file made under the old name.
        std::vector<std::string> moved;
        int rc = 0;
        for (const auto& c : companions) {
            rc = renameNoReplace(path.string() + c, target.string() + c);
            if (rc != 0)
                break;
            moved.push_back(c);
        }
        if (rc == 0)
            rc = renameNoReplace(path, target);
        if (rc == 0) {
            log().warn("Damaged database {} moved aside to {}", path.string(), target.string());
            return target;
        }
        // The set is moved whole or not at all. Those already renamed go back before the next name
        // is tried, because the next pass looks for them under the old name again.
        for (const auto& c : moved)
            renameNoReplace(target.string() + c, path.string() + c);
        if (rc == EEXIST)
            continue; // taken meanwhile: the next name
        log().error("The damaged database {} could not be moved aside: {}", path.string(),
                    std::strerror(rc));
        return std::nullopt;
    }
    log().error("The damaged database {} could not be moved aside: every name is taken",
                path.string());
    return std::nullopt;
}

// ---- Salvage ----

const SalvagedTable* SalvagedDatabase::table(std::string_view name) const {
    // The pointer leads into the tables vector, so it holds only while that vector is neither
    // changed nor destroyed. Names are compared with case, and an unknown name gives null.
    for (const auto& t : tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

namespace {

// A URI naming the file as immutable: read as it stands, its journal neither rolled back nor
// changed, no locks taken.
std::string immutableUri(const fs::path& path) {
    // Characters with a meaning in a URI, such as ? # and %, are percent-encoded so that they stay
    // part of the path: /a b?.db becomes file:/a%20b%3F.db?immutable=1.
    std::string out = "file:";
    for (unsigned char c : fs::absolute(path).string()) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the final zero; c is unsigned, so it
            // never prints more than two digits.
            char b[4];
            std::snprintf(b, sizeof b, "%%%02X", c);
            out += b;
        }
    }
    return out + "?immutable=1";
}

// Copies the value out, because SQLite's pointers are valid only until the next step or reset. The
// stored type decides, not the declared one, so that a salvaged value is bound later as what it
// was.
SqlValue columnValue(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, i);
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        // The length comes from SQLite rather than from a terminating zero, so text with zero
        // bytes inside is kept whole. It is asked for after sqlite3_column_text, which may convert
        // the value and change its size.
        return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
        return Blob{std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)))};
    }
    default:
        return std::monostate{};
    }
}

// What a read from some rowid meets first: a row, the end of the table, or a failure. Any result
// code other than a row or the end counts as Damaged.
enum class Probe { Row, End, Damaged };

// Reads a table by rowid: on a failure it looks for the lowest rowid after the last row read
// from which a read succeeds again (doubling steps, then halving), and goes on from there.
class TableReader {
public:
    TableReader(sqlite3* db, SalvagedTable& table) : db_(db), table_(table) {}

    void read() {
        // The rowid comes first so that the reader knows where to resume; it is not part of the
        // salvaged row, hence the count less one and the column loop starting at 1.
        st_ = prepare(db_, "SELECT rowid, * FROM " + quotedName(table_.name) +
                               " WHERE rowid >= ?1 ORDER BY rowid");
        // A table made WITHOUT ROWID has no such column, so this statement does not compile for
        // it.
        if (!st_)
            return readWithoutRowid();
        columns_ = sqlite3_column_count(st_.get()) - 1;
        // Rowids may be negative, so reading starts at the smallest possible value, not at 0 or 1.
        std::int64_t start = std::numeric_limits<std::int64_t>::min();
        for (;;) {
            // A statement that has been stepped must be reset before a parameter can be bound
            // again; this is needed on each pass after a failure.
            sqlite3_reset(st_.get());
            sqlite3_bind_int64(st_.get(), 1, start);
            int rc;
            bool atEnd = false;
            while ((rc = sqlite3_step(st_.get())) == SQLITE_ROW) {
                const std::int64_t rowid = sqlite3_column_int64(st_.get(), 0);
                std::vector<SqlValue> row;
                for (int i = 1; i <= columns_; ++i)
                    row.push_back(columnValue(st_.get(), i));
                table_.rows.push_back(std::move(row));
                // Adding 1 to the largest rowid would overflow, and no row can follow it anyway.
                if (rowid == std::numeric_limits<std::int64_t>::max()) {
                    atEnd = true;
                    break;
                }
                // start is the first rowid not yet read. After row 100 it is 101, so a failure on
                // the next step is searched from there and no row is stored twice.
                start = rowid + 1;
            }
            if (atEnd || rc == SQLITE_DONE)
                break;
            // Counts damaged stretches, not lost rows: how many rows a stretch held cannot be
            // known.
            ++table_.unreadable;
            auto next = nextReadable(start);
            if (!next)
                break;
            start = *next;
        }
        sqlite3_reset(st_.get());
        table_.complete = table_.unreadable == 0;
    }

private:
    sqlite3* db_;
    SalvagedTable& table_;
    StmtHandle st_;
    int columns_ = 0;

    // Takes a single step and stores nothing. The reset afterwards leaves the shared statement
    // ready for the next binding, here or in read.
    Probe probe(std::int64_t from) {
        sqlite3_reset(st_.get());
        sqlite3_bind_int64(st_.get(), 1, from);
        int rc = sqlite3_step(st_.get());
        sqlite3_reset(st_.get());
        return rc == SQLITE_ROW ? Probe::Row : rc == SQLITE_DONE ? Probe::End : Probe::Damaged;
    }

    // The lowest start after `bad` (where reading fails) from which a row can be read; none
    // when nothing readable follows. Offsets from `bad` are unsigned, so that the whole range
    // of rowids can be searched without overflow.
    std::optional<std::int64_t> nextReadable(std::int64_t bad) {
        using U = std::uint64_t;
        // The distance from `bad` to the largest rowid. For -5 the unsigned subtraction wraps to
        // the maximum plus 5, which is correct but would not fit a signed value.
        const U room =
            static_cast<U>(std::numeric_limits<std::int64_t>::max()) - static_cast<U>(bad);
        auto at = [bad](U offset) {
            return static_cast<std::int64_t>(static_cast<U>(bad) + offset);
        };
        // With `bad` 100 and 107 the first readable start, the probes go to 101, 103 and 107;
        // halving between 103 and 107 then tries 105 and 106 and leaves 107. The cost grows with
        // the logarithm of the gap: a million rowids take about 40 probes.
        U lo = 0, hi = 0, step = 1;
        for (;;) {
            // Compared as room - lo because lo + step could wrap around; lo never exceeds room, so
            // the subtraction cannot.
            hi = step > room - lo ? room : lo + step;
            if (probe(at(hi)) != Probe::Damaged)
                break;
            if (hi == room)
                return std::nullopt;
            lo = hi;
            // Doubling stops before it could wrap to 0. A step as large as room makes the next
            // probe go straight to the last rowid.
            step = step > (U(1) << 62) ? room : step * 2;
        }
        // Throughout the halving, lo is an offset that failed and hi one that did not, so the loop
        // ends with hi right behind a failing start.
        while (hi - lo > 1) {
            const U mid = lo + (hi - lo) / 2;
            (probe(at(mid)) == Probe::Damaged ? lo : hi) = mid;
        }
        // hi may also have met the end of the table: the damage then reached past the last row,
        // and there is nothing to go on with.
        if (probe(at(hi)) == Probe::Row)
            return at(hi);
        return std::nullopt;
    }

    // A table without rowids: read in order until the first failure.
    void readWithoutRowid() {
        auto st = prepare(db_, "SELECT * FROM " + quotedName(table_.name));
        if (!st) {
            ++table_.unreadable;
            return;
        }
        const int n = sqlite3_column_count(st.get());
        int rc;
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
            std::vector<SqlValue> row;
            for (int i = 0; i < n; ++i)
                row.push_back(columnValue(st.get(), i));
            table_.rows.push_back(std::move(row));
        }
        // Without a rowid there is no place to resume from, so rows behind the first failure are
        // given up; those read before it are kept.
        if (rc != SQLITE_DONE)
            ++table_.unreadable;
        table_.complete = table_.unreadable == 0;
    }
};

std::vector<std::string> columnNames(sqlite3* db, const std::string& table) {
    std::vector<std::string> names;
    auto st = prepare(db, "PRAGMA table_info(" + quotedName(table) + ")");
    if (!st)
        return names;
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
        names.push_back(p ? p : "");
    }
    return names;
}

} // namespace

// Fails as a whole only while opening the file or listing its tables; error then says why and
// opened is not set. Damage inside a table is recorded in that table, and the others are still
// read.
SalvagedDatabase readDamagedDatabase(const fs::path& path) {
    SalvagedDatabase out;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        out.error = "no such file";
        return out;
    }
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(immutableUri(path).c_str(), &raw,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK) {
        out.error = message(raw, rc);
        return out;
    }
    // Lets SQLite read a file shorter than its header says (a truncated copy) instead of
    // refusing it whole; the connection is read-only, so nothing is written.
    sqlite3_exec(raw, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    // In LIKE an underscore matches any character. Escaped, it leaves out only names that begin
    // with sqlite_ itself, which SQLite reserves for its own tables.
    auto names = prepare(
        raw, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' "
             "ESCAPE '\\' ORDER BY name");
    if (!names) {
        out.error = sqlite3_errmsg(raw);
        return out;
    }
    std::vector<std::string> tables;
    while ((rc = sqlite3_step(names.get())) == SQLITE_ROW) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(names.get(), 0));
        if (p)
            tables.emplace_back(p);
    }
    // An incomplete list of tables would make missing ones look as if they had never existed, so a
    // failure here refuses the file.
    if (rc != SQLITE_DONE) {
        out.error = sqlite3_errmsg(raw);
        return out;
    }
    names.reset();
    out.opened = true;
    for (const auto& name : tables) {
        SalvagedTable t;
        t.name = name;
        t.columns = columnNames(raw, name);
        // The reader fills t through a reference, so it has to finish before t is moved into the
        // result.
        TableReader(raw, t).read();
        out.tables.push_back(std::move(t));
    }
    return out;
}

namespace {

// The salvaged copy keeps the damaged file's identity: its device id (over the fresh file's
// own), and a UUID for each survey that had none (stored before surveys carried one).
void keepIdentity(sqlite3* db, const SalvagedDatabase& read) {
    for (const auto& t : read.tables) {
        if (t.name != "settings")
            continue;
        // The columns are found by name, because their order in the damaged file need not match
        // the fresh one.
        const auto key = std::find(t.columns.begin(), t.columns.end(), "setting_key");
        const auto value = std::find(t.columns.begin(), t.columns.end(), "setting_value");
        if (key == t.columns.end() || value == t.columns.end())
            continue;
        for (const auto& row : t.rows) {
            const auto* k = std::get_if<std::string>(&row[key - t.columns.begin()]);
            const auto* v = std::get_if<std::string>(&row[value - t.columns.begin()]);
            if (!k || *k != "device_id" || !v || !uuid::isValid(*v))
                continue;
            // The fresh file already had its own device_id, so the copy with INSERT OR IGNORE does
            // not replace it; it takes an UPDATE. A value that is not a valid UUID is passed over
            // and the fresh id stays.
            if (auto st = prepare(db, "UPDATE settings SET setting_value=? WHERE "
                                      "setting_key='device_id'")) {
                sqlite3_bind_text64(st.get(), 1, v->data(), v->size(), SQLITE_TRANSIENT,
                                    SQLITE_UTF8);
                sqlite3_step(st.get());
            }
        }
    }
    // The identifiers are gathered first, so that the query has ended before the rows it selects
    // by uuid are changed.
    std::vector<std::int64_t> without;
    if (auto st = prepare(db, "SELECT _id FROM surveys WHERE uuid IS NULL"))
        while (sqlite3_step(st.get()) == SQLITE_ROW)
            without.push_back(sqlite3_column_int64(st.get(), 0));
    auto update = prepare(db, "UPDATE surveys SET uuid=? WHERE _id=?");
    for (std::int64_t id : without) {
        if (!update)
            break;
        const std::string identity = uuid::make();
        sqlite3_reset(update.get());
        sqlite3_bind_text64(update.get(), 1, identity.data(), identity.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
        sqlite3_bind_int64(update.get(), 2, id);
        sqlite3_step(update.get());
    }
}

} // namespace

// Returns ok only after the commit. The damaged file is just read; rows that do not fit the fresh
// schema are left out and show as the difference between a table's rows read and rowsCopied.
SalvageReport salvageDatabase(const fs::path& damaged, const fs::path& dataFolder) {
    SalvageReport report;
    std::error_code ec;
    const fs::path target = dataFolder / "info.db";
    if (fs::exists(fs::symlink_status(target, ec))) {
        report.error = "the folder already holds an info.db";
        return report;
    }
    // Read before anything is created, so that a file that cannot be opened leaves no new folder
    // or empty store behind.
    SalvagedDatabase read = readDamagedDatabase(damaged);
    if (!read.opened) {
        report.error = read.error;
        return report;
    }
    // The Database below creates info.db and runs the migrations in its constructor. Its scope
    // ends before the file is opened again here, so the copy starts from a finished schema with no
    // other connection of this function in the way.
    fs::create_directories(dataFolder, ec);
    { Database fresh(dataFolder); }

    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(target.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    DbHandle db(raw);
    // One transaction for the whole copy: returning before COMMIT closes the connection, which
    // rolls back the rows inserted so far.
    if (rc != SQLITE_OK || sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        report.error = message(raw, rc);
        return report;
    }
    for (const auto& t : read.tables) {
        // Counted before the column test, so a table that the fresh file does not know still
        // appears in the report with what was read of it.
        report.unreadable += t.unreadable;
        report.tables.push_back({t.name, t.rows.size(), t.unreadable});
        const auto present = columnNames(raw, t.name);
        std::vector<int> from; // source column of each copied column
        std::string columns, params;
        // Only columns present on both sides are copied. With _id, old, name in the damaged file
        // and _id, name, uuid in the fresh one, from becomes {0, 2}, two parameters are made, and
        // uuid gets its default.
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            if (std::find(present.begin(), present.end(), t.columns[i]) == present.end())
                continue;
            columns += (from.empty() ? "" : ",") + quotedName(t.columns[i]);
            params += from.empty() ? "?" : ",?";
            from.push_back(static_cast<int>(i));
        }
        if (from.empty())
            continue;
        // The fresh file's own rows (its schema version) win over the damaged file's.
        auto st = prepare(raw, "INSERT OR IGNORE INTO " + quotedName(t.name) + " (" + columns +
                                   ") VALUES (" + params + ")");
        if (!st)
            continue;
        for (const auto& row : t.rows) {
            sqlite3_reset(st.get());
            // SQLite numbers parameters from 1, hence k + 1. A reset keeps the earlier bindings,
            // so each parameter is bound anew for each row, NULL included.
            for (std::size_t k = 0; k < from.size(); ++k) {
                const int p = static_cast<int>(k) + 1;
                const SqlValue& v = row[static_cast<std::size_t>(from[k])];
                if (auto* i = std::get_if<std::int64_t>(&v))
                    sqlite3_bind_int64(st.get(), p, *i);
                else if (auto* d = std::get_if<double>(&v))
                    sqlite3_bind_double(st.get(), p, *d);
                else if (auto* s = std::get_if<std::string>(&v))
                    sqlite3_bind_text64(st.get(), p, s->data(), s->size(), SQLITE_TRANSIENT,
                                        SQLITE_UTF8);
                else if (auto* b = std::get_if<Blob>(&v))
                    sqlite3_bind_blob64(st.get(), p, b->bytes.data(), b->bytes.size(),
                                        SQLITE_TRANSIENT);
                else
                    sqlite3_bind_null(st.get(), p);
            }
            // A row that OR IGNORE skips also ends in SQLITE_DONE; only the change count tells it
            // from an inserted one. A row that fails is not counted, and the copy goes on.
            if (sqlite3_step(st.get()) == SQLITE_DONE && sqlite3_changes(raw) > 0)
                ++report.rowsCopied;
        }
    }
    // Runs after the copy, since it overrides copied and fresh rows, and before COMMIT, so that
    // identity and rows are stored together.
    keepIdentity(raw, read);
    if (sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The message is taken before ROLLBACK, which would replace it with its own result.
        report.error = sqlite3_errmsg(raw);
        sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
        return report;
    }
    report.ok = true;
    log().warn("Salvaged {} rows of the damaged database {} into {}; {} damaged stretches skipped",
               report.rowsCopied, damaged.string(), target.string(), report.unreadable);
    return report;
}

} // namespace quillbay
