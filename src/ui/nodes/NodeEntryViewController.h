#pragma once

#include "nodes/NodeFields.h"
#include "ui/platform/ViewController.h"

#include <QList>
#include <QPointer>

class QLabel;

namespace quillbay {

class BarButtonItem;
class NodeTextField;
class PersonTableModel;
class PersonTableView;

// What the two node entry screens share: a table of one row per person of the current survey
// (the shared controller's people) under a strip of column titles, the Return key moving down
// (and adding a person after the last row), the person saved at every end of editing, and the
// right button going to the next step or, on the last, generating the survey's questions and
// opening the survey screen.
//
// Its parts carry object names: "titleStrip", "columnTitleLabel<i>", "tableView" and the right
// button's "nextBarButton"; "columnPromptLabel", between the titles and the separator, shows
// the whole prompt of the heading whose field holds the focus.
//
// The columns are laid out for a screen kDesignWidth points wide; a wider screen widens them all
// by one factor, so the rows fill its width.
class NodeEntryViewController : public ViewController {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 60;
    static constexpr int kPromptLineX = 6;
    static constexpr int kPromptLineY = 28;
    static constexpr int kPromptLineWidth = 1012;
    static constexpr int kPromptLineHeight = 17;
    static constexpr int kDesignWidth = 1024;

    explicit NodeEntryViewController(QWidget* parent = nullptr);
    ~NodeEntryViewController() override;

    int step() const { return step_; }
    virtual void setStep(int step) = 0;
    void setUpHeaderRects();

    // A tap on a column title: focuses that column's field in the first row, when it is shown.
    void selectedColumn(int column);
    // The right button.
    void next();

    // Return in a field: the same column of the next row, a new person after the last row.
    void textFieldShouldReturn(quillbay::NodeTextField* field);
    // Every end of editing: the field's person is saved.
    void textFieldDidEndEditing(quillbay::NodeTextField* field);

    // The field being edited ends its editing: its text goes into its person, who is saved
    // (a person typed into a new row is stored then).
    void commitPendingInput() override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    void setPromptTypes(PromptTypes promptTypes);
    const PromptTypes& promptTypes() const { return promptTypes_; }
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
    void showPromptOfFocusedColumn();
    void generateSurvey();
    void accessoryFrameChanged(const QRect& frame);
    // Keeps the table's rows clear of a choice bar docked over the screen's bottom part.
    void setTableBottomInset(int inset);
    void moveToColumn(quillbay::NodeTextField* field, int column);

    // The factor of the columns' widths for the screen's width (1 up to kDesignWidth).
    qreal widthFactor() const;

    int step_ = 1;
    PromptTypes promptTypes_;
    HeaderRects headerRects_;
    PersonTableView* table_ = nullptr;
    PersonTableModel* model_ = nullptr;
    QWidget* strip_ = nullptr;
    QList<QLabel*> labels_;
    QLabel* promptLine_ = nullptr;
    BarButtonItem* nextButton_ = nullptr;
};

} // namespace quillbay
