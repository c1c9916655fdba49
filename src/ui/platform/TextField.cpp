/*
 * Turns focus changes into begin and end signals, with at most one field being edited across the
 * application. A field that loses focus to a popup or another window stays in editing.
 */
#include "ui/platform/TextField.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>

namespace quillbay {
namespace {
// The field being edited: at most one at a time.
QPointer<TextField>& editingField() {
    static QPointer<TextField> field;
    return field;
}
} // namespace

TextField::TextField(QWidget* parent) : QLineEdit(parent) {}

TextField::~TextField() {
    if (editingField() == this)
        editingField() = nullptr;
}

void TextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (editing_)
        return; // the window became active again
    // A field left in editing that way is ended here, so its didEndEditing comes before this
    // field's didBeginEditing.
    TextField* previous = editingField();
    if (previous && previous != this && previous->editing_)
        previous->endEditing();
    editing_ = true;
    editingField() = this;
    emit didBeginEditing();
}

void TextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (!editing_ || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    endEditing();
}

void TextField::endEditing() {
    // The state is cleared before the signal, so a slot already sees editing as finished.
    editing_ = false;
    if (editingField() == this)
        editingField() = nullptr;
    emit didEndEditing();
}

void TextField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return is consumed here and does not reach QLineEdit; editing goes on.
        event->accept();
        emit shouldReturn();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace quillbay
