/*
 * Paints a scroll bar from a stored pixmap and asks the style to draw again only when the look has
 * changed. paintEvent() builds a key from what the picture depends on and compares it with the key
 * of the stored one.
 */
#include "ui/shell/CachedScrollBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace quillbay {

CachedScrollBar::CachedScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

// Covers size, pixel ratio, range and position, state, palette and style. The two direction flags
// share one number: upside down gives 2, right-to-left adds 1.
QString CachedScrollBar::cacheKey(const QStyleOptionSlider& option, qreal ratio) const {
    return QStringLiteral("%1x%2@%3|%4|%5|%6|%7|%8|%9")
        .arg(option.rect.width())
        .arg(option.rect.height())
        .arg(ratio)
        .arg(QStringLiteral("%1,%2,%3,%4,%5")
                 .arg(option.minimum)
                 .arg(option.maximum)
                 .arg(option.sliderPosition)
                 .arg(option.pageStep)
                 .arg(option.singleStep))
        .arg(int(option.orientation))
        .arg(int(option.upsideDown) * 2 + int(option.direction == Qt::RightToLeft))
        .arg(int(option.state))
        .arg(palette().cacheKey())
        .arg(quintptr(style()));
}

void CachedScrollBar::paintEvent(QPaintEvent* event) {
    // The hovered or pressed part is known only to QScrollBar, and an animating style draws a
    // different picture each time.
    if (underMouse() || isSliderDown() ||
        style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
        // Drops the stored picture, so the next plain paint draws afresh.
        key_.clear();
        picture_ = QPixmap();
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    const qreal ratio = devicePixelRatioF();
    const QString key = cacheKey(option, ratio);
    if (key != key_ || picture_.isNull()) {
        // Sized in device pixels: a 12 by 300 bar at ratio 1.5 needs 18 by 450. A new pixmap's
        // content is undefined, hence the transparent fill.
        picture_ = QPixmap(size() * ratio);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        QPainter painter(&picture_);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        painter.end();
        key_ = key;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

} // namespace quillbay
