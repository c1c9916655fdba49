/*
 * Keeps one accessory at the bottom of the edited field's window, or above the on-screen keyboard
 * when that is visible. show remembers the field, its accessory and its window; place then
 * computes the frame again whenever the keyboard or the window's size changes, and announces it by
 * signal. The three pointers become null by themselves when their widgets are destroyed.
 */
#include "ui/nodes/InputAccessoryDock.h"

#include "ui/platform/Keyboard.h"

#include <QApplication>
#include <QEvent>

namespace quillbay {

InputAccessoryDock* InputAccessoryDock::instance() {
    static InputAccessoryDock* dock = new InputAccessoryDock;
    return dock;
}

// The application is the parent, so the first call of instance() has to come after the
// QApplication is created.
InputAccessoryDock::InputAccessoryDock() : QObject(QApplication::instance()) {
    Keyboard* keyboard = Keyboard::instance();
    connect(keyboard, &Keyboard::keyboardWillShow, this, [this] { place(); });
    connect(keyboard, &Keyboard::keyboardWillHide, this, [this] { place(); });
}

void InputAccessoryDock::setWindow(QWidget* window) {
    if (window == window_)
        return;
    // Taking the filter off the former window keeps its resizes from reaching the dock.
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window_)
        window_->installEventFilter(this);
}

void InputAccessoryDock::show(QWidget* field, QWidget* accessory) {
    if (!field || !accessory)
        return;
    if (accessory_ && accessory_ != accessory)
        accessory_->hide();
    field_ = field;
    accessory_ = accessory;
    QWidget* window = field->window();
    setWindow(window);
    // setParent hides a widget, which is one reason why place shows the accessory again.
    if (accessory->parentWidget() != window)
        accessory->setParent(window);
    place();
}

void InputAccessoryDock::hide(QWidget* field) {
    // When the focus moves, the next field may call show before the old one calls hide; the late
    // call must not take away the new field's accessory.
    if (!field || field != field_)
        return;
    if (accessory_)
        accessory_->hide();
    // Cleared before the signal, so that receivers already find isShowing false.
    field_ = nullptr;
    accessory_ = nullptr;
    emit accessoryFrameChanged(QRect());
}

QRect InputAccessoryDock::accessoryFrame() const {
    return isShowing() && accessory_->isVisible() ? accessory_->geometry() : QRect();
}

void InputAccessoryDock::place() {
    if (!isShowing() || !window_)
        return;
    const int height = accessory_->height();
    int bottom = window_->height();
    Keyboard* keyboard = Keyboard::instance();
    if (keyboard->isVisible() && keyboard->keyboardRectangle().isValid())
        bottom = qMin(bottom, int(keyboard->keyboardRectangle().top()));
    // In a window 768 high, an accessory of height 50 lies at y 718; with the keyboard's top at
    // 400 it moves up to y 350.
    accessory_->setGeometry(0, bottom - height, accessory_->width(), height);
    accessory_->show();
    accessory_->raise();
    emit accessoryFrameChanged(accessory_->geometry());
}

bool InputAccessoryDock::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace quillbay
