/*
 * Runs one step of entering people in a table, one person per row and one prompt per column, and
 * leads to the next step or to the survey. refresh loads the columns and people into the model and
 * gives the same column rectangles to the title strip and the table, so that both line up. Fields
 * work on the shared OrvoPerson objects, and the end of each edit saves that person. Leaving the
 * screen, going on and committing pending input therefore end the editing first. On the last step
 * the questions are loaded or generated before the survey screen opens.
 */
#include "ui/nodes/NodeEntryViewController.h"

#include "controller/DataController.h"
#include "support/Log.h"
#include "ui/nodes/InputAccessoryDock.h"
#include "ui/nodes/NodeTextField.h"
#include "ui/nodes/PersonFieldDelegate.h"
#include "ui/nodes/PersonTableModel.h"
#include "ui/nodes/PersonTableView.h"
#include "ui/nodes/SurveyScreen.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/BarButtonItem.h"
#include "ui/platform/FindFirstResponder.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/NavigationItem.h"
#include "ui/platform/ProgressOverlay.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quillbay {
namespace {

// The strip of column titles above the rows: one flat colour and, at y 45, a separator of three
// one-point lines (grey, white, grey).
class ColumnTitleStrip : public QWidget {
public:
    static constexpr int kSeparatorY = 45;

    explicit ColumnTitleStrip(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("titleStrip"));
        setFixedHeight(NodeEntryViewController::kHeaderHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xe4, 0xea, 0xf1));
        painter.fillRect(QRect(0, kSeparatorY, width(), 1), QColor(0xa0, 0xa0, 0xa0));
        painter.fillRect(QRect(0, kSeparatorY + 1, width(), 1), Qt::white);
        painter.fillRect(QRect(0, kSeparatorY + 2, width(), 1), QColor(0xa0, 0xa0, 0xa0));
    }
};

DataController& controller() {
    return DataController::sharedDataController();
}

// Without a current survey the result is empty, and a person created with it belongs to no survey
// yet.
OptionalText currentSurveyID() {
    auto survey = controller().survey();
    return survey ? survey->_id : std::nullopt;
}

} // namespace

NodeEntryViewController::NodeEntryViewController(QWidget* parent) : ViewController(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    strip_ = new ColumnTitleStrip(this);
    table_ = new PersonTableView(this);
    model_ = table_->personModel();
    // A child of the strip outside any layout, so resizeEvent has to adjust its width by hand.
    promptLine_ = new QLabel(strip_);
    promptLine_->setObjectName(QStringLiteral("columnPromptLabel"));
    promptLine_->setTextFormat(Qt::PlainText);
    promptLine_->setGeometry(kPromptLineX, kPromptLineY, kPromptLineWidth, kPromptLineHeight);
    QFont promptFont = NodeTextField::fieldFont();
    promptFont.setPixelSize(kPromptLineHeight - 3);
    promptLine_->setFont(promptFont);
    promptLine_->hide();
    layout->addWidget(strip_);
    layout->addWidget(table_, 1);
    PersonFieldDelegate* fields = table_->fieldDelegate();
    connect(fields, &PersonFieldDelegate::returnPressed, this,
            &NodeEntryViewController::textFieldShouldReturn);
    connect(fields, &PersonFieldDelegate::editingEnded, this,
            &NodeEntryViewController::textFieldDidEndEditing);
    connect(fields, &PersonFieldDelegate::moveRequested, this,
            &NodeEntryViewController::moveToColumn);
    // The signal covers the whole application, so the prompt also disappears when the focus goes
    // to something outside the table.
    connect(qApp, &QApplication::focusChanged, this,
            &NodeEntryViewController::showPromptOfFocusedColumn);
    connect(InputAccessoryDock::instance(), &InputAccessoryDock::accessoryFrameChanged, this,
            &NodeEntryViewController::accessoryFrameChanged);
}

NodeEntryViewController::~NodeEntryViewController() {
    // The table and its fields go after this object's own parts (with the widget's children):
    // neither they nor the dock hiding their bars may report to it any more.
    disconnect(InputAccessoryDock::instance(), nullptr, this, nullptr);
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(table_->fieldDelegate(), nullptr, this, nullptr);
}

// Only stores the columns; titles, model and table keep the former ones until refresh runs.
void NodeEntryViewController::setPromptTypes(PromptTypes promptTypes) {
    promptTypes_ = std::move(promptTypes);
}

// Columns grow with the screen but do not shrink below their design: twice the design width gives
// 2, half of it still gives 1.
qreal NodeEntryViewController::widthFactor() const {
    return std::max(qreal(1), qreal(width()) / kDesignWidth);
}

void NodeEntryViewController::setUpHeaderRects() {
    // Starts from the design rectangles each time, so repeated resizing does not multiply the
    // factors. Only the horizontal values are scaled: at factor 1.5 a column at x 100 with width
    // 200 moves to 150 with width 300.
    headerRects_ = headerRectsForColumnCount(promptTypes_.size());
    const qreal factor = widthFactor();
    for (HeaderRect& r : headerRects_) {
        r.x *= factor;
        r.width *= factor;
    }
}

void NodeEntryViewController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    promptLine_->resize(width() - 2 * kPromptLineX, kPromptLineHeight);
    showPromptOfFocusedColumn();
    // No rectangles means that refresh has not run yet. Otherwise the last column's right edge is
    // compared with the one the present width would give; a change of height alone, or a width
    // still below the design's, leaves it as it was and spares the rebuild.
    if (headerRects_.empty() ||
        qFuzzyCompare(headerRects_.back().right(),
                      headerRectsForColumnCount(promptTypes_.size()).back().right() *
                          widthFactor()))
        return;
    setUpHeaderRects();
    buildTitleStrip();
    table_->setHeaderRects(headerRects_);
}

void NodeEntryViewController::viewDidLoad() {
    // Created without a title, since refresh below chooses it by whether this is the last step.
    nextButton_ = new BarButtonItem(QString(), BarButtonItem::Style::Done, this);
    nextButton_->setObjectName(QStringLiteral("nextBarButton"));
    connect(nextButton_, &BarButtonItem::triggered, this, &NodeEntryViewController::next);
    navigationItem()->setRightBarButtonItem(nextButton_);
    refresh();
}

void NodeEntryViewController::refresh() {
    setTitle(screenTitle());
    if (nextButton_)
        nextButton_->setTitle(isLastStep() ? tr("Done") : tr("Next"));
    // The rectangles come first, because the title strip and the table are both laid out from
    // them.
    setUpHeaderRects();
    buildTitleStrip();
    model_->setColumns(promptTypes_);
    model_->setPeople(controller().people());
    table_->setHeaderRects(headerRects_);
}

void NodeEntryViewController::buildTitleStrip() {
    // The labels are made anew in column order, so a label's index in labels_ is its column
    // number; eventFilter depends on this.
    qDeleteAll(labels_);
    labels_.clear();
    for (std::size_t i = 0; i < promptTypes_.size() && i < headerRects_.size(); ++i) {
        auto* label = new QLabel(strip_);
        label->setObjectName(QStringLiteral("columnTitleLabel%1").arg(i));
        // A question set's titles are shown as it gives them, never read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(columnTitle(promptTypes_[i]));
        label->setFont(NodeTextField::fieldFont());
        if (const OrvoCustomHeading* heading = headingOfColumn(promptTypes_[i]))
            label->setToolTip(QStringLiteral("%1\n%2").arg(
                label->text(), QString::fromStdString(heading->responsePrompt.value_or(""))));
        const HeaderRect& r = headerRects_[i];
        // Both edges are rounded and the width is their difference, so neighbours meet without a
        // gap. A column at 10.4 with width 20.3 runs from 10 to 31, and the next one, starting at
        // 30.7, begins at 31; rounding the width itself would give 20 and end at 30.
        const int left = qRound(r.x);
        label->setGeometry(left, qRound(r.y), qRound(r.x + r.width) - left, qRound(r.height));
        label->installEventFilter(this);
        label->show();
        labels_.append(label);
    }
    // The columns may have changed while a field kept the focus, so its prompt is looked up again.
    showPromptOfFocusedColumn();
}

void NodeEntryViewController::showPromptOfFocusedColumn() {
    // The prompt of a heading whose field holds the focus, whole, under the column titles: the
    // field's own placeholder is cut at the column's width.
    QString prompt;
    auto* field = qobject_cast<NodeTextField*>(QApplication::focusWidget());
    if (field && table_->isAncestorOf(field)) {
        // The field's tag is its column number; the range test covers a field whose column is no
        // longer among the prompts.
        const int column = field->tag();
        if (column >= 0 && std::size_t(column) < promptTypes_.size())
            if (const OrvoCustomHeading* heading = headingOfColumn(promptTypes_[column]))
                prompt = QString::fromStdString(heading->responsePrompt.value_or(""));
    }
    const QFontMetrics metrics(promptLine_->font());
    promptLine_->setText(metrics.elidedText(prompt, Qt::ElideRight, promptLine_->width()));
    // The tooltip keeps the whole prompt when the line above had to cut it.
    promptLine_->setToolTip(prompt);
    promptLine_->setVisible(!prompt.isEmpty());
}

bool NodeEntryViewController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        // Anything that is not one of the title labels gives index -1 and goes on to the base
        // class, as does a release of another mouse button.
        const qsizetype column = labels_.indexOf(qobject_cast<QLabel*>(watched));
        if (column >= 0 && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            selectedColumn(int(column));
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}

void NodeEntryViewController::selectedColumn(int column) {
    // A tapped title opens its column in the first row, and does nothing while that row is out of
    // view.
    if (table_->isRowVisible(0))
        table_->editCell(0, column);
}

void NodeEntryViewController::moveToColumn(NodeTextField* field, int column) {
    const int row = model_->rowOf(field->person().get());
    if (row >= 0)
        table_->editCell(row, column);
}

void NodeEntryViewController::viewDidAppear(bool) {
    auto people = controller().people();
    // An empty list gets one blank person, so that there is a row to type in. It is added before
    // the comparison below, which then sees the new size.
    if (people->empty())
        people->push_back(OrvoPerson::initWithSurveyID(currentSurveyID()));
    // Another list, or people another step added: the rows are read anew. Changed fields show
    // as they are painted.
    if (model_->people() != people || model_->rowCount() != static_cast<int>(people->size()))
        model_->setPeople(people);
}

void NodeEntryViewController::viewWillDisappear(bool) {
    // A field still being edited (the back button takes no focus) is written and saved first.
    endEditing(this);
}

void NodeEntryViewController::commitPendingInput() {
    endEditing(this);
}

void NodeEntryViewController::textFieldShouldReturn(NodeTextField* field) {
    const int row = model_->rowOf(field->person().get());
    if (row < 0)
        return;
    // Return moves down within the same column and adds a row at the end: with three rows, Return
    // in row index 2 gives next 3, which equals the row count, so a person with position 3 is
    // appended and opened.
    const int next = row + 1;
    if (next == model_->rowCount()) {
        auto person = OrvoPerson::initWithSurveyID(currentSurveyID());
        person->position = next;
        model_->appendPerson(std::move(person));
    }
    table_->scrollToRowAtBottom(next);
    table_->editCell(next, field->tag());
}

void NodeEntryViewController::textFieldDidEndEditing(NodeTextField* field) {
    const OrvoPersonPtr person = field->person();
    if (!person)
        return;
    log().info("Saving: {}", person->fullName());
    // A person no longer in the table has no row here, and the message then uses the person's own
    // position. Both count from 0, so row 4 is reported as row 5.
    const int row = model_->rowOf(person.get());
    if (controller().database().savePerson(*person))
        return;
    // Shown after the end of editing that caused it has been handled, never during it.
    const QString message = tr("Failed to save: %1 %2")
                                .arg(QString::fromStdString(person->fullName()),
                                     tr("(row %1)").arg(row >= 0 ? row + 1 : person->position + 1));
    // Bound to the application and holding only the text, so the message still appears when this
    // screen is gone by then. It also takes down an overlay started in the meantime, for instance
    // when next ended the edit and went on to generate the survey.
    QTimer::singleShot(0, qApp, [message] {
        AlertView::show(tr("Error Saving Responses"), message, tr("OK"));
        ProgressOverlay::dismiss();
    });
}

void NodeEntryViewController::next() {
    // The focused field is written into its person and saved before anything else.
    endEditing(this);
    prepareNext();
    if (!isLastStep()) {
        if (NavigationController* nav = navigationController())
            nav->pushViewController(makeNextStep(), true);
        return;
    }
    generateSurvey();
}

void NodeEntryViewController::generateSurvey() {
    ProgressOverlay::run(window(), tr("Generating Survey..."), this, [this] {
        DataController& dc = controller();
        // Comes before the questions are loaded or generated, so that the steps after it work on
        // the people who remain.
        dc.removeInvalidPeople();
        switch (dc.loadQuestions()) {
        case DataController::Loaded::Some:
            dc.ensurePeopleQuestions();
            break;
        case DataController::Loaded::None:
            dc.generateQuestions();
            break;
        case DataController::Loaded::Failed:
            // Questions may be stored: generating them again would ask everything twice.
            ProgressOverlay::dismiss();
            AlertView::show(tr("Error Loading Survey"),
                            tr("The questions of this survey could not be read from the "
                               "database. Nothing was changed; try again."),
                            tr("OK"));
            return;
        }
        // Every question in one transaction: one commit for the whole survey.
        if (!dc.database().saveQuestions(*dc.questions()))
            log().error("Not every generated question could be stored; the survey screen stores "
                        "each one again when it is left");
        // A failed save does not stop the way to the survey: the questions remain in the
        // controller, and the screen opens with them.
        ProgressOverlay::dismiss();
        const SurveyScreenFactory& makeSurveyScreen = surveyScreenFactory();
        // An empty factory ends the process here, with the overlay already gone and this screen
        // still showing.
        if (!makeSurveyScreen) {
            log().error("No survey screen to open after the generation");
            return;
        }
        if (NavigationController* nav = navigationController())
            nav->pushViewController(makeSurveyScreen(), true);
    });
}

void NodeEntryViewController::setTableBottomInset(int inset) {
    // The table ends above the bar, so scrolling shows every row, the last one too.
    inset = qBound(0, inset, height());
    if (layout()->contentsMargins().bottom() == inset)
        return;
    layout()->setContentsMargins(0, 0, 0, inset);
    // Applies the new margin at once; otherwise the scrolling that follows in
    // accessoryFrameChanged would still measure the table's old height.
    layout()->activate();
}

void NodeEntryViewController::accessoryFrameChanged(const QRect& frame) {
    InputAccessoryDock* dock = InputAccessoryDock::instance();
    if (frame.isEmpty()) {
        // Moving the focus hides one bar before showing the next: keep the inset until then.
        QTimer::singleShot(0, this, [this, dock] {
            // Tested when the timer fires, not when the bar was hidden: if another field of this
            // table shows its bar by then, the inset stays, and the table does not jump between
            // two fields.
            if (!dock->isShowing() || !table_->isAncestorOf(dock->field()))
                setTableBottomInset(0);
        });
        return;
    }
    // The dock serves the whole application, so bars of fields outside this table are ignored.
    if (!dock->field() || !table_->isAncestorOf(dock->field()))
        return;
    // The inset is the part of the screen under the bar (the screen's bottom: the table's
    // moves with the inset).
    const int screenBottom = mapTo(window(), QPoint(0, height())).y();
    // Both values are in the window's coordinates. With the screen's bottom at 768 and the bar's
    // top at 350 the inset is 418; a bar that starts below the screen gives a negative value,
    // which setTableBottomInset raises to 0.
    setTableBottomInset(screenBottom - frame.top());
    // Follows the inset, because the shortened table may have put the edited row out of view.
    if (auto* field = qobject_cast<NodeTextField*>(dock->field()))
        table_->scrollToRowVisible(model_->rowOf(field->person().get()));
}

} // namespace quillbay
