#pragma once

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractButton;
class QWidget;

namespace quillbay {

// A modal alert with a title, a message, a cancel button and other buttons, that never blocks
// the event loop: show() opens a window-modal dialog and returns at once.
//
// Button indexes as UIAlertView: the cancel button is 0 and the others follow from 1; without a
// cancel button the others count from 0 and cancelButtonIndex() is -1. A press emits
// clicked(index), then willDismiss(index), closes the dialog, then didDismiss(index).
//
// Lifetime: create it with new and no parent; show() keeps it alive while it is open (it is
// taken out of any parent), and it deletes itself after didDismiss. It therefore reaches its
// receivers even after the screen that opened it is gone; a receiver that may be deleted first
// is guarded with a QPointer (or a connection context object) by the caller.
//
// Test seam: openAlerts() lists the open alerts in the order they were shown, pressButton()
// answers one as a tap would; queueAnswer() answers the next alerts shown by button title.
class AlertView : public QObject {
    Q_OBJECT
public:
    AlertView(const QString& title, const QString& message, const QString& cancelButtonTitle,
              const QStringList& otherButtonTitles = {}, QObject* parent = nullptr);
    ~AlertView() override;

    // Shows an alert that calls onDismiss (if given) with the pressed index on willDismiss.
    static AlertView* show(const QString& title, const QString& message,
                           const QString& cancelButtonTitle,
                           const QStringList& otherButtonTitles = {},
                           std::function<void(int)> onDismiss = {});

    QString title() const { return title_; }
    QString message() const { return message_; }
    // Every button title in index order (the cancel button first when there is one).
    QStringList buttonTitles() const { return buttons_; }
    QString buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return hasCancel_ ? 0 : -1; }
    int firstOtherButtonIndex() const;
    int numberOfButtons() const { return int(buttons_.size()); }
    bool isVisible() const { return shown_ && !dismissed_; }

    // Shows the alert over the active window (or the main window). Returns at once.
    void show();
    // Closes the alert as if the button of that index was pressed, without clicked().
    void dismissWithClickedButtonIndex(int index);

    // Test seam.
    void pressButton(int index);
    bool pressButton(const QString& title);         // false when no button has that title
    QAbstractButton* buttonWidget(int index) const; // for QTest clicks; nullptr before show
    static QList<AlertView*> openAlerts();
    static AlertView* lastOpenAlert();
    // The next alerts shown are answered, one queued title each, on the next event-loop turn.
    static void queueAnswer(const QString& buttonTitle);
    static void clearQueuedAnswers();

signals:
    void clicked(int index);
    void willDismiss(int index);
    void didDismiss(int index);

private:
    void finish(int index, bool click);

    QString title_;
    QString message_;
    QStringList buttons_;
    bool hasCancel_ = false;
    bool shown_ = false;
    bool dismissed_ = false;
    QPointer<QDialog> dialog_;
    QList<QAbstractButton*> buttonWidgets_;
};

} // namespace quillbay
