#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillbay {

// The state of a database file before a store is made on it.
enum class DatabaseFileState {
    Missing,     // no file, or an empty one: the store makes a fresh database there
    Healthy,     // SQLite opens it and quick_check gives "ok"
    Damaged,     // not a database, truncated, quick_check finds faults, or a table or column
                 // the store relies on is missing
    Unavailable, // could not be checked (locked by another process, no access, an I/O
                 // error): not known to be damaged, so never to be moved aside for it
    Newer,       // a schema newer than this build knows: never opened, moved or changed
    NotAFile,    // a symbolic link, a folder or anything else but a regular file: reported,
                 // never followed, moved or replaced
};

struct DatabaseFileCheck {
    DatabaseFileState state = DatabaseFileState::Missing;
    std::string detail; // SQLite's message or the first quick_check finding
};

// How much of a database file a check reads.
enum class DatabaseCheckScope {
    Whole,       // every page: PRAGMA quick_check
    StartTables, // the header, the schema and the tables read before the login shows (the
                 // store's settings, the question sets): the same cost for any amount of
                 // data; a file whose schema the start migrates is read in whole
};

// Checks a database file (info.db). A hot journal left by a crash is rolled back first, as any
// store opening the file would do; nothing else is written. A check whose cancel flag is set
// meanwhile stops soon and gives Unavailable ("interrupted").
DatabaseFileCheck checkDatabaseFile(const std::filesystem::path& path,
                                    DatabaseCheckScope scope = DatabaseCheckScope::Whole,
                                    const std::atomic<bool>* cancel = nullptr);

// Renames a damaged database, and its -journal, -wal and -shm files, beside it under
// "<name>.damaged-YYYYMMDD-HHMMSS" (local time; "-2", "-3", ... added when that name is
// taken), never replacing any file. The journals move first and keep their pairing with the
// database ("info.db.damaged-...-journal"), so none is left to be taken for a fresh file's.
// Gives the new path of the database file; none when nothing was moved (the reason logged).
std::optional<std::filesystem::path> moveAsideDamagedDatabase(const std::filesystem::path& path);
std::optional<std::filesystem::path>
moveAsideDamagedDatabase(const std::filesystem::path& path,
                         std::chrono::system_clock::time_point now);

// ---- Reading what SQLite can still read of a damaged file ----

struct Blob {
    std::string bytes;
    bool operator==(const Blob&) const = default;
};
// NULL, INTEGER, REAL, TEXT or BLOB, as SQLite held it.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

struct SalvagedTable {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<SqlValue>> rows; // in rowid order
    int unreadable = 0;                      // damaged stretches met and skipped
    bool complete = false;                   // read to its end without meeting any
};

struct SalvagedDatabase {
    bool opened = false; // the file's schema could be read
    std::string error;   // why not
    std::vector<SalvagedTable> tables;

    const SalvagedTable* table(std::string_view name) const;
};

// Opens the file read-only as it stands (its journal is neither used nor changed) and reads
// each table of its schema row by row, skipping past what cannot be read: a damaged page
// loses the rows on it, not the rows after it.
SalvagedDatabase readDamagedDatabase(const std::filesystem::path& path);

struct SalvageReport {
    bool ok = false;
    std::string error;
    std::size_t rowsCopied = 0;
    // What could be read of each table of the damaged file, in the file's order.
    struct TableRows {
        std::string name;
        std::size_t rows = 0; // rows read
        int unreadable = 0;   // damaged stretches skipped
    };
    std::vector<TableRows> tables;
    int unreadable = 0; // damaged stretches skipped, over all tables
};

// Copies what can be read of a damaged file into a new info.db in dataFolder (made by a store
// with the migrations), the columns that both have, so that the store's own readers and the
// export can list it. Refuses to touch a dataFolder that already holds an info.db.
SalvageReport salvageDatabase(const std::filesystem::path& damaged,
                              const std::filesystem::path& dataFolder);

} // namespace quillbay
