/*
 * Drives a screen's lifecycle as a four-state machine and forwards modal presentation to the
 * navigation controller. A transition calls beginAppearance() and later endAppearance(); the first
 * fires the "will" hook and the second the matching "did" hook, with state_ and
 * transitionAnimated_ carrying the direction and the animation flag between them. Presenting and
 * dismissing start from the stack that navigationController() finds.
 */
#include "ui/platform/ViewController.h"

#include "ui/platform/NavigationController.h"
#include "ui/platform/NavigationItem.h"

namespace quillbay {

ViewController::ViewController(QWidget* parent)
    : QWidget(parent), navigationItem_(new NavigationItem(this)) {}

ViewController::~ViewController() = default;

QString ViewController::title() const {
    return navigationItem_->title();
}

void ViewController::setTitle(const QString& title) {
    navigationItem_->setTitle(title);
}

NavigationController* ViewController::navigationController() const {
    if (navigationController_)
        return navigationController_;
    // The nearest enclosing screen answers, itself asking further up if it has no stack of its
    // own, so nesting can be of any depth.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* vc = qobject_cast<ViewController*>(w))
            return vc->navigationController();
    return nullptr;
}

void ViewController::loadViewIfNeeded() {
    if (loaded_)
        return;
    // Set before the hook runs, so a call to loadViewIfNeeded() from inside viewDidLoad() returns
    // at once instead of loading twice.
    loaded_ = true;
    viewDidLoad();
}

void ViewController::beginAppearance(bool appearing, bool animated) {
    transitionAnimated_ = animated;
    if (appearing) {
        // A repeated call in the same direction fires no second hook. A reversal is accepted:
        // Disappearing goes straight to Appearing, and endAppearance() then reports
        // viewDidAppear() without a viewDidDisappear().
        if (state_ == State::Appearing || state_ == State::Appeared)
            return;
        loadViewIfNeeded();
        state_ = State::Appearing;
        viewWillAppear(animated);
    } else {
        if (state_ == State::Disappearing || state_ == State::Disappeared)
            return;
        state_ = State::Disappearing;
        viewWillDisappear(animated);
    }
}

void ViewController::endAppearance() {
    // In a settled state neither branch applies, so a surplus call does nothing.
    if (state_ == State::Appearing) {
        state_ = State::Appeared;
        viewDidAppear(transitionAnimated_);
    } else if (state_ == State::Disappearing) {
        state_ = State::Disappeared;
        viewDidDisappear(transitionAnimated_);
    }
}

void ViewController::presentViewController(NavigationController* controller, bool animated,
                                           std::function<void()> completion) {
    NavigationController::present(this, controller, animated, std::move(completion));
}

void ViewController::dismissViewControllerAnimated(bool animated,
                                                   std::function<void()> completion) {
    NavigationController* nav = navigationController();
    if (!nav) {
        if (completion)
            completion();
        return;
    }
    // A stack lying over this one goes first; this screen's own stack is dismissed only when
    // nothing covers it. With neither to dismiss, the completion still runs, at once.
    if (nav->presentedNavigationController()) {
        NavigationController::dismiss(nav->presentedNavigationController(), animated,
                                      std::move(completion));
    } else if (nav->presentingNavigationController()) {
        NavigationController::dismiss(nav, animated, std::move(completion));
    } else if (completion) {
        completion();
    }
}

NavigationController* ViewController::presentedViewController() const {
    NavigationController* nav = navigationController();
    return nav ? nav->presentedNavigationController() : nullptr;
}

ViewController* ViewController::presentingViewController() const {
    NavigationController* nav = navigationController();
    return nav ? nav->presentingViewController() : nullptr;
}

} // namespace quillbay
