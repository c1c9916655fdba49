/*
 * Turns a field's choices into one or two rows of buttons and reports each tap as a signal, a
 * choice by its title and an arrow by its direction. The constructor creates every button once;
 * afterwards only the position and width of the rows change, by hand instead of through a layout.
 * The background and the separating lines are painted by the bar itself.
 */
#include "ui/nodes/ChoiceBar.h"

#include "ui/platform/BarButtonItem.h"
#include "ui/platform/Bundle.h"
#include "ui/platform/Toolbar.h"

#include <QPainter>

namespace quillbay {

ChoiceBar::ChoiceBar(const Choices& choices, int width, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("choiceBar"));
    const bool qualifiers = choices.hasQualifiers();
    // The height is the bar's own; the width follows the columns (see resizeEvent).
    setFixedHeight(qualifiers ? 2 * kRowHeight : kRowHeight);

    if (qualifiers) {
        qualifierRow_ = new Toolbar(this);
        qualifierRow_->setObjectName(QStringLiteral("qualifierRow"));
        QList<BarButtonItem*> items = makeItems(choices.qualifiers);
        items.append(BarButtonItem::flexibleSpace());
        qualifierRow_->setItems(items);
    }

    auto* mainRow = new Toolbar(this);
    mainRow_ = mainRow;
    mainRow->setObjectName(QStringLiteral("mainRow"));
    auto* leftArrow = new BarButtonItem(Bundle::icon(QStringLiteral("ButtonArrowLeft.png")),
                                        BarButtonItem::Style::Bordered, this);
    leftArrow->setObjectName(QStringLiteral("moveLeftBarButton"));
    auto* rightArrow = new BarButtonItem(Bundle::icon(QStringLiteral("ButtonArrowRight.png")),
                                         BarButtonItem::Style::Bordered, this);
    rightArrow->setObjectName(QStringLiteral("moveRightBarButton"));
    connect(leftArrow, &BarButtonItem::triggered, this, &ChoiceBar::moveLeftTapped);
    connect(rightArrow, &BarButtonItem::triggered, this, &ChoiceBar::moveRightTapped);
    QList<BarButtonItem*> items = makeItems(choices.items);
    // The space takes the spare width, which keeps the choices at the left edge and pushes both
    // arrows to the right one.
    items.append(BarButtonItem::flexibleSpace());
    items.append(leftArrow);
    items.append(rightArrow);
    mainRow->setItems(items);
    resize(width, height());
    // Called directly because Qt delays the resize event of a hidden widget until it is shown, and
    // the rows need their places before that.
    layOutRows();
}

void ChoiceBar::resizeEvent(QResizeEvent*) {
    layOutRows();
}

void ChoiceBar::layOutRows() {
    if (qualifierRow_)
        qualifierRow_->setGeometry(0, 0, width(), kRowHeight);
    // The main row starts at y 50 under a qualifier row and at y 0 without one.
    mainRow_->setGeometry(0, qualifierRow_ ? kRowHeight : 0, width(), kRowHeight);
}

QList<BarButtonItem*> ChoiceBar::makeItems(const std::vector<std::string>& titles) {
    QList<BarButtonItem*> items;
    for (const std::string& title : titles) {
        auto* item =
            new BarButtonItem(QString::fromStdString(title), BarButtonItem::Style::Bordered, this);
        // The title is read when the button is tapped, so the signal carries the text the button
        // has at that moment.
        connect(item, &BarButtonItem::triggered, this,
                [this, item] { emit choiceTapped(item->title()); });
        items.append(item);
    }
    return items;
}

void ChoiceBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xd6, 0xd9, 0xde));
    painter.setPen(QColor(0xa8, 0xad, 0xb4));
    painter.drawLine(0, 0, width(), 0);
    if (qualifierRow_)
        painter.drawLine(0, kRowHeight, width(), kRowHeight);
}

} // namespace quillbay
