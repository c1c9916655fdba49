#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace quillbay {

class NavigationController;
class NavigationItem;

// A screen: a widget with a navigation item and lifecycle hooks.
//
// viewDidLoad() runs once, before the screen first appears (or when loadViewIfNeeded() is
// called); screens build their widgets there (from their .ui file where they have one).
// viewWillAppear/viewDidAppear run each time the screen becomes the visible top screen: pushed,
// popped back to, shown with its window, or uncovered when a modal stack over it is dismissed;
// viewWillDisappear/viewDidDisappear when it stops being it. In a transition the order is:
// old viewWillDisappear, new viewWillAppear, old viewDidDisappear, new viewDidAppear.
class ViewController : public QWidget {
    Q_OBJECT
public:
    explicit ViewController(QWidget* parent = nullptr);
    ~ViewController() override;

    NavigationItem* navigationItem() const { return navigationItem_; }
    // Shortcuts for navigationItem()->title().
    QString title() const;
    void setTitle(const QString& title);

    // The stack this screen is on; for a child screen embedded in another, its parent's stack.
    NavigationController* navigationController() const;

    bool isViewLoaded() const { return loaded_; }
    void loadViewIfNeeded();
    // Whether the screen is the visible top screen (between viewWillAppear and viewWillDisappear).
    bool isAppearing() const { return state_ == State::Appearing || state_ == State::Appeared; }

    // Presents a navigation stack modally over the whole window; the screen beneath disappears.
    // The window (a child widget of it) takes ownership of the stack until it is dismissed.
    void presentViewController(NavigationController* controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses the stack this screen presented; when it presented none, the stack this screen
    // is on, if that stack was presented. The screen beneath appears again; the dismissed stack
    // is deleted afterwards (deleteLater), with its screens.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    // The stack presented over this screen's stack, and the screen that presented this one's.
    NavigationController* presentedViewController() const;
    ViewController* presentingViewController() const;

    // Ends the editing in progress on this screen and stores what it holds, before the
    // application ends (its window closes, it quits, the desktop session ends). Calling it again
    // with nothing new stores nothing twice. Screens without input of their own do nothing.
    virtual void commitPendingInput() {}

protected:
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}

private:
    friend class NavigationController;
    friend class Transition;
    enum class State { Disappeared, Appearing, Appeared, Disappearing };

    // Lifecycle driving, used by the navigation controller's transitions.
    void beginAppearance(bool appearing, bool animated);
    void endAppearance();

    NavigationItem* navigationItem_;
    QPointer<NavigationController> navigationController_;
    bool loaded_ = false;
    State state_ = State::Disappeared;
    bool transitionAnimated_ = false;
};

} // namespace quillbay
