/*
 * Builds a board of person tiles and keeps them scaled and centred as the board changes size.
 * Loading reads the places and the people, creates a tile for each person with an identifier and
 * connects its reports to the board's signals; placeTiles() then positions them, as it does again
 * after each resize. The tiles are found through the child list, so no second list has to be kept
 * in step. Selection from outside goes through the tiles too, and is reported just like a tap.
 */
#include "ui/answering/PersonSelectionViewController.h"

#include "answering/LayoutCoordinates.h"
#include "controller/DataController.h"
#include "support/Log.h"
#include "ui/platform/Bundle.h"

#include "ui_PersonSelectionViewController.h"

#include <algorithm>
#include <cmath>

namespace quillbay {
namespace {

// Coordinates are content of the resources: keep them in a range a widget can take.
int coordinate(double v) {
    // Clamping comes first so that the rounded value fits an int: 12.5 gives 13, and 1e9 gives
    // 100000.
    return int(std::lround(std::clamp(v, -100000.0, 100000.0)));
}

} // namespace

PersonSelectionViewController::PersonSelectionViewController(QWidget* parent)
    : ViewController(parent) {
    // The local struct only holds pointers; the widgets belong to this view and outlive it.
    Ui::PersonSelectionViewController ui;
    ui.setupUi(this);
}

void PersonSelectionViewController::viewDidLoad() {
    QPalette pal = palette();
    pal.setBrush(QPalette::Window,
                 QBrush(Bundle::image(QStringLiteral("PersonSelectionBackground.png"))));
    setPalette(pal);
    setAutoFillBackground(true);

    const QString path = Bundle::layoutCoordinates();
    const std::vector<LayoutPoint> points = readLayoutCoordinatesFile(path.toStdString());
    const auto people = DataController::sharedDataController().people();
    if (points.size() < people->size())
        log().warn("LayoutCoordinates has {} places for {} people; the others lie at 0,0",
                   points.size(), people->size());
    std::size_t place = 0;
    for (const OrvoPersonPtr& person : *people) {
        // A person the store never took (every save failed) has no identity an answer could
        // name: a tile for them would store an empty answer.
        if (!person || !person->_id || person->_id->empty()) {
            log().warn("No tile for {}: the person is not stored",
                       person ? person->fullName() : std::string("(none)"));
            continue;
        }
        // The place advances only when a tile is made, so a skipped person uses none up: with A,
        // an unstored B and C, C gets entry 1, not 2.
        const LayoutPoint p = layoutPointAt(points, place++);
        auto* tile = new PersonView(
            QRect(coordinate(p.x), coordinate(p.y), PersonView::kWidth, PersonView::kHeight), this);
        tile->setPerson(person);
        tile->setSelected(false); // not connected yet: nothing is reported
        connect(tile, &PersonView::personSelected, this,
                &PersonSelectionViewController::selectedPerson);
        connect(tile, &PersonView::personDeselected, this,
                &PersonSelectionViewController::deselectedPerson);
        tile->show(); // later tiles lie above earlier ones
    }
    // A resize that came before the tiles existed placed nothing, so they are placed here once.
    placeTiles();
}

void PersonSelectionViewController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    placeTiles();
}

// Depends on scale_, which placeTiles() therefore sets before asking for the origin.
QRectF PersonSelectionViewController::canvasRect() const {
    const QSizeF canvas(kDesignWidth * scale_, kDesignHeight * scale_);
    return {QPointF((width() - canvas.width()) / 2, (height() - canvas.height()) / 2), canvas};
}

void PersonSelectionViewController::placeTiles() {
    // The smaller ratio makes the whole canvas fit. A board of 1536 by 1120 gives 1.5 and 2, so
    // the factor is 1.5 and the canvas, 840 high, starts 140 from the top. The lower bound keeps
    // the factor positive on a board without size.
    scale_ =
        std::max(0.01, std::min(qreal(width()) / kDesignWidth, qreal(height()) / kDesignHeight));
    const QPointF origin = canvasRect().topLeft();
    for (PersonView* tile : tiles())
        tile->place(scale_, origin);
}

QList<PersonView*> PersonSelectionViewController::tiles() const {
    return findChildren<PersonView*>(QString(), Qt::FindDirectChildrenOnly);
}

void PersonSelectionViewController::deselectAllPeople() {
    for (PersonView* tile : tiles())
        tile->setSelected(false);
}

// Listeners hear a deselection from every tile before any selection, even for a person who stays
// selected. With tiles A, B and C and the list B, B, X there are three deselections and one
// selection; the repeat and the unknown X have no effect.
void PersonSelectionViewController::selectPeople(const std::vector<std::string>& identifiers) {
    deselectAllPeople();
    for (PersonView* tile : tiles()) {
        const OrvoPersonPtr& person = tile->person();
        if (!person || !person->_id)
            continue;
        if (std::find(identifiers.begin(), identifiers.end(), *person->_id) != identifiers.end())
            tile->setSelected(true);
    }
}

// Null people and those without an identifier are dropped; if nobody is left, the call just
// deselects every tile.
void PersonSelectionViewController::selectPeople(const PersonList& people) {
    std::vector<std::string> identifiers;
    identifiers.reserve(people.size());
    for (const auto& p : people)
        if (p && p->_id)
            identifiers.push_back(*p->_id);
    selectPeople(identifiers);
}

} // namespace quillbay
