/*
 * Builds a row's text fields from its columns and person, and carries edits back into that person.
 * Setters only mark the row and post one event; when it arrives, layoutSubviews() ends any
 * editing, drops the old fields and has makeField() create the new ones. A field's end of editing
 * goes through fieldDidEndEditing() to its person and then to the delegate. Choice bar taps act on
 * whichever field has the focus at that moment, so they do nothing when none has it.
 */
#include "ui/nodes/PersonDataInputCell.h"

#include "support/Log.h"
#include "ui/nodes/ChoiceBar.h"
#include "ui/nodes/NodeTextField.h"
#include "ui/platform/FindFirstResponder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QPainter>
#include <QResizeEvent>
#include <QtMath>

namespace quillbay {
namespace {

// The type is registered once and kept, since each registration would return a different number
// and event() could not recognise the posted one.
QEvent::Type layoutEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QRect pixelFrame(const HeaderRect& r) {
    const int left = qRound(r.x);
    return QRect(left, qRound(r.y), qRound(r.x + r.width) - left, qRound(r.height));
}

const QPalette& fieldPalette() {
    static const QPalette palette = [] {
        QPalette p;
        p.setColor(QPalette::Base, Qt::transparent);
        return p;
    }();
    return palette;
}

// These hints guide an input method only; they do not filter what a hardware keyboard types.
Qt::InputMethodHints hintsFor(KeyboardType keyboard) {
    // No spell checking, capitalisation or correction in any node field; digits for the pad.
    Qt::InputMethodHints hints = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    if (keyboard == KeyboardType::NumberPad)
        hints |= Qt::ImhDigitsOnly;
    return hints;
}

// The grey line under a row's fields.
class SeparatorLine : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(0xbe, 0xbe, 0xbe));
    }
};

QString toQString(const OptionalText& text) {
    return text ? QString::fromStdString(*text) : QString();
}

} // namespace

PersonDataInputCell::PersonDataInputCell(const QString& reuseIdentifier, QWidget* parent)
    : QWidget(parent), reuseIdentifier_(reuseIdentifier), contentView_(new QWidget(this)) {
    setObjectName(QStringLiteral("PersonDataInputCell"));
    contentView_->setObjectName(QStringLiteral("contentView"));
    setNeedsLayout();
}

// This has to happen here, while the members still exist, because the write-back runs
// fieldDidEndEditing() on this cell. It also calls the delegate, which must therefore still be
// alive or have been reset to null.
PersonDataInputCell::~PersonDataInputCell() {
    // Editing that is still going on ends (and is written back) before the fields go.
    clearContentViewTextFields();
}

// Until the layout pass the old fields keep the previous person, so an edit in progress is still
// written to the person it was typed for.
void PersonDataInputCell::setPerson(OrvoPersonPtr person) {
    person_ = std::move(person);
    setNeedsLayout();
}

void PersonDataInputCell::setPromptTypes(PromptTypes promptTypes) {
    promptTypes_ = std::move(promptTypes);
    setNeedsLayout();
}

// The last rectangle is taken as the rightmost one. Its edge is rounded up so the last field is
// not cut off: 1012.3 gives a width of 1013.
void PersonDataInputCell::setHeaderRects(HeaderRects headerRects) {
    headerRects_ = std::move(headerRects);
    if (!headerRects_.empty())
        contentView_->setGeometry(0, 0, qCeil(headerRects_.back().right()), height());
    setNeedsLayout();
}

void PersonDataInputCell::setIndexPath(int row) {
    // An unchanged index must not cause a rebuild, which would end an edit in progress.
    if (row == row_)
        return;
    row_ = row;
    setNeedsLayout();
}

void PersonDataInputCell::setFieldsEnabled(bool enabled) {
    fieldsEnabled_ = enabled;
    setNeedsLayout();
}

// needsLayout_ says that a pass is due, layoutPosted_ that an event is already queued. Several
// setters called in a row thus share one event and one pass.
void PersonDataInputCell::setNeedsLayout() {
    needsLayout_ = true;
    if (layoutPosted_)
        return;
    layoutPosted_ = true;
    QCoreApplication::postEvent(this, new QEvent(layoutEventType()));
}

void PersonDataInputCell::layoutIfNeeded() {
    if (needsLayout_)
        layoutSubviews();
}

bool PersonDataInputCell::event(QEvent* event) {
    if (event->type() == layoutEventType()) {
        // Cleared before the pass, so that a request made during it can post a new event. If
        // layoutIfNeeded() already ran the pass, the event finds nothing due and does nothing.
        layoutPosted_ = false;
        layoutIfNeeded();
        return true;
    }
    return QWidget::event(event);
}

void PersonDataInputCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Once there are header rectangles they decide the width, and a resize changes only the
    // height.
    const int width = headerRects_.empty() ? event->size().width() : contentView_->width();
    contentView_->setGeometry(0, 0, width, event->size().height());
}

void PersonDataInputCell::layoutSubviews() {
    // Reset first, because ending an edit below may call a setter through the delegate, and that
    // request must stay pending.
    needsLayout_ = false;
    // Must come before the new fields are made: it writes the current edit into the person, from
    // whom makeField() then reads the text.
    clearContentViewTextFields();
    for (int i = 0; i < static_cast<int>(promptTypes_.size()); ++i)
        textFields_.append(makeField(i));
    // The line is made once and outlives the passes, which replace only the fields.
    if (!footerView_) {
        footerView_ = new SeparatorLine(contentView_);
        footerView_->setObjectName(QStringLiteral("footerView"));
        footerView_->setGeometry(kSeparatorX, int(kFieldHeight), kSeparatorWidth, 1);
        footerView_->show();
    }
}

void PersonDataInputCell::clearContentViewTextFields() {
    // Works on a copy with the member list already empty, so code run by an ending edit cannot
    // find the outgoing fields through textFields() or activeTextField(), and a nested call does
    // not handle them twice.
    const QList<QPointer<NodeTextField>> fields = textFields_;
    textFields_.clear();
    for (const QPointer<NodeTextField>& field : fields) {
        if (!field)
            continue;
        if (field->isEditing() || isFirstResponder(field))
            resignFirstResponder(field);
        // Checked again, since the handlers run by resigning may have deleted the field.
        if (!field)
            continue;
        field->hide();
        field->setParent(nullptr);
        field->deleteLater(); // may be inside one of its own signals
    }
}

NodeTextField* PersonDataInputCell::makeField(int column) {
    const PromptType& description = promptTypes_[static_cast<std::size_t>(column)];
    auto* field = new NodeTextField(contentView_);
    field->setObjectName(QStringLiteral("textField%1").arg(column));
    field->setTag(column);
    field->setColumn(description);
    field->setPerson(person_);
    // The frame comes from the header rectangles, which keeps the field under its column title.
    field->setGeometry(pixelFrame(fieldFrameForColumn(headerRects_, std::size_t(column))));
    field->setFrame(false);
    field->setPalette(fieldPalette());
    field->setFont(fieldFont());

    if (const OrvoCustomHeading* heading = headingOfColumn(description)) {
        const int type = heading->responseType;
        field->setPlaceholderText(toQString(heading->responsePrompt));
        if (person_)
            field->setText(toQString(valueForCustomHeading(*heading, *person_)));
        field->setInputMethodHints(hintsFor(keyboardTypeForCustomHeadingType(type)));
        // The factory runs when the field first needs its bar, so fields that are never edited do
        // not create one.
        field->setInputAccessoryFactory(
            [this, type] { return accessoryViewForCustomHeadingType(type); });
    } else {
        const int type = std::get<int>(description);
        field->setPlaceholderText(toQString(promptForPersonDataInputCellFieldType(type)));
        // The row number comes from row_ and is shown even without a person; the empty record only
        // fills the reference parameter. Other standard fields stay blank then.
        if (person_ || type == FieldTypeRowNumber) {
            static const OrvoPerson nobody;
            field->setText(toQString(valueForFieldOfType(type, person_ ? *person_ : nobody, row_)));
        }
        field->setInputMethodHints(hintsFor(keyboardTypeForPersonDataInputCellFieldType(type)));
        field->setInputAccessoryFactory(
            [this, type] { return accessoryViewForPersonDataInputCellFieldType(type); });
        // The row number stays disabled whatever fieldsEnabled_ says. Custom heading fields do not
        // pass through here and are unaffected by the flag.
        field->setEnabled(fieldsEnabled_ && type != FieldTypeRowNumber);
    }
    // Setting the text leaves the cursor at its end; moving it back shows the beginning of a text
    // too long for the field.
    field->setCursorPosition(0);
    // The field connected its own handler in its constructor, so its choice bar is hidden before
    // this write-back runs.
    connect(field, &NodeTextField::didEndEditing, this,
            [this, field] { fieldDidEndEditing(field); });
    connect(field, &NodeTextField::shouldReturn, this, [this, field] { fieldShouldReturn(field); });
    // Needed because Qt does not show a child by itself when it is added to a parent that is
    // already visible.
    field->show();
    return field;
}

QList<NodeTextField*> PersonDataInputCell::textFields() const {
    QList<NodeTextField*> fields;
    for (const QPointer<NodeTextField>& field : textFields_)
        if (field)
            fields.append(field);
    return fields;
}

// Despite the name, the argument is the column's index, as stored in the tag, and not a field
// type.
NodeTextField* PersonDataInputCell::textFieldOfType(int column) const {
    for (const QPointer<NodeTextField>& field : textFields_)
        if (field && field->tag() == column)
            return field;
    return nullptr;
}

NodeTextField* PersonDataInputCell::activeTextField() const {
    for (const QPointer<NodeTextField>& field : textFields_)
        if (field && isFirstResponder(field))
            return field;
    return nullptr;
}

void PersonDataInputCell::selectFieldOfType(int column) {
    log().info("Moving to tag: {}", column);
    // A pending pass runs first; otherwise the focus could go to a field which that pass is about
    // to discard.
    layoutIfNeeded();
    NodeTextField* field = textFieldOfType(column);
    // A disabled field (the row number) refuses the focus, which then stays where it was.
    if (!field || !field->isEnabled())
        return;
    field->setFocus(Qt::OtherFocusReason);
}

void PersonDataInputCell::moveLeft() {
    NodeTextField* active = activeTextField();
    if (!active)
        return;
    // The tag is read before the call, as the layout pass inside it may replace the active field.
    selectFieldOfType(moveLeftTarget(active->tag()));
}

void PersonDataInputCell::moveRight() {
    NodeTextField* active = activeTextField();
    const int column = active ? active->tag() : 0;
    log().info("MoveRight");
    log().info("Starting at tag: {}", column);
    if (!active)
        return;
    const int target = moveRightTarget(column, static_cast<int>(promptTypes_.size()));
    // This loop only writes log lines; the target is already settled above.
    for (int i = 0; i <= column && i < static_cast<int>(promptTypes_.size()); ++i) {
        if (headingOfColumn(promptTypes_[std::size_t(i)])) {
            log().debug("Active Tag: {}", column);
            log().debug("Custom Heading: {}", i);
            if (i == column)
                log().debug("ActiveTag: {}", target);
        } else {
            log().debug("Standard Tag");
            if (i == column)
                log().debug("Setting active tag");
        }
    }
    log().info("Move to: {}", target);
    selectFieldOfType(target);
}

// Changes the field's text only. The person receives it when the editing ends, like typed text.
void PersonDataInputCell::keyboardAccessoryButtonTap(const QString& item) {
    NodeTextField* field = activeTextField();
    if (!field)
        return;
    const OrvoCustomHeading* heading = headingOfColumn(field->column());
    const InsertionRule rule =
        heading ? insertionRuleForCustomHeadingType(heading->responseType)
                : insertionRuleForPersonDataInputCellFieldType(std::get<int>(field->column()));
    field->setText(QString::fromStdString(
        insertChoice(rule, field->text().toStdString(), item.toStdString())));
}

void PersonDataInputCell::fieldDidEndEditing(NodeTextField* field) {
    // The field's own person is used, not person_, which may already be another one. A field
    // without a person writes nothing, but the delegate is still told.
    if (const OrvoPersonPtr& person = field->person()) {
        const std::string text = field->text().toStdString();
        if (const OrvoCustomHeading* heading = headingOfColumn(field->column()))
            setValueForCustomHeading(*heading, *person, text);
        else
            setValueForFieldOfType(std::get<int>(field->column()), *person, text);
    }
    if (delegate_)
        delegate_->textFieldDidEndEditing(this, field);
}

void PersonDataInputCell::fieldShouldReturn(NodeTextField* field) {
    if (delegate_)
        delegate_->textFieldShouldReturn(this, field);
}

// Matches the content width set in setHeaderRects(). A bar receives it once, when made; new header
// rectangles lead to new fields and so to new bars.
int PersonDataInputCell::barWidth() const {
    return headerRects_.empty() ? width() : qCeil(headerRects_.back().right());
}

// The bar reports to the cell rather than to its field, so the handlers look up the focused field
// at each tap.
ChoiceBar* PersonDataInputCell::connectBar(ChoiceBar* bar) {
    connect(bar, &ChoiceBar::choiceTapped, this, &PersonDataInputCell::keyboardAccessoryButtonTap);
    connect(bar, &ChoiceBar::moveLeftTapped, this, &PersonDataInputCell::moveLeft);
    connect(bar, &ChoiceBar::moveRightTapped, this, &PersonDataInputCell::moveRight);
    return bar;
}

// Each call makes a new bar without a parent. When called through a field's factory, the field
// keeps the bar and deletes it in its destructor.
ChoiceBar* PersonDataInputCell::accessoryViewForPersonDataInputCellFieldType(int type) {
    return connectBar(new ChoiceBar(choicesForPersonDataInputCellFieldType(type), barWidth()));
}

ChoiceBar* PersonDataInputCell::accessoryViewForCustomHeadingType(int responseType) {
    return connectBar(new ChoiceBar(choicesForCustomHeadingType(responseType), barWidth()));
}

// Uses the same family, size and weight as NodeTextField::fieldFont(), so a change to one must be
// repeated in the other to keep them alike.
QFont PersonDataInputCell::fieldFont() {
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
