#include "store/Connection.h"
#include "support/Log.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace quillbay;
using quillbay::test::TempDir;

TEST(Connection, OpenAndCloseAreIdempotent) {
    TempDir dir;
    Connection c(dir / "x.db");
    EXPECT_TRUE(c.open());
    EXPECT_TRUE(c.executeUpdate("CREATE TABLE t (a INTEGER)"));
    EXPECT_TRUE(c.open()); // no second connection: the same one still sees its table
    EXPECT_TRUE(c.tableExists("T"));
    c.close();
    c.close();
    EXPECT_FALSE(c.isOpen());
}

TEST(Connection, QueriesReadColumnsByNameAndCloseFinishesCursors) {
    TempDir dir;
    Connection c(dir / "x.db");
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.executeBatch("CREATE TABLE t (a INTEGER, b TEXT, c INTEGER);"
                               "INSERT INTO t VALUES (1, 'one', 5000000000);"
                               "INSERT INTO t VALUES (0, NULL, -1);"));
    EXPECT_EQ(c.stringForQuery("SELECT b FROM t WHERE a = ?", {std::int32_t{1}}), "one");
    EXPECT_EQ(c.stringForQuery("SELECT b FROM t WHERE a = ?", {std::int32_t{0}}), std::nullopt);
    EXPECT_EQ(c.stringForQuery("SELECT b FROM t WHERE a = 7"), std::nullopt);

    auto rs = c.executeQuery("SELECT * FROM t ORDER BY a DESC");
    ASSERT_TRUE(rs);
    ASSERT_TRUE(rs->next());
    EXPECT_TRUE(rs->boolForColumn("a"));
    EXPECT_EQ(rs->stringForColumn("b"), "one");
    EXPECT_EQ(rs->longLongIntForColumn("c"), 5000000000LL);
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->stringForColumn("b"), std::nullopt);
    EXPECT_EQ(rs->intForColumn("c"), -1);
    EXPECT_FALSE(rs->next());

    auto open = c.executeQuery("SELECT * FROM t");
    ASSERT_TRUE(open->next());
    c.close(); // the cursor is finished with the connection, and is safe to use afterwards
    EXPECT_FALSE(open->next());
    EXPECT_EQ(open->stringForColumn("b"), std::nullopt);
}

// Columns are looked up by name once per cursor; a name is still the name it spells, also when
// the caller's text for another name stood at the same address before.
TEST(Connection, EachNameReadsItsOwnColumnOnEveryRow) {
    TempDir dir;
    Connection c(dir / "x.db");
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.executeBatch("CREATE TABLE t (a TEXT, b TEXT);"
                               "INSERT INTO t VALUES ('a1', 'b1');"
                               "INSERT INTO t VALUES ('a2', 'b2');"));
    auto rs = c.executeQuery("SELECT * FROM t ORDER BY a");
    ASSERT_TRUE(rs);
    char name[4] = "a";
    for (const char* row : {"1", "2"}) {
        ASSERT_TRUE(rs->next());
        std::strcpy(name, "a");
        EXPECT_EQ(rs->stringForColumn(name), std::string("a") + row);
        std::strcpy(name, "b");
        EXPECT_EQ(rs->stringForColumn(name), std::string("b") + row);
        EXPECT_EQ(rs->stringForColumn("a"), std::string("a") + row);
        EXPECT_FALSE(rs->hasColumn("nope"));
        EXPECT_EQ(rs->stringForColumn("nope"), std::nullopt);
    }
}

// A repeated query runs again and again with new values, each run giving its rows only; a run
// stopped part-way leaves the next one whole; a run that cannot be bound, or on a closed
// connection, gives no cursor and is counted as a failure.
TEST(Connection, RepeatedQueryGivesEachRunItsOwnRows) {
    TempDir dir;
    Connection c(dir / "x.db");
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.executeBatch("CREATE TABLE t (k INTEGER, v TEXT);"
                               "INSERT INTO t VALUES (1, 'a'), (1, 'b'), (2, 'c');"));
    auto query = c.prepareRepeatedQuery("SELECT v FROM t WHERE k = ? ORDER BY v");
    ASSERT_TRUE(query);
    using Values = std::vector<std::string>;
    auto run = [&](const BoundValue& k) {
        Values out;
        ResultSet* rs = query->run({k});
        while (rs && rs->next())
            out.push_back(rs->stringForColumn("v").value_or("(null)"));
        EXPECT_FALSE(rs && rs->failed());
        return out;
    };
    EXPECT_EQ(run(std::int32_t{1}), (Values{"a", "b"}));
    EXPECT_EQ(run(std::int32_t{2}), (Values{"c"}));
    EXPECT_EQ(run(std::int32_t{3}), Values{});
    ResultSet* stopped = query->run({std::int32_t{1}});
    ASSERT_TRUE(stopped && stopped->next());
    EXPECT_EQ(run(std::int32_t{1}), (Values{"a", "b"}));
    EXPECT_EQ(c.failureCount(), 0u);

    LogCapture logs;
    EXPECT_EQ(query->run({std::optional<std::string>()}), nullptr);
    EXPECT_EQ(c.failureCount(), 1u);
    EXPECT_EQ(run(std::int32_t{2}), (Values{"c"}));
    c.close();
    EXPECT_EQ(query->run({std::int32_t{1}}), nullptr);
    EXPECT_EQ(c.failureCount(), 2u);
    EXPECT_TRUE(logs.contains("the database is not open"));
}

TEST(Connection, AbsentTextMakesTheStatementFailAndTheErrorIsKept) {
    TempDir dir;
    Connection c(dir / "x.db");
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.executeUpdate("CREATE TABLE t (b TEXT)"));
    LogCapture logs;
    EXPECT_FALSE(c.executeUpdate("INSERT INTO t VALUES (?)", {std::optional<std::string>()}));
    EXPECT_TRUE(c.executeUpdate("INSERT INTO t VALUES (?)", {std::optional<std::string>("")}));
    EXPECT_EQ(c.stringForQuery("SELECT count(*) FROM t"), "1");
    EXPECT_TRUE(c.executeUpdate("INSERT INTO t VALUES ('x')"));
    EXPECT_EQ(c.lastInsertRowId(), 2);
    EXPECT_FALSE(c.executeUpdate("INSERT INTO nowhere VALUES (1)"));
    EXPECT_NE(c.lastErrorMessage().find("no such table"), std::string::npos);
    EXPECT_TRUE(logs.contains("no such table"));
}

TEST(Connection, BatchStopsAtTheFirstFailingStatement) {
    TempDir dir;
    Connection c(dir / "x.db");
    ASSERT_TRUE(c.open());
    EXPECT_FALSE(c.executeBatch("CREATE TABLE a (x); CREATE TABLE a (x); CREATE TABLE b (x);"));
    EXPECT_TRUE(c.tableExists("a"));
    EXPECT_FALSE(c.tableExists("b"));
}

TEST(Connection, WaitsForAnotherConnectionsLockThenSucceeds) {
    TempDir dir;
    Connection holder(dir / "x.db");
    ASSERT_TRUE(holder.open());
    ASSERT_TRUE(holder.executeUpdate("CREATE TABLE t (a)"));
    ASSERT_TRUE(holder.beginTransaction());
    ASSERT_TRUE(holder.executeUpdate("INSERT INTO t VALUES (1)"));

    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.commit();
    });
    Connection waiter(dir / "x.db");
    ASSERT_TRUE(waiter.open());
    EXPECT_TRUE(waiter.executeUpdate("INSERT INTO t VALUES (2)"));
    release.join();
    EXPECT_EQ(waiter.stringForQuery("SELECT count(*) FROM t"), "2");
}

TEST(Connection, GivesUpAfterTheBoundedWait) {
    TempDir dir;
    Connection holder(dir / "x.db");
    ASSERT_TRUE(holder.open());
    ASSERT_TRUE(holder.executeUpdate("CREATE TABLE t (a)"));
    ASSERT_TRUE(holder.beginTransaction());
    Connection waiter(dir / "x.db", Connection::Options{std::chrono::milliseconds(100), {}});
    ASSERT_TRUE(waiter.open());
    EXPECT_FALSE(waiter.executeUpdate("INSERT INTO t VALUES (2)"));
    EXPECT_NE(waiter.lastErrorMessage().find("locked"), std::string::npos);
}

// A step that fails part-way through the rows is a failure of the connection like any other:
// a reader comparing failureCount() before and after never takes the rows read so far for
// the whole result.
TEST(Connection, AFailedStepIsCountedWithItsMessage) {
    TempDir dir;
    Connection c(dir / "x.db");
    ASSERT_TRUE(c.open());
    const auto before = c.failureCount();
    auto rs = c.executeQuery("SELECT 1 AS a UNION ALL SELECT abs(-9223372036854775807 - 1)");
    ASSERT_TRUE(rs);
    ASSERT_TRUE(rs->next());
    EXPECT_FALSE(rs->next());
    EXPECT_TRUE(rs->failed());
    EXPECT_EQ(c.failureCount(), before + 1);
    EXPECT_NE(c.lastErrorMessage().find("integer overflow"), std::string::npos)
        << c.lastErrorMessage();

    // A cursor left before its end (a lookup of the first row) is no failure.
    auto first = c.executeQuery("SELECT 1 UNION ALL SELECT 2");
    ASSERT_TRUE(first && first->next());
    c.close();
    EXPECT_EQ(c.failureCount(), before + 1);
}

// A read of integer rows gives every row's columns in order (NULL as 0); a statement that
// cannot be prepared, an absent text and a step that fails are failures the connection counts.
TEST(Connection, IntegerRowsGiveEveryRowAndCountEachFailure) {
    TempDir dir;
    Connection c(dir / "x.db");
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.executeBatch("CREATE TABLE t (a INTEGER, b INTEGER, n TEXT);"
                               "INSERT INTO t VALUES (1, 5000000000, 'x');"
                               "INSERT INTO t VALUES (2, NULL, 'y');"
                               "INSERT INTO t VALUES (3, -7, 'x');"));
    std::vector<std::vector<std::int64_t>> rows;
    const auto keep = [&rows](const std::int64_t* row) { rows.push_back({row[0], row[1]}); };
    EXPECT_TRUE(c.forEachIntegerRow(
        "SELECT a, b FROM t WHERE n = ? AND a >= ? AND a < ? ORDER BY a",
        {std::optional<std::string>("x"), std::int32_t{1}, std::int64_t{10}}, keep));
    EXPECT_EQ(rows, (std::vector<std::vector<std::int64_t>>{{1, 5000000000LL}, {3, -7}}));
    rows.clear();
    EXPECT_TRUE(c.forEachIntegerRow("SELECT a, b FROM t WHERE a = 2", {}, keep));
    EXPECT_EQ(rows, (std::vector<std::vector<std::int64_t>>{{2, 0}}));

    LogCapture logs;
    struct Bad {
        const char* sql;
        BoundValues values;
        const char* message;
    };
    const Bad bad[] = {
        {"SELECT a FROM nowhere", {}, "no such table"},
        {"SELECT a FROM t WHERE n = ?", {std::optional<std::string>()}, "absent text"},
        {"SELECT 1 UNION ALL SELECT abs(-9223372036854775807 - 1)", {}, "integer overflow"},
    };
    for (const Bad& b : bad) {
        const auto before = c.failureCount();
        EXPECT_FALSE(c.forEachIntegerRow(b.sql, b.values, [](const std::int64_t*) {})) << b.sql;
        EXPECT_EQ(c.failureCount(), before + 1) << b.sql;
        EXPECT_NE(c.lastErrorMessage().find(b.message), std::string::npos) << c.lastErrorMessage();
    }
    c.close();
    EXPECT_FALSE(c.forEachIntegerRow("SELECT 1", {}, [](const std::int64_t*) {}));
}
