#pragma once

#include "nodes/NodeFields.h"
#include "ui/nodes/PersonDataInputCell.h"
#include "ui/nodes/PersonTableView.h"
#include "ui/platform/ViewController.h"

#include <QList>
#include <QPointer>

class QLabel;

namespace quillbay {

class BarButtonItem;

// What the two node entry screens share: a table of one row per person of the current survey
// under a strip of column titles, the Return key moving down (and adding a person after the
// last row), the person saved at every end of editing, and the right button going to the next
// step or, on the last, generating the survey's questions and opening the survey screen.
class NodeEntryViewController : public ViewController,
                                public PersonTableDataSource,
                                public PersonDataInputCellDelegate {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 60;
    static constexpr const char* kCellIdentifier = "PersonInputCell";

    explicit NodeEntryViewController(QWidget* parent = nullptr);
    ~NodeEntryViewController() override;

    int step() const { return step_; }
    virtual void setStep(int step) = 0;
    const PromptTypes& promptTypes() const { return promptTypes_; }
    const HeaderRects& headerRects() const { return headerRects_; }
    void setUpHeaderRects();

    PersonTableView* tableView() const { return table_; }
    QWidget* titleStrip() const { return strip_; }
    QList<QLabel*> columnTitleLabels() const { return labels_; }
    BarButtonItem* nextButton() const { return nextButton_; }

    // A tap on a column title: focuses that column's field in the first row, when it is shown.
    void selectedColumn(int column);
    // The right button.
    void next();

    // The table's rows.
    int numberOfRows(PersonTableView* table) override;
    PersonDataInputCell* cellForRow(PersonTableView* table, int row) override;
    bool textFieldShouldReturn(PersonDataInputCell* cell, NodeTextField* field) override;
    void textFieldDidEndEditing(PersonDataInputCell* cell, NodeTextField* field) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void setPromptTypes(PromptTypes promptTypes);
    void setStepValue(int step) { step_ = step; }
    // Title, right button and column titles again, after a change of step once loaded.
    void refresh();

    virtual QString screenTitle() const = 0;
    virtual QString columnTitle(const PromptType& column) const = 0;
    virtual bool isLastStep() const = 0;
    virtual ViewController* makeNextStep() const = 0;
    // Called by next() after the editing ended, before it decides between the next step and
    // the generation.
    virtual void prepareNext() {}

private:
    void buildTitleStrip();
    void generateSurvey();
    void accessoryFrameChanged(const QRect& frame);

    int step_ = 1;
    PromptTypes promptTypes_;
    HeaderRects headerRects_;
    PersonTableView* table_ = nullptr;
    QWidget* strip_ = nullptr;
    QList<QLabel*> labels_;
    BarButtonItem* nextButton_ = nullptr;
};

} // namespace quillbay
