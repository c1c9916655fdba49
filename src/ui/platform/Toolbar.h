#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;

namespace quillbay {

class BarButtonItem;

// A row of bar button items laid out from left to right in list order; flexible spaces take the
// room that is left. Used for the choice bars above the keyboard.
class Toolbar : public QWidget {
    Q_OBJECT
public:
    explicit Toolbar(QWidget* parent = nullptr);

    QList<BarButtonItem*> items() const { return items_; }
    // Items without a parent become children of the toolbar.
    void setItems(const QList<BarButtonItem*>& items);

    // The widget showing an item, for tests; nullptr for spaces and unknown items.
    QWidget* widgetForItem(const BarButtonItem* item) const;

private:
    QHBoxLayout* layout_;
    QList<BarButtonItem*> items_;
    QList<QWidget*> widgets_;
};

} // namespace quillbay
