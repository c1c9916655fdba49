#include "platform/TextField.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace quillbay {

TextField::TextField(QWidget* parent) : QLineEdit(parent) {}

void TextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (editing_) return;
    editing_ = true;
    emit didBeginEditing();
}

void TextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A popup of the field itself (its context menu, a completer) does not end the editing.
    if (event->reason() == Qt::PopupFocusReason || !editing_) return;
    editing_ = false;
    emit didEndEditing();
}

void TextField::keyPressEvent(QKeyEvent* event) {
    QLineEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) emit shouldReturn();
}

} // namespace quillbay
