#pragma once

#include "model/OrvoSurvey.h"

#include <QLocale>
#include <QString>
#include <QWidget>

class QToolButton;

namespace quillbay {

// One row of the main menu's survey list. It draws the "survey-cell-bg" image over its whole
// bounds, the survey's creation time, and "QDR ID:" with the subject's identifier ("(none)"
// when it has none). A completed survey's row carries the detail-disclosure button at its right,
// which mails that survey; a tap anywhere else selects the row. Its own background is clear.
class SurveyTableViewCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kReuseIdentifier = "Cell";
    static constexpr int kAccessoryWidth = 64;

    enum class Accessory { None, DetailDisclosureButton };

    explicit SurveyTableViewCell(QWidget* parent = nullptr);

    const OrvoSurveyPtr& survey() const { return survey_; }
    // Draws the cell again for that survey.
    void setSurvey(OrvoSurveyPtr survey);
    Accessory accessoryType() const { return accessory_; }
    void setAccessoryType(Accessory accessory);
    // The detail-disclosure button; nullptr while the cell has none.
    QToolButton* accessoryButton() const;

    // The creation time in the medium date and short time styles of the locale; empty for a
    // survey without a creation time.
    static QString creationTimeText(const OrvoSurvey& survey, const QLocale& locale = QLocale());
    // The subject's identifier, or "(none)" when it is absent or empty.
    static QString identifierText(const OrvoSurvey& survey);

    // Draws the row into the rectangle, as drawRect: does on the cell.
    static void drawRect(QPainter& painter, const QRect& rect, const OrvoSurvey& survey);

signals:
    void tapped();
    void accessoryButtonTapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeAccessory();

    OrvoSurveyPtr survey_;
    Accessory accessory_ = Accessory::None;
    QToolButton* accessoryButton_ = nullptr;
    bool pressed_ = false;
};

} // namespace quillbay
