#include "ui/nodes/PersonTableView.h"

#include "ui/nodes/PersonDataInputCell.h"

#include <QApplication>
#include <QResizeEvent>
#include <QScrollBar>

namespace quillbay {
namespace {

bool holdsFocus(const QWidget* cell) {
    const QWidget* focus = QApplication::focusWidget();
    if (!focus)
        focus = cell->window()->focusWidget();
    return focus && cell->isAncestorOf(focus);
}

} // namespace

PersonTableView::PersonTableView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("tableView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(palette);
    verticalScrollBar()->setSingleStep(kRowHeight);
}

PersonDataInputCell* PersonTableView::dequeueReusableCell(const QString& identifier) {
    for (qsizetype i = 0; i < reusable_.size(); ++i) {
        if (reusable_.at(i)->reuseIdentifier() != identifier)
            continue;
        return reusable_.takeAt(i);
    }
    return nullptr;
}

void PersonTableView::enqueue(PersonDataInputCell* cell) {
    cell->hide();
    reusable_.append(cell);
}

void PersonTableView::reloadData() {
    for (PersonDataInputCell* cell : visible_)
        enqueue(cell);
    visible_.clear();
    rows_ = dataSource_ ? dataSource_->numberOfRows(this) : 0;
    updateScrollBars();
    layoutRows();
}

void PersonTableView::insertRow(int row) {
    if (row < rows_) {
        reloadData(); // rows below would move: ask for them again
        return;
    }
    rows_ = dataSource_ ? dataSource_->numberOfRows(this) : rows_ + 1;
    updateScrollBars();
    layoutRows();
}

PersonDataInputCell* PersonTableView::cellForRow(int row) const {
    return visible_.value(row, nullptr);
}

int PersonTableView::visibleHeight() const {
    return qMax(0, viewport()->height() - bottomInset_);
}

void PersonTableView::scrollToRowAtBottom(int row) {
    updateScrollBars();
    verticalScrollBar()->setValue((row + 1) * kRowHeight - visibleHeight());
    layoutRows();
}

void PersonTableView::scrollToRowVisible(int row) {
    if (row < 0 || row >= rows_)
        return;
    const int top = row * kRowHeight;
    const int bottom = top + kRowHeight;
    QScrollBar* bar = verticalScrollBar();
    if (bottom > bar->value() + visibleHeight())
        bar->setValue(bottom - visibleHeight());
    if (top < bar->value())
        bar->setValue(top);
    layoutRows();
}

void PersonTableView::setBottomInset(int inset) {
    inset = qMax(0, inset);
    if (inset == bottomInset_)
        return;
    bottomInset_ = inset;
    updateScrollBars();
    layoutRows();
}

void PersonTableView::updateScrollBars() {
    const int total = rows_ * kRowHeight + bottomInset_;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, qMax(0, total - viewport()->height()));
}

void PersonTableView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    layoutRows();
}

void PersonTableView::scrollContentsBy(int, int) {
    layoutRows();
}

void PersonTableView::layoutRows() {
    const int offset = verticalScrollBar()->value();
    const int first = offset / kRowHeight;
    const int last = qMin(rows_ - 1, (offset + viewport()->height() - 1) / kRowHeight);
    const int width = viewport()->width();

    // Row views that left the screen go for reuse, but not the one being edited.
    for (auto it = visible_.begin(); it != visible_.end();) {
        const int row = it.key();
        const bool onScreen = row >= first && row <= last && row < rows_;
        if (!onScreen && !(row < rows_ && holdsFocus(it.value()))) {
            enqueue(it.value());
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    for (int row = first; row <= last; ++row) {
        if (visible_.contains(row) || !dataSource_)
            continue;
        PersonDataInputCell* cell = dataSource_->cellForRow(this, row);
        if (!cell)
            continue;
        reusable_.removeAll(cell);
        if (cell->parentWidget() != viewport())
            cell->setParent(viewport());
        visible_.insert(row, cell);
    }
    for (auto it = visible_.begin(); it != visible_.end(); ++it) {
        PersonDataInputCell* cell = it.value();
        cell->setGeometry(0, it.key() * kRowHeight - offset, width, kRowHeight);
        cell->layoutIfNeeded(); // the table lays a row out each time it shows it
        cell->show();
    }
}

} // namespace quillbay
