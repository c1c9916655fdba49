#include "ui/shell/SurveyTableViewCell.h"

#include "support/Text.h"
#include "ui/platform/Bundle.h"
#include "ui/shell/SurveyListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QHelpEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QToolTip>

#include <optional>

namespace quillbay {
namespace {

// The tablet's system font is a Helvetica; fontconfig gives its metric twin where it is
// missing, so "QDR ID:" ends before the identifier at x 130 as the layout expects.
QFont systemFont(int pixelSize, bool bold) {
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Helvetica Neue"), QStringLiteral("Helvetica"),
                      QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), font.family()});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The medium date style: the locale's long date without the weekday, the month abbreviated.
QString mediumDateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

// The detail-disclosure button's image: a blue disc with a white chevron.
QIcon detailDisclosureIcon() {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(30, 30) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x6f, 0xd1));
    p.drawEllipse(QRectF(1, 1, 28, 28));
    QPen pen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath chevron;
    chevron.moveTo(12.5, 8.5);
    chevron.lineTo(19, 15);
    chevron.lineTo(12.5, 21.5);
    p.drawPath(chevron);
    p.end();
    return QIcon(pixmap);
}

// The short time style: hours and minutes (some locales' short format carries the seconds).
QString shortTimeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    format.remove(seconds);
    return format.trimmed();
}

} // namespace

SurveyTableViewCell::SurveyTableViewCell(QObject* parent) : QStyledItemDelegate(parent) {}

SurveyTableViewCell::Accessory SurveyTableViewCell::accessoryType(const QModelIndex& index) {
    return index.data(SurveyListModel::CompletedRole).toBool() ? Accessory::DetailDisclosureButton
                                                               : Accessory::None;
}

QRect SurveyTableViewCell::accessoryRect(const QRect& rowRect) {
    return QRect(rowRect.right() + 1 - kAccessoryWidth, rowRect.top(), kAccessoryWidth,
                 rowRect.height());
}

QString SurveyTableViewCell::creationTimeText(const OrvoSurvey& survey, const QLocale& locale) {
    if (!survey.created_at || survey.created_at->empty())
        return {};
    // The store gives whole seconds; a value past 2038 is read in full, anything else as the
    // leading number the rest of the system reads.
    bool whole = false;
    qint64 seconds = QString::fromStdString(*survey.created_at).trimmed().toLongLong(&whole);
    if (!whole)
        seconds = text::intValue(survey.created_at);
    const QDateTime created = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    // The formats of the last locale asked for, worked out once rather than for every row.
    struct Formats {
        QLocale locale;
        QString date, time;
    };
    thread_local std::optional<Formats> formats;
    if (!formats || formats->locale != locale)
        formats = Formats{locale, mediumDateFormat(locale), shortTimeFormat(locale)};
    return locale.toString(created.date(), formats->date) + QStringLiteral(", ") +
           locale.toString(created.time(), formats->time);
}

QString SurveyTableViewCell::identifierText(const OrvoSurvey& survey) {
    if (!survey.subjectQDRID || survey.subjectQDRID->empty())
        return tr("(none)");
    return QString::fromStdString(*survey.subjectQDRID);
}

void SurveyTableViewCell::drawRect(QPainter& painter, const QRect& rect,
                                   const QString& creationTime, const QString& identifier) {
    // The image scaled once to the rows' size (rows are all the same size), not on every paint.
    static const QPixmap background = Bundle::image(QStringLiteral("survey-cell-bg"));
    static QPixmap scaled;
    if (!background.isNull()) {
        if (scaled.size() != rect.size())
            scaled = background.scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        painter.drawPixmap(rect.topLeft(), scaled);
    }
    const int w = rect.width();
    const QPoint origin = rect.topLeft();
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;

    // The two fonts, resolved once.
    static const QFont timeFont = systemFont(20, false);
    static const QFont labelFont = systemFont(28, true);
    painter.setPen(Qt::black);
    painter.setFont(timeFont);
    painter.drawText(QRect(origin + QPoint(20, 20), QSize(w, 50)), flags, creationTime);

    painter.setFont(labelFont);
    painter.setPen(Qt::gray);
    painter.drawText(QRect(origin + QPoint(20, 45), QSize(w, 40)), flags, tr("QDR ID:"));
    painter.setPen(Qt::black);
    painter.drawText(QRect(origin + QPoint(130, 45), QSize(w, 40)), flags, identifier);
}

void SurveyTableViewCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QString creationTime = index.data(SurveyListModel::CreationTimeRole).toString();
    const QString identifier = index.data(SurveyListModel::IdentifierRole).toString();
    const bool sent = index.data(SurveyListModel::SentRole).toBool();
    const bool button = accessoryType(index) == Accessory::DetailDisclosureButton;
    // A row is drawn once into a pixmap at the device's pixel ratio and blitted from then on:
    // the list repaints the same few rows on every opening, scroll and overlay.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const QSize size = option.rect.size();
    const QString key = QStringLiteral("survey-row|%1x%2@%3|%4|%5|%6%7")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio)
                            .arg(creationTime, identifier)
                            .arg(int(sent))
                            .arg(int(button));
    QPixmap row;
    if (!QPixmapCache::find(key, &row)) {
        row = QPixmap(size * ratio);
        row.setDevicePixelRatio(ratio);
        row.fill(Qt::transparent);
        QPainter p(&row);
        drawRow(p, QRect(QPoint(0, 0), size), creationTime, identifier, sent, button);
        p.end();
        QPixmapCache::insert(key, row);
    }
    painter->drawPixmap(option.rect.topLeft(), row);
    if (option.state & QStyle::State_HasFocus) {
        // The keyboard's current row (Return opens it): a frame inside the row.
        painter->save();
        painter->setPen(QPen(QColor(0x1f, 0x6f, 0xd1), 3));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5));
        painter->restore();
    }
}

void SurveyTableViewCell::drawRow(QPainter& painter, const QRect& rect, const QString& creationTime,
                                  const QString& identifier, bool sent, bool button) {
    drawRect(painter, rect, creationTime, identifier);
    if (sent) {
        // Beside the mail button: this survey has reached the study server.
        static const QFont sentFont = systemFont(16, true);
        painter.setFont(sentFont);
        painter.setPen(QColor(0x3a, 0x7d, 0x22));
        const QRect accessory = accessoryRect(rect);
        painter.drawText(QRect(accessory.left() - 110, rect.top(), 100, rect.height()),
                         Qt::AlignRight | Qt::AlignVCenter, tr("Sent"));
    }
    if (button) {
        static const QIcon icon = detailDisclosureIcon();
        icon.paint(&painter, accessoryRect(rect), Qt::AlignCenter);
    }
}

QSize SurveyTableViewCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // As wide as the list; the list lays the rows out under each other.
    return QSize(option.rect.width(), kRowHeight);
}

bool SurveyTableViewCell::editorEvent(QEvent* event, QAbstractItemModel*,
                                      const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    // The list calls this on the release of a press on the same row: that is a tap.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(at))
        return false;
    if (accessoryType(index) == Accessory::DetailDisclosureButton &&
        accessoryRect(option.rect).contains(at))
        emit accessoryButtonTapped(index.row());
    else
        emit tapped(index.row());
    return true;
}

bool SurveyTableViewCell::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip &&
        accessoryType(index) == Accessory::DetailDisclosureButton &&
        accessoryRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), tr("Mail this survey"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace quillbay
