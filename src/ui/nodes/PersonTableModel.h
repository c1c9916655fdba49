#pragma once

#include "model/OrvoPerson.h"
#include "nodes/NodeFields.h"

#include <QAbstractTableModel>

#include <memory>

namespace quillbay {

// The people of a node entry step as a table: one row per person of the list it is given (the
// shared controller's), one column per column of the step. A cell's text is what the person
// holds for the column (the row number counted from 1); the row number is never editable.
//
// The list is the record: the model reads the people from it and is told of changes through
// appendPerson(), setText() and reload(); until then it keeps the number of rows it last
// reported, so that its views never see rows change unannounced (another step may add people
// to the same list, the generation drops some).
class PersonTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        // The grey hint of an empty cell ("Enter First Name", a heading's prompt).
        PlaceholderRole = Qt::UserRole + 1,
    };

    explicit PersonTableModel(QObject* parent = nullptr);

    // Both reset the model.
    void setPeople(std::shared_ptr<PersonList> people);
    const std::shared_ptr<PersonList>& people() const { return people_; }
    void setColumns(PromptTypes columns);
    const PromptTypes& columns() const { return columns_; }
    // Tells the views that the list may have changed in any way.
    void reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Writes the text into the person of the row.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The person of a row; nullptr outside the list.
    OrvoPersonPtr personAt(int row) const;
    // The row of the person in the list; -1 when it is not there (any more).
    int rowOf(const OrvoPerson* person) const;
    // Adds the person after the last row.
    void appendPerson(OrvoPersonPtr person);
    // Writes the text into that person's field of the column (by its description, so a field
    // writes into what it was made for), and tells the views of the person's row if the person
    // is still in the list.
    void setText(OrvoPerson& person, const PromptType& column, const QString& text);

private:
    std::shared_ptr<PersonList> people_;
    PromptTypes columns_;
    int rows_ = 0;
};

} // namespace quillbay
