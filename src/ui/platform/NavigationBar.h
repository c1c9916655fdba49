#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace quillbay {

class BarButtonItem;
class NavigationItem;

// The bar above a navigation stack: the top screen's title in the middle, the back button (or
// the screen's left items) at the left, and the screen's right items from the right edge
// inwards. Widgets are named for tests: "titleLabel", "backBarButton", and each item's
// BarButtonItem::widgetObjectName().
class NavigationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;

    explicit NavigationBar(QWidget* parent = nullptr);

    // Shows the item of the top screen; backTitle is empty when there is no screen to go back to.
    void setTopItem(NavigationItem* item, const QString& backTitle);

    QString title() const;
    QWidget* widgetForItem(const BarButtonItem* item) const;

    QSize sizeHint() const override;

signals:
    void backTriggered();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeGroups();

    QPointer<NavigationItem> item_;
    QString backTitle_;
    QLabel* titleLabel_;
    QToolButton* backButton_;
    QWidget* leftBox_;
    QWidget* rightBox_;
    QHBoxLayout* leftLayout_;
    QHBoxLayout* rightLayout_;
    bool rightHasFlexibleSpace_ = false;
    QList<QPair<const BarButtonItem*, QWidget*>> widgets_;
    QMetaObject::Connection itemConnection_;
};

} // namespace quillbay
