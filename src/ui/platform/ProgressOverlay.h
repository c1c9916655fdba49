#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;

namespace quillbay {

// The progress overlay: a status text over the window, optionally over a dimming mask that takes
// no input (mouse, keys, wheel and touch meant for the window are swallowed while it shows).
// There is one overlay for the application; showing it again changes its text.
//
// Long work behind it must let the overlay paint first. show() paints at once; the caller then
// posts the work so that it runs after this turn of the event loop:
//
//     ProgressOverlay::show(window(), tr("Generating Survey..."));
//     QTimer::singleShot(0, this, [this] { generate(); ProgressOverlay::dismiss(); });
//
// ProgressOverlay::run() does exactly this.
class ProgressOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSuccessMilliseconds = 900;
    static constexpr int kWindowMargin = 40;

    // Shows the text over the window (the main window when window is nullptr).
    static void show(QWidget* window, const QString& text, bool masked = true);
    // show(), then work on the next turn of the event loop, with a receiver guarding it.
    static void run(QWidget* window, const QString& text, QObject* context,
                    std::function<void()> work, bool masked = true);
    static void dismiss();
    // Replaces the status with a success message that goes away by itself after 0.9 s; the
    // mask is lifted at once.
    static void showSuccess(const QString& text);

    static bool isShowing();
    static bool isMasked();
    static bool isSuccess();
    static QString text();
    static ProgressOverlay* instance(); // nullptr when never shown

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ProgressOverlay(QWidget* window);
    void attach(QWidget* window);
    void setState(const QString& text, bool masked, bool success);
    void hideOverlay();
    void fitLabel();

    QPointer<QWidget> window_;
    QLabel* label_;
    QTimer* successTimer_;
    bool masked_ = false;
    bool success_ = false;
    bool filtering_ = false;
};

} // namespace quillbay
