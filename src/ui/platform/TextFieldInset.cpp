/*
 * Gives a line edit a child view at its left edge and a left text margin of the same width.
 * applyLeftInset() creates the child once, and leftInsetView() finds it again by its object name,
 * so the field itself holds the only record that it has been inset.
 */
#include "ui/platform/TextFieldInset.h"

#include <QEvent>
#include <QLineEdit>

namespace quillbay {
namespace {
const char* const kInsetName = "leftInsetView";

// Keeps the inset view at the field's left edge, vertically centred, as the field resizes.
class InsetView : public QWidget {
public:
    explicit InsetView(QLineEdit* field) : QWidget(field) {
        setObjectName(kInsetName);
        setFixedSize(kLeftInsetWidth, kLeftInsetHeight);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        field->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize)
            place();
        // Returning false lets the field handle its own events, the resize included.
        return false;
    }

private:
    void place() {
        auto* field = static_cast<QWidget*>(parent());
        // A field 61 high puts the view at y = 6; one lower than 49 gives a negative y, so the
        // view overhangs above and below.
        move(0, (field->height() - kLeftInsetHeight) / 2);
    }
};
} // namespace

void applyLeftInset(QLineEdit* field) {
    if (!field || leftInsetView(field))
        return;
    auto* inset = new InsetView(field);
    inset->show();
    QMargins margins = field->textMargins();
    margins.setLeft(kLeftInsetWidth);
    field->setTextMargins(margins);
}

QWidget* leftInsetView(const QLineEdit* field) {
    return field ? field->findChild<QWidget*>(kInsetName, Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace quillbay
