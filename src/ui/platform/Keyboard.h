#pragma once

#include <QObject>
#include <QRectF>

namespace quillbay {

// The on-screen keyboard as the screens see it: its rectangle in window coordinates (from the
// input method), whether one is present at all (never on a desktop or offscreen), and signals
// when it is about to show or hide. Screens move their content by the keyboard's top edge.
// Tests drive it with simulateShow()/simulateHide().
class Keyboard : public QObject {
    Q_OBJECT
public:
    static constexpr int kAnimationMilliseconds = 250;

    static Keyboard* instance();

    QRectF keyboardRectangle() const;
    bool isVisible() const;
    bool hasOnScreenKeyboard() const;

    void simulateShow(const QRectF& rectangle);
    void simulateHide();

signals:
    // The keyboard's end rectangle in window coordinates, and the animation's duration.
    void keyboardWillShow(const QRectF& endRectangle, int durationMilliseconds);
    void keyboardWillHide(int durationMilliseconds);

private:
    Keyboard();
    void inputMethodChanged();

    bool visible_ = false;
    bool simulated_ = false;
    QRectF simulatedRectangle_;
};

} // namespace quillbay
