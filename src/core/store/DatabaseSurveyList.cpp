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
    std::unique_ptr<ResultSet> rs;
    if (questionSetName) {
        // The set's versions first: comparing each survey with a few bound identifiers is
        // cheaper than with a subquery's result.
        auto sets = op->executeQuery("SELECT _id FROM question_set WHERE surveyName = ?",
                                     {textValue(questionSetName)});
        if (!sets)
            return std::nullopt;
        std::string sql = "SELECT _id, created_at FROM surveys WHERE question_setID IN (";
        BoundValues values;
        while (sets->next()) {
            sql += values.empty() ? "?" : ",?";
            values.emplace_back(sets->longLongIntForColumn("_id"));
        }
        if (sets->failed())
            return std::nullopt;
        if (values.empty())
            return std::vector<SurveyStamp>{};
        rs = op->executeQuery(sql + ") ORDER BY _id", values);
    } else {
        rs = op->executeQuery("SELECT _id, created_at FROM surveys ORDER BY _id");
    }
    if (!rs)
        return std::nullopt;
    std::vector<SurveyStamp> stamps;
    while (rs->next())
        stamps.push_back({rs->longLongIntForColumn("_id"), rs->longLongIntForColumn("created_at")});
    if (rs->failed())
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
