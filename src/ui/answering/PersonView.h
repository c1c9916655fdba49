#pragma once

#include "model/OrvoPerson.h"

#include <QColor>
#include <QWidget>

class QLabel;

namespace quillbay {

// Receives a tile's selection reports.
class PersonViewDelegate {
public:
    virtual ~PersonViewDelegate() = default;
    virtual void personSelected(const OrvoPersonPtr& person) = 0;
    virtual void personDeselected(const OrvoPersonPtr& person) = 0;
};

// One tile of the person board: the person's full name on a rounded, bordered, coloured tile.
// A tap toggles the selection; every setSelected() is reported to the delegate, also when the
// value does not change.
class PersonView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 80;
    static constexpr int kHeight = 43;
    static constexpr int kFontPixelSize = 18;
    static constexpr int kMinimumFontPixelSize = 9;
    static constexpr int kBorderWidth = 2;
    static constexpr int kCornerRadius = 6;
    static inline const QColor kBorderColor{68, 68, 68};
    static inline const QColor kDeselectedColor{98, 98, 98};
    static inline const QColor kSelectedColor{129, 171, 29};

    // The tile with its frame (80 by 43 at the given corner), not selected, without a person.
    explicit PersonView(const QRect& frame, QWidget* parent = nullptr);

    // Not owned; the tile's reports go to it. nullptr: nothing is reported.
    PersonViewDelegate* delegate() const { return delegate_; }
    void setDelegate(PersonViewDelegate* delegate) { delegate_ = delegate; }

    const OrvoPersonPtr& person() const { return person_; }
    // Shows the person's full name; the same person again changes nothing.
    void setPerson(const OrvoPersonPtr& person);

    bool selected() const { return selected_; }
    // Stores the value, reports it to the delegate and recolours.
    void setSelected(bool selected);

    QLabel* label() const { return label_; }
    QColor backgroundColor() const { return selected_ ? kSelectedColor : kDeselectedColor; }

public slots:
    // The tap action.
    void toggleSelection();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fitLabelText();

    PersonViewDelegate* delegate_ = nullptr;
    OrvoPersonPtr person_;
    bool selected_ = false;
    bool pressed_ = false;
    QLabel* label_;
};

} // namespace quillbay
