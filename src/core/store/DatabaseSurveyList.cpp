// The reads behind a list of surveys that reads only the rows it shows.
#include "store/Database.h"

#include "store/Columns.h"
#include "store/Operation.h"

#include <algorithm>
#include <string>

namespace quillbay {

std::optional<std::vector<Database::SurveyStamp>>
Database::getSurveyStamps(const OptionalText& questionSetName) {
    Operation op(*this);
    std::vector<SurveyStamp> stamps;
    const auto add = [&stamps](const std::int64_t* row) { stamps.push_back({row[0], row[1]}); };
    if (!questionSetName) {
        if (!op->forEachIntegerRow("SELECT _id, created_at FROM surveys ORDER BY _id", {}, add))
            return std::nullopt;
        return stamps;
    }
    // The set's versions first: comparing each survey with a few bound identifiers is cheaper
    // than with a subquery's result.
    BoundValues sets;
    if (!op->forEachIntegerRow("SELECT _id FROM question_set WHERE surveyName = ?",
                               {textValue(questionSetName)},
                               [&sets](const std::int64_t* row) { sets.emplace_back(row[0]); }))
        return std::nullopt;
    if (sets.empty())
        return stamps;
    std::string sql = "SELECT _id, created_at FROM surveys WHERE question_setID IN (?";
    for (std::size_t i = 1; i < sets.size(); ++i)
        sql += ",?";
    if (!op->forEachIntegerRow(sql + ") ORDER BY _id", sets, add))
        return std::nullopt;
    return stamps;
}

SurveyList Database::getSurveysWithIDs(const std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    SurveyList surveys;
    surveys.reserve(sorted.size());
    // A few hundred identifiers a statement, well under SQLite's limit of bound values.
    constexpr std::size_t kChunk = 500;
    Operation op(*this);
    for (std::size_t from = 0; from < sorted.size(); from += kChunk) {
        const std::size_t to = std::min(sorted.size(), from + kChunk);
        std::string sql = "SELECT * FROM surveys WHERE _id IN (";
        BoundValues values;
        for (std::size_t i = from; i < to; ++i) {
            sql += i == from ? "?" : ",?";
            values.emplace_back(sorted[i]);
        }
        sql += ") ORDER BY _id";
        auto rs = op->executeQuery(sql, values);
        auto rows = columns::readRows(rs.get(), columns::surveys);
        if (!rows)
            return {};
        for (auto& r : *rows)
            surveys.push_back(std::move(r));
    }
    return surveys;
}

} // namespace quillbay
