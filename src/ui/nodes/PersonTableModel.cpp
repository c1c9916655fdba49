/*
 * Presents a shared list of people to Qt's views as a flat table, looking each cell up by its
 * person and its column's description, either a custom heading or a standard field type. The row
 * count is a cached number, changed only between Qt's begin and end calls, so it can differ from
 * the list's size until reload(). Edits through setData() and from the fields both end in
 * setText(), which writes the person first and then tells the views.
 */
#include "ui/nodes/PersonTableModel.h"

namespace quillbay {
namespace {

QString toQString(const OptionalText& text) {
    return text ? QString::fromStdString(*text) : QString();
}

} // namespace

PersonTableModel::PersonTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void PersonTableModel::setPeople(std::shared_ptr<PersonList> people) {
    // Must come before the list is replaced: PersonTableView answers this signal by ending an open
    // field's editing, which writes back while the old rows still stand.
    beginResetModel();
    people_ = std::move(people);
    rows_ = people_ ? static_cast<int>(people_->size()) : 0;
    endResetModel();
}

void PersonTableModel::setColumns(PromptTypes columns) {
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

void PersonTableModel::reload() {
    beginResetModel();
    rows_ = people_ ? static_cast<int>(people_->size()) : 0;
    endResetModel();
}

int PersonTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int PersonTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

OrvoPersonPtr PersonTableModel::personAt(int row) const {
    // Checks both counts, as the list can differ from the rows last reported: with 5 reported and
    // 3 people left, rows 3 and 4 give nullptr; with 7 people, rows 5 and 6 do.
    if (!people_ || row < 0 || row >= rows_ || row >= static_cast<int>(people_->size()))
        return nullptr;
    return (*people_)[std::size_t(row)];
}

int PersonTableModel::rowOf(const OrvoPerson* person) const {
    if (!people_ || !person)
        return -1;
    for (std::size_t i = 0; i < people_->size() && int(i) < rows_; ++i)
        if ((*people_)[i].get() == person)
            return static_cast<int>(i);
    return -1;
}

QVariant PersonTableModel::data(const QModelIndex& index, int role) const {
    const OrvoPersonPtr person = personAt(index.row());
    if (!person || index.column() < 0 || index.column() >= columnCount())
        return {};
    const PromptType& column = columns_[std::size_t(index.column())];
    const OrvoCustomHeading* heading = headingOfColumn(column);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (heading)
            return toQString(valueForCustomHeading(*heading, *person));
        return toQString(valueForFieldOfType(std::get<int>(column), *person, index.row()));
    case PlaceholderRole:
        if (heading)
            return toQString(heading->responsePrompt);
        return toQString(promptForPersonDataInputCellFieldType(std::get<int>(column)));
    case Qt::ToolTipRole:
        // A heading's prompt may be wider than its column: the tooltip shows it whole.
        if (heading)
            return toQString(heading->responsePrompt);
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags PersonTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.column() >= columnCount())
        return Qt::NoItemFlags;
    const PromptType& column = columns_[std::size_t(index.column())];
    if (!headingOfColumn(column) && std::get<int>(column) == FieldTypeRowNumber)
        return Qt::NoItemFlags; // shown, never entered
    return Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool PersonTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const OrvoPersonPtr person = personAt(index.row());
    // The flags() test also rules out a column beyond the step's, which keeps the indexing below
    // in range.
    if (role != Qt::EditRole || !person || !(flags(index) & Qt::ItemIsEditable))
        return false;
    setText(*person, columns_[std::size_t(index.column())], value.toString());
    return true;
}

void PersonTableModel::setText(OrvoPerson& person, const PromptType& column, const QString& text) {
    const std::string value = text.toStdString();
    if (const OrvoCustomHeading* heading = headingOfColumn(column))
        setValueForCustomHeading(*heading, person, value);
    else
        setValueForFieldOfType(std::get<int>(column), person, value);
    // The column came as a description, not a position, so the whole row is announced. A person
    // gone from the list is still written, without a signal.
    const int row = rowOf(&person);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void PersonTableModel::appendPerson(OrvoPersonPtr person) {
    if (!people_)
        people_ = std::make_shared<PersonList>();
    if (rows_ != static_cast<int>(people_->size()))
        reload(); // the list changed behind the model's back: the new row goes after its end
    const int row = rows_;
    // Qt wants the insertion announced before the list changes, and rows_ must be raised before
    // endInsertRows(), when views ask for the new count. With 5 rows reported and 7 people, the
    // reload first makes it 7, so the new person is row 7.
    beginInsertRows(QModelIndex(), row, row);
    people_->push_back(std::move(person));
    ++rows_;
    endInsertRows();
}

} // namespace quillbay
