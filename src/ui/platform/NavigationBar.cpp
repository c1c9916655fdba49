/*
 * Shows one navigation item as a title between two groups of buttons. setTopItem() stores the item
 * and listens to its changes; both the call and the item's signal lead to rebuild(), which makes
 * the button widgets anew and ends in placeGroups(), where the groups and the title get their
 * places by hand. A resize repeats only the placing. A widget got from widgetForItem() therefore
 * lasts no longer than the next rebuild.
 */
#include "ui/platform/NavigationBar.h"

#include "ui/platform/BarButtonItem.h"
#include "ui/platform/NavigationItem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace quillbay {

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent), titleLabel_(new QLabel(this)), backButton_(new QToolButton),
      leftBox_(new QWidget(this)), rightBox_(new QWidget(this)),
      leftLayout_(new QHBoxLayout(leftBox_)), rightLayout_(new QHBoxLayout(rightBox_)) {
    setObjectName(QStringLiteral("navigationBar"));
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xf7, 0xf7, 0xf7));
    setPalette(pal);

    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    QFont font = titleLabel_->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    titleLabel_->setFont(font);

    for (QHBoxLayout* l : {leftLayout_, rightLayout_}) {
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(6);
    }
    backButton_->setObjectName(QStringLiteral("backBarButton"));
    backButton_->setArrowType(Qt::LeftArrow);
    backButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    backButton_->setAutoRaise(true);
    // A click on it leaves the keyboard focus where it is, for example in a field being edited.
    backButton_->setFocusPolicy(Qt::NoFocus);
    connect(backButton_, &QToolButton::clicked, this, &NavigationBar::backTriggered);
    // The button was made without a parent; adding it to this layout makes it a child of leftBox_,
    // which then owns it.
    leftLayout_->addWidget(backButton_);
    rebuild();
}

void NavigationBar::setTopItem(NavigationItem* item, const QString& backTitle) {
    // Without this, changes to an item no longer on top would go on rebuilding the bar.
    disconnect(itemConnection_);
    item_ = item;
    backTitle_ = backTitle;
    if (item)
        itemConnection_ = connect(item, &NavigationItem::changed, this, &NavigationBar::rebuild);
    rebuild();
}

QString NavigationBar::title() const {
    return titleLabel_->text();
}

// Null both for an item that is not in the bar and for a flexible space, which is listed without a
// widget.
QWidget* NavigationBar::widgetForItem(const BarButtonItem* item) const {
    for (const auto& [i, w] : widgets_)
        if (i == item)
            return w;
    return nullptr;
}

QSize NavigationBar::sizeHint() const {
    return {QWidget::sizeHint().width(), kHeight};
}

void NavigationBar::rebuild() {
    // Take every item widget out of both groups; the back button stays and is reused.
    for (QHBoxLayout* l : {leftLayout_, rightLayout_}) {
        // takeAt() hands over the layout item but leaves its widget alone, so each is deleted
        // separately; a stretch has no widget.
        while (QLayoutItem* li = l->takeAt(0)) {
            if (li->widget() && li->widget() != backButton_)
                delete li->widget();
            delete li;
        }
    }
    widgets_.clear();
    rightHasFlexibleSpace_ = false;

    titleLabel_->setText(item_ ? item_->title() : QString());
    const QList<BarButtonItem*> left =
        item_ ? item_->leftBarButtonItems() : QList<BarButtonItem*>{};
    const QList<BarButtonItem*> right =
        item_ ? item_->rightBarButtonItems() : QList<BarButtonItem*>{};

    // Left items take the place of the back button, and an empty back title means there is nowhere
    // to go back to.
    const bool showBack =
        left.isEmpty() && !backTitle_.isEmpty() && item_ && !item_->hidesBackButton();
    backButton_->setText(backTitle_);
    backButton_->setVisible(showBack);
    leftLayout_->addWidget(backButton_);
    for (BarButtonItem* item : left) {
        QWidget* w = item->createWidget(leftBox_);
        widgets_.append({item, w});
        if (w) {
            leftLayout_->addWidget(w);
            // A child added to a parent that is already visible stays hidden until it is shown.
            w->show();
        } else
            leftLayout_->addStretch(1);
    }
    // rightBarButtonItems()[0] is the rightmost: lay them out in reverse from the left.
    for (auto it = right.crbegin(); it != right.crend(); ++it) {
        QWidget* w = (*it)->createWidget(rightBox_);
        widgets_.append({*it, w});
        if (w) {
            rightLayout_->addWidget(w);
            w->show();
        } else {
            rightLayout_->addStretch(1);
            rightHasFlexibleSpace_ = true;
        }
    }
    placeGroups();
}

void NavigationBar::resizeEvent(QResizeEvent*) {
    placeGroups();
}

void NavigationBar::placeGroups() {
    const int margin = 8;
    const int h = height();
    const QSize leftHint = leftBox_->sizeHint();
    QSize rightHint = rightBox_->sizeHint();
    const int titleWidth = titleLabel_->sizeHint().width();
    int rightWidth = rightHint.width();
    // A flexible space can only stretch if the group is wider than its buttons, so the group takes
    // the room beside a centred title. In a bar 1024 wide with a title of 200 that is 412 - 16 =
    // 396: the right edge for the title is then 612, just where the centred title (412 + 200)
    // ends.
    if (rightHasFlexibleSpace_)
        rightWidth = std::max(rightWidth, (width() - titleWidth) / 2 - 2 * margin);
    leftBox_->setGeometry(margin, 0, leftHint.width(), h);
    rightBox_->setGeometry(width() - margin - rightWidth, 0, rightWidth, h);
    // The title is centred in the bar when it fits between the groups, else in the room left.
    const int leftEdge = margin + leftHint.width() + margin;
    const int rightEdge = width() - margin - rightWidth - margin;
    int x = (width() - titleWidth) / 2;
    if (x < leftEdge || x + titleWidth > rightEdge)
        x = leftEdge;
    // A title that does not fit is cut at the right group: from x = 466 with the right edge at
    // 612, a title of 200 gets 146. With no room left the width is 0, not negative.
    titleLabel_->setGeometry(x, 0, std::max(0, std::min(titleWidth, rightEdge - x)), h);
    leftLayout_->activate();
    rightLayout_->activate();
    leftBox_->show();
    rightBox_->show();
}

} // namespace quillbay
