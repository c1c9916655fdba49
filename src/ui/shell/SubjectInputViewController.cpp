/*
 * Takes the subject's name and identifier for the current survey and leads on to node entry.
 * viewDidLoad() builds the form, viewWillAppear() fills it from the survey held by DataController,
 * and done() writes the fields back to that same object. The people are loaded behind a progress
 * overlay, and only a successful load reaches openNodeEntry(), which picks the next screen.
 */
#include "ui/shell/SubjectInputViewController.h"

#include "ui_SubjectInputViewController.h"

#include "controller/DataController.h"
#include "support/Log.h"
#include "support/Text.h"
#include "ui/nodes/PersonDataCustomInputViewController.h"
#include "ui/nodes/PersonDataInputViewController.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/BarButtonItem.h"
#include "ui/platform/FindFirstResponder.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/NavigationItem.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/platform/TextFieldInset.h"

namespace quillbay {
namespace {

// A missing text and an empty one look the same in the field.
QString toQString(const OptionalText& text) {
    return text ? QString::fromStdString(*text) : QString();
}

} // namespace

SubjectInputViewController::SubjectInputViewController(QWidget* parent)
    : ViewController(parent), ui_(std::make_unique<Ui::SubjectInputViewController>()) {
    setObjectName(QStringLiteral("SubjectInputViewController"));
}

SubjectInputViewController::~SubjectInputViewController() = default;

// The form's widgets are created by setupUi() in viewDidLoad(), so this and subjectIDTextField()
// are of use only after that.
QLineEdit* SubjectInputViewController::nameTextField() const {
    return ui_->nameTextField;
}

QLineEdit* SubjectInputViewController::subjectIDTextField() const {
    return ui_->subjectIDTextField;
}

void SubjectInputViewController::viewDidLoad() {
    ui_->setupUi(this);
    doneButton_ = new BarButtonItem(BarButtonItem::SystemItem::Done, this);
    connect(doneButton_, &BarButtonItem::triggered, this, &SubjectInputViewController::done);
    navigationItem()->setRightBarButtonItem(doneButton_);
    setTitle(tr("New Survey"));
    applyLeftInset(ui_->nameTextField);
    applyLeftInset(ui_->subjectIDTextField);
}

void SubjectInputViewController::viewWillAppear(bool) {
    // With no current survey, both fields are emptied and disabled.
    auto survey = DataController::sharedDataController().survey();
    ui_->nameTextField->setText(survey ? toQString(survey->subjectName) : QString());
    ui_->subjectIDTextField->setText(survey ? toQString(survey->subjectQDRID) : QString());
    // The subject of a started or completed survey is shown, never changed.
    const bool editable = survey && !survey->completed && !survey->started;
    ui_->nameTextField->setEnabled(editable);
    ui_->subjectIDTextField->setEnabled(editable);
}

void SubjectInputViewController::done() {
    endEditing(this);
    const std::string name = text::trim(ui_->nameTextField->text().toStdString());
    const std::string identifier = text::trim(ui_->subjectIDTextField->text().toStdString());
    // The check follows the trimming, so a field holding only blanks counts as empty. The survey
    // is not touched until both values pass.
    if (name.empty() || identifier.empty()) {
        AlertView::show(tr("Invalid Data"),
                        tr("Enter a value for both the subject name and identifier."), tr("Okay"));
        return;
    }
    auto survey = DataController::sharedDataController().survey();
    if (!survey)
        return;
    // Done also works for a survey already started: its disabled fields still hold the stored
    // texts, which are written back before node entry opens again.
    survey->subjectName = name;
    survey->subjectQDRID = identifier;
    survey->started = true;
    // The survey is captured by value, so the task saves this record even if the current survey is
    // replaced meanwhile.
    ProgressOverlay::run(window(), tr("Loading Survey..."), this, [this, survey] {
        DataController& dc = DataController::sharedDataController();
        dc.database().saveSurvey(*survey);
        const bool loaded = dc.loadPeople();
        // The overlay goes first, so that neither the alert nor the next screen appears beneath
        // it.
        ProgressOverlay::dismiss();
        if (!loaded) {
            // The people entered before may be stored: an empty list would have them entered
            // again.
            AlertView::show(tr("Error Loading Survey"),
                            tr("The people of this survey could not be read from the database. "
                               "Nothing was changed; try again."),
                            tr("OK"));
            return;
        }
        openNodeEntry();
    });
}

void SubjectInputViewController::openNodeEntry() {
    DataController& dc = DataController::sharedDataController();
    auto survey = dc.survey();
    // The standard screen is the fallback: with no survey, no question set named or a set that is
    // not found, this stays false.
    bool custom = false;
    // A survey taken with the legacy prompt list names no question set.
    if (survey && survey->question_setID) {
        auto set = dc.database().getQuestionSetWithID(survey->question_setID);
        custom = set && dc.database().questionSetHasCustomHeadings(*set);
        log().info(custom ? "Has custom headings" : "Does NOT have custom headings");
    }
    // The two screens are different classes, so one branch is cast to the shared base to give the
    // conditional a single type.
    ViewController* entry =
        custom ? static_cast<ViewController*>(new PersonDataCustomInputViewController)
               : new PersonDataInputViewController;
    // The new screen has no parent. Without a navigation controller nothing would take it, so it
    // is deleted here.
    if (NavigationController* nav = navigationController())
        nav->pushViewController(entry, true);
    else
        delete entry;
}

} // namespace quillbay
