#pragma once

#include "ui/answering/PersonView.h"
#include "ui/platform/ViewController.h"

#include <QList>

#include <string>
#include <vector>

namespace quillbay {

// The person board: one tile per person of the shared controller's people, at the places the
// "LayoutCoordinates" resource gives (entry i for person i; (0, 0) for a missing or malformed
// entry), over a patterned background. It passes every report of every tile on as selectedPerson /
// deselectedPerson. The tiles are the PersonView children of the board, in the order they were
// added.
//
// The board is a fixed design: its tiles' places are on a canvas of kDesignWidth by kDesignHeight
// points (the part of the 1024x768 screen above the question). That canvas is scaled by one
// factor, the largest at which it fits the board, and centred, so the tiles keep their
// proportions and their taps follow them.
class PersonSelectionViewController : public ViewController {
    Q_OBJECT
public:
    static constexpr int kDesignWidth = 1024;
    static constexpr int kDesignHeight = 560;

    explicit PersonSelectionViewController(QWidget* parent = nullptr);

    // The design canvas's factor and where the scaled canvas lies on the board.
    qreal scale() const { return scale_; }
    QRectF canvasRect() const;
    QSize sizeHint() const override { return {kDesignWidth, kDesignHeight}; }

    // The tiles in board order (empty before the view is loaded).
    QList<PersonView*> tiles() const;

    // Deselects every tile (each change reported).
    void deselectAllPeople();
    // Deselects every tile, then selects those whose person is in the list (each change
    // reported). By identifier text, or by the people's identifiers; an empty text matches none.
    void selectPeople(const std::vector<std::string>& identifiers);
    void selectPeople(const PersonList& people);

signals:
    void selectedPerson(const quillbay::OrvoPersonPtr& person);
    void deselectedPerson(const quillbay::OrvoPersonPtr& person);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTiles();

    qreal scale_ = 1;
};

} // namespace quillbay
