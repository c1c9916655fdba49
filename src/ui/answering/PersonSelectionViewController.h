#pragma once

#include "ui/answering/PersonView.h"
#include "ui/platform/ViewController.h"

#include <QList>

#include <string>
#include <vector>

namespace quillbay {

// Receives the board's selection reports.
class PersonSelectionControllerDelegate {
public:
    virtual ~PersonSelectionControllerDelegate() = default;
    virtual void selectedPerson(const OrvoPersonPtr& person) = 0;
    virtual void deselectedPerson(const OrvoPersonPtr& person) = 0;
};

// The person board: one tile per person of the shared controller's people, at the places the
// "LayoutCoordinates" resource gives (entry i for person i; (0, 0) for a missing or malformed
// entry), over a patterned background. It forwards every report of every tile to its delegate.
// The tiles are the PersonView children of the board, in the order they were added.
class PersonSelectionViewController : public ViewController, public PersonViewDelegate {
    Q_OBJECT
public:
    explicit PersonSelectionViewController(QWidget* parent = nullptr);

    // Not owned. nullptr: nothing is forwarded.
    PersonSelectionControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(PersonSelectionControllerDelegate* delegate) { delegate_ = delegate; }

    // The tiles in board order (empty before the view is loaded).
    QList<PersonView*> tiles() const;

    // Deselects every tile (each change reported).
    void deselectAllPeople();
    // Deselects every tile, then selects those whose person is in the list (each change
    // reported). By identifier text, or by the people's identifiers; an empty text matches none.
    void selectPeople(const std::vector<std::string>& identifiers);
    void selectPeople(const PersonList& people);

    // PersonViewDelegate: forwarded as selectedPerson / deselectedPerson.
    void personSelected(const OrvoPersonPtr& person) override;
    void personDeselected(const OrvoPersonPtr& person) override;

protected:
    void viewDidLoad() override;

private:
    PersonSelectionControllerDelegate* delegate_ = nullptr;
};

} // namespace quillbay
