/*
 * Paints a pixmap stretched over the widget's whole rectangle, without keeping its proportions.
 */
#include "ui/questionsets/ImageView.h"

#include <QPaintEvent>
#include <QPainter>

namespace quillbay {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageView::setImage(const QPixmap& image) {
    image_ = image;
    // The attribute promises Qt that painting covers every pixel. An image with transparency, or
    // none, can't keep that, so Qt must fill the background first.
    setAttribute(Qt::WA_OpaquePaintEvent, !image_.isNull() && !image_.hasAlphaChannel());
    update();
}

void ImageView::paintEvent(QPaintEvent* event) {
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), image_);
}

} // namespace quillbay
