#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QMap>
#include <QString>

namespace quillbay {

class PersonDataInputCell;
class PersonTableView;

// What the table asks of its screen: the number of rows and the row view of one row (made new
// or taken from dequeueReusableCell()).
class PersonTableDataSource {
public:
    virtual ~PersonTableDataSource() = default;
    virtual int numberOfRows(PersonTableView* table) = 0;
    virtual PersonDataInputCell* cellForRow(PersonTableView* table, int row) = 0;
};

// A one-section table of entry rows of equal height that makes row views only for the rows on
// screen and reuses the ones that scroll away, so a step with hundreds of people opens as fast
// as one with a screenful. The row holding the input focus is never taken for reuse while it
// has it. A bottom inset keeps the rows clear of a choice bar docked over the table's bottom.
class PersonTableView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 45;

    explicit PersonTableView(QWidget* parent = nullptr);

    void setDataSource(PersonTableDataSource* dataSource) { dataSource_ = dataSource; }
    int numberOfRows() const { return rows_; }

    // A row view that scrolled away, ready for another row; nullptr when there is none.
    PersonDataInputCell* dequeueReusableCell(const QString& identifier);
    // Asks the data source again for the number of rows and every row view on screen.
    void reloadData();
    // A row was added to the data source at that index.
    void insertRow(int row);
    // The row view of the row when it is on screen (or holds the focus), else nullptr.
    PersonDataInputCell* cellForRow(int row) const;
    QList<PersonDataInputCell*> visibleCells() const { return visible_.values(); }

    // Scrolls so that the row stands at the bottom of the view (as far as the rows allow).
    void scrollToRowAtBottom(int row);
    // Scrolls as little as needed to show the whole row.
    void scrollToRowVisible(int row);
    void setBottomInset(int inset);
    int bottomInset() const { return bottomInset_; }
    // The height of the view that the rows can be seen in, above the bottom inset.
    int visibleHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBars();
    void layoutRows();
    void enqueue(PersonDataInputCell* cell);

    PersonTableDataSource* dataSource_ = nullptr;
    int rows_ = 0;
    int bottomInset_ = 0;
    QMap<int, PersonDataInputCell*> visible_;
    QList<PersonDataInputCell*> reusable_;
};

} // namespace quillbay
