#pragma once

#include "nodes/NodeFields.h"

#include <QList>
#include <QWidget>

namespace quillbay {

class BarButtonItem;
class Toolbar;

// The choice bar of a node field: one bordered button per choice item in list order, a
// flexible space and the left and right arrows on the main row (50 high, at the bottom); for
// relationship fields the qualifier row above it (50 high, at the top), so the bar is 100
// high with qualifiers and 50 without. A field without choices gets the arrows only. The rows
// are "mainRow" and "qualifierRow", the arrows "moveLeftBarButton" and "moveRightBarButton".
class ChoiceBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 50;

    ChoiceBar(const Choices& choices, int width, QWidget* parent = nullptr);

signals:
    // The title of the tapped choice or qualifier button.
    void choiceTapped(const QString& item);
    void moveLeftTapped();
    void moveRightTapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<BarButtonItem*> makeItems(const std::vector<std::string>& titles);
    void layOutRows();

    Toolbar* qualifierRow_ = nullptr;
    Toolbar* mainRow_ = nullptr;
};

} // namespace quillbay
