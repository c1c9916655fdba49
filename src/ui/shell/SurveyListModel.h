#pragma once

#include "model/OrvoSurvey.h"

#include <QAbstractListModel>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace quillbay {

// The surveys the main menu lists, one row each, in display order. The rows give what a row
// shows (the creation time, the subject's identifier, whether the survey is completed); the
// records themselves stay the store's shared objects.
//
// Given the ordered identifiers and a reader, the model reads the records a page of rows at a
// time, when a row is first asked for: opening a list of 10,000 surveys reads the rows on
// screen, not the 10,000. A row keeps its record once read, so a row and surveys() give the
// same object.
class SurveyListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        CreationTimeRole = Qt::UserRole + 1, // QString: the medium date and short time
        IdentifierRole,                      // QString: the identifier, or "(none)"
        CompletedRole,                       // bool
        SentRole,                            // bool: the study server has taken it
    };
    // Reads the records of those identifiers (in any order; those no longer stored missing).
    using Reader = std::function<SurveyList(const std::vector<std::int64_t>& ids)>;
    static constexpr int kPageRows = 32;

    explicit SurveyListModel(QObject* parent = nullptr);

    // Replaces every row (a model reset).
    void setSurveys(SurveyList surveys);
    // Replaces every row with the surveys of those identifiers, in that order, read as shown.
    void setSurveyIDs(std::vector<std::int64_t> ids, Reader reader);
    // Every row's survey, in row order (rows whose survey is no longer stored left out); reads
    // the rows not read yet.
    const SurveyList& surveys() const;
    // The UUIDs of the surveys the study server has taken (the rows show "Sent").
    void setSentSurveys(std::set<std::string> uuids);
    // The survey of the row (read now if it was not yet); nullptr outside the list.
    OrvoSurveyPtr surveyAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // Reads the rows from..to (exclusive) that were not read yet.
    void read(std::size_t from, std::size_t to) const;

    std::vector<std::int64_t> ids_;
    Reader reader_;
    mutable SurveyList rows_;        // one per row; null until read
    mutable std::vector<bool> read_; // the row's record was looked for
    mutable SurveyList all_;         // surveys(), once asked for
    mutable bool allRead_ = false;
    std::set<std::string> sent_;
};

} // namespace quillbay
