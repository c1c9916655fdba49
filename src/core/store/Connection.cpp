/*
 * Runs SQL on one SQLite file and turns each SQLite failure it catches into a return value, a log
 * line and a rise in a counter. A statement passes through prepare(), which compiles it and binds
 * its values, and is then either stepped to its end on the spot or handed out as a cursor that
 * steps on demand. A cursor's state is shared: the cursor owns it and the connection keeps a weak
 * reference, so that closing can finish statements still in use. Repeated statements skip the
 * compiling and rebind on each run. open() has to succeed first; until then each statement fails
 * with SQLITE_MISUSE.
 */
#include "store/Connection.h"

#include "support/Log.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>

namespace quillbay {

// Kept apart from ResultSet so that the cursor, a RepeatedQuery and the connection can hold the
// same state. The connection's hold is weak, so dropping a cursor early finishes its statement
// without the connection's help.
struct ResultSet::State {
    std::unique_ptr<SQLite::Statement> statement;
    Connection* owner = nullptr; // counts a failed step; none once the connection closed
    // Column reads look here first: before the first next() and after the last row they give none
    // or 0 instead of touching the statement.
    bool hasRow = false;
    // Stays set once a step fails; only the next run of a repeated query clears it.
    bool failed = false;
    // A repeated query's cursor: the statement is reset after its last row, not finished.
    bool repeated = false;
    // The columns looked up so far, with their index (-1: no such column). A reader asks for
    // the same few names on every row (mostly the same literals), so each is resolved once.
    struct Name {
        // The address the caller passed, only ever compared and never read through, so it may
        // outlive the caller's text.
        const char* pointer;
        std::string text;
        int index;
    };
    std::vector<Name> names;
    std::size_t nextName = 0; // the entry after the one found last
};

ResultSet::ResultSet(std::shared_ptr<State> state) : state_(std::move(state)) {}
ResultSet::~ResultSet() = default;

bool ResultSet::next() {
    if (!state_->statement)
        return false;
    try {
        state_->hasRow = state_->statement->executeStep();
    } catch (const SQLite::Exception& e) {
        // A failed step is a failed statement: the connection records it like any other, so
        // a reader that compares failureCount() sees it.
        const std::string sql = state_->statement->getQuery();
        // The owner is null once the connection has closed, so the failure is then only logged.
        if (state_->owner)
            state_->owner->fail(e.getErrorCode(), e.what(), sql);
        else
            log().error("SQLite error {} ({}): {}", e.getErrorCode(), sql, e.what());
        state_->hasRow = false;
        state_->failed = true;
    }
    // An ordinary cursor finishes its statement as soon as the rows end or a step fails, so it
    // does not hold its read lock until the caller drops it. A repeated one is only reset, which
    // ends the read but keeps the compiled statement for the next run.
    if (!state_->hasRow) {
        if (state_->repeated && state_->statement)
            state_->statement->tryReset();
        else
            state_->statement.reset();
    }
    return state_->hasRow;
}

bool ResultSet::failed() const {
    return state_->failed;
}

namespace {

// The cached name spells that text (compared inline: names are short).
bool sameName(const std::string& known, const char* name) {
    // A shorter name stops the loop at its terminator, which differs from the expected character,
    // so nothing is read past its end.
    for (const char c : known)
        if (*name++ != c)
            return false;
    return *name == '\0';
}

// The index of a named column of the current row; none without a row or such a column.
std::optional<int> columnIndex(ResultSet::State& state, const char* name) {
    if (!state.statement || !state.hasRow)
        return std::nullopt;
    auto& names = state.names;
    // Readers ask for the same names in the same order on every row: the entry after the one
    // found last is tried first.
    std::size_t at = state.nextName;
    // On a first row read as a, b, c the list becomes [a, b, c] and nextName 3. The next row's a
    // finds 3 past the end and is searched for, giving entry 0 and nextName 1; b and c then match
    // at once. The text is compared even when the pointers agree, because a caller's buffer can
    // hold another name at the same address.
    if (at >= names.size() || names[at].pointer != name || !sameName(names[at].text, name)) {
        at = std::find_if(names.begin(), names.end(),
                          [name](const auto& entry) {
                              return entry.pointer == name && sameName(entry.text, name);
                          }) -
             names.begin();
        // The same name can come from another address, such as a literal in another source file.
        // Comparing by text finds the existing entry instead of adding a second one.
        if (at == names.size())
            at = std::find_if(names.begin(), names.end(),
                              [name](const auto& entry) { return sameName(entry.text, name); }) -
                 names.begin();
    }
    if (at == names.size()) {
        int index = -1;
        // getColumnIndex throws for an unknown name. The -1 is remembered, so a column the query
        // did not select costs one exception per cursor and not one per row.
        try {
            index = state.statement->getColumnIndex(name);
        } catch (const SQLite::Exception&) {
            index = -1;
        }
        names.push_back({name, name, index});
    }
    state.nextName = at + 1;
    const int index = names[at].index;
    return index >= 0 ? std::optional<int>(index) : std::nullopt;
}

} // namespace

// Needs a current row: before the first next() it is false even for a selected column.
bool ResultSet::hasColumn(const char* name) const {
    return columnIndex(*state_, name).has_value();
}

std::optional<std::string> ResultSet::stringForColumn(const char* name) const {
    const auto i = columnIndex(*state_, name);
    if (!i)
        return std::nullopt;
    SQLite::Column c = state_->statement->getColumn(*i);
    if (c.isNull())
        return std::nullopt;
    return c.getString();
}

// No row, no such column and NULL all give 0; use stringForColumn to tell NULL from a stored 0.
// Only the low 32 bits are kept, so 4294967297 comes back as 1: read large identifiers with
// longLongIntForColumn.
std::int32_t ResultSet::intForColumn(const char* name) const {
    const auto i = columnIndex(*state_, name);
    return i ? state_->statement->getColumn(*i).getInt() : 0;
}

std::int64_t ResultSet::longLongIntForColumn(const char* name) const {
    const auto i = columnIndex(*state_, name);
    return i ? state_->statement->getColumn(*i).getInt64() : 0;
}

bool ResultSet::boolForColumn(const char* name) const {
    return intForColumn(name) != 0;
}

Connection::Connection(std::filesystem::path path) : Connection(std::move(path), Options{}) {}

Connection::Connection(std::filesystem::path path, Options options)
    : path_(std::move(path)), options_(std::move(options)) {}

Connection::~Connection() {
    close();
}

// The last error is overwritten by the next failure but not cleared by a success. To learn whether
// a stretch of work failed, compare failureCount() before and after it.
void Connection::fail(int code, const std::string& message, const std::string& context) {
    lastErrorCode_ = code;
    lastErrorMessage_ = message;
    ++failureCount_;
    log().error("SQLite error {} ({}): {}", code, context, message);
}

bool Connection::open() {
    if (db_)
        return true;
    // The constructor throws before db_ is assigned, so a non-null db_ means an open database; the
    // other methods rely on that.
    try {
        // Never through a symbolic link: info.db outside its folder is no store of ours.
        db_ = std::make_unique<SQLite::Database>(
            path_.string(),
            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLITE_OPEN_NOFOLLOW |
                (options_.oneThread ? SQLITE_OPEN_NOMUTEX : 0),
            static_cast<int>(options_.busyTimeout.count()), options_.vfs);
        return true;
    } catch (const SQLite::Exception& e) {
        fail(e.getErrorCode(), e.what(), "open " + path_.string());
        db_.reset();
        return false;
    }
}

// Statements are finished before the database goes, since SQLite does not fully close a connection
// that still has unfinished ones. Cursors that outlive the connection keep their state but lose
// statement and owner, so next() returns false and never reaches the closed connection.
void Connection::close() {
    for (auto& weak : cursors_)
        if (auto state = weak.lock()) {
            // A cursor still open here has not given its whole result.
            if (state->statement)
                state->failed = true;
            state->statement.reset();
            state->hasRow = false;
            state->owner = nullptr;
        }
    cursors_.clear();
    db_.reset();
}

bool Connection::isOpen() const {
    return db_ != nullptr;
}

// Takes the write lock at the BEGIN, so a wait for another connection happens here and not halfway
// through the writes. SQLite does not nest transactions: a BEGIN inside an open one fails and is
// counted.
bool Connection::beginTransaction() {
    return executeUpdate("BEGIN EXCLUSIVE TRANSACTION");
}
bool Connection::beginReadTransaction() {
    return executeUpdate("BEGIN DEFERRED TRANSACTION");
}
bool Connection::commit() {
    return executeUpdate("COMMIT TRANSACTION");
}
// Fails, and is counted, when no transaction is open, for instance after SQLite has already rolled
// back by itself; inTransaction() tells beforehand.
bool Connection::rollback() {
    return executeUpdate("ROLLBACK TRANSACTION");
}

// SQLite leaves autocommit mode for as long as a transaction is open, so 0 means inside one.
bool Connection::inTransaction() const {
    return db_ && sqlite3_get_autocommit(db_->getHandle()) == 0;
}

namespace {

// Binds the values in order; the index of an absent text, or 0 when all were bound.
int bindValues(SQLite::Statement& statement, const BoundValues& values) {
    // SQLite numbers parameters from 1, which leaves 0 free to mean that all were bound. The
    // values 7, absent text, 9 return 2, with only the first bound. Surplus values make bind
    // throw, which the callers catch; parameters without a value stay NULL.
    int index = 1;
    for (const auto& value : values) {
        if (const auto* t = std::get_if<std::optional<std::string>>(&value)) {
            if (!*t)
                return index;
            statement.bind(index, **t);
        } else if (const auto* i = std::get_if<std::int32_t>(&value)) {
            statement.bind(index, *i);
        } else {
            statement.bind(index, static_cast<std::int64_t>(std::get<std::int64_t>(value)));
        }
        ++index;
    }
    return 0;
}

} // namespace

// Gives a statement that is bound but not yet stepped, or null with the failure already recorded,
// so callers return without calling fail() again.
std::unique_ptr<SQLite::Statement> Connection::prepare(const std::string& sql,
                                                       const BoundValues& values) {
    if (!db_) {
        fail(SQLITE_MISUSE, "the database is not open", sql);
        return nullptr;
    }
    try {
        auto statement = std::make_unique<SQLite::Statement>(*db_, sql);
        if (const int absent = bindValues(*statement, values)) {
            fail(SQLITE_MISUSE, "absent text for parameter " + std::to_string(absent), sql);
            return nullptr;
        }
        return statement;
    } catch (const SQLite::Exception& e) {
        fail(e.getErrorCode(), e.what(), sql);
        return nullptr;
    }
}

RepeatedUpdate::RepeatedUpdate(Connection& connection, std::unique_ptr<SQLite::Statement> statement,
                               std::string sql)
    : connection_(connection), statement_(std::move(statement)), sql_(std::move(sql)) {}

// Defined here because the unique_ptr needs the full SQLite::Statement type, which the header only
// declares.
RepeatedUpdate::~RepeatedUpdate() = default;

bool RepeatedUpdate::run(const BoundValues& values) {
    try {
        // SQLite refuses new values on a statement that has been stepped and not reset. Resetting
        // keeps the old values, so they are cleared too: otherwise a shorter list would silently
        // reuse the last run's.
        statement_->reset();
        statement_->clearBindings();
        if (const int absent = bindValues(*statement_, values)) {
            connection_.fail(SQLITE_MISUSE, "absent text for parameter " + std::to_string(absent),
                             sql_);
            return false;
        }
        while (statement_->executeStep()) {
        }
        return true;
    } catch (const SQLite::Exception& e) {
        connection_.fail(e.getErrorCode(), e.what(), sql_);
        return false;
    }
}

std::unique_ptr<RepeatedUpdate> Connection::prepareRepeated(const std::string& sql) {
    // Only compiled here: the parameters stay unbound until run() gives them values.
    auto statement = prepare(sql, {});
    if (!statement)
        return nullptr;
    // Plain new, as make_unique cannot reach the private constructor.
    return std::unique_ptr<RepeatedUpdate>(new RepeatedUpdate(*this, std::move(statement), sql));
}

// The members are set in the order they are declared, so state_ copies the pointer before cursor_
// takes it over.
RepeatedQuery::RepeatedQuery(Connection& connection, std::shared_ptr<ResultSet::State> state,
                             std::string sql)
    : connection_(connection), state_(state), cursor_(std::move(state)), sql_(std::move(sql)) {}

RepeatedQuery::~RepeatedQuery() = default;

// Only binds; the first next() on the cursor runs the query. The same cursor is returned each
// time, so a new run ends the reading of the previous one, while the column indexes found earlier
// still serve.
ResultSet* RepeatedQuery::run(const BoundValues& values) {
    state_->hasRow = false;
    state_->failed = false;
    // Opening the connection again does not revive this query, as close() dropped its statement:
    // prepare a new one. The Connection object itself must still exist, because the failure is
    // recorded in it.
    if (!state_->statement || !state_->owner) {
        // The connection has closed and finished the statement.
        state_->failed = true;
        connection_.fail(SQLITE_MISUSE, "the database is not open", sql_);
        return nullptr;
    }
    try {
        state_->statement->reset();
        state_->statement->clearBindings();
        if (const int absent = bindValues(*state_->statement, values)) {
            connection_.fail(SQLITE_MISUSE, "absent text for parameter " + std::to_string(absent),
                             sql_);
            return nullptr;
        }
    } catch (const SQLite::Exception& e) {
        connection_.fail(e.getErrorCode(), e.what(), sql_);
        return nullptr;
    }
    return &cursor_;
}

std::unique_ptr<RepeatedQuery> Connection::prepareRepeatedQuery(const std::string& sql) {
    auto statement = prepare(sql, {});
    if (!statement)
        return nullptr;
    auto state = std::make_shared<ResultSet::State>();
    state->statement = std::move(statement);
    state->owner = this;
    state->repeated = true;
    // Forgets cursors that are already gone, so the list does not grow with each query.
    std::erase_if(cursors_, [](const auto& w) { return w.expired(); });
    cursors_.push_back(state);
    return std::unique_ptr<RepeatedQuery>(new RepeatedQuery(*this, std::move(state), sql));
}

// SQLite's lower() folds ASCII letters only, and a view of that name does not count. A failed
// query also gives false.
bool Connection::tableExists(const std::string& name) {
    auto found = stringForQuery(
        "SELECT name FROM sqlite_master WHERE type='table' AND lower(name) = lower(?)",
        {std::optional<std::string>(name)});
    return found.has_value();
}

// None can mean no row, NULL or a failure; only failureCount() tells the last apart. Further rows
// are not read.
std::optional<std::string> Connection::stringForQuery(const std::string& sql,
                                                      const BoundValues& values) {
    auto statement = prepare(sql, values);
    if (!statement)
        return std::nullopt;
    try {
        if (!statement->executeStep())
            return std::nullopt;
        SQLite::Column c = statement->getColumn(0);
        if (c.isNull())
            return std::nullopt;
        return c.getString();
    } catch (const SQLite::Exception& e) {
        fail(e.getErrorCode(), e.what(), sql);
        return std::nullopt;
    }
}

std::unique_ptr<ResultSet> Connection::executeQuery(const std::string& sql,
                                                    const BoundValues& values) {
    auto statement = prepare(sql, values);
    if (!statement)
        return nullptr;
    auto state = std::make_shared<ResultSet::State>();
    state->statement = std::move(statement);
    state->owner = this;
    std::erase_if(cursors_, [](const auto& w) { return w.expired(); });
    // Registered so that close() can finish the statement while the caller still holds the cursor.
    cursors_.push_back(state);
    return std::make_unique<ResultSet>(state);
}

// Uses the SQLite C interface directly, so errors arrive as return codes and each has to be
// checked and passed to fail().
bool Connection::forEachIntegerRow(const std::string& sql, const BoundValues& values,
                                   const std::function<void(const std::int64_t* columns)>& row) {
    if (!db_) {
        fail(SQLITE_MISUSE, "the database is not open", sql);
        return false;
    }
    sqlite3* handle = db_->getHandle();
    sqlite3_stmt* raw = nullptr;
    if (const int rc = sqlite3_prepare_v2(handle, sql.c_str(), int(sql.size()), &raw, nullptr);
        rc != SQLITE_OK) {
        // The message belongs to the handle and later calls may replace it, so it is recorded
        // before the finalize.
        fail(rc, sqlite3_errmsg(handle), sql);
        sqlite3_finalize(raw);
        return false;
    }
    // Finalizes on each way out from here, also when the callback throws.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    int index = 1;
    // Follows the same rules as bindValues: an absent text is a failure and positions start at 1.
    // A new BoundValue type needs a branch in both.
    for (const auto& value : values) {
        int rc = SQLITE_OK;
        if (const auto* t = std::get_if<std::optional<std::string>>(&value)) {
            if (!*t) {
                fail(SQLITE_MISUSE, "absent text for parameter " + std::to_string(index), sql);
                return false;
            }
            rc = sqlite3_bind_text(raw, index, (*t)->data(), int((*t)->size()), SQLITE_TRANSIENT);
        } else if (const auto* i = std::get_if<std::int32_t>(&value)) {
            rc = sqlite3_bind_int(raw, index, *i);
        } else {
            rc = sqlite3_bind_int64(raw, index, std::get<std::int64_t>(value));
        }
        if (rc != SQLITE_OK) {
            fail(rc, sqlite3_errmsg(handle), sql);
            return false;
        }
        ++index;
    }
    // One buffer serves all rows and is overwritten by the next, so the callback must copy what it
    // wants to keep.
    std::vector<std::int64_t> columns(std::size_t(sqlite3_column_count(raw)));
    for (;;) {
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE)
            return true;
        // A step can fail after some rows were handed over, so on false the caller must discard
        // what its callback has gathered.
        if (rc != SQLITE_ROW) {
            fail(rc, sqlite3_errmsg(handle), sql);
            return false;
        }
        for (std::size_t c = 0; c < columns.size(); ++c)
            columns[c] = sqlite3_column_int64(raw, int(c));
        row(columns.data());
    }
}

bool Connection::executeUpdate(const std::string& sql, const BoundValues& values) {
    auto statement = prepare(sql, values);
    if (!statement)
        return false;
    try {
        // Runs the statement to completion; rows a statement may give are ignored.
        while (statement->executeStep()) {
        }
        return true;
    } catch (const SQLite::Exception& e) {
        fail(e.getErrorCode(), e.what(), sql);
        return false;
    }
}

// Opens no transaction of its own: when the third statement fails, the first two stay in effect
// unless the caller began a transaction and rolls it back.
bool Connection::executeBatch(const std::string& script) {
    if (!db_) {
        fail(SQLITE_MISUSE, "the database is not open", "batch");
        return false;
    }
    char* message = nullptr;
    int rc = sqlite3_exec(db_->getHandle(), script.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        fail(rc, message ? message : sqlite3_errstr(rc), "batch");
        // SQLite allocated the message, so it is released with sqlite3_free, and only after fail()
        // has copied it.
        sqlite3_free(message);
        return false;
    }
    return true;
}

// A failed insert leaves the earlier value in place, so check that the insert succeeded before
// using it. 0 when closed or when nothing has been inserted on this connection.
std::int64_t Connection::lastInsertRowId() const {
    return db_ ? db_->getLastInsertRowid() : 0;
}

} // namespace quillbay
