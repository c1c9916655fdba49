#include "ui/shell/SurveyListModel.h"

#include "ui/shell/SurveyTableViewCell.h"

namespace quillbay {

SurveyListModel::SurveyListModel(QObject* parent) : QAbstractListModel(parent) {}

void SurveyListModel::setSurveys(SurveyList surveys) {
    beginResetModel();
    surveys_ = std::move(surveys);
    endResetModel();
}

void SurveyListModel::setSentSurveys(std::set<std::string> uuids) {
    sent_ = std::move(uuids);
    if (!surveys_.empty())
        emit dataChanged(index(0), index(int(surveys_.size()) - 1), {SentRole});
}

OrvoSurveyPtr SurveyListModel::surveyAt(int row) const {
    if (row < 0 || std::size_t(row) >= surveys_.size())
        return nullptr;
    return surveys_[std::size_t(row)];
}

int SurveyListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(surveys_.size());
}

QVariant SurveyListModel::data(const QModelIndex& index, int role) const {
    const OrvoSurveyPtr survey = index.isValid() ? surveyAt(index.row()) : nullptr;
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
