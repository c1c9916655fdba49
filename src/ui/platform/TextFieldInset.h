#pragma once

class QLineEdit;
class QWidget;

namespace quillbay {

// The left inset of text fields: an empty view 7 by 49 points ("leftInsetView") at the left of
// the field, shown at all times, so that typed text starts 7 points in. Applying it twice
// changes nothing.
constexpr int kLeftInsetWidth = 7;
constexpr int kLeftInsetHeight = 49;

void applyLeftInset(QLineEdit* field);
// The inset view of a field, nullptr when it has none.
QWidget* leftInsetView(const QLineEdit* field);

} // namespace quillbay
