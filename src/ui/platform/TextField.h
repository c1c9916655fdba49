#pragma once

#include <QLineEdit>

namespace quillbay {

// A text field that reports its editing as a tablet's text field does: didBeginEditing() when
// it takes the input focus, didEndEditing() each time it gives the focus up (whether its text
// changed or not: Qt's editingFinished fires on focus loss only for changed text), and
// shouldReturn() for the Return key, which itself ends nothing.
//
// Another window becoming active (an alert opening over it) or a popup of the field's own (its
// context menu) neither ends nor begins an editing: the focus comes back afterwards. At most one
// field edits at a time: when the focus moved while the window was inactive, the field that had
// it heard nothing, so its editing ends before the next one's begins.
class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);
    ~TextField() override;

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
    void endEditing();

    bool editing_ = false;
};

} // namespace quillbay
