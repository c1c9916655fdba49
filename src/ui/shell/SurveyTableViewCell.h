#pragma once

#include "model/OrvoSurvey.h"

#include <QLocale>
#include <QString>
#include <QStyledItemDelegate>

namespace quillbay {

// Paints the rows of the main menu's survey list (a SurveyListModel) and reports their taps.
// A row shows the "survey-cell-bg" image over its whole bounds, the survey's creation time,
// and "QDR ID:" with the subject's identifier ("(none)" when it has none). A completed
// survey's row carries the detail-disclosure button at its right, which mails that survey; a
// tap anywhere else selects the row. Nothing else is painted: the row's background is clear.
class SurveyTableViewCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 93;
    static constexpr int kAccessoryWidth = 64;

    enum class Accessory { None, DetailDisclosureButton };

    explicit SurveyTableViewCell(QObject* parent = nullptr);

    // The row's accessory: the detail-disclosure button for a completed survey.
    static Accessory accessoryType(const QModelIndex& index);
    // Where a row drawn in that rectangle has its detail-disclosure button.
    static QRect accessoryRect(const QRect& rowRect);

    // The creation time in the medium date and short time styles of the locale; empty for a
    // survey without a creation time.
    static QString creationTimeText(const OrvoSurvey& survey, const QLocale& locale = QLocale());
    // The subject's identifier, or "(none)" when it is absent or empty.
    static QString identifierText(const OrvoSurvey& survey);

    // Draws a row's background and texts into the rectangle, as drawRect: does on the cell.
    static void drawRect(QPainter& painter, const QRect& rect, const QString& creationTime,
                         const QString& identifier);

    // A whole row: drawRect, then "Sent" on a survey the study server has taken and the
    // detail-disclosure button on a completed one.
    static void drawRow(QPainter& painter, const QRect& rect, const QString& creationTime,
                        const QString& identifier, bool sent, bool button);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void tapped(int row);
    void accessoryButtonTapped(int row);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

} // namespace quillbay
