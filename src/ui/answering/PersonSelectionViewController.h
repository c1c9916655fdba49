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
class PersonSelectionViewController : public ViewController {
    Q_OBJECT
public:
    explicit PersonSelectionViewController(QWidget* parent = nullptr);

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
};

} // namespace quillbay
