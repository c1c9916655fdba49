#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace quillbay {

// Shows the input accessory (choice bar) of the field being edited where a tablet shows it: on
// the top edge of the on-screen keyboard, or, on a machine without one, docked at the bottom of
// the field's window, where the keyboard's accessory would be. One accessory shows at a time.
class InputAccessoryDock : public QObject {
    Q_OBJECT
public:
    static InputAccessoryDock* instance();

    // Shows the accessory for the field (the accessory becomes a child of the field's window).
    void show(QWidget* field, QWidget* accessory);
    // Hides the field's accessory if it is the one shown.
    void hide(QWidget* field);

    QWidget* field() const { return field_; }
    bool isShowing() const { return accessory_ && field_; }
    // The accessory's frame in its window's coordinates; empty when none shows.
    QRect accessoryFrame() const;

signals:
    // After every change of the shown accessory's frame; an empty frame when it was hidden.
    void accessoryFrameChanged(const QRect& frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    InputAccessoryDock();
    void place();
    void setWindow(QWidget* window);

    QPointer<QWidget> field_;
    QPointer<QWidget> accessory_;
    QPointer<QWidget> window_;
};

} // namespace quillbay
