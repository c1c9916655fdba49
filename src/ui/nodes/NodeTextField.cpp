#include "ui/nodes/NodeTextField.h"

#include "ui/nodes/InputAccessoryDock.h"

#include <QFontDatabase>

namespace quillbay {

NodeTextField::NodeTextField(QWidget* parent) : TextField(parent) {
    // Connected first, so the bar is in place before anyone else hears of the editing.
    connect(this, &TextField::didBeginEditing, this, [this] {
        if (QWidget* bar = inputAccessoryView())
            InputAccessoryDock::instance()->show(this, bar);
    });
    connect(this, &TextField::didEndEditing, this,
            [this] { InputAccessoryDock::instance()->hide(this); });
}

NodeTextField::~NodeTextField() {
    InputAccessoryDock::instance()->hide(this);
    delete accessory_; // lives in the window while shown, but belongs to the field
}

void NodeTextField::setInputAccessoryFactory(std::function<QWidget*()> factory) {
    accessoryFactory_ = std::move(factory);
}

QWidget* NodeTextField::inputAccessoryView() {
    if (!accessory_ && accessoryFactory_)
        accessory_ = accessoryFactory_();
    return accessory_;
}

QFont NodeTextField::fieldFont() {
    static const QFont font = [] {
        const QString family = QFontDatabase::hasFamily(QStringLiteral("Courier New"))
                                   ? QStringLiteral("Courier New")
                                   : QStringLiteral("Liberation Mono");
        QFont f(family);
        f.setPixelSize(16);
        f.setBold(true);
        return f;
    }();
    return font;
}

} // namespace quillbay
