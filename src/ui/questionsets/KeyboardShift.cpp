/*
 * Slides a screen's content view up and down by animating its position in answer to the shared
 * keyboard's signals. Showing and hiding both end in moveTo(), which replaces a running animation,
 * so the latest signal decides where the content comes to rest.
 */
#include "ui/questionsets/KeyboardShift.h"

#include "ui/platform/Keyboard.h"

#include <QPropertyAnimation>
#include <QWidget>

#include <cmath>

namespace quillbay {

KeyboardShift::KeyboardShift(QWidget* screen, QWidget* contentView)
    : QObject(screen), screen_(screen), content_(contentView) {
    Keyboard* keyboard = Keyboard::instance();
    connect(keyboard, &Keyboard::keyboardWillShow, this, &KeyboardShift::keyboardWillShow);
    connect(keyboard, &Keyboard::keyboardWillHide, this, &KeyboardShift::keyboardWillHide);
}

int KeyboardShift::shiftedOrigin(const QRectF& keyboardRectangle) const {
    // The rectangle is in window coordinates and the screen may lie lower in the window. A top
    // edge at 650 in the screen gives 650 / -1.3 = -500.
    const QPointF top = screen_->mapFrom(screen_->window(), keyboardRectangle.topLeft());
    // From the resting origin 0, so that repeated notifications (a keyboard that changes
    // its size) do not add up.
    return int(std::lround(top.y() / -1.3));
}

void KeyboardShift::keyboardWillShow(const QRectF& endRectangle, int durationMilliseconds) {
    if (!screen_->isVisible())
        return;
    moveTo(shiftedOrigin(endRectangle), durationMilliseconds);
}

void KeyboardShift::keyboardWillHide(int durationMilliseconds) {
    if (!screen_->isVisible())
        return;
    moveTo(0, durationMilliseconds);
}

void KeyboardShift::moveTo(int y, int durationMilliseconds) {
    // Two animations on "pos" would fight over it. A stopped one deletes itself, and the QPointer
    // then turns null.
    if (animation_)
        animation_->stop();
    auto* animation = new QPropertyAnimation(content_, "pos", this);
    animation->setDuration(durationMilliseconds);
    // With no start value set, the move begins at the current position, even halfway through an
    // earlier one.
    animation->setEndValue(QPoint(content_->x(), y));
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace quillbay
