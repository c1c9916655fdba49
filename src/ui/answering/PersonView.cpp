/*
 * Draws a person's name on a rounded tile and turns taps into selection reports. The design frame
 * never changes; place() derives the geometry, label and font from it and the current scale, which
 * painting also uses for the border. A tap passes through toggleSelection() to setSelected(), the
 * one place where the selection changes and is signalled.
 */
#include "ui/answering/PersonView.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillbay {

PersonView::PersonView(const QRect& frame, QWidget* parent)
    : QWidget(parent), designFrame_(frame), label_(new QLabel(this)) {
    setObjectName(QStringLiteral("PersonView"));
    setGeometry(frame);
    label_->setObjectName(QStringLiteral("personLabel"));
    label_->setGeometry(rect().adjusted(4, 8, -4, -8)); // 72 by 27
    label_->setAlignment(Qt::AlignCenter);
    label_->setTextFormat(Qt::PlainText); // names are shown as typed
    // Lets a press on the name reach the tile, which handles the taps.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label_->setPalette(pal);
    label_->setAutoFillBackground(false);
    QFont font = label_->font();
    font.setPixelSize(kFontPixelSize);
    label_->setFont(font);
}

// Starts from the design frame each time, so rounding does not build up over repeated resizes. A
// frame at (100, 50) of 80 by 43, with scale 1.5 and origin (0, 140), lands at (150, 215) with 120
// by 65.
void PersonView::place(qreal scale, const QPointF& origin) {
    scale_ = scale;
    const QRectF f(designFrame_);
    const QPoint corner(qRound(origin.x() + f.x() * scale), qRound(origin.y() + f.y() * scale));
    setGeometry(QRect(corner, QSize(qRound(f.width() * scale), qRound(f.height() * scale))));
    const int dx = qRound(4 * scale), dy = qRound(8 * scale);
    // The label needs its new width before fitLabelText() measures the name against it.
    label_->setGeometry(rect().adjusted(dx, dy, -dx, -dy));
    fitLabelText();
    update();
}

void PersonView::setPerson(const OrvoPersonPtr& person) {
    // Compares pointers, not names: a name changed within the same person object is not picked up
    // here.
    if (person == person_)
        return;
    person_ = person;
    fitLabelText();
    update();
}

// Shrinks the font until the name fits the label's width; a name too long even at the smallest
// size is cut with an ellipsis (the full name stays the tile's tool tip).
void PersonView::fitLabelText() {
    const QString text = person_ ? QString::fromStdString(person_->fullName()) : QString();
    const int fontSize = std::max(1, qRound(kFontPixelSize * scale_));
    const int minimumSize = std::max(1, qRound(kMinimumFontPixelSize * scale_));
    QFont font = label_->font();
    font.setPixelSize(fontSize);
    const int room = label_->width();
    int width = QFontMetrics(font).horizontalAdvance(text);
    if (width > room) {
        // Width grows roughly in step with font size, which gives a first guess: a name 100 wide
        // at size 18 in a room of 72 starts at 12. The loop then steps down, since real widths may
        // not shrink exactly in proportion, and stops at the minimum size at the latest.
        int size = std::clamp(fontSize * room / std::max(width, 1), minimumSize, fontSize);
        for (;; --size) {
            font.setPixelSize(size);
            width = QFontMetrics(font).horizontalAdvance(text);
            if (width <= room || size <= minimumSize)
                break;
        }
    }
    label_->setFont(font);
    label_->setText(width > room ? QFontMetrics(font).elidedText(text, Qt::ElideRight, room)
                                 : text);
    setToolTip(text);
}

void PersonView::setSelected(bool selected) {
    // Stored before the signal, so a slot that asks the tile sees the new state.
    selected_ = selected;
    if (selected)
        emit personSelected(person_);
    else
        emit personDeselected(person_);
    update();
}

void PersonView::toggleSelection() {
    setSelected(!selected_);
}

void PersonView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border lies inside the tile's bounds, as a layer border does.
    const qreal border = kBorderWidth * scale_;
    // A pen paints half its width on either side of the path, so the path is moved in by that
    // half. At scale 1 the border is 2 and the path's radius 5, which puts the outer edge at
    // radius 6.
    const qreal half = border / 2.0;
    const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
    QPainterPath path;
    const qreal radius = kCornerRadius * scale_ - half;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, backgroundColor());
    painter.setPen(QPen(kBorderColor, border));
    painter.drawPath(path);
}

// A tap: press and release inside the tile.
void PersonView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    event->accept();
}

void PersonView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Qt sends the release to the pressed widget even when the pointer has left it, so the
    // position is tested: dragging off the tile cancels the tap.
    const bool tap = pressed_ && rect().contains(event->position().toPoint());
    // Cleared before toggling, so the slots run with the press already finished.
    pressed_ = false;
    event->accept();
    if (tap)
        toggleSelection();
}

} // namespace quillbay
