/*
 * Judges an open SQLite file by comparing its tables, columns and recorded version with the
 * migration scripts and the columns the store requires. checkSchema stops at its first finding,
 * and its order matters: the version decides whether tables are checked, and then whether columns
 * are. Its queries go through a helper that answers nullopt on failure, so something unreadable is
 * not reported as missing.
 */
#include "store/SchemaCheck.h"

#include "store/Columns.h"
#include "store/Migrations.h"
#include "support/Text.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <set>

namespace quillbay {
namespace {

struct FinalizeStmt {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, FinalizeStmt>;

Stmt prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    // On failure no owner exists yet, so the statement is finalized by hand; finalizing null does
    // nothing.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    return Stmt(st);
}

// The names of the rows of a one-column query; none when it cannot be read.
std::optional<std::set<std::string>> names(sqlite3* db, const std::string& sql,
                                           const std::string& bound = {}) {
    auto st = prepare(db, sql);
    if (!st)
        return std::nullopt;
    // An empty bound text means that the query has no parameter. SQLITE_TRANSIENT makes SQLite
    // take its own copy.
    if (!bound.empty())
        sqlite3_bind_text(st.get(), 1, bound.c_str(), -1, SQLITE_TRANSIENT);
    std::set<std::string> out;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
        if (const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)))
            out.insert(p);
    // Any other end, such as a busy or damaged file, gives nullopt rather than a partial set.
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return out;
}

} // namespace

double newestSchemaVersion(const std::filesystem::path& migrationsFolder) {
    double newest = 0;
    for (const auto& script : migrations::listScripts(migrationsFolder))
        newest = std::max(newest, script.version);
    return newest;
}

SchemaFinding checkSchema(sqlite3* db, const std::filesystem::path& migrationsFolder) {
    const auto tables =
        names(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    if (!tables)
        return {SchemaFinding::Kind::Sound, {}}; // unreadable: the integrity check says why
    // Stays 0 when the settings table or its version row is absent or cannot be read, which leads
    // to the early return for files below version 1.
    double version = 0;
    if (tables->count("settings")) {
        auto v = names(db, "SELECT setting_value FROM settings WHERE setting_key='version'");
        if (v && !v->empty())
            version = text::leadingNumber(*v->begin());
    }
    // The result is 0 when no script gives a version. Without the test for that, every file with a
    // version would count as newer.
    const double newest = newestSchemaVersion(migrationsFolder);
    if (newest > 0 && version > newest)
        return {SchemaFinding::Kind::Newer, kNewerSchemaMessage};
    if (version < 1)
        return {}; // the first migration makes every table
    for (const auto& required : columns::requiredSchema()) {
        if (!tables->count(required.table))
            return {SchemaFinding::Kind::Incomplete, "the table " + required.table + " is missing"};
        // With scripts up to 12, a file at version 9 is still reported for a missing table but not
        // for a missing column.
        if (version < newest)
            continue;
        const auto present = names(db, "SELECT name FROM pragma_table_info(?)", required.table);
        if (!present)
            continue;
        for (const auto& column : required.columns)
            if (!present->count(column))
                return {SchemaFinding::Kind::Incomplete,
                        "the column " + column + " of the table " + required.table + " is missing"};
    }
    return {};
}

} // namespace quillbay
