/*
 * Keeps a stack of screens, and a chain of stacks presented over one another, and takes each
 * change of the visible screen through Transition. Push, pop, present and dismiss first finish
 * what is pending, then update their records, and hand over the widget change and a follow-up. The
 * records thus show the new state while the leaving screens still exist; these are deleted in the
 * follow-up. Screens get appearance calls only when their stack is on screen. TransitionInputGuard
 * holds back input until an animated change has finished.
 */
#include "ui/platform/NavigationController.h"

#include "ui/platform/NavigationBar.h"
#include "ui/platform/NavigationItem.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/platform/ViewController.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <vector>

namespace quillbay {

namespace {

// Releases count as well as presses, so that a swallowed press does not leave its release behind.
// Mouse moves are not listed and pass even during a transition.
bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

// One tap, one step: a transition takes no input until its new screen is shown, and the second
// click of a double click whose first click started it (it arrives during or just after the
// switch) is swallowed rather than handed to whatever lies under the pointer on the new screen.
// It watches the window's own input (QWindow level), where the window system delivers it.
class TransitionInputGuard : public QObject {
public:
    // Made on first use, which needs the application object to exist: it is the guard's parent and
    // the object it filters.
    static TransitionInputGuard& instance() {
        static auto* guard = new TransitionInputGuard;
        return *guard;
    }

    // A transition switches the screens of this window now.
    void switched(QWidget* window) {
        if (!window)
            return;
        // The handle is null until the window has a native one; the filter then lets everything
        // through.
        window_ = window->windowHandle();
        // A press within the double-click time of the last one is the second click of a
        // double click that began on the screen now gone.
        if (pressed_)
            swallowUntil_ =
                lastPress_ + ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    }

    void setPending(bool pending) { pending_ = pending; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter on the application sees the events of its objects, and one click reaches both
        // the QWindow and the widgets under it. Testing for the QWindow judges each click once,
        // before the widgets get it.
        if (!window_ || watched != window_ || !isUserInput(event->type()))
            return false;
        if (pending_)
            return true;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            // With a double-click interval of 400 ms and a press at 1000 that switched the screen,
            // swallowUntil_ is 1400: a press at 1250 is taken away, one at 1401 goes through.
            const ulong time = static_cast<QInputEvent*>(event)->timestamp();
            // A press is judged by its time alone, so a release lost to another window cannot
            // make the guard eat a later click.
            if (time <= swallowUntil_ ||
                (swallowing_ && event->type() == QEvent::MouseButtonDblClick)) {
                swallowing_ = true; // its release goes too
                return true;
            }
            // Only a press that is let through is recorded; a swallowed one has returned above and
            // so cannot lengthen the time by itself.
            if (event->type() == QEvent::MouseButtonPress) {
                lastPress_ = time;
                pressed_ = true;
            }
            return false;
        }
        case QEvent::MouseButtonRelease:
            if (swallowing_) {
                // On a release, buttons() holds the buttons still down, so the swallowing lasts
                // until the last one is up.
                swallowing_ = static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    TransitionInputGuard() : QObject(qApp) { qApp->installEventFilter(this); }

    QPointer<QWindow> window_;
    ulong lastPress_ = 0;
    ulong swallowUntil_ = 0;
    bool swallowing_ = false;
    // Tells whether lastPress_ holds a real time yet; without it, a switch before the first press
    // would count from 0.
    bool pressed_ = false;
    bool pending_ = false;
};

} // namespace

// Runs one change of the visible top screen: will-calls, the widget change, then did-calls and
// the follow-up, now or (animated) on the next turn of the event loop.
class Transition {
public:
    // Either screen may be null and then gets no calls; the widget change and the follow-up still
    // run. Pending transitions are finished first, so a screen gets its did-call before the next
    // will-call.
    static void run(ViewController* from, ViewController* to, bool animated,
                    const std::function<void()>& swap, std::function<void()> after) {
        NavigationController::finishTransitions();
        if (from == to)
            from = to = nullptr; // the same screen stays on top: no calls
        // The calls below run the screens' own code, and the follow-up may come a turn later, so
        // either screen can be deleted in between.
        QPointer<ViewController> f(from), t(to);
        if (f)
            f->beginAppearance(false, animated);
        if (t)
            t->beginAppearance(true, animated);
        if (swap)
            swap();
        // With no screen coming in, the leaving one tells which window is meant.
        if (QWidget* shown = t ? t.data() : f.data())
            TransitionInputGuard::instance().switched(shown->window());
        // The follow-up comes last because it may dispose of the screen that has just received its
        // did-call.
        auto finish = [f, t, after = std::move(after)] {
            if (f)
                f->endAppearance();
            if (t)
                t->endAppearance();
            if (after)
                after();
        };
        if (!animated) {
            finish();
            return;
        }
        pending().push_back(std::move(finish));
        TransitionInputGuard::instance().setPending(true);
        // If another change has finished the pending list by then, this call finds it empty and
        // does no harm.
        QTimer::singleShot(0, qApp, [] { NavigationController::finishTransitions(); });
    }

    // One list for all stacks, so finishing transitions on one stack finishes those of the others
    // too.
    static std::vector<std::function<void()>>& pending() {
        static std::vector<std::function<void()>> list;
        return list;
    }
};

void NavigationController::finishTransitions() {
    auto& pending = Transition::pending();
    // The steps can start further transitions, which add to the list. Each batch is therefore
    // moved out before it runs, and the loop goes on until nothing new has come in; only then is
    // input let through again.
    while (!pending.empty()) {
        auto batch = std::move(pending);
        pending.clear();
        for (auto& f : batch)
            f();
    }
    TransitionInputGuard::instance().setPending(false);
}

NavigationController::NavigationController(ViewController* root, QWidget* parent)
    : QWidget(parent), bar_(new NavigationBar(this)), stackWidget_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("NavigationController"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addWidget(stackWidget_, 1);
    connect(bar_, &NavigationBar::backTriggered, this, [this] { popViewControllerAnimated(true); });
    // The root is loaded here but gets no appearance calls; they come when the stack is first
    // shown.
    if (root) {
        adopt(root);
        updateBar();
    }
}

NavigationController::~NavigationController() {
    // The screens are deleted with the widget after this; they must not call back into it.
    for (ViewController* vc : std::as_const(stack_))
        disconnect(vc, &QObject::destroyed, this, nullptr);
    if (hostWindow_)
        hostWindow_->removeEventFilter(this);
    // The test is needed because the presenting stack may have let go of this one already, and may
    // have presented another since.
    if (presenting_ && presenting_->presented_ == this)
        presenting_->presented_ = nullptr;
}

// The stack and the back pointer are set before the view loads, so the screen can reach its stack
// while loading. QStackedWidget makes only its first widget current by itself; for later ones the
// caller switches.
void NavigationController::adopt(ViewController* controller) {
    stack_.append(controller);
    controller->navigationController_ = this;
    // A screen deleted by someone else leaves the stack.
    connect(controller, &QObject::destroyed, this, [this, controller] {
        // The screen is being destroyed, so its pointer is only compared. A count of 0 means it
        // had already left the stack.
        if (stack_.removeAll(controller) == 0)
            return;
        if (ViewController* top = topViewController())
            stackWidget_->setCurrentWidget(top);
        // Needed even when the top screen stays: the one removed may have given the back button
        // its title.
        updateBar();
    });
    controller->loadViewIfNeeded();
    stackWidget_->addWidget(controller);
}

ViewController* NavigationController::visibleViewController() const {
    const NavigationController* nav = this;
    while (nav->presented_)
        nav = nav->presented_;
    return nav->topViewController();
}

void NavigationController::commitPendingInput() {
    // Guarded: committing may end an editing whose handlers change the stacks.
    QList<QPointer<ViewController>> screens(stack_.begin(), stack_.end());
    for (const auto& screen : screens)
        if (screen)
            screen->commitPendingInput();
    // Goes up the chain stack by stack, so a call on the root reaches the covered screens as well.
    // The pointer is read after the loop, when the handlers may have changed it.
    if (presented_)
        presented_->commitPendingInput();
}

// Presented stacks form a chain; from any point in it the walk ends at the stack that covers the
// others.
NavigationController* NavigationController::topmostNavigationController() {
    NavigationController* nav = this;
    while (nav->presented_)
        nav = nav->presented_;
    return nav;
}

void NavigationController::setNavigationBarHidden(bool hidden) {
    bar_->setVisible(!hidden);
}

void NavigationController::updateBar() {
    ViewController* top = topViewController();
    QString backTitle;
    if (stack_.size() > 1) {
        // The back button carries the title of the screen beneath. An untitled screen needs the
        // substitute, since NavigationBar takes an empty title to mean there is no way back.
        backTitle = stack_.at(stack_.size() - 2)->title();
        if (backTitle.isEmpty())
            backTitle = tr("Back");
    }
    bar_->setTopItem(top ? top->navigationItem() : nullptr, backTitle);
}

void NavigationController::pushViewController(ViewController* controller, bool animated) {
    if (!controller || stack_.contains(controller))
        return;
    finishTransitions();
    // Read only after finishing the pending transitions, whose handlers may have changed the
    // stack.
    ViewController* old = topViewController();
    const bool live = isLive();
    adopt(controller);
    QPointer<NavigationController> self(this);
    // A stack that is not live passes no screens, so the switch happens without appearance calls;
    // the screen on top gets them once the stack is shown. The widget change runs within this call
    // and can use this, while the follow-up may outlive the stack and needs the guard.
    Transition::run(
        live ? old : nullptr, live ? controller : nullptr, animated,
        [this, controller] {
            stackWidget_->setCurrentWidget(controller);
            updateBar();
        },
        [self] {
            if (self)
                emit self->transitionFinished();
        });
}

ViewController* NavigationController::popViewControllerAnimated(bool animated) {
    // With three screens the index is 1 and one screen goes; with only the root it is -1 and
    // popTo() does nothing, so the root cannot be popped.
    const QList<ViewController*> popped = popTo(stack_.size() - 2, animated);
    return popped.isEmpty() ? nullptr : popped.last();
}

QList<ViewController*> NavigationController::popToRootViewControllerAnimated(bool animated) {
    return popTo(0, animated);
}

QList<ViewController*> NavigationController::popToViewController(ViewController* controller,
                                                                 bool animated) {
    const qsizetype index = stack_.indexOf(controller);
    if (index < 0)
        return {};
    return popTo(index, animated);
}

// The index is that of the screen to end on top: for A, B, C, D and index 1, B becomes the top and
// C and D are returned. The returned screens are deleted by the follow-up, so callers must not
// hold on to them.
QList<ViewController*> NavigationController::popTo(qsizetype index, bool animated) {
    if (index < 0 || index >= stack_.size() - 1)
        return {};
    finishTransitions();
    ViewController* old = topViewController();
    ViewController* target = stack_.at(index);
    const QList<ViewController*> popped = stack_.mid(index + 1);
    stack_.resize(index + 1);
    const bool live = isLive();
    QList<QPointer<ViewController>> guarded;
    for (ViewController* vc : popped)
        guarded.append(vc);
    QPointer<NavigationController> self(this);
    Transition::run(
        live ? old : nullptr, live ? target : nullptr, animated,
        [this, target, popped] {
            stackWidget_->setCurrentWidget(target);
            for (ViewController* vc : popped) {
                disconnect(vc, &QObject::destroyed, this, nullptr);
                // removeWidget() does not delete the screen, which still has its did-call to
                // receive.
                stackWidget_->removeWidget(vc);
                vc->hide();
            }
            updateBar();
        },
        [self, guarded] {
            for (const auto& vc : guarded) {
                if (!vc)
                    continue;
                // Cleared only now, so the leaving screen can still reach its stack during its
                // did-call. Deletion is deferred because the pop may have been started by the
                // screen's own code, which must be able to return.
                vc->navigationController_ = nullptr;
                vc->deleteLater();
            }
            if (self)
                emit self->transitionFinished();
        });
    return popped;
}

void NavigationController::setOnScreen(bool onScreen) {
    // present() and dismiss() set the flag before they show or hide a stack, so the events that
    // follow stop here and give no second round of calls.
    if (onScreen == onScreen_)
        return;
    finishTransitions();
    const bool covered = presented_ != nullptr;
    onScreen_ = onScreen;
    // The top screen of a covered stack is not visible, so only the flag changes.
    if (covered || !topViewController())
        return;
    if (onScreen)
        Transition::run(nullptr, topViewController(), false, {}, {});
    else
        Transition::run(topViewController(), nullptr, false, {}, {});
}

void NavigationController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a window is minimised or restored;
    // they do not count as the screen coming or going.
    if (!event->spontaneous())
        setOnScreen(true);
}

void NavigationController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        setOnScreen(false);
}

bool NavigationController::eventFilter(QObject* watched, QEvent* event) {
    // A presented stack lies in no layout, so it follows the window's size itself. The event still
    // goes on to the window.
    if (watched == hostWindow_ && event->type() == QEvent::Resize)
        setGeometry(hostWindow_->rect());
    return QWidget::eventFilter(watched, event);
}

void NavigationController::present(ViewController* from, NavigationController* controller,
                                   bool animated, std::function<void()> completion) {
    if (!from || !controller)
        return;
    NavigationController* host = from->navigationController();
    if (!host) {
        qWarning("presentViewController: the presenting screen is on no navigation stack");
        return;
    }
    finishTransitions();
    // A screen on a covered stack can present too: if P already covers the root and a root screen
    // presents Q, Q goes over P.
    host = host->topmostNavigationController();
    QWidget* window = host->window();
    const bool live = host->onScreen_;
    ViewController* beneath = host->topViewController();

    host->presented_ = controller;
    controller->presenting_ = host;
    controller->presentingController_ = from;
    controller->hostWindow_ = window;
    controller->onScreen_ = live; // its showEvent then does not start a second appearance
    // Changing the parent hides a widget, hence the show() in the widget change. From here on the
    // window owns the stack.
    controller->setParent(window);
    controller->setGeometry(window->rect());
    window->installEventFilter(controller);

    QPointer<NavigationController> shown(controller);
    Transition::run(
        live ? beneath : nullptr, live ? controller->topViewController() : nullptr, animated,
        [controller, window] {
            controller->show();
            controller->raise();
            // A progress overlay showing over the window stays on top.
            if (ProgressOverlay* overlay = ProgressOverlay::instance();
                overlay && overlay->parentWidget() == window && overlay->isVisible())
                overlay->raise();
            controller->activateWindow();
            // Takes the keyboard away from the covered screen, which would otherwise keep the
            // focus.
            controller->setFocus(Qt::OtherFocusReason);
        },
        [shown, completion = std::move(completion)] {
            if (shown)
                emit shown->transitionFinished();
            // Runs even if the presented stack was deleted meanwhile.
            if (completion)
                completion();
        });
}

void NavigationController::dismiss(NavigationController* controller, bool animated,
                                   std::function<void()> completion) {
    // A stack that is not presented has nothing to dismiss, yet the completion runs, so callers
    // can rely on it to continue.
    if (!controller || !controller->presenting_) {
        if (completion)
            completion();
        return;
    }
    finishTransitions();
    // The stack goes together with every stack presented over it; only the visible top screen
    // and the screen uncovered beneath see transitions.
    QList<NavigationController*> going;
    // With P over the root and Q over P, dismissing P collects P and Q: Q's top screen disappears,
    // the root's appears, and P's, being covered, gets no calls.
    for (NavigationController* nav = controller; nav; nav = nav->presented_)
        going.append(nav);
    NavigationController* host = controller->presenting_;
    // Must be read before the loop below clears the flags.
    ViewController* visible = going.last()->onScreen_ ? going.last()->topViewController() : nullptr;
    for (NavigationController* nav : going)
        nav->onScreen_ = false;
    // Released at once, so the host already counts as uncovered while the others are still going.
    host->presented_ = nullptr;
    ViewController* uncovered = host->onScreen_ ? host->topViewController() : nullptr;

    QList<QPointer<NavigationController>> guarded;
    for (NavigationController* nav : going)
        guarded.append(nav);
    QPointer<NavigationController> hostGuard(host);
    Transition::run(
        visible, uncovered, animated,
        [going] {
            for (NavigationController* nav : going)
                nav->hide();
        },
        [guarded, hostGuard, completion = std::move(completion)] {
            for (const auto& nav : guarded) {
                if (!nav)
                    continue;
                // The links are cut before the deletion, so the destructor no longer reaches for
                // the stack that presented this one.
                nav->presenting_ = nullptr;
                nav->presented_ = nullptr;
                nav->deleteLater();
            }
            // The stack beneath sends the signal here, since the dismissed one is on its way out;
            // after a presentation it is the presented stack that does.
            if (hostGuard)
                emit hostGuard->transitionFinished();
            if (completion)
                completion();
        });
}

} // namespace quillbay
