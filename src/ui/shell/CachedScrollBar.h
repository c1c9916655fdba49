#pragma once

#include <QPixmap>
#include <QScrollBar>

namespace quillbay {

// A scroll bar that keeps the style's drawing of its last state and blits it while nothing in
// that state changes. A window repaints everything under an overlay when the overlay shows and
// again when it goes; the style's drawing of a tall scroll bar costs as much as the rows. Under
// the mouse, pressed, or with a style whose scroll bars animate, it paints as QScrollBar does.
class CachedScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit CachedScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString cacheKey(const QStyleOptionSlider& option, qreal ratio) const;

    QString key_;
    QPixmap picture_;
};

} // namespace quillbay
