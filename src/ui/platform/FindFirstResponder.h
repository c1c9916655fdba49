#pragma once

class QWidget;

namespace quillbay {

// Whether the widget holds the input focus of its window (also while another window, such as an
// alert, is active).
bool isFirstResponder(const QWidget* widget);

// The widget itself when it holds the input focus; otherwise the first non-empty answer of the
// same search over its children, in order and depth first; otherwise nullptr.
QWidget* findFirstResponder(QWidget* root);

// Makes the widget give up the focus so that its editing ends: it gets its focus-out event and a
// QLineEdit emits editingFinished before this returns, also when its text did not change (Qt
// itself reports that only for changed text; TextField::didEndEditing reports every end).
void resignFirstResponder(QWidget* widget);

// findFirstResponder on root, then resignFirstResponder on the answer. Answers whether a
// widget had the focus.
bool endEditing(QWidget* root);

} // namespace quillbay
