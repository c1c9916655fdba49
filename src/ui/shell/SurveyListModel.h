#pragma once

#include "model/OrvoSurvey.h"

#include <QAbstractListModel>

#include <set>
#include <string>

namespace quillbay {

// The surveys the main menu lists, one row each, in display order. The rows give what a row
// shows (the creation time, the subject's identifier, whether the survey is completed); the
// records themselves stay the store's shared objects.
class SurveyListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        CreationTimeRole = Qt::UserRole + 1, // QString: the medium date and short time
        IdentifierRole,                      // QString: the identifier, or "(none)"
        CompletedRole,                       // bool
        SentRole,                            // bool: the study server has taken it
    };

    explicit SurveyListModel(QObject* parent = nullptr);

    // Replaces every row (a model reset).
    void setSurveys(SurveyList surveys);
    const SurveyList& surveys() const { return surveys_; }
    // The UUIDs of the surveys the study server has taken (the rows show "Sent").
    void setSentSurveys(std::set<std::string> uuids);
    // The survey of the row; nullptr outside the list.
    OrvoSurveyPtr surveyAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    SurveyList surveys_;
    std::set<std::string> sent_;
};

} // namespace quillbay
