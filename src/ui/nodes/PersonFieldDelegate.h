#pragma once

#include "nodes/NodeFields.h"

#include <QPointer>
#include <QStyledItemDelegate>

namespace quillbay {

class ChoiceBar;
class NodeTextField;
class PersonTableModel;

// Paints and edits the cells of the node entry table. A cell shows its text (or its prompt in
// grey) where the column's field stands, under the column's title, 28 high at the top of the
// row; its editor is a NodeTextField made for the cell's person and column, whose choice bar
// puts quick choices into it by the column's insertion rule.
//
// The fields report their own editing: every end of editing writes the field into the person it
// was made for (also when the row has since been given another person) and then emits
// editingEnded once. The delegate ignores the view's Tab, Escape and focus handling.
class PersonFieldDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PersonFieldDelegate(PersonTableModel* model, QObject* parent = nullptr);

    void setHeaderRects(HeaderRects headerRects) { headerRects_ = std::move(headerRects); }
    const HeaderRects& headerRects() const { return headerRects_; }
    // The left edge of a column in the row (the row number's column starts at 0).
    int columnStart(int column) const;
    // Where the field of the column stands, given the cell's rectangle.
    QRect fieldRect(const QRect& cellRect, int column) const;
    // A field's choice bar spans the columns.
    int choiceBarWidth(const NodeTextField* field) const;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    // Return in a field (which itself ends nothing).
    void returnPressed(quillbay::NodeTextField* field);
    // After every end of editing of a field, once the field was written into its person.
    void editingEnded(quillbay::NodeTextField* field);
    // An arrow of a field's choice bar: the focus is to go to that column of the field's row.
    void moveRequested(quillbay::NodeTextField* field, int column);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    ChoiceBar* makeChoiceBar(NodeTextField* field, const Choices& choices) const;
    void fieldDidEndEditing(NodeTextField* field);
    void moveRight(NodeTextField* field);

    QPointer<PersonTableModel> model_;
    HeaderRects headerRects_;
};

} // namespace quillbay
