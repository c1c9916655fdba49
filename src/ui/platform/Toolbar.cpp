/*
 * Rebuilds a row of widgets from a list of items. setItems() fills items_ and widgets_ in step,
 * with one entry in both for a non-null item, so widgetForItem() can use an index from one list in
 * the other.
 */
#include "ui/platform/Toolbar.h"

#include "ui/platform/BarButtonItem.h"

#include <QHBoxLayout>

namespace quillbay {

Toolbar::Toolbar(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
    setObjectName(QStringLiteral("Toolbar"));
    layout_->setContentsMargins(6, 4, 6, 4);
    layout_->setSpacing(6);
}

void Toolbar::setItems(const QList<BarButtonItem*>& items) {
    while (QLayoutItem* li = layout_->takeAt(0)) {
        // A layout item doesn't own its widget, so both are deleted; for a stretch widget() is
        // null and the delete does nothing.
        delete li->widget();
        delete li;
    }
    widgets_.clear();
    items_.clear();
    for (BarButtonItem* item : items) {
        if (!item)
            continue;
        if (!item->parent())
            item->setParent(this);
        items_.append(item);
        QWidget* w = item->createWidget(this);
        widgets_.append(w);
        if (w) {
            layout_->addWidget(w);
            w->show();
        } else {
            layout_->addStretch(1);
        }
    }
    layout_->activate();
}

QWidget* Toolbar::widgetForItem(const BarButtonItem* item) const {
    const qsizetype i = items_.indexOf(const_cast<BarButtonItem*>(item));
    return i < 0 ? nullptr : widgets_.at(i);
}

} // namespace quillbay
