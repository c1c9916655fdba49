#include "ui/nodes/ChoiceBar.h"

#include "ui/platform/BarButtonItem.h"
#include "ui/platform/Bundle.h"
#include "ui/platform/Toolbar.h"

#include <QPainter>

namespace quillbay {

ChoiceBar::ChoiceBar(const Choices& choices, int width, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("choiceBar"));
    const bool qualifiers = choices.hasQualifiers();
    setFixedSize(width, qualifiers ? 2 * kRowHeight : kRowHeight);

    if (qualifiers) {
        qualifierRow_ = new Toolbar(this);
        qualifierRow_->setObjectName(QStringLiteral("qualifierRow"));
        qualifierRow_->setGeometry(0, 0, width, kRowHeight);
        qualifierItems_ = makeItems(choices.qualifiers);
        QList<BarButtonItem*> items = qualifierItems_;
        items.append(BarButtonItem::flexibleSpace());
        qualifierRow_->setItems(items);
    }

    mainRow_ = new Toolbar(this);
    mainRow_->setObjectName(QStringLiteral("mainRow"));
    mainRow_->setGeometry(0, qualifiers ? kRowHeight : 0, width, kRowHeight);
    choiceItems_ = makeItems(choices.items);
    leftArrow_ = new BarButtonItem(Bundle::icon(QStringLiteral("ButtonArrowLeft.png")),
                                   BarButtonItem::Style::Bordered, this);
    leftArrow_->setObjectName(QStringLiteral("moveLeftBarButton"));
    rightArrow_ = new BarButtonItem(Bundle::icon(QStringLiteral("ButtonArrowRight.png")),
                                    BarButtonItem::Style::Bordered, this);
    rightArrow_->setObjectName(QStringLiteral("moveRightBarButton"));
    connect(leftArrow_, &BarButtonItem::triggered, this, &ChoiceBar::moveLeftTapped);
    connect(rightArrow_, &BarButtonItem::triggered, this, &ChoiceBar::moveRightTapped);
    QList<BarButtonItem*> items = choiceItems_;
    items.append(BarButtonItem::flexibleSpace());
    items.append(leftArrow_);
    items.append(rightArrow_);
    mainRow_->setItems(items);
}

QList<BarButtonItem*> ChoiceBar::makeItems(const std::vector<std::string>& titles) {
    QList<BarButtonItem*> items;
    for (const std::string& title : titles) {
        auto* item =
            new BarButtonItem(QString::fromStdString(title), BarButtonItem::Style::Bordered, this);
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
