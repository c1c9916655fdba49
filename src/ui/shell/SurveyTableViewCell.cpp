#include "ui/shell/SurveyTableViewCell.h"

#include "support/Text.h"
#include "ui/platform/Bundle.h"

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QToolButton>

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

SurveyTableViewCell::SurveyTableViewCell(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::fromLatin1(kReuseIdentifier));
    // Clear: only what drawRect paints shows.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::PointingHandCursor);
}

void SurveyTableViewCell::setSurvey(OrvoSurveyPtr survey) {
    survey_ = std::move(survey);
    update();
}

void SurveyTableViewCell::setAccessoryType(Accessory accessory) {
    if (accessory == accessory_)
        return;
    accessory_ = accessory;
    if (accessory_ == Accessory::DetailDisclosureButton && !accessoryButton_) {
        accessoryButton_ = new QToolButton(this);
        accessoryButton_->setObjectName(QStringLiteral("detailDisclosureButton"));
        accessoryButton_->setAutoRaise(true);
        accessoryButton_->setIcon(detailDisclosureIcon());
        accessoryButton_->setIconSize(QSize(30, 30));
        accessoryButton_->setToolTip(tr("Mail this survey"));
        accessoryButton_->setCursor(Qt::PointingHandCursor);
        connect(accessoryButton_, &QToolButton::clicked, this,
                &SurveyTableViewCell::accessoryButtonTapped);
    }
    if (accessoryButton_)
        accessoryButton_->setVisible(accessory_ == Accessory::DetailDisclosureButton);
    placeAccessory();
}

QToolButton* SurveyTableViewCell::accessoryButton() const {
    return accessory_ == Accessory::DetailDisclosureButton ? accessoryButton_ : nullptr;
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
    return locale.toString(created.date(), mediumDateFormat(locale)) + QStringLiteral(", ") +
           locale.toString(created.time(), shortTimeFormat(locale));
}

QString SurveyTableViewCell::identifierText(const OrvoSurvey& survey) {
    if (!survey.subjectQDRID || survey.subjectQDRID->empty())
        return tr("(none)");
    return QString::fromStdString(*survey.subjectQDRID);
}

void SurveyTableViewCell::drawRect(QPainter& painter, const QRect& rect, const OrvoSurvey& survey) {
    static const QPixmap background = Bundle::image(QStringLiteral("survey-cell-bg"));
    if (!background.isNull())
        painter.drawPixmap(rect, background);
    const int w = rect.width();
    const QPoint origin = rect.topLeft();
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;

    painter.setPen(Qt::black);
    painter.setFont(systemFont(20, false));
    painter.drawText(QRect(origin + QPoint(20, 20), QSize(w, 50)), flags, creationTimeText(survey));

    painter.setFont(systemFont(28, true));
    painter.setPen(Qt::gray);
    painter.drawText(QRect(origin + QPoint(20, 45), QSize(w, 40)), flags, tr("QDR ID:"));
    painter.setPen(Qt::black);
    painter.drawText(QRect(origin + QPoint(130, 45), QSize(w, 40)), flags, identifierText(survey));
}

void SurveyTableViewCell::paintEvent(QPaintEvent*) {
    if (!survey_)
        return;
    QPainter painter(this);
    drawRect(painter, rect(), *survey_);
}

void SurveyTableViewCell::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void SurveyTableViewCell::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = pressed_ && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (tap)
        emit tapped();
}

void SurveyTableViewCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeAccessory();
}

void SurveyTableViewCell::placeAccessory() {
    if (accessoryButton_)
        accessoryButton_->setGeometry(width() - kAccessoryWidth, 0, kAccessoryWidth, height());
}

} // namespace quillbay
