#include "ui/platform/FindFirstResponder.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QWidget>

namespace quillbay {

bool isFirstResponder(const QWidget* widget) {
    if (!widget)
        return false;
    if (widget->hasFocus())
        return true;
    const QWidget* window = widget->window();
    return window && window->focusWidget() == widget && widget->isVisible();
}

QWidget* findFirstResponder(QWidget* root) {
    if (!root)
        return nullptr;
    if (isFirstResponder(root))
        return root;
    for (QObject* child : root->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow())
            continue;
        if (QWidget* found = findFirstResponder(w))
            return found;
    }
    return nullptr;
}

void resignFirstResponder(QWidget* widget) {
    if (!widget || !isFirstResponder(widget))
        return;
    // Qt's QLineEdit reports editingFinished on focus loss only when the text changed; the end
    // of editing is reported here either way.
    auto* field = qobject_cast<QLineEdit*>(widget);
    bool finished = false;
    QMetaObject::Connection spy;
    if (field)
        spy =
            QObject::connect(field, &QLineEdit::editingFinished, [&finished] { finished = true; });
    if (widget->hasFocus()) {
        widget->clearFocus(); // sends the focus-out event
    } else {
        // Its window is not active (an alert or another window is), so Qt sends no focus-out
        // event; send the one the widget would have had.
        widget->clearFocus();
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(widget, &out);
    }
    if (field) {
        QObject::disconnect(spy);
        if (!finished)
            emit field->editingFinished();
    }
}

bool endEditing(QWidget* root) {
    QWidget* responder = findFirstResponder(root);
    if (!responder)
        return false;
    resignFirstResponder(responder);
    return true;
}

} // namespace quillbay
