#pragma once

#include <QPixmap>
#include <QWidget>

namespace quillbay {

// An image view that fills its whole area with its image, scaled smoothly while painting (no
// scaled copy is made, so a small soft background image costs little to show).
class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);

    QPixmap image() const { return image_; }
    void setImage(const QPixmap& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap image_;
};

} // namespace quillbay
