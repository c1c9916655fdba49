/*
 * Draws the table's cells as plain text and makes a NodeTextField when the view asks for an
 * editor, both placed by the same header rectangles so that text and field coincide.
 * createEditor() ties the field to a person and a column. From then on signals drive the work: the
 * end of editing writes the text through the model and is then announced, and the choice bar's
 * arrows ask for a move of focus. The header rectangles must be set before cells are measured or
 * placed.
 */
#include "ui/nodes/PersonFieldDelegate.h"

#include "support/Log.h"
#include "ui/nodes/ChoiceBar.h"
#include "ui/nodes/NodeTextField.h"
#include "ui/nodes/PersonTableModel.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QtMath>

namespace quillbay {
namespace {

const QPalette& fieldPalette() {
    static const QPalette palette = [] {
        QPalette p;
        p.setColor(QPalette::Base, Qt::transparent);
        return p;
    }();
    return palette;
}

Qt::InputMethodHints hintsFor(KeyboardType keyboard) {
    // No spell checking, capitalisation or correction in any node field; digits for the pad.
    Qt::InputMethodHints hints = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    if (keyboard == KeyboardType::NumberPad)
        hints |= Qt::ImhDigitsOnly;
    return hints;
}

// The room QLineEdit leaves left and right of its text.
constexpr int kTextMargin = 2;

} // namespace

PersonFieldDelegate::PersonFieldDelegate(PersonTableModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

// Column 0 starts at 0 whatever its header rectangle says, and so does a column with no rectangle.
int PersonFieldDelegate::columnStart(int column) const {
    if (column <= 0 || column >= static_cast<int>(headerRects_.size()))
        return 0;
    return qRound(headerRects_[std::size_t(column)].x);
}

QRect PersonFieldDelegate::fieldRect(const QRect& cellRect, int column) const {
    const HeaderRect frame = fieldFrameForColumn(headerRects_, std::size_t(column));
    // Rounds both edges in row coordinates and takes the width from them, so the right edge does
    // not drift: x 44.4 and width 80.3 give left 44, right 125 (from 124.7) and width 81, where
    // rounding the width alone would end at 124. Taking off columnStart(), say 40, leaves the
    // field 4 from its cell's left edge.
    const int left = qRound(frame.x);
    const int width = qRound(frame.x + frame.width) - left;
    return QRect(cellRect.left() + left - columnStart(column), cellRect.top() + qRound(frame.y),
                 width, qRound(frame.height));
}

QWidget* PersonFieldDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const {
    if (!model_ || index.model() != model_ || index.column() >= model_->columnCount())
        return nullptr;
    const int column = index.column();
    const PromptType& description = model_->columns()[std::size_t(column)];
    auto* field = new NodeTextField(parent);
    field->setObjectName(QStringLiteral("textField%1").arg(column));
    field->setTag(column);
    field->setColumn(description);
    field->setPerson(model_->personAt(index.row()));
    field->setFrame(false);
    field->setPalette(fieldPalette());
    field->setFont(NodeTextField::fieldFont());
    field->setPlaceholderText(index.data(PersonTableModel::PlaceholderRole).toString());
    field->setToolTip(index.data(Qt::ToolTipRole).toString());

    Choices choices;
    if (const OrvoCustomHeading* heading = headingOfColumn(description)) {
        field->setInputMethodHints(
            hintsFor(keyboardTypeForCustomHeadingType(heading->responseType)));
        choices = choicesForCustomHeadingType(heading->responseType);
    } else {
        // Without a heading the column holds an int; std::get would throw on a heading, so the
        // test above must come first.
        const int type = std::get<int>(description);
        field->setInputMethodHints(hintsFor(keyboardTypeForPersonDataInputCellFieldType(type)));
        choices = choicesForPersonDataInputCellFieldType(type);
    }
    // Captures the choices by value, since they are local and the field keeps the factory beyond
    // this call.
    field->setInputAccessoryFactory(
        [this, field, choices] { return makeChoiceBar(field, choices); });

    // Qt declares createEditor() const, but emitting signals needs a non-const delegate. As the
    // connections' context it also ends them when it is destroyed.
    auto* self = const_cast<PersonFieldDelegate*>(this);
    connect(field, &NodeTextField::didEndEditing, self,
            [self, field] { self->fieldDidEndEditing(field); });
    connect(field, &NodeTextField::shouldReturn, self,
            [self, field] { emit self->returnPressed(field); });
    return field;
}

void PersonFieldDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* field = qobject_cast<NodeTextField*>(editor);
    // What is being typed is the field's until its editing ends.
    if (!field || field->isEditing())
        return;
    field->setText(index.data(Qt::EditRole).toString());
    // QLineEdit leaves the cursor after the text it is given; going back to 0 shows the start of a
    // long text, not its tail.
    field->setCursorPosition(0);
}

// Goes by the person and column kept in the field and ignores the model and index passed in, so
// fieldDidEndEditing() can hand over an empty index. Without a person, or once the model is
// destroyed, nothing is written.
void PersonFieldDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                       const QModelIndex&) const {
    auto* field = qobject_cast<NodeTextField*>(editor);
    if (field && field->person() && model_)
        model_->setText(*field->person(), field->column(), field->text());
}

// The write must precede the signal, because the view answers editingEnded by closing the field.
void PersonFieldDelegate::fieldDidEndEditing(NodeTextField* field) {
    setModelData(field, model_, QModelIndex());
    emit editingEnded(field);
}

void PersonFieldDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const {
    editor->setGeometry(fieldRect(option.rect, index.column()));
}

// Steps past QStyledItemDelegate's own filter, which would commit or close the editor on Tab,
// Enter, Escape or loss of focus. QObject's returns false, so the event goes on to the field.
bool PersonFieldDelegate::eventFilter(QObject* object, QEvent* event) {
    return QObject::eventFilter(object, event);
}

void PersonFieldDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // A cell being edited shows its field only.
    if (auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        if (view->indexWidget(index))
            return;
    QString text = index.data(Qt::DisplayRole).toString();
    QPalette::ColorGroup group =
        (index.flags() & Qt::ItemIsEditable) ? QPalette::Active : QPalette::Disabled;
    QPalette::ColorRole role = QPalette::Text;
    if (text.isEmpty()) {
        text = index.data(PersonTableModel::PlaceholderRole).toString();
        role = QPalette::PlaceholderText;
    }
    if (text.isEmpty())
        return;
    const QRect field = fieldRect(option.rect, index.column());
    painter->save();
    painter->setClipRect(field);
    painter->setFont(NodeTextField::fieldFont());
    painter->setPen(option.palette.color(group, role));
    painter->drawText(field.adjusted(kTextMargin, 0, -kTextMargin, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

QSize PersonFieldDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int column = index.column();
    const int next = column + 1 < static_cast<int>(headerRects_.size())
                         ? columnStart(column + 1)
                         : (headerRects_.empty() ? 0 : qCeil(headerRects_.back().right()));
    return QSize(next - columnStart(column), qRound(kFieldHeight));
}

int PersonFieldDelegate::choiceBarWidth(const NodeTextField* field) const {
    return headerRects_.empty() ? field->width() : qCeil(headerRects_.back().right());
}

ChoiceBar* PersonFieldDelegate::makeChoiceBar(NodeTextField* field, const Choices& choices) const {
    auto* bar = new ChoiceBar(choices, choiceBarWidth(field));
    auto* self = const_cast<PersonFieldDelegate*>(this);
    // A tapped choice goes into the field by its insertion rule, while the field is edited.
    connect(bar, &ChoiceBar::choiceTapped, field, [field](const QString& item) {
        if (!field->isEditing())
            return;
        const OrvoCustomHeading* heading = headingOfColumn(field->column());
        const InsertionRule rule =
            heading ? insertionRuleForCustomHeadingType(heading->responseType)
                    : insertionRuleForPersonDataInputCellFieldType(std::get<int>(field->column()));
        // Changes the field's text; the person gets it when the editing ends.
        field->setText(QString::fromStdString(
            insertChoice(rule, field->text().toStdString(), item.toStdString())));
    });
    connect(bar, &ChoiceBar::moveLeftTapped, self,
            [self, field] { emit self->moveRequested(field, moveLeftTarget(field->tag())); });
    connect(bar, &ChoiceBar::moveRightTapped, self, [self, field] { self->moveRight(field); });
    return bar;
}

void PersonFieldDelegate::moveRight(NodeTextField* field) {
    const int column = field->tag();
    const PromptTypes columns = model_ ? model_->columns() : PromptTypes{};
    log().info("MoveRight");
    log().info("Starting at tag: {}", column);
    const int target = moveRightTarget(column, static_cast<int>(columns.size()));
    // This loop only logs: the target was settled above and no branch changes it. Starting at
    // column 1, with a standard column 0 and a heading at 1, it logs the standard tag, then active
    // tag 1, heading 1 and the target.
    for (int i = 0; i <= column && i < static_cast<int>(columns.size()); ++i) {
        if (headingOfColumn(columns[std::size_t(i)])) {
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
    emit moveRequested(field, target);
}

} // namespace quillbay
