#pragma once

#include "model/OrvoCustomHeading.h"
#include "model/OrvoCustomHeadingResponse.h"
#include "model/OrvoPerson.h"
#include "model/OrvoPrompt.h"
#include "model/OrvoQuestion.h"
#include "model/OrvoQuestionSet.h"
#include "model/OrvoSurvey.h"
#include "store/Connection.h"
#include "support/Text.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillbay::columns {

// One column of a record's table: its name, how a save writes it and how a row fills it.
template <class Record> struct Column {
    const char* name;
    // The bound value a save writes; none: saves never write the column.
    BoundValue (*write)(const Record&) = nullptr;
    // Fills the record's field from the current row; none: rows never fill it.
    void (*read)(Record&, const ResultSet&) = nullptr;
    // Written only when this holds (otherwise an insert leaves it NULL and an update leaves
    // it as stored); none: always written.
    bool (*present)(const Record&) = nullptr;
    bool insertOnly = false; // written by the insert, never by an update
};

// A statement with its bound values in placeholder order.
struct Statement {
    std::string sql;
    BoundValues values;
};

// A record's table: every column is named here once, and the insert, the update and the row
// mapping are all made from this one list.
template <class Record> struct Table {
    const char* name;
    std::vector<Column<Record>> columns;

    // "INSERT INTO t(a,b) VALUES (?,?)" over the written columns.
    Statement insert(const Record& r) const {
        Statement s;
        std::string names, params;
        for (const auto& c : columns) {
            if (!c.write || (c.present && !c.present(r)))
                continue;
            names += (s.values.empty() ? "" : ",") + std::string(c.name);
            params += s.values.empty() ? "?" : ",?";
            s.values.push_back(c.write(r));
        }
        s.sql = "INSERT INTO " + std::string(name) + "(" + names + ") VALUES (" + params + ")";
        return s;
    }

    // "UPDATE t SET a=?,b=? WHERE _id=?" over the written columns, the identifier last.
    Statement update(const Record& r, std::int32_t id) const {
        Statement s;
        std::string sets;
        for (const auto& c : columns) {
            if (!c.write || c.insertOnly || (c.present && !c.present(r)))
                continue;
            sets += (s.values.empty() ? "" : ",") + std::string(c.name) + "=?";
            s.values.push_back(c.write(r));
        }
        s.sql = "UPDATE " + std::string(name) + " SET " + sets + " WHERE _id=?";
        s.values.push_back(id);
        return s;
    }

    // Fills a record from the current row; columns the query did not select stay as made.
    void read(Record& r, const ResultSet& row) const {
        for (const auto& c : columns)
            if (c.read)
                c.read(r, row);
    }

    // The names of every column the store relies on, _id included.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& c : columns)
            out.emplace_back(c.name);
        return out;
    }
};

// Inserts the record when its _id is absent (the new row's id is then the connection's last
// insert row id), else updates the row with that _id. True when the statement completed.
template <class Record> bool writeRow(Connection& db, const Table<Record>& table, const Record& r) {
    const Statement s = r._id ? table.update(r, text::intValue(r._id)) : table.insert(r);
    return db.executeUpdate(s.sql, s.values);
}

extern const Table<OrvoSurvey> surveys;
extern const Table<OrvoPerson> people;
extern const Table<OrvoQuestion> questions;
extern const Table<OrvoPrompt> prompts;
extern const Table<OrvoQuestionSet> questionSets;
extern const Table<OrvoCustomHeading> customHeadings;
extern const Table<OrvoCustomHeadingResponse> headingResponses;

// Every table the store reads or writes with the columns it needs; settings included.
struct TableColumns {
    std::string table;
    std::vector<std::string> columns;
};
std::vector<TableColumns> requiredSchema();

// Every row of the cursor as a record made by plain construction and filled by the table;
// none when the query could not be run or a step failed (the connection has counted the
// failure), so a read that stopped part-way is never taken for the whole result.
template <class Record>
std::optional<std::vector<std::shared_ptr<Record>>> readRows(ResultSet* rs,
                                                             const Table<Record>& table) {
    if (!rs)
        return std::nullopt;
    std::vector<std::shared_ptr<Record>> rows;
    while (rs->next()) {
        auto r = std::make_shared<Record>();
        table.read(*r, *rs);
        rows.push_back(std::move(r));
    }
    if (rs->failed())
        return std::nullopt;
    return rows;
}

} // namespace quillbay::columns
