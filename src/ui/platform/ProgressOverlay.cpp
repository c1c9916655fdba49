/*
 * Keeps one overlay widget and moves it to whichever window asks for it. Showing a status goes
 * through attach(), which follows the window's size, and setState(), which sets text, mask and
 * filters and paints at once. While masked, the overlay also filters the application's events and
 * swallows input meant for its window. Hiding keeps the widget for the next call and undoes the
 * mask.
 */
#include "ui/platform/ProgressOverlay.h"

#include "ui/platform/MainWindow.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace quillbay {
namespace {
// The overlay is a child of its window and is deleted with it. The QPointer then reads null, and
// the next show() builds a new overlay.
QPointer<ProgressOverlay>& overlaySlot() {
    static QPointer<ProgressOverlay> p;
    return p;
}

QWidget* defaultWindow() {
    if (MainWindow* w = MainWindow::current())
        return w;
    return QApplication::activeWindow();
}

bool isInputEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}
} // namespace

ProgressOverlay::ProgressOverlay(QWidget* window)
    : QWidget(window), label_(new QLabel(this)), successTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("ProgressOverlay"));
    label_->setObjectName(QStringLiteral("progressStatusLabel"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(0, 0, 0, 200); color: white; border-radius: 10px; "
        "padding: 18px 24px; font-size: 16pt; }"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(label_, 0, Qt::AlignCenter);
    layout->addStretch(1);
    successTimer_->setSingleShot(true);
    connect(successTimer_, &QTimer::timeout, this, &ProgressOverlay::hideOverlay);
    QWidget::hide();
}

// Moves the resize filter from the old window to the new one. setParent() hides a widget that
// changes parent, so setState() has to follow to show it again.
void ProgressOverlay::attach(QWidget* window) {
    if (window == window_)
        return;
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    setParent(window);
    if (window)
        window->installEventFilter(this);
}

ProgressOverlay* ProgressOverlay::instance() {
    return overlaySlot();
}

void ProgressOverlay::show(QWidget* window, const QString& text, bool masked) {
    if (!window)
        window = defaultWindow();
    if (window)
        window = window->window();
    // With no window given and none to fall back on, the call does nothing.
    if (!window)
        return;
    ProgressOverlay* overlay = overlaySlot();
    if (!overlay)
        overlaySlot() = overlay = new ProgressOverlay(window);
    overlay->attach(window);
    overlay->setState(text, masked, false);
}

void ProgressOverlay::run(QWidget* window, const QString& text, QObject* context,
                          std::function<void()> work, bool masked) {
    show(window, text, masked);
    // With context as the receiver, the work is dropped if context is deleted before the timer
    // fires. Nothing here hides the overlay afterwards, so the work has to do that itself.
    QTimer::singleShot(0, context, std::move(work));
}

void ProgressOverlay::dismiss() {
    if (ProgressOverlay* overlay = overlaySlot())
        overlay->hideOverlay();
}

void ProgressOverlay::showSuccess(const QString& text) {
    ProgressOverlay* overlay = overlaySlot();
    // A living overlay stays on the window it already covers; otherwise show() picks the default
    // window, and may find none.
    if (!overlay || !overlay->window_) {
        show(nullptr, text, false);
        overlay = overlaySlot();
        if (!overlay)
            return;
    }
    overlay->setState(QStringLiteral("\u2713 ") + text, false, true);
    // Must come after setState(), which stops this timer.
    overlay->successTimer_->start(kSuccessMilliseconds);
}

bool ProgressOverlay::isShowing() {
    ProgressOverlay* overlay = overlaySlot();
    return overlay && overlay->isVisible();
}

bool ProgressOverlay::isMasked() {
    return isShowing() && overlaySlot()->masked_;
}

bool ProgressOverlay::isSuccess() {
    return isShowing() && overlaySlot()->success_;
}

QString ProgressOverlay::text() {
    ProgressOverlay* overlay = overlaySlot();
    if (!isShowing())
        return {};
    QString t = overlay->label_->text();
    // Strips the check mark and space that showSuccess() put in front, so "✓ Saved" is reported as
    // "Saved".
    if (overlay->success_)
        t.remove(0, 2);
    return t;
}

void ProgressOverlay::setState(const QString& text, bool masked, bool success) {
    // A success message may still be counting down; left running, its timer would hide the new
    // status early.
    successTimer_->stop();
    masked_ = masked;
    success_ = success;
    label_->setText(text);
    fitLabel();
    // The overlay itself stays transparent for the mouse when unmasked, so the window beneath
    // keeps working; masked it swallows the window's input in eventFilter().
    setAttribute(Qt::WA_TransparentForMouseEvents, !masked);
    // filtering_ records whether the application filter is installed, so repeated calls with the
    // same mask leave it alone. The filter on the window from attach() is separate and stays in
    // both cases.
    if (masked && !filtering_) {
        qApp->installEventFilter(this);
        filtering_ = true;
    } else if (!masked && filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
    if (window_)
        setGeometry(window_->rect());
    QWidget::show();
    raise();
    // Paints now instead of waiting for the event loop, so the text is visible even if the caller
    // blocks next.
    repaint();
}

void ProgressOverlay::fitLabel() {
    // The box takes its text's size: one line when it fits the window, else wrapped at the
    // window's width, always as tall as its lines (a layout's guess at the height clips them).
    const int room = window_ ? window_->width() - 2 * kWindowMargin : 0;
    // Undoes the fixed size and wrapping of the previous call, so that the new text is measured as
    // a single line.
    label_->setMinimumSize(0, 0);
    label_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    label_->setWordWrap(false);
    QSize size = label_->sizeHint();
    if (room > 0 && size.width() > room) {
        label_->setWordWrap(true);
        size = QSize(room, label_->heightForWidth(room));
    }
    label_->setFixedSize(size);
}

void ProgressOverlay::hideOverlay() {
    successTimer_->stop();
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
    masked_ = false;
    success_ = false;
    QWidget::hide();
}

void ProgressOverlay::paintEvent(QPaintEvent*) {
    if (!masked_)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 90));
}

bool ProgressOverlay::eventFilter(QObject* watched, QEvent* event) {
    // Keeps the overlay covering the window, and returns false so that the window still handles
    // its own resize.
    if (watched == window_ && event->type() == QEvent::Resize) {
        setGeometry(window_->rect());
        fitLabel();
        return false;
    }
    if (!filtering_ || !masked_ || !isInputEvent(event->type()))
        return false;
    // Objects that are not widgets get their events unhindered; input is stopped once it is
    // addressed to a widget of the covered window.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !window_)
        return false;
    // Only the overlay's window is blocked; alerts and other windows keep working.
    return widget->window() == window_;
}

} // namespace quillbay
