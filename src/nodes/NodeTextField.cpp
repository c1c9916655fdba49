#include "nodes/NodeTextField.h"

#include "nodes/InputAccessoryDock.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace quillbay {

namespace {
// The field being edited: at most one at a time.
QPointer<NodeTextField>& editingField() {
    static QPointer<NodeTextField> field;
    return field;
}
} // namespace

NodeTextField::NodeTextField(QWidget* parent) : QLineEdit(parent) {}

NodeTextField::~NodeTextField() {
    InputAccessoryDock::instance()->hide(this);
    delete accessory_; // lives in the window while shown, but belongs to the field
}

void NodeTextField::setInputAccessoryFactory(std::function<QWidget*()> factory) {
    accessoryFactory_ = std::move(factory);
}

QWidget* NodeTextField::inputAccessoryView() {
    if (!accessory_ && accessoryFactory_) accessory_ = accessoryFactory_();
    return accessory_;
}

void NodeTextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (editing_) return; // the window became active again
    // The focus moved while the window was not active, so the field that had it heard
    // nothing: its editing ends before this one's begins.
    NodeTextField* previous = editingField();
    if (previous && previous != this && previous->editing_) previous->endEditing();
    editing_ = true;
    editingField() = this;
    if (QWidget* bar = inputAccessoryView()) InputAccessoryDock::instance()->show(this, bar);
    emit didBeginEditing();
}

void NodeTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Another window becoming active (an alert) or a popup of the field's own (its context menu)
    // leaves the editing going on; the focus comes back to the field afterwards.
    const Qt::FocusReason reason = event->reason();
    if (!editing_ || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    endEditing();
}

void NodeTextField::endEditing() {
    editing_ = false;
    if (editingField() == this) editingField() = nullptr;
    InputAccessoryDock::instance()->hide(this);
    emit didEndEditing();
}

void NodeTextField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        emit shouldReturn();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace quillbay
