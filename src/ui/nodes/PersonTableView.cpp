#include "ui/nodes/PersonTableView.h"

#include "support/Log.h"
#include "ui/nodes/NodeTextField.h"
#include "ui/nodes/PersonFieldDelegate.h"
#include "ui/nodes/PersonTableModel.h"
#include "ui/platform/FindFirstResponder.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace quillbay {

PersonTableView::PersonTableView(QWidget* parent)
    : QTableView(parent), model_(new PersonTableModel(this)),
      delegate_(new PersonFieldDelegate(model_, this)) {
    setObjectName(QStringLiteral("tableView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setShowGrid(false);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The fields take the focus, never the table: a tap beside them leaves the editing alone.
    setFocusPolicy(Qt::NoFocus);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::white);
    setPalette(palette);

    setModel(model_);
    setItemDelegate(delegate_);
    verticalScrollBar()->setSingleStep(kRowHeight);
    // A field still being edited when the rows are read anew ends first (written back and
    // reported) while its cell still stands for its person.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { endEditing(viewport()); });
    // A reset gives the columns Qt's default width again.
    connect(model_, &QAbstractItemModel::modelReset, this, &PersonTableView::applyColumnWidths);
    connect(delegate_, &PersonFieldDelegate::editingEnded, this, &PersonTableView::closeField);
}

void PersonTableView::setHeaderRects(HeaderRects headerRects) {
    headerRects_ = headerRects;
    delegate_->setHeaderRects(std::move(headerRects));
    applyColumnWidths();
}

void PersonTableView::applyColumnWidths() {
    for (int column = 0; column < model_->columnCount(); ++column) {
        const QModelIndex index = model_->index(0, column);
        setColumnWidth(column, delegate_->sizeHint(QStyleOptionViewItem(), index).width());
    }
    // A choice bar already made (perhaps docked now) follows the columns' new width.
    for (NodeTextField* field : viewport()->findChildren<NodeTextField*>())
        if (QWidget* bar = field->madeInputAccessoryView())
            bar->resize(delegate_->choiceBarWidth(field), bar->height());
    viewport()->update();
}

void PersonTableView::editCell(int row, int column, Qt::FocusReason reason) {
    log().info("Moving to tag: {}", column);
    const QModelIndex index = model_->index(row, column);
    if (!(model_->flags(index) & Qt::ItemIsEditable))
        return;
    QWidget* editor = indexWidget(index);
    if (!editor) {
        openPersistentEditor(index);
        editor = indexWidget(index);
        // Qt selects an opened line edit's text; a field opens with the cursor at the start.
        if (auto* field = qobject_cast<NodeTextField*>(editor)) {
            field->deselect();
            field->setCursorPosition(0);
        }
    }
    if (editor)
        editor->setFocus(reason);
}

NodeTextField* PersonTableView::fieldOfCell(int row, int column) const {
    return qobject_cast<NodeTextField*>(indexWidget(model_->index(row, column)));
}

void PersonTableView::closeField(NodeTextField* field) {
    const int row = model_->rowOf(field->person().get());
    const QModelIndex index = model_->index(row, field->tag());
    if (index.isValid() && indexWidget(index) == field)
        closePersistentEditor(index); // the field goes later: it is inside its own signal
}

bool PersonTableView::isRowVisible(int row) const {
    if (row < 0 || row >= model_->rowCount())
        return false;
    const int top = rowViewportPosition(row);
    return top + rowHeight(row) > 0 && top < viewport()->height();
}

void PersonTableView::scrollToRowAtBottom(int row) {
    updateGeometries(); // a row just added counts in the scroll range
    scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtBottom);
}

void PersonTableView::scrollToRowVisible(int row) {
    if (row < 0 || row >= model_->rowCount())
        return;
    updateGeometries();
    scrollTo(model_->index(row, 0), QAbstractItemView::EnsureVisible);
}

void PersonTableView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || !(model_->flags(index) & Qt::ItemIsEditable))
        return;
    QWidget* editor = indexWidget(index);
    if (!editor) {
        openPersistentEditor(index);
        editor = indexWidget(index);
    }
    auto* field = qobject_cast<NodeTextField*>(editor);
    if (!field)
        return;
    // As a tap in a field: the cursor goes where it was tapped.
    field->deselect();
    field->setCursorPosition(
        field->cursorPositionAt(field->mapFrom(viewport(), event->position().toPoint())));
    field->setFocus(Qt::MouseFocusReason);
}

void PersonTableView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void PersonTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void PersonTableView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void PersonTableView::keyPressEvent(QKeyEvent* event) {
    const bool tab = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
    const bool backtab = event->key() == Qt::Key_Backtab ||
                         (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier));
    auto* field = qobject_cast<NodeTextField*>(QApplication::focusWidget());
    if ((tab || backtab) && field && viewport()->isAncestorOf(field)) {
        // Tab goes through the fields as they read: along the row, then on to the next one.
        event->accept();
        int row = model_->rowOf(field->person().get());
        int column = field->tag();
        const int columns = model_->columnCount();
        if (row < 0)
            return;
        do {
            column += tab ? 1 : -1;
            if (column >= columns) {
                column = 0;
                ++row;
            } else if (column < 0) {
                column = columns - 1;
                --row;
            }
        } while (row >= 0 && row < model_->rowCount() &&
                 !(model_->flags(model_->index(row, column)) & Qt::ItemIsEditable));
        if (row < 0 || row >= model_->rowCount())
            return; // the first or the last field keeps the focus
        scrollToRowVisible(row);
        editCell(row, column, tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
    // Keys the fields leave (the vertical arrows, page keys) scroll, and move no current cell.
    QAbstractScrollArea::keyPressEvent(event);
}

void PersonTableView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // The grey line under each row's fields.
    const int rows = model_->rowCount();
    if (rows == 0)
        return;
    QPainter painter(viewport());
    const int first = qMax(0, rowAt(0));
    int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        last = rows - 1;
    const int x = kSeparatorX - horizontalOffset();
    for (int row = first; row <= last; ++row)
        painter.fillRect(QRect(x, rowViewportPosition(row) + int(kFieldHeight), kSeparatorWidth, 1),
                         QColor(0xbe, 0xbe, 0xbe));
}

} // namespace quillbay
