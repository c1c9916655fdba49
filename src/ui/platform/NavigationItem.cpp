/*
 * Stores what a screen shows in the bar and emits changed() after a change; the signal carries no
 * detail, so a listener has to read the item again.
 */
#include "ui/platform/NavigationItem.h"

#include "ui/platform/BarButtonItem.h"

namespace quillbay {

NavigationItem::NavigationItem(QObject* parent) : QObject(parent) {}

void NavigationItem::setTitle(const QString& title) {
    if (title == title_)
        return;
    title_ = title;
    emit changed();
}

// Null entries are dropped, and an item that already has a parent keeps its owner. Items that
// leave a list are neither deleted nor reparented.
QList<BarButtonItem*> NavigationItem::adopt(const QList<BarButtonItem*>& items) {
    QList<BarButtonItem*> kept;
    for (BarButtonItem* item : items) {
        if (!item)
            continue;
        if (!item->parent())
            item->setParent(this);
        kept.append(item);
    }
    return kept;
}

void NavigationItem::setLeftBarButtonItems(const QList<BarButtonItem*>& items) {
    left_ = adopt(items);
    emit changed();
}

// Null clears the side: it becomes an empty list, not a list holding a null.
void NavigationItem::setLeftBarButtonItem(BarButtonItem* item) {
    setLeftBarButtonItems(item ? QList<BarButtonItem*>{item} : QList<BarButtonItem*>{});
}

void NavigationItem::setRightBarButtonItems(const QList<BarButtonItem*>& items) {
    right_ = adopt(items);
    emit changed();
}

void NavigationItem::setRightBarButtonItem(BarButtonItem* item) {
    setRightBarButtonItems(item ? QList<BarButtonItem*>{item} : QList<BarButtonItem*>{});
}

void NavigationItem::setHidesBackButton(bool hides) {
    if (hides == hidesBackButton_)
        return;
    hidesBackButton_ = hides;
    emit changed();
}

} // namespace quillbay
