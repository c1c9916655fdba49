#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace quillbay {

class BarButtonItem;

// What a screen shows in the navigation bar while it is on top: its title, the left items (which
// replace the back button) and the right items. Right items run from the right edge inwards in
// list order: rightBarButtonItems()[0] is the rightmost. Items without a parent become children
// of the navigation item.
class NavigationItem : public QObject {
    Q_OBJECT
public:
    explicit NavigationItem(QObject* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);

    QList<BarButtonItem*> leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(const QList<BarButtonItem*>& items);
    void setLeftBarButtonItem(BarButtonItem* item);
    BarButtonItem* leftBarButtonItem() const { return left_.isEmpty() ? nullptr : left_.first(); }

    QList<BarButtonItem*> rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(const QList<BarButtonItem*>& items);
    void setRightBarButtonItem(BarButtonItem* item);
    BarButtonItem* rightBarButtonItem() const {
        return right_.isEmpty() ? nullptr : right_.first();
    }

    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides);

signals:
    void changed();

private:
    QList<BarButtonItem*> adopt(const QList<BarButtonItem*>& items);

    QString title_;
    QList<BarButtonItem*> left_;
    QList<BarButtonItem*> right_;
    bool hidesBackButton_ = false;
};

} // namespace quillbay
