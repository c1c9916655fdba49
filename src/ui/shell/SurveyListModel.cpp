/*
 * Serves the survey list row by row, reading records only when they are needed. data() goes
 * through surveyAt(), which has read() fetch a whole page, while surveys() fetches all that
 * remains. ids_, rows_ and read_ run parallel by row, so both setters resize them together inside
 * a model reset.
 */
#include "ui/shell/SurveyListModel.h"

#include "ui/shell/SurveyTableViewCell.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

namespace quillbay {

SurveyListModel::SurveyListModel(QObject* parent) : QAbstractListModel(parent) {}

void SurveyListModel::setSurveys(SurveyList surveys) {
    beginResetModel();
    // Sized before the list is moved away. The zeros are never looked up, since there is no
    // reader.
    ids_.assign(surveys.size(), 0);
    reader_ = nullptr;
    rows_ = std::move(surveys);
    read_.assign(rows_.size(), true);
    all_.clear();
    allRead_ = false;
    endResetModel();
}

void SurveyListModel::setSurveyIDs(std::vector<std::int64_t> ids, Reader reader) {
    beginResetModel();
    ids_ = std::move(ids);
    reader_ = std::move(reader);
    rows_.assign(ids_.size(), nullptr);
    read_.assign(ids_.size(), false);
    all_.clear();
    allRead_ = false;
    endResetModel();
}

void SurveyListModel::read(std::size_t from, std::size_t to) const {
    if (!reader_)
        return;
    std::vector<std::int64_t> wanted;
    for (std::size_t row = from; row < to; ++row)
        if (!read_[row])
            wanted.push_back(ids_[row]);
    if (wanted.empty())
        return;
    // Answers are matched by identifier, not position: for 7, 9, 4 with 9 no longer stored, rows 0
    // and 2 are filled and row 1 stays null.
    std::unordered_map<std::int64_t, OrvoSurveyPtr> byID;
    for (auto& survey : reader_(wanted))
        if (survey && survey->_id)
            byID.emplace(std::strtoll(survey->_id->c_str(), nullptr, 10), std::move(survey));
    for (std::size_t row = from; row < to; ++row) {
        if (read_[row])
            continue;
        // Set even when no record came back, so a missing survey is not asked for again on every
        // paint.
        read_[row] = true;
        auto it = byID.find(ids_[row]);
        if (it != byID.end())
            rows_[row] = it->second;
    }
}

const SurveyList& SurveyListModel::surveys() const {
    if (!allRead_) {
        read(0, rows_.size());
        all_.clear();
        all_.reserve(rows_.size());
        for (const auto& survey : rows_)
            if (survey)
                all_.push_back(survey);
        allRead_ = true;
    }
    return all_;
}

void SurveyListModel::setSentSurveys(std::set<std::string> uuids) {
    sent_ = std::move(uuids);
    // An empty list has no first or last index to report.
    if (!rows_.empty())
        emit dataChanged(index(0), index(int(rows_.size()) - 1), {SentRole});
}

OrvoSurveyPtr SurveyListModel::surveyAt(int row) const {
    if (row < 0 || std::size_t(row) >= rows_.size())
        return nullptr;
    const std::size_t r = std::size_t(row);
    if (!read_[r]) {
        // The page the row is on: the rows around it are painted with it.
        const std::size_t page = r / kPageRows * kPageRows;
        // Row 70 gives page 64, so rows 64 to 95 are read, or up to 79 in a list of 80.
        read(page, std::min(rows_.size(), page + kPageRows));
    }
    return rows_[r];
}

int SurveyListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SurveyListModel::data(const QModelIndex& index, int role) const {
    const OrvoSurveyPtr survey = index.isValid() ? surveyAt(index.row()) : nullptr;
    // A row whose survey is missing still counts in rowCount() but has no data.
    if (!survey)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case IdentifierRole:
        return SurveyTableViewCell::identifierText(*survey);
    case CreationTimeRole:
        return SurveyTableViewCell::creationTimeText(*survey);
    case CompletedRole:
        return survey->completed;
    case SentRole:
        return survey->uuid && sent_.count(*survey->uuid) != 0;
    default:
        return {};
    }
}

Qt::ItemFlags SurveyListModel::flags(const QModelIndex& index) const {
    // Rows are tapped, never selected or edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

} // namespace quillbay
