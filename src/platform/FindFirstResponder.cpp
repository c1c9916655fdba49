#include "platform/FindFirstResponder.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QWidget>

namespace quillbay {

bool isFirstResponder(const QWidget* widget) {
    if (!widget) return false;
    if (widget->hasFocus()) return true;
    const QWidget* window = widget->window();
    return window && window->focusWidget() == widget && widget->isVisible();
}

QWidget* findFirstResponder(QWidget* root) {
    if (!root) return nullptr;
    if (isFirstResponder(root)) return root;
    for (QObject* child : root->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow()) continue;
        if (QWidget* found = findFirstResponder(w)) return found;
    }
    return nullptr;
}

void resignFirstResponder(QWidget* widget) {
    if (!widget) return;
    if (widget->hasFocus()) {
        widget->clearFocus(); // sends the focus-out event, which ends the editing
        return;
    }
    const bool wasFocusChild = isFirstResponder(widget);
    widget->clearFocus();
    if (wasFocusChild) {
        // Its window is not active (an alert or another window is), so Qt sends no focus-out
        // event; send the one the widget would have had.
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(widget, &out);
    }
}

bool endEditing(QWidget* root) {
    QWidget* responder = findFirstResponder(root);
    if (!responder) return false;
    resignFirstResponder(responder);
    return true;
}

} // namespace quillbay
