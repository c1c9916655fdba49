#pragma once

#include "nodes/NodeFields.h"

#include <QTableView>

namespace quillbay {

class NodeTextField;
class PersonFieldDelegate;
class PersonTableModel;

// The node entry table: a view of a PersonTableModel, one row of equal height per person,
// without headers, grid or selection; the column titles stand in a strip above it. Qt paints
// the rows on screen only, so a step with hundreds of people opens as fast as one with a
// screenful.
//
// A tap on a cell opens its field (one PersonFieldDelegate editor) and gives it the focus; the
// field closes when its editing ends. A tap on the row number, or outside the fields, changes
// nothing.
class PersonTableView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 45;
    static constexpr int kSeparatorX = 12;
    static constexpr int kSeparatorWidth = 1000;

    explicit PersonTableView(QWidget* parent = nullptr);

    PersonTableModel* personModel() const { return model_; }
    PersonFieldDelegate* fieldDelegate() const { return delegate_; }

    // Where the columns and their fields stand (the title strip's rectangles).
    void setHeaderRects(HeaderRects headerRects);

    // Gives the focus to the field of the cell, opening it first; a cell that cannot be edited
    // (the row number) refuses, and the focus stays where it was.
    void editCell(int row, int column, Qt::FocusReason reason = Qt::OtherFocusReason);
    // The open field of the cell, nullptr when it is not being edited.
    NodeTextField* fieldOfCell(int row, int column) const;
    // Whether the row stands (at least partly) on screen.
    bool isRowVisible(int row) const;

    // Scrolls so that the row stands at the bottom of the view (as far as the rows allow).
    void scrollToRowAtBottom(int row);
    // Scrolls as little as needed to show the whole row.
    void scrollToRowVisible(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColumnWidths();
    void closeField(NodeTextField* field);

    PersonTableModel* model_;
    PersonFieldDelegate* delegate_;
    HeaderRects headerRects_;
};

} // namespace quillbay
