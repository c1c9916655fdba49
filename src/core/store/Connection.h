#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

namespace quillbay {

// A value bound to a statement parameter. An absent text makes the statement fail instead of
// binding NULL, so a record field that was never filled cannot be written by accident.
using BoundValue = std::variant<std::optional<std::string>, std::int32_t, std::int64_t>;
using BoundValues = std::vector<BoundValue>;

// A cursor over the rows of a query. Columns are read by name.
class ResultSet {
public:
    ~ResultSet();
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;

    // Advances to the next row; false after the last one (the cursor is then closed) and
    // when a step fails, which the connection counts as a failure (failureCount(),
    // lastErrorMessage()).
    bool next();
    // A step failed: the rows read so far are not the whole result.
    bool failed() const;
    std::optional<std::string> stringForColumn(const char* name) const; // NULL gives none
    std::int32_t intForColumn(const char* name) const;
    std::int64_t longLongIntForColumn(const char* name) const;
    bool boolForColumn(const char* name) const;
    bool hasColumn(const char* name) const;

    struct State;
    explicit ResultSet(std::shared_ptr<State> state);

private:
    std::shared_ptr<State> state_;
};

// One statement prepared once and run again and again with new values: the rows of a bulk
// insert inside one transaction. Valid while its connection stays open.
class RepeatedUpdate {
public:
    ~RepeatedUpdate();
    RepeatedUpdate(const RepeatedUpdate&) = delete;
    RepeatedUpdate& operator=(const RepeatedUpdate&) = delete;
    // Binds the values and runs the statement to completion; true when it completed.
    bool run(const BoundValues& values);

private:
    friend class Connection;
    RepeatedUpdate(class Connection& connection, std::unique_ptr<SQLite::Statement> statement,
                   std::string sql);
    class Connection& connection_;
    std::unique_ptr<SQLite::Statement> statement_;
    std::string sql_;
};

// One query prepared once and run again and again with new values: the same read for many
// records in a row. Its cursor keeps the statement (and the columns it has looked up) from one
// run to the next. Valid while its connection stays open.
class RepeatedQuery {
public:
    ~RepeatedQuery();
    RepeatedQuery(const RepeatedQuery&) = delete;
    RepeatedQuery& operator=(const RepeatedQuery&) = delete;
    // Binds the values and gives the cursor over the rows, valid until the next run; none when
    // the values cannot be bound or the connection has closed (counted as a failure).
    ResultSet* run(const BoundValues& values);

private:
    friend class Connection;
    RepeatedQuery(class Connection& connection, std::shared_ptr<ResultSet::State> state,
                  std::string sql);
    class Connection& connection_;
    std::shared_ptr<ResultSet::State> state_;
    ResultSet cursor_;
    std::string sql_;
};

// One connection to one SQLite file: the thin access layer under the store. Every failure is
// reported through the result and logged with the SQLite message; nothing throws.
class Connection {
public:
    struct Options {
        // How long a statement waits for another connection's lock before it fails.
        std::chrono::milliseconds busyTimeout{5000};
        std::string vfs; // empty: SQLite's default
        // Used by one thread only (SQLITE_OPEN_NOMUTEX): no lock around each call into SQLite.
        bool oneThread = false;
    };

    explicit Connection(std::filesystem::path path);
    Connection(std::filesystem::path path, Options options);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const Options& options() const { return options_; }

    // Opens read-write, creating the file; a no-op that succeeds when already open.
    bool open();
    // Finishes every open cursor and closes; closing a closed connection succeeds.
    void close();
    bool isOpen() const;

    bool beginTransaction(); // exclusive
    // A deferred transaction: the reads that follow see one state of the file, under a shared
    // lock taken by the first of them, until commit().
    bool beginReadTransaction();
    bool commit();
    bool rollback();
    // A transaction is open: false again once SQLite has rolled one back by itself (after an
    // I/O error or a full disk), when the statements that follow would each commit alone.
    bool inTransaction() const;

    // A table of that name (compared without regard to case) exists.
    bool tableExists(const std::string& name);

    // First column of the first row as text; none without a row or for NULL.
    std::optional<std::string> stringForQuery(const std::string& sql,
                                              const BoundValues& values = {});

    // A cursor over the rows, or none when the statement cannot be prepared or bound.
    std::unique_ptr<ResultSet> executeQuery(const std::string& sql, const BoundValues& values = {});

    // Runs a query whose columns are integers and hands each row's values to the callback in
    // column order (NULL as 0), without a cursor's per-column lookups: for reads of many small
    // rows. False when the statement cannot be prepared or bound or a step fails, each
    // recorded as a failure of this connection.
    bool forEachIntegerRow(const std::string& sql, const BoundValues& values,
                           const std::function<void(const std::int64_t* columns)>& row);

    // Prepares and runs one statement; true when it completed.
    bool executeUpdate(const std::string& sql, const BoundValues& values = {});

    // Prepares a statement for RepeatedUpdate::run; none when it cannot be prepared.
    std::unique_ptr<RepeatedUpdate> prepareRepeated(const std::string& sql);
    // Prepares a query for RepeatedQuery::run; none when it cannot be prepared.
    std::unique_ptr<RepeatedQuery> prepareRepeatedQuery(const std::string& sql);

    // Runs a script of several statements in order, stopping at the first that fails.
    bool executeBatch(const std::string& script);

    std::int64_t lastInsertRowId() const;
    std::string lastErrorMessage() const { return lastErrorMessage_; }
    int lastErrorCode() const { return lastErrorCode_; }
    // How many statements (or opens) of this connection have failed since it was made.
    std::uint64_t failureCount() const { return failureCount_; }

private:
    friend class RepeatedUpdate;
    friend class RepeatedQuery;
    friend class ResultSet; // records a failed step
    std::unique_ptr<SQLite::Statement> prepare(const std::string& sql, const BoundValues& values);
    void fail(int code, const std::string& message, const std::string& context);

    std::filesystem::path path_;
    Options options_;
    std::unique_ptr<SQLite::Database> db_;
    std::vector<std::weak_ptr<ResultSet::State>> cursors_;
    std::string lastErrorMessage_;
    int lastErrorCode_ = 0;
    std::uint64_t failureCount_ = 0;
};

} // namespace quillbay
