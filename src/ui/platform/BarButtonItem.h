#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QAbstractButton;
class QWidget;

namespace quillbay {

// A button of a navigation bar or a toolbar: a title or an image, a style, an enabled state and
// a triggered() signal; or a flexible or fixed space. The bars make one widget per item and
// keep it in step with the item's properties.
class BarButtonItem : public QObject {
    Q_OBJECT
public:
    enum class SystemItem { None, Done, FlexibleSpace, FixedSpace };
    // Plain and Bordered are ordinary buttons; Done is the highlighted style (bold, tinted),
    // used both for confirming buttons and to mark the active choice of a group.
    enum class Style { Plain, Bordered, Done };

    explicit BarButtonItem(const QString& title, Style style = Style::Bordered,
                           QObject* parent = nullptr);
    BarButtonItem(const QIcon& image, Style style = Style::Bordered, QObject* parent = nullptr);
    explicit BarButtonItem(SystemItem systemItem, QObject* parent = nullptr);

    static BarButtonItem* flexibleSpace(QObject* parent = nullptr);
    static BarButtonItem* fixedSpace(int width, QObject* parent = nullptr);

    SystemItem systemItem() const { return system_; }
    bool isSpace() const;

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QIcon image() const { return image_; }
    void setImage(const QIcon& image);
    Style style() const { return style_; }
    void setStyle(Style style);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int width() const { return width_; } // fixed spaces, and a minimum width for buttons
    void setWidth(int width);

    // The object name of the widget made for this item: the item's own object name when it has
    // one, otherwise its title without spaces and punctuation plus "BarButton"
    // ("Not Available" -> "NotAvailableBarButton", system Done -> "DoneBarButton").
    QString widgetObjectName() const;

    // Makes a widget for the item (a QToolButton, or a spacer widget for fixed spaces; none for
    // a flexible space) that follows the item's changes and triggers it when clicked.
    QWidget* createWidget(QWidget* parent);

public slots:
    // Runs the item's action as a tap would (nothing when disabled).
    void trigger();

signals:
    void triggered();
    void changed();

private:
    QString title_;
    QIcon image_;
    SystemItem system_ = SystemItem::None;
    Style style_ = Style::Bordered;
    bool enabled_ = true;
    int width_ = 0;
};

} // namespace quillbay
