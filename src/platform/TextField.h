#pragma once

#include <QLineEdit>

namespace quillbay {

// A text field that reports every end of editing, as a UIKit field does: didEndEditing() is
// emitted whenever the field loses the input focus, whether its text changed or not (Qt's
// editingFinished fires on focus loss only for changed text). didBeginEditing() when it gains
// the focus; shouldReturn() for the Return key (QLineEdit::returnPressed also fires).
class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);

    bool isEditing() const { return editing_; }

signals:
    void didBeginEditing();
    void didEndEditing();
    void shouldReturn();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool editing_ = false;
};

} // namespace quillbay
