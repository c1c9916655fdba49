#include "ui/nodes/NodeEntryViewController.h"

#include "controller/DataController.h"
#include "support/Log.h"
#include "ui/nodes/InputAccessoryDock.h"
#include "ui/nodes/NodeTextField.h"
#include "ui/nodes/SurveyScreen.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/BarButtonItem.h"
#include "ui/platform/FindFirstResponder.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/NavigationItem.h"
#include "ui/platform/ProgressOverlay.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace quillbay {
namespace {

// The strip of column titles above the rows: one flat colour and, at y 45, a separator of three
// one-point lines (grey, white, grey).
class ColumnTitleStrip : public QWidget {
public:
    static constexpr int kSeparatorY = 45;
    static constexpr int kSeparatorWidth = 1024;

    explicit ColumnTitleStrip(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("titleStrip"));
        setFixedHeight(NodeEntryViewController::kHeaderHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xe4, 0xea, 0xf1));
        painter.fillRect(QRect(0, kSeparatorY, kSeparatorWidth, 1), QColor(0xa0, 0xa0, 0xa0));
        painter.fillRect(QRect(0, kSeparatorY + 1, kSeparatorWidth, 1), Qt::white);
        painter.fillRect(QRect(0, kSeparatorY + 2, kSeparatorWidth, 1), QColor(0xa0, 0xa0, 0xa0));
    }
};

DataController& controller() {
    return DataController::sharedDataController();
}

OptionalText currentSurveyID() {
    auto survey = controller().survey();
    return survey ? survey->_id : std::nullopt;
}

PersonDataInputCell* cellOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* cell = qobject_cast<PersonDataInputCell*>(w))
            return cell;
    return nullptr;
}

} // namespace

NodeEntryViewController::NodeEntryViewController(QWidget* parent) : ViewController(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    strip_ = new ColumnTitleStrip(this);
    table_ = new PersonTableView(this);
    table_->setDataSource(this);
    layout->addWidget(strip_);
    layout->addWidget(table_, 1);
    connect(InputAccessoryDock::instance(), &InputAccessoryDock::accessoryFrameChanged, this,
            &NodeEntryViewController::accessoryFrameChanged);
}

NodeEntryViewController::~NodeEntryViewController() {
    // The rows go after this object's own parts (with the widget's children): neither they nor
    // the dock hiding their bars may report to it any more.
    disconnect(InputAccessoryDock::instance(), nullptr, this, nullptr);
    table_->setDataSource(nullptr);
    for (PersonDataInputCell* cell : table_->findChildren<PersonDataInputCell*>())
        cell->setTextFieldDelegate(nullptr);
}

void NodeEntryViewController::setPromptTypes(PromptTypes promptTypes) {
    promptTypes_ = std::move(promptTypes);
}

void NodeEntryViewController::setUpHeaderRects() {
    headerRects_ = headerRectsForColumnCount(promptTypes_.size());
}

void NodeEntryViewController::viewDidLoad() {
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
    setUpHeaderRects();
    buildTitleStrip();
    table_->reloadData();
}

void NodeEntryViewController::buildTitleStrip() {
    qDeleteAll(labels_);
    labels_.clear();
    for (std::size_t i = 0; i < promptTypes_.size() && i < headerRects_.size(); ++i) {
        auto* label = new QLabel(columnTitle(promptTypes_[i]), strip_);
        label->setObjectName(QStringLiteral("columnTitleLabel%1").arg(i));
        label->setFont(PersonDataInputCell::fieldFont());
        const HeaderRect& r = headerRects_[i];
        const int left = qRound(r.x);
        label->setGeometry(left, qRound(r.y), qRound(r.x + r.width) - left, qRound(r.height));
        label->installEventFilter(this);
        label->show();
        labels_.append(label);
    }
}

bool NodeEntryViewController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const qsizetype column = labels_.indexOf(qobject_cast<QLabel*>(watched));
        if (column >= 0 && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            selectedColumn(int(column));
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}

void NodeEntryViewController::selectedColumn(int column) {
    if (PersonDataInputCell* first = table_->cellForRow(0))
        first->selectFieldOfType(column);
}

void NodeEntryViewController::viewDidAppear(bool) {
    auto people = controller().people();
    if (people->empty())
        people->push_back(OrvoPerson::initWithSurveyID(currentSurveyID()));
    table_->reloadData();
}

void NodeEntryViewController::viewWillDisappear(bool) {
    // A field still being edited (the back button takes no focus) is written and saved first.
    endEditing(this);
}

int NodeEntryViewController::numberOfRows(PersonTableView*) {
    return static_cast<int>(controller().people()->size());
}

PersonDataInputCell* NodeEntryViewController::cellForRow(PersonTableView* table, int row) {
    auto people = controller().people();
    if (row < 0 || row >= static_cast<int>(people->size()))
        return nullptr;
    const QString identifier = QString::fromLatin1(kCellIdentifier);
    PersonDataInputCell* cell = table->dequeueReusableCell(identifier);
    if (!cell) {
        cell = new PersonDataInputCell(identifier, table->viewport());
        cell->setTextFieldDelegate(this);
    }
    if (cell->promptTypes() != promptTypes_)
        cell->setPromptTypes(promptTypes_);
    if (cell->headerRects() != headerRects_)
        cell->setHeaderRects(headerRects_);
    cell->setIndexPath(row);
    if (cell->person() != (*people)[std::size_t(row)])
        cell->setPerson((*people)[std::size_t(row)]);
    return cell;
}

bool NodeEntryViewController::textFieldShouldReturn(PersonDataInputCell* cell,
                                                    NodeTextField* field) {
    const int next = cell->indexPath() + 1;
    const int column = field->tag();
    auto people = controller().people();
    if (next == static_cast<int>(people->size())) {
        auto person = OrvoPerson::initWithSurveyID(currentSurveyID());
        person->position = next;
        people->push_back(std::move(person));
        table_->insertRow(next);
    }
    table_->scrollToRowAtBottom(next);
    PersonDataInputCell* target = table_->cellForRow(next);
    if (!target)
        target = table_->cellForRow(next);
    if (target)
        target->selectFieldOfType(column);
    return true;
}

void NodeEntryViewController::textFieldDidEndEditing(PersonDataInputCell* cell,
                                                     NodeTextField* field) {
    const OrvoPersonPtr person = field->person();
    if (!person)
        return;
    log().info("Saving: {}", person->fullName());
    if (controller().database().savePerson(*person))
        return;
    // Shown after the end of editing that caused it has been handled, never during it.
    const QString message =
        tr("Failed to save: %1 %2")
            .arg(QString::fromStdString(person->fullName()),
                 tr("(row %1)").arg(cell ? cell->indexPath() + 1 : person->position + 1));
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
        dc.removeInvalidPeople();
        if (dc.loadQuestions())
            dc.ensurePeopleQuestions();
        else
            dc.generateQuestions();
        // Every question in one transaction: one commit for the whole survey.
        if (!dc.database().saveQuestions(*dc.questions()))
            log().error("Not every generated question could be stored; the survey screen stores "
                        "each one again when it is left");
        ProgressOverlay::dismiss();
        const SurveyScreenFactory& makeSurveyScreen = surveyScreenFactory();
        if (!makeSurveyScreen) {
            log().error("No survey screen to open after the generation");
            return;
        }
        if (NavigationController* nav = navigationController())
            nav->pushViewController(makeSurveyScreen(), true);
    });
}

void NodeEntryViewController::accessoryFrameChanged(const QRect& frame) {
    InputAccessoryDock* dock = InputAccessoryDock::instance();
    if (frame.isEmpty()) {
        // Moving the focus hides one bar before showing the next: keep the inset until then.
        QTimer::singleShot(0, this, [this, dock] {
            if (!dock->isShowing() || !table_->isAncestorOf(dock->field()))
                table_->setBottomInset(0);
        });
        return;
    }
    if (!dock->field() || !table_->isAncestorOf(dock->field()))
        return;
    const QWidget* viewport = table_->viewport();
    const int viewportBottom = viewport->mapTo(window(), QPoint(0, viewport->height())).y();
    table_->setBottomInset(viewportBottom - frame.top());
    if (PersonDataInputCell* cell = cellOf(dock->field()))
        table_->scrollToRowVisible(cell->indexPath());
}

} // namespace quillbay
