/*
 * Shows a window-modal alert without blocking and reports its answer through signals. show()
 * builds the dialog over a host window and records the alert as open; button clicks, Escape,
 * queued answers and programmatic dismissal then meet in finish(), which does its work once per
 * alert, emits the signals and schedules the dialog and a shown alert for deletion. The open
 * alerts and the queued answers are function-local statics shared by all alerts and not locked, so
 * use stays on the GUI thread.
 */
#include "ui/platform/AlertView.h"

#include "ui/platform/MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quillbay {
namespace {
QList<AlertView*>& openList() {
    static QList<AlertView*> list;
    return list;
}
QStringList& answerQueue() {
    static QStringList queue;
    return queue;
}

// The window an alert belongs to: the active window, but never another alert's dialog (which is
// deleted when that alert closes, and would take this one with it).
QWidget* hostWindow() {
    // An alert may be active when the next one opens. If alert A's dialog sits on the main window,
    // the loop steps from A to that window, so B becomes A's sibling and not its child. A dialog
    // without a parent ends the loop and leads to the fallbacks below; a null result gives the
    // alert no parent window.
    QWidget* w = QApplication::activeWindow();
    while (w && qobject_cast<QDialog*>(w) && w->parentWidget())
        w = w->parentWidget()->window();
    if (w && !qobject_cast<QDialog*>(w))
        return w;
    if (MainWindow* w = MainWindow::current())
        return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QDialog*>(w))
            return w;
    return nullptr;
}

// Keeps letters and digits and drops the rest: "Don't Save" gives "DontSaveAlertButton".
QString buttonObjectName(const QString& title) {
    QString name;
    for (QChar c : title)
        if (c.isLetterOrNumber())
            name.append(c);
    return name + QStringLiteral("AlertButton");
}
} // namespace

AlertView::AlertView(const QString& title, const QString& message, const QString& cancelButtonTitle,
                     const QStringList& otherButtonTitles, QObject* parent)
    : QObject(parent), title_(title), message_(message) {
    setObjectName(QStringLiteral("AlertView"));
    hasCancel_ = !cancelButtonTitle.isEmpty();
    if (hasCancel_)
        buttons_.append(cancelButtonTitle);
    buttons_.append(otherButtonTitles);
}

AlertView::~AlertView() {
    // An alert deleted while open would otherwise leave a dangling pointer in the shared list.
    openList().removeAll(this);
    if (dialog_)
        dialog_->deleteLater();
}

AlertView* AlertView::show(const QString& title, const QString& message,
                           const QString& cancelButtonTitle, const QStringList& otherButtonTitles,
                           std::function<void(int)> onDismiss) {
    auto* alert = new AlertView(title, message, cancelButtonTitle, otherButtonTitles);
    if (onDismiss)
        connect(alert, &AlertView::willDismiss, alert, std::move(onDismiss));
    alert->show();
    return alert;
}

QString AlertView::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < buttons_.size() ? buttons_.at(index) : QString();
}

int AlertView::firstOtherButtonIndex() const {
    // "Cancel" alone gives first 1 with size 1, so -1; "Cancel" and "Delete" give 1; "OK" without
    // a cancel button gives 0.
    const int first = hasCancel_ ? 1 : 0;
    return first < buttons_.size() ? first : -1;
}

void AlertView::show() {
    if (shown_)
        return;
    shown_ = true;
    setParent(nullptr); // outlives the screen that opened it; deleted after didDismiss

    auto* dialog = new QDialog(hostWindow());
    dialog_ = dialog;
    dialog->setObjectName(QStringLiteral("AlertViewDialog"));
    dialog->setWindowTitle(title_);
    dialog->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(dialog);
    auto* titleLabel = new QLabel(title_, dialog);
    titleLabel->setObjectName(QStringLiteral("alertTitleLabel"));
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    layout->addWidget(titleLabel);
    auto* messageLabel = new QLabel(message_, dialog);
    messageLabel->setObjectName(QStringLiteral("alertMessageLabel"));
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    messageLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(messageLabel);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    for (int i = 0; i < buttons_.size(); ++i) {
        auto* button = new QPushButton(buttons_.at(i), dialog);
        button->setObjectName(buttonObjectName(buttons_.at(i)));
        button->setAutoDefault(false);
        buttonWidgets_.append(button);
        row->addWidget(button);
        // i is copied, so each button reports its own position in buttons_.
        connect(button, &QPushButton::clicked, this, [this, i] { pressButton(i); });
    }
    // Closing the dialog otherwise (Escape, the window's close button) is the cancel button.
    connect(dialog, &QDialog::rejected, this, [this] {
        if (!dismissed_)
            finish(hasCancel_ ? 0 : -1, hasCancel_);
    });
    dialog->setMinimumWidth(320);
    openList().append(this);
    dialog->open();

    // A title is taken now, which ties it to this alert even if another opens before the timer
    // fires. The press waits a turn so that the caller can connect to the signals after show()
    // returns. A title without a match is used up too.
    if (!answerQueue().isEmpty()) {
        const QString answer = answerQueue().takeFirst();
        QPointer<AlertView> self(this);
        QTimer::singleShot(0, this, [self, answer] {
            if (self && !self->pressButton(answer))
                qWarning("AlertView: queued answer %s matches no button", qPrintable(answer));
        });
    }
}

void AlertView::dismissWithClickedButtonIndex(int index) {
    finish(index, false);
}

void AlertView::pressButton(int index) {
    if (index < 0 || index >= buttons_.size())
        return;
    finish(index, true);
}

bool AlertView::pressButton(const QString& title) {
    const qsizetype index = buttons_.indexOf(title);
    if (index < 0)
        return false;
    pressButton(int(index));
    return true;
}

QAbstractButton* AlertView::buttonWidget(int index) const {
    return index >= 0 && index < buttonWidgets_.size() ? buttonWidgets_.at(index) : nullptr;
}

void AlertView::finish(int index, bool click) {
    if (dismissed_)
        return;
    // Set before the signals, so a handler that dismisses the alert again returns at the check
    // above. Leaving the open list first likewise keeps lastOpenAlert() from answering with an
    // alert that is closing.
    dismissed_ = true;
    openList().removeAll(this);
    if (click)
        emit clicked(index);
    emit willDismiss(index);
    if (dialog_) {
        dialog_->hide();
        dialog_->deleteLater();
    }
    emit didDismiss(index);
    // Deferred because this may run inside a click of one of the dialog's buttons. An alert
    // dismissed before it was shown stays with its creator.
    if (shown_)
        deleteLater();
}

QList<AlertView*> AlertView::openAlerts() {
    return openList();
}

AlertView* AlertView::lastOpenAlert() {
    return openList().isEmpty() ? nullptr : openList().last();
}

void AlertView::queueAnswer(const QString& buttonTitle) {
    answerQueue().append(buttonTitle);
}

void AlertView::clearQueuedAnswers() {
    answerQueue().clear();
}

} // namespace quillbay
