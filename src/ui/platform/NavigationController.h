#pragma once

#include "ui/platform/ViewController.h"
#include <QList>
#include <QPointer>

#include <QWidget>

#include <functional>

class QStackedWidget;

namespace quillbay {

class NavigationBar;

// A stack of screens under a navigation bar. It owns the screens on it; a popped screen is
// deleted after its transition (deleteLater). The top screen receives the appearance calls while
// the stack is on screen (shown, or presented) and not covered by a stack presented over it.
//
// Animated transitions change the widgets at once and finish (viewDidAppear/viewDidDisappear,
// completion) on the next turn of the event loop; a transition started before that finishes the
// pending ones first, so the lifecycle order always holds. Tests wait by polling.
//
// Modal presentation: present() puts another stack over the whole window (a raised child
// widget of the window, covering it and taking all input); dismiss() takes it away again and
// the screen beneath appears again. A stack presented over a presented stack works the same.
class NavigationController : public QWidget {
    Q_OBJECT
public:
    explicit NavigationController(ViewController* root = nullptr, QWidget* parent = nullptr);
    ~NavigationController() override;

    void pushViewController(ViewController* controller, bool animated);
    // Answers the popped screen (already scheduled for deletion) or nullptr at the root.
    ViewController* popViewControllerAnimated(bool animated);
    QList<ViewController*> popToRootViewControllerAnimated(bool animated);
    QList<ViewController*> popToViewController(ViewController* controller, bool animated);

    QList<ViewController*> viewControllers() const { return stack_; }
    ViewController* topViewController() const { return stack_.isEmpty() ? nullptr : stack_.last(); }
    // The top screen of the topmost stack presented over this one, or this stack's top screen.
    ViewController* visibleViewController() const;

    NavigationBar* navigationBar() const { return bar_; }
    void setNavigationBarHidden(bool hidden);

    NavigationController* presentedNavigationController() const { return presented_; }
    NavigationController* presentingNavigationController() const { return presenting_; }
    ViewController* presentingViewController() const { return presentingController_; }
    // The topmost stack presented over this one (this stack when none is).
    NavigationController* topmostNavigationController();

    static void present(ViewController* from, NavigationController* controller, bool animated,
                        std::function<void()> completion = {});
    static void dismiss(NavigationController* controller, bool animated,
                        std::function<void()> completion = {});
    // Completes every animated transition that is still pending.
    static void finishTransitions();

    // Asks every screen of this stack, then the stacks presented over it, to commit the input
    // they hold (ViewController::commitPendingInput).
    void commitPendingInput();

signals:
    // After every completed change of the visible top screen of this stack.
    void transitionFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isLive() const { return onScreen_ && !presented_; }
    void setOnScreen(bool onScreen);
    void adopt(ViewController* controller);
    void updateBar();
    QList<ViewController*> popTo(qsizetype index, bool animated);

    NavigationBar* bar_;
    QStackedWidget* stackWidget_;
    QList<ViewController*> stack_;
    bool onScreen_ = false;
    QPointer<NavigationController> presented_;
    QPointer<NavigationController> presenting_;
    QPointer<ViewController> presentingController_;
    QPointer<QWidget> hostWindow_;
};

} // namespace quillbay
