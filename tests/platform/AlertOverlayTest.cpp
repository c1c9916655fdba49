// Alerts and the progress overlay.
#include "testsupport/GuiTestSupport.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/platform/ViewController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace quillbay;
using quillbay::test::drainEvents;
using quillbay::test::waitUntil;

namespace {

// Puts a navigation stack with an empty root controller into a real window and waits until that
// window is exposed. Members initialise in declaration order, so root has to come before nav and
// nav before window. Only window is held by a smart pointer; the tests do not delete root or nav
// themselves.
struct Window {
    ViewController* root = new ViewController;
    NavigationController* nav = new NavigationController(root);
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(nav);
    Window() {
        window->show();
        // EXPECT is needed here because the fatal ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
};

// Collects the three signals of an alert in one list in order of arrival, so a single comparison
// checks order, index and number of emissions. The lambdas hold this and the connections name no
// receiver, so a Recorder must outlive the signals it watches.
struct Recorder {
    QStringList events;
    void watch(AlertView* alert) {
        QObject::connect(alert, &AlertView::clicked,
                         [this](int i) { events << QString("clicked %1").arg(i); });
        QObject::connect(alert, &AlertView::willDismiss,
                         [this](int i) { events << QString("will %1").arg(i); });
        QObject::connect(alert, &AlertView::didDismiss,
                         [this](int i) { events << QString("did %1").arg(i); });
    }
};

// The window an open alert shows in: the dialog with the alert's title.
QDialog* dialogOf(const AlertView* alert) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || dialog->objectName() != "AlertViewDialog")
            continue;
        auto* title = dialog->findChild<QLabel*>("alertTitleLabel");
        // The title is the link between alert and dialog. With two open alerts of equal title the
        // first dialog found would be returned, so alerts open together need different titles.
        if (title && title->text() == alert->title())
            return dialog;
    }
    return nullptr;
}

} // namespace

TEST(AlertView, OpenAlertsShowTheirTextsAndAPressReportsTheIndex) {
    Window w;
    Recorder r;
    auto* alert = new AlertView("New Question Set", "There is a new question set", "NO", {"YES"});
    r.watch(alert);
    // A QPointer turns null when its object is destroyed, so the test can watch the alert
    // disappear without touching a dangling pointer.
    QPointer<AlertView> guard(alert);
    alert->show();
    ASSERT_EQ(AlertView::openAlerts().size(), 1);
    AlertView* open = AlertView::lastOpenAlert();
    EXPECT_EQ(open->title(), "New Question Set");
    EXPECT_EQ(open->message(), "There is a new question set");
    // The cancel title goes in front of the others: "NO" is index 0 and "YES" is index 1, which is
    // the index pressed below.
    EXPECT_EQ(open->buttonTitles(), QStringList({"NO", "YES"}));
    EXPECT_EQ(open->cancelButtonIndex(), 0);
    EXPECT_EQ(open->firstOtherButtonIndex(), 1);
    auto* dialog = dialogOf(open);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal() || dialog->windowModality() == Qt::WindowModal);

    // The events are compared right after this call with no turn of the event loop between, so all
    // three signals must be emitted inside pressButton(). The deletion comes later and has to be
    // waited for.
    open->pressButton(1);
    EXPECT_EQ(r.events, QStringList({"clicked 1", "will 1", "did 1"}));
    EXPECT_TRUE(AlertView::openAlerts().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !guard; })); // deletes itself after dismissal
}

TEST(AlertView, ButtonsAreClickableAndTheEventLoopRunsWhileOpen) {
    Window w;
    Recorder r;
    auto* alert = new AlertView("Login Error", "Invalid Password", "Ok");
    r.watch(alert);
    alert->show(); // returns at once
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    // Three timeouts can arrive only while events are being processed, so this shows that an open
    // alert does not hold up the application.
    ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }));
    EXPECT_EQ(alert->buttonWidget(0)->objectName(), "OkAlertButton");
    // Goes through the button widget instead of pressButton(), and must lead to the same three
    // events.
    QTest::mouseClick(alert->buttonWidget(0), Qt::LeftButton);
    EXPECT_EQ(r.events, QStringList({"clicked 0", "will 0", "did 0"}));
}

TEST(AlertView, IndexesWithoutCancelButtonAndPressByTitle) {
    Window w;
    Recorder r;
    // An empty cancel title means no cancel button. The cancel index is then -1 and the others
    // start at 0, so "Two" reports 1 and not 2.
    auto* alert = new AlertView("Choose", "", "", {"One", "Two"});
    r.watch(alert);
    alert->show();
    EXPECT_EQ(alert->cancelButtonIndex(), -1);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 0);
    // An unknown title gives false and presses nothing: the list checked below holds just the
    // events of "Two".
    EXPECT_FALSE(alert->pressButton(QString("Three")));
    EXPECT_TRUE(alert->pressButton(QString("Two")));
    EXPECT_EQ(r.events, QStringList({"clicked 1", "will 1", "did 1"}));
}

TEST(AlertView, ReachesItsReceiverAfterTheOpeningScreenIsGone) {
    Window w;
    auto* screen = new ViewController;
    auto* modal = new NavigationController(screen);
    w.root->presentViewController(modal, false);
    QPointer<ViewController> screenGuard(screen);
    // The start value -2 means no answer came, -3 an answer while the screen was still alive, and
    // 1 the expected press of "YES".
    int answer = -2;
    // The guard is copied into the handler, so it can be tested after the screen is destroyed; a
    // raw pointer could not.
    AlertView::show("New Question Set", "msg", "NO", {"YES"}, [screenGuard, &answer](int index) {
        answer = screenGuard ? -3 : index; // the screen is gone by now
    });
    w.root->dismissViewControllerAnimated(false);
    // The alert must be pressed after the screen is really destroyed, otherwise the handler would
    // store -3.
    ASSERT_TRUE(waitUntil([&] { return !screenGuard; }));
    ASSERT_EQ(AlertView::openAlerts().size(), 1);
    AlertView::lastOpenAlert()->pressButton(1);
    EXPECT_EQ(answer, 1);
}

TEST(AlertView, TwoOpenAlertsAreAnsweredIndependently) {
    Window w;
    int first = -1, second = -1;
    AlertView::show("Saved!", "Your survey is complete.", "Ok", {}, [&](int i) { first = i; });
    // Waits for the first dialog to become the active window, so the second alert opens over one
    // that is fully up.
    ASSERT_TRUE(waitUntil(
        [] { return QApplication::activeWindow() == dialogOf(AlertView::lastOpenAlert()); }));
    AlertView::show("Login Error", "Invalid Password", "Ok", {}, [&](int i) { second = i; });
    ASSERT_EQ(AlertView::openAlerts().size(), 2);
    // openAlerts() lists the oldest first, so this answers the alert lying beneath the newer one.
    AlertView::openAlerts().first()->pressButton(0);
    // Lets pending events run, so that any late effect of closing the first alert shows before the
    // second is checked.
    quillbay::test::drainEvents();
    ASSERT_EQ(AlertView::openAlerts().size(), 1);
    EXPECT_TRUE(dialogOf(AlertView::lastOpenAlert())->isVisible());
    AlertView::lastOpenAlert()->pressButton(0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
}

TEST(AlertView, QueuedAnswersPressTheNextAlerts) {
    Window w;
    // The answer is queued by button title before the alert exists. "Yes" is the second button
    // after "No", so the handler receives 1.
    AlertView::queueAnswer("Yes");
    int answer = -1;
    AlertView::show("Finish Survey?", "Are you ready?", "No", {"Yes"}, [&](int i) { answer = i; });
    EXPECT_EQ(answer, -1); // answered on the next turn of the event loop, not inside show()
    ASSERT_TRUE(waitUntil([&] { return answer == 1; }));
    EXPECT_TRUE(AlertView::openAlerts().isEmpty());
}

TEST(ProgressOverlay, MaskedOverlayBlocksInputOfTheWindowOnly) {
    Window w;
    auto* layout = new QVBoxLayout(w.root);
    auto* button = new QPushButton("Go", w.root);
    auto* field = new QLineEdit(w.root);
    layout->addWidget(button);
    layout->addWidget(field);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    ProgressOverlay::show(w.window.get(), "Logging in...", true);
    EXPECT_TRUE(ProgressOverlay::isShowing());
    EXPECT_TRUE(ProgressOverlay::isMasked());
    EXPECT_EQ(ProgressOverlay::text(), "Logging in...");
    // The geometry is relative to the parent, so equality with the window's rect means that the
    // overlay covers the window from corner to corner.
    EXPECT_EQ(ProgressOverlay::instance()->geometry(), w.window->rect());
    // The click and the keys are aimed at the widgets under the mask and must have no effect. The
    // same two calls are repeated after dismiss(), where they do work, so the silence here comes
    // from the mask.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClicks(field, "abc");
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(field->text(), "");

    // An alert over the masked window still takes its answer.
    int answer = -1;
    AlertView* alert =
        AlertView::show("Login Error", "Invalid Password", "Ok", {}, [&](int i) { answer = i; });
    QTest::mouseClick(alert->buttonWidget(0), Qt::LeftButton);
    EXPECT_EQ(answer, 0);

    // A stack presented meanwhile goes beneath the overlay.
    w.root->presentViewController(new NavigationController(new ViewController), false);
    // childAt() returns the deepest child at the point, which may be a part of the overlay; hence
    // the ancestor check. A stack placed above the overlay would answer with one of its own
    // widgets.
    QWidget* top = w.window->childAt(w.window->rect().topLeft() + QPoint(5, 5));
    EXPECT_TRUE(top == ProgressOverlay::instance() ||
                ProgressOverlay::instance()->isAncestorOf(top));

    // Both the overlay and the presented stack have to go before the button and field are tried
    // again.
    ProgressOverlay::dismiss();
    w.root->dismissViewControllerAnimated(false);
    EXPECT_FALSE(ProgressOverlay::isShowing());
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClicks(field, "abc");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(field->text(), "abc");
}

TEST(ProgressOverlay, SuccessMessageGoesAwayByItselfAfterPointNineSeconds) {
    Window w;
    ProgressOverlay::show(w.window.get(), "Logging in...");
    QElapsedTimer clock;
    // Started before showSuccess(), so the measured time cannot come out shorter than the time the
    // message was up.
    clock.start();
    ProgressOverlay::showSuccess("Successfully logged in.");
    EXPECT_TRUE(ProgressOverlay::isSuccess());
    EXPECT_FALSE(ProgressOverlay::isMasked()); // the mask is lifted with the success message
    EXPECT_EQ(ProgressOverlay::text(), "Successfully logged in.");
    ASSERT_TRUE(waitUntil([] { return !ProgressOverlay::isShowing(); }, 5000));
    // The 50 ms leave room for a timer that fires slightly early.
    EXPECT_GE(clock.elapsed(), ProgressOverlay::kSuccessMilliseconds - 50);
}

TEST(ProgressOverlay, RunLetsTheOverlayShowBeforeTheWork) {
    Window w;
    bool sawOverlay = false;
    bool ran = false;
    ProgressOverlay::run(w.window.get(), "Generating Survey...", w.root, [&] {
        // Recorded inside the work, because the work itself dismisses the overlay and nothing
        // would be left to look at afterwards.
        sawOverlay =
            ProgressOverlay::isShowing() && ProgressOverlay::text() == "Generating Survey...";
        ran = true;
        ProgressOverlay::dismiss();
    });
    // run() returns with the overlay up and the work still pending; the work starts once the event
    // loop turns.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(ProgressOverlay::isShowing());
    ASSERT_TRUE(waitUntil([&] { return ran; }));
    EXPECT_TRUE(sawOverlay);
    EXPECT_FALSE(ProgressOverlay::isShowing());
}

// The status box takes its text's size: a short message on one line, whole; a message wider than
// the window wrapped at the window's width, as tall as its lines.
TEST(ProgressOverlay, TheMessageBoxIsSizedToItsText) {
    Window w;
    w.window->resize(1024, 768);
    ProgressOverlay::show(w.window.get(), "Logging in...");
    ProgressOverlay::showSuccess("Successfully logged in.");
    auto* label = ProgressOverlay::instance()->findChild<QLabel*>("progressStatusLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->wordWrap());
    // A size equal to the hint means the box is neither cut off nor padded beyond what the label
    // asks for.
    EXPECT_EQ(label->size(), label->sizeHint());
    const QFontMetrics metrics(label->font());
    EXPECT_GE(label->contentsRect().width(), metrics.horizontalAdvance(label->text()));
    EXPECT_GE(label->contentsRect().height(), metrics.height());
    EXPECT_TRUE(w.window->rect().contains(label->geometry()));

    // The text is 32 characters repeated 12 times, 384 in all. On one line of a 1024 pixel window
    // each would have under 3 pixels, so it has to wrap. The label found earlier is used again, so
    // show() must update it in place.
    ProgressOverlay::show(w.window.get(), QString("A status that says a great deal ").repeated(12));
    drainEvents();
    EXPECT_TRUE(label->wordWrap());
    EXPECT_LE(label->width(), w.window->width());
    // heightForWidth() is the height the wrapped text needs at the width the label was given;
    // anything less would cut off lines.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_GE(label->height(), 2 * metrics.height());
    ProgressOverlay::dismiss();
}
