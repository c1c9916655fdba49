#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>

class QPropertyAnimation;
class QWidget;

namespace quillbay {

// Moves a screen's content view out of the keyboard's way: while the keyboard shows, the
// content goes up by the keyboard's top edge (in the screen's coordinates) divided by 1.3; when
// it hides, the content returns to 0. Both moves last the keyboard's animation. A screen that
// is not visible (covered, or gone) does not move.
class KeyboardShift : public QObject {
    Q_OBJECT
public:
    KeyboardShift(QWidget* screen, QWidget* contentView);

    // The content view's vertical origin for a keyboard of that rectangle (window coordinates).
    int shiftedOrigin(const QRectF& keyboardRectangle) const;

private:
    void keyboardWillShow(const QRectF& endRectangle, int durationMilliseconds);
    void keyboardWillHide(int durationMilliseconds);
    void moveTo(int y, int durationMilliseconds);

    QWidget* screen_;
    QWidget* content_;
    QPointer<QPropertyAnimation> animation_;
};

} // namespace quillbay
