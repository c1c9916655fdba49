/*
 * Turns the input method's visibility and rectangle changes into show and hide signals, through
 * one shared object. Both of its notifications end in inputMethodChanged(), which updates visible_
 * before emitting. Between simulateShow() and simulateHide() a given rectangle takes the real
 * one's place and the real notifications are dropped.
 */
#include "ui/platform/Keyboard.h"

#include <QGuiApplication>
#include <QInputMethod>

namespace quillbay {

// The application object must exist before the first call: the constructor takes it as parent and
// connects to its input method.
Keyboard* Keyboard::instance() {
    static Keyboard* keyboard = new Keyboard;
    return keyboard;
}

Keyboard::Keyboard() : QObject(QGuiApplication::instance()) {
    QInputMethod* im = QGuiApplication::inputMethod();
    connect(im, &QInputMethod::keyboardRectangleChanged, this, &Keyboard::inputMethodChanged);
    connect(im, &QInputMethod::visibleChanged, this, &Keyboard::inputMethodChanged);
}

QRectF Keyboard::keyboardRectangle() const {
    if (simulated_)
        return simulatedRectangle_;
    return QGuiApplication::inputMethod()->keyboardRectangle();
}

bool Keyboard::isVisible() const {
    return visible_;
}

bool Keyboard::hasOnScreenKeyboard() const {
    QInputMethod* im = QGuiApplication::inputMethod();
    return im->isVisible() || im->keyboardRectangle().isValid();
}

void Keyboard::inputMethodChanged() {
    if (simulated_)
        return;
    QInputMethod* im = QGuiApplication::inputMethod();
    const bool visible = im->isVisible() && im->keyboardRectangle().isValid();
    // Only a repeated hidden state is dropped. While visible, a changed rectangle emits
    // keyboardWillShow() again, so that screens can follow it.
    if (visible == visible_ && !visible)
        return;
    visible_ = visible;
    if (visible)
        emit keyboardWillShow(im->keyboardRectangle(), kAnimationMilliseconds);
    else
        emit keyboardWillHide(kAnimationMilliseconds);
}

void Keyboard::simulateShow(const QRectF& rectangle) {
    simulated_ = true;
    simulatedRectangle_ = rectangle;
    visible_ = true;
    emit keyboardWillShow(rectangle, kAnimationMilliseconds);
}

void Keyboard::simulateHide() {
    simulated_ = false;
    simulatedRectangle_ = {};
    visible_ = false;
    emit keyboardWillHide(kAnimationMilliseconds);
}

} // namespace quillbay
