#pragma once

#include "model/OrvoPerson.h"

#include <QColor>
#include <QWidget>

class QLabel;

namespace quillbay {

// One tile of the person board: the person's full name on a rounded, bordered, coloured tile.
// A tap toggles the selection; every setSelected() is reported (personSelected or
// personDeselected), also when the value does not change.
//
// The tile has a frame on the board's design canvas; place() scales it (size, font, border and
// so the area a tap hits) and puts it where the board shows that canvas.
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

    // The frame on the design canvas, as made.
    QRect designFrame() const { return designFrame_; }
    // The design frame scaled by the factor, from the canvas's corner at origin.
    void place(qreal scale, const QPointF& origin);

    const OrvoPersonPtr& person() const { return person_; }
    // Shows the person's full name; the same person again changes nothing.
    void setPerson(const OrvoPersonPtr& person);

    bool selected() const { return selected_; }
    // Stores the value, reports it and recolours.
    void setSelected(bool selected);

    QColor backgroundColor() const { return selected_ ? kSelectedColor : kDeselectedColor; }

public slots:
    // The tap action.
    void toggleSelection();

signals:
    void personSelected(const quillbay::OrvoPersonPtr& person);
    void personDeselected(const quillbay::OrvoPersonPtr& person);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fitLabelText();

    QRect designFrame_;
    qreal scale_ = 1;
    OrvoPersonPtr person_;
    bool selected_ = false;
    bool pressed_ = false;
    QLabel* label_;
};

} // namespace quillbay
