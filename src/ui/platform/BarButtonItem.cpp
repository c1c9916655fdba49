/*
 * Describes a bar button or space as plain properties and builds the widget that displays it.
 * Setters store a value and emit changed(); each button from createWidget() listens and restyles
 * itself through applyItem(), while its click runs back through trigger() to triggered(). The item
 * keeps no pointer to its widgets, so one item can serve several, and either side can be deleted
 * first.
 */
#include "ui/platform/BarButtonItem.h"

#include <QCoreApplication>
#include <QPointer>
#include <QToolButton>

namespace quillbay {

BarButtonItem::BarButtonItem(const QString& title, Style style, QObject* parent)
    : QObject(parent), title_(title), style_(style) {}

BarButtonItem::BarButtonItem(const QIcon& image, Style style, QObject* parent)
    : QObject(parent), image_(image), style_(style) {}

BarButtonItem::BarButtonItem(SystemItem systemItem, QObject* parent)
    : QObject(parent), system_(systemItem) {
    // Done is the one system item that changes the default title and style; the spaces keep an
    // empty title.
    if (systemItem == SystemItem::Done) {
        title_ = QCoreApplication::translate("quillbay::BarButtonItem", "Done");
        style_ = Style::Done;
    }
}

BarButtonItem* BarButtonItem::flexibleSpace(QObject* parent) {
    return new BarButtonItem(SystemItem::FlexibleSpace, parent);
}

BarButtonItem* BarButtonItem::fixedSpace(int width, QObject* parent) {
    auto* item = new BarButtonItem(SystemItem::FixedSpace, parent);
    item->width_ = width;
    return item;
}

bool BarButtonItem::isSpace() const {
    return system_ == SystemItem::FlexibleSpace || system_ == SystemItem::FixedSpace;
}

void BarButtonItem::setTitle(const QString& title) {
    // An unchanged value emits nothing, which spares the widgets a restyle. The other setters do
    // the same except setImage(), as QIcon has no equality comparison.
    if (title == title_)
        return;
    title_ = title;
    emit changed();
}

void BarButtonItem::setImage(const QIcon& image) {
    image_ = image;
    emit changed();
}

void BarButtonItem::setStyle(Style style) {
    if (style == style_)
        return;
    style_ = style;
    emit changed();
}

void BarButtonItem::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    emit changed();
}

void BarButtonItem::setWidth(int width) {
    if (width == width_)
        return;
    width_ = width;
    emit changed();
}

QString BarButtonItem::widgetObjectName() const {
    if (!objectName().isEmpty())
        return objectName();
    QString name;
    // A fixed name, because the title of this item is translated and would give another name in
    // another language.
    if (system_ == SystemItem::Done)
        name = QStringLiteral("Done");
    else
        for (QChar c : title_)
            if (c.isLetterOrNumber())
                name.append(c);
    return name + QStringLiteral("BarButton");
}

void BarButtonItem::trigger() {
    // Checked here too, since code can call trigger() directly, past the disabled widget.
    if (enabled_ && !isSpace())
        emit triggered();
}

namespace {
void applyItem(QToolButton* button, const BarButtonItem* item) {
    // The properties are all written each time, because changed() does not tell which one changed.
    button->setText(item->title());
    button->setIcon(item->image());
    button->setToolButtonStyle(
        item->image().isNull()
            ? Qt::ToolButtonTextOnly
            : (item->title().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon));
    button->setEnabled(item->isEnabled());
    button->setMinimumWidth(item->width());
    QFont font = button->font();
    font.setBold(item->style() == BarButtonItem::Style::Done);
    button->setFont(font);
    button->setAutoRaise(item->style() == BarButtonItem::Style::Plain);
    // The highlighted (Done) style is tinted so that an active choice stands out.
    button->setProperty("highlighted", item->style() == BarButtonItem::Style::Done);
    button->setStyleSheet(item->style() == BarButtonItem::Style::Done
                              ? QStringLiteral("QToolButton { background: #2f7de1; color: white; "
                                               "border-radius: 4px; padding: 4px 10px; }")
                              : QStringLiteral("QToolButton { padding: 4px 10px; }"));
}
} // namespace

QWidget* BarButtonItem::createWidget(QWidget* parent) {
    // A flexible space has no widget: the caller gets nullptr and has to provide the stretch
    // itself.
    if (system_ == SystemItem::FlexibleSpace)
        return nullptr;
    if (system_ == SystemItem::FixedSpace) {
        auto* spacer = new QWidget(parent);
        spacer->setObjectName(QStringLiteral("fixedSpace"));
        spacer->setFixedWidth(width_);
        return spacer;
    }
    auto* button = new QToolButton(parent);
    button->setObjectName(widgetObjectName());
    button->setFocusPolicy(Qt::NoFocus); // a bar tap does not take the focus from a text field
    applyItem(button, this);
    QPointer<BarButtonItem> self(this);
    // The button is the connection's context, so the connection ends with the button and the
    // captured pointer is not used after its deletion; self covers the item.
    connect(this, &BarButtonItem::changed, button, [button, self] {
        if (self)
            applyItem(button, self);
    });
    connect(button, &QToolButton::clicked, this, &BarButtonItem::trigger);
    return button;
}

} // namespace quillbay
