#pragma once

#include "model/OrvoPerson.h"
#include "nodes/NodeFields.h"

#include "ui/platform/TextField.h"

#include <QPointer>

#include <functional>

namespace quillbay {

// A field of the node entry table, reporting its editing as every TextField does.
//
// Each field knows its column (its tag, the column's index, and the column's description) and
// the person it was made for, so that its end of editing writes into that person even when its
// row has been given another one meanwhile.
//
// While it is being edited its choice bar (input accessory) is shown by the InputAccessoryDock;
// the bar is made on first use by the factory and belongs to the field.
class NodeTextField : public TextField {
    Q_OBJECT
public:
    explicit NodeTextField(QWidget* parent = nullptr);
    ~NodeTextField() override;

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const PromptType& column() const { return column_; }
    void setColumn(PromptType column) { column_ = std::move(column); }
    const OrvoPersonPtr& person() const { return person_; }
    void setPerson(OrvoPersonPtr person) { person_ = std::move(person); }

    void setInputAccessoryFactory(std::function<QWidget*()> factory);
    // The choice bar, made at the first call (nullptr without a factory).
    QWidget* inputAccessoryView();
    // The choice bar if it has been made.
    QWidget* madeInputAccessoryView() const { return accessory_; }

    // Courier New bold 16, or Liberation Mono where Courier New is not installed.
    static QFont fieldFont();

private:
    int tag_ = 0;
    PromptType column_ = 0;
    OrvoPersonPtr person_;
    std::function<QWidget*()> accessoryFactory_;
    QPointer<QWidget> accessory_;
};

} // namespace quillbay
