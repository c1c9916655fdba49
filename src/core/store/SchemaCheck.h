#pragma once

#include <filesystem>
#include <optional>
#include <string>

struct sqlite3;

namespace quillbay {

// What a store's schema says about a database file, read from its sqlite_master and
// settings.
struct SchemaFinding {
    enum class Kind {
        Sound,      // what this build knows, or older (its migrations bring it up to date)
        Newer,      // written by a later build: its version is above every migration here
        Incomplete, // a table or column the store relies on is missing
    };
    Kind kind = Kind::Sound;
    std::string detail;
};

// The message for a file whose schema is newer than this build knows.
inline constexpr const char* kNewerSchemaMessage =
    "This database was written by a newer version of Quillbay";

// The highest schema version the migrations folder gives (0 when it cannot be listed).
double newestSchemaVersion(const std::filesystem::path& migrationsFolder);

// Checks the schema of an open file against the migrations folder and the store's column
// tables. A file past the first migration must hold every table; a file at the newest version
// every column too (an older one gains its missing columns from the migrations that run when
// the store opens it).
SchemaFinding checkSchema(sqlite3* db, const std::filesystem::path& migrationsFolder);

} // namespace quillbay
