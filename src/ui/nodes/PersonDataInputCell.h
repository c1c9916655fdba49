#pragma once

#include "model/OrvoPerson.h"
#include "nodes/NodeFields.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace quillbay {

class ChoiceBar;
class NodeTextField;
class PersonDataInputCell;

// What an entry screen is told by its rows: Return in a field, and every end of editing, after
// the row wrote the field into its person.
class PersonDataInputCellDelegate {
public:
    virtual ~PersonDataInputCellDelegate() = default;
    virtual bool textFieldShouldReturn(PersonDataInputCell* cell, NodeTextField* field) = 0;
    virtual void textFieldDidEndEditing(PersonDataInputCell* cell, NodeTextField* field) = 0;
};

// One row of the node entry table: one field per column of the step, placed under the column
// titles, filled from the person. Every layout pass discards the fields and builds new ones from
// the columns and the person, so the person, never a field, is the record of what was entered.
// Each field's choice bar puts quick choices into the focused field and moves the focus between
// columns; every end of editing writes the field back into its person before the screen hears
// of it.
class PersonDataInputCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSeparatorX = 12;
    static constexpr int kSeparatorWidth = 1000;

    explicit PersonDataInputCell(const QString& reuseIdentifier, QWidget* parent = nullptr);
    ~PersonDataInputCell() override;

    QString reuseIdentifier() const { return reuseIdentifier_; }

    // Setters store the value and request a layout pass; the fields follow at that pass.
    void setPerson(OrvoPersonPtr person);
    const OrvoPersonPtr& person() const { return person_; }
    void setPromptTypes(PromptTypes promptTypes);
    const PromptTypes& promptTypes() const { return promptTypes_; }
    // With at least one rectangle, the content area reaches from 0 to the last one's right edge.
    void setHeaderRects(HeaderRects headerRects);
    const HeaderRects& headerRects() const { return headerRects_; }
    // The row's index in the table; the row number shows it counted from 1.
    void setIndexPath(int row);
    int indexPath() const { return row_; }
    void setTextFieldDelegate(PersonDataInputCellDelegate* delegate) { delegate_ = delegate; }
    // True from creation; false makes the standard fields disabled at the next layout pass.
    void setFieldsEnabled(bool enabled);
    bool fieldsEnabled() const { return fieldsEnabled_; }

    // Layout: setNeedsLayout() asks for a pass on the next turn of the event loop;
    // layoutIfNeeded() runs a pending one now; layoutSubviews() runs one.
    void setNeedsLayout();
    void layoutIfNeeded();
    void layoutSubviews();
    void clearContentViewTextFields();

    QWidget* contentView() const { return contentView_; }
    QList<NodeTextField*> textFields() const;
    NodeTextField* textFieldOfType(int column) const;
    NodeTextField* activeTextField() const;
    QWidget* footerView() const { return footerView_; }

    // Focus movement: to a column's field (refused by the row number), and one column left or
    // right of the focused field, without wrap-around.
    void selectFieldOfType(int column);
    void moveLeft();
    void moveRight();
    // Puts a tapped choice item into the focused field by the field's insertion rule.
    void keyboardAccessoryButtonTap(const QString& item);

    // The choice bars, as wide as the row.
    ChoiceBar* accessoryViewForPersonDataInputCellFieldType(int type);
    ChoiceBar* accessoryViewForCustomHeadingType(int responseType);

    // Courier New bold 16, or Liberation Mono where Courier New is not installed.
    static QFont fieldFont();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    NodeTextField* makeField(int column);
    ChoiceBar* connectBar(ChoiceBar* bar);
    void fieldDidEndEditing(NodeTextField* field);
    void fieldShouldReturn(NodeTextField* field);
    int barWidth() const;

    QString reuseIdentifier_;
    OrvoPersonPtr person_;
    PromptTypes promptTypes_;
    HeaderRects headerRects_;
    int row_ = 0;
    PersonDataInputCellDelegate* delegate_ = nullptr;
    bool fieldsEnabled_ = true;
    bool needsLayout_ = false;
    bool layoutPosted_ = false;
    QWidget* contentView_;
    QWidget* footerView_ = nullptr;
    QList<QPointer<NodeTextField>> textFields_;
};

} // namespace quillbay
