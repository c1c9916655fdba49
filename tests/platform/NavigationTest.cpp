// Navigation stacks, modal presentation and the screens' lifecycle, on real widgets.
#include "testsupport/GuiTestSupport.h"
#include "ui/platform/BarButtonItem.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationBar.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/NavigationItem.h"
#include "ui/platform/ViewController.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace quillbay;
using quillbay::test::drainEvents;
using quillbay::test::waitUntil;

namespace {

// A screen that records its lifecycle calls, named "<title>.<call>", in a shared journal.
class JournalScreen : public ViewController {
public:
    // The name doubles as the title, so it is also the text that the back button shows for the
    // screen above. The journal is borrowed and has to outlive the screen.
    JournalScreen(QString name, QStringList* journal) : name_(std::move(name)), journal_(journal) {
        setObjectName(name_);
        setTitle(name_);
    }
    // Deletion is journalled as well, so a test can wait for it and can see that it comes after
    // the last lifecycle call.
    ~JournalScreen() override { journal_->append(name_ + ".deleted"); }

protected:
    void viewDidLoad() override { journal_->append(name_ + ".load"); }
    void viewWillAppear(bool) override { journal_->append(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { journal_->append(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override { journal_->append(name_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { journal_->append(name_ + ".didDisappear"); }

private:
    QString name_;
    QStringList* journal_;
};

// The order of the members matters. The journal comes first and is therefore destroyed last,
// because the screens still append to it when the window takes them down. Root, stack and window
// follow, each built from the one before.
struct Shell {
    QStringList journal;
    JournalScreen* root = new JournalScreen("A", &journal);
    NavigationController* nav = new NavigationController(root);
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(nav);

    // Drops the entries of loading and first appearance, so that a test starts with an empty
    // journal and a visible root.
    void show() {
        window->show();
        journal.clear();
    }
    // Hands over the entries and empties the journal, so each comparison covers just the calls
    // made since the last one.
    QStringList take() {
        QStringList j = journal;
        journal.clear();
        return j;
    }
};

// The bar's back button.
QToolButton* back(const Shell& s) {
    return s.nav->navigationBar()->findChild<QToolButton*>("backBarButton");
}

// The parameter tells whether a transition is animated. Both ways must give the same calls in the
// same order, which is why the tests wait for an entry instead of assuming it is there.
class AnimatedParam : public ::testing::TestWithParam<bool> {};

} // namespace

TEST(Navigation, ShowingTheWindowMakesTheRootAppearOnceLoaded) {
    Shell s;
    // The view is loaded when the stack is put into the window, before anything is shown. Loading
    // and appearing are separate steps.
    EXPECT_EQ(s.take(), QStringList({"A.load"}));
    // Shows the window directly, because Shell::show would clear the entries that are compared
    // next.
    s.window->show();
    EXPECT_EQ(s.take(), QStringList({"A.willAppear", "A.didAppear"}));
    EXPECT_EQ(s.window->width(), MainWindow::kWidth);
    s.window->hide();
    EXPECT_EQ(s.take(), QStringList({"A.willDisappear", "A.didDisappear"}));
}

TEST_P(AnimatedParam, PushAndPopCallTheLifecycleInOrderAndDeleteThePoppedScreen) {
    const bool animated = GetParam();
    Shell s;
    s.show();
    auto* b = new JournalScreen("B", &s.journal);
    s.nav->pushViewController(b, animated);
    // The new screen's didAppear is the last call of a push, so once it is there the whole
    // sequence can be compared.
    ASSERT_TRUE(waitUntil([&] { return s.journal.contains("B.didAppear"); }));
    // The two screens interleave: the old one is told it will go before the new one is told it
    // will come, and the same order holds for the did calls.
    EXPECT_EQ(s.take(), QStringList({"B.load", "A.willDisappear", "B.willAppear", "A.didDisappear",
                                     "B.didAppear"}));
    EXPECT_EQ(s.nav->topViewController(), b);
    EXPECT_EQ(b->navigationController(), s.nav);
    EXPECT_EQ(back(s)->text(), "A");
    EXPECT_TRUE(back(s)->isVisible());

    // The popped screen is returned at once, but it is deleted later. The pointer is just compared
    // here and must not be used after the wait below.
    EXPECT_EQ(s.nav->popViewControllerAnimated(animated), b);
    // The stack is already shorter while an animation may still be running; the list does not wait
    // for the transition.
    EXPECT_EQ(s.nav->viewControllers(), QList<ViewController*>({s.root}));
    ASSERT_TRUE(waitUntil([&] { return s.journal.contains("B.deleted"); }));
    EXPECT_EQ(s.take(), QStringList({"B.willDisappear", "A.willAppear", "B.didDisappear",
                                     "A.didAppear", "B.deleted"}));
    EXPECT_FALSE(back(s)->isVisible());
    EXPECT_EQ(s.nav->popViewControllerAnimated(animated), nullptr); // the root stays
}

TEST_P(AnimatedParam, PopToRootSkipsTheHiddenScreensAndDeletesThem) {
    const bool animated = GetParam();
    Shell s;
    s.show();
    // The two pushes are preparation and never animated, so the parameter affects the pop alone.
    s.nav->pushViewController(new JournalScreen("B", &s.journal), false);
    s.nav->pushViewController(new JournalScreen("C", &s.journal), false);
    s.take();
    EXPECT_EQ(s.nav->popToRootViewControllerAnimated(animated).size(), 2);
    ASSERT_TRUE(waitUntil(
        [&] { return s.journal.contains("B.deleted") && s.journal.contains("C.deleted"); }));
    const QStringList j = s.take();
    // Compares the first four entries only, since the deletions of B and C follow in an order that
    // the test leaves open. C was on top and A comes back, as if B had not been between them.
    EXPECT_EQ(j.mid(0, 4),
              QStringList({"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}));
    EXPECT_FALSE(j.contains("B.willAppear"));
    EXPECT_FALSE(j.contains("B.willDisappear"));
}

TEST_P(AnimatedParam, ModalPresentationCoversTheWindowAndDismissalUncoversTheScreenBeneath) {
    const bool animated = GetParam();
    Shell s;
    s.show();
    auto* login = new JournalScreen("L", &s.journal);
    auto* modal = new NavigationController(login);
    bool presented = false;
    s.root->presentViewController(modal, animated, [&] { presented = true; });
    // The callback marks the end of the presentation, after L.didAppear has been journalled, for
    // both values of the parameter.
    ASSERT_TRUE(waitUntil([&] { return presented; }));
    EXPECT_EQ(s.take(), QStringList({"L.load", "A.willDisappear", "L.willAppear", "A.didDisappear",
                                     "L.didAppear"}));
    // The presented stack is a child of the window and not of the presenting screen, so it also
    // covers the navigation bar of the stack beneath.
    EXPECT_EQ(modal->parentWidget(), s.window.get());
    EXPECT_EQ(modal->geometry(), s.window->rect());
    EXPECT_EQ(s.root->presentedViewController(), modal);
    EXPECT_EQ(login->presentingViewController(), s.root);
    EXPECT_EQ(s.nav->visibleViewController(), login);
    // The stack covers the window: a click in the middle of the window lands on it.
    EXPECT_EQ(s.window->childAt(s.window->rect().center())->window(), s.window.get());
    // childAt finds the widget that a click would reach; it has to lie inside the presented stack.
    EXPECT_TRUE(modal->isAncestorOf(s.window->childAt(s.window->rect().center())));

    // A push beneath the modal stack makes no screen appear.
    s.nav->pushViewController(new JournalScreen("B", &s.journal), false);
    // B is loaded but gets no appearance calls, because the presented stack hides it. They are
    // made up for on dismissal.
    EXPECT_EQ(s.take(), QStringList({"B.load"}));

    // Becomes null when the stack is deleted, which lets the wait below cover both the callback
    // and the deletion.
    QPointer<NavigationController> guard(modal);
    bool dismissed = false;
    login->dismissViewControllerAnimated(animated, [&] { dismissed = true; });
    ASSERT_TRUE(waitUntil([&] { return dismissed && !guard; }));
    // B appears and not A, although A presented the stack: the screen uncovered is whichever is on
    // top now.
    EXPECT_EQ(s.take(), QStringList({"L.willDisappear", "B.willAppear", "L.didDisappear",
                                     "B.didAppear", "L.deleted"}));
    EXPECT_EQ(s.nav->presentedNavigationController(), nullptr);
}

TEST(Navigation, PresentingFromAPresentedStackAndDismissingBoth) {
    Shell s;
    s.show();
    auto* l = new JournalScreen("L", &s.journal);
    auto* first = new NavigationController(l);
    s.root->presentViewController(first, false);
    auto* m = new JournalScreen("M", &s.journal);
    auto* second = new NavigationController(m);
    // Presents from a screen that is itself presented. The journal then shows two groups of five
    // calls, first L over A, then M over L.
    l->presentViewController(second, false);
    EXPECT_EQ(s.take(), QStringList({"L.load", "A.willDisappear", "L.willAppear", "A.didDisappear",
                                     "L.didAppear", "M.load", "L.willDisappear", "M.willAppear",
                                     "L.didDisappear", "M.didAppear"}));
    EXPECT_EQ(second->parentWidget(), s.window.get());
    EXPECT_EQ(s.nav->visibleViewController(), m);

    // M has presented nothing, so the call dismisses the stack that M is in. L appears again, and
    // M's deletion is not in the journal yet.
    m->dismissViewControllerAnimated(false);
    EXPECT_EQ(s.take(),
              QStringList({"M.willDisappear", "L.willAppear", "M.didDisappear", "L.didAppear"}));
    // Presenting again, then dismissing the lower stack takes the upper one with it.
    auto* n = new JournalScreen("N", &s.journal);
    l->presentViewController(new NavigationController(n), false);
    s.take();
    // The call goes to the lowest presenter, with L's and N's stacks both above it. N was the
    // visible one, so it disappears and A appears.
    s.root->dismissViewControllerAnimated(false);
    ASSERT_TRUE(waitUntil(
        [&] { return s.journal.contains("L.deleted") && s.journal.contains("N.deleted"); }));
    const QStringList j = s.take();
    // Only the start is compared, because deletions follow. L must not appear for a moment on the
    // way down, which the last check rules out.
    EXPECT_EQ(j.mid(0, 4),
              QStringList({"N.willDisappear", "A.willAppear", "N.didDisappear", "A.didAppear"}));
    EXPECT_FALSE(j.contains("L.willAppear"));
}

TEST(Navigation, PresentingFromViewDidAppearHappensAtOnce) {
    // The main menu presents the login from its viewDidAppear when nobody is logged in.
    class Menu : public JournalScreen {
    public:
        using JournalScreen::JournalScreen;
        // A second pointer to the journal, since the base class keeps its own private. It is set
        // after construction because the constructor is inherited.
        QStringList* journal = nullptr;
        // Allows one presentation. Without it, each later appearance of the menu would present
        // another login.
        bool presentOnce = true;

    protected:
        // The base call comes first, so A.didAppear is in the journal before L.load.
        void viewDidAppear(bool animated) override {
            JournalScreen::viewDidAppear(animated);
            if (!presentOnce)
                return;
            // Cleared before presenting, so that a call that came in during the presentation would
            // already find it false.
            presentOnce = false;
            presentViewController(new NavigationController(new JournalScreen("L", journal)), false);
        }
    };
    QStringList journal;
    auto* menu = new Menu("A", &journal);
    menu->journal = &journal;
    auto* nav = new NavigationController(menu);
    MainWindow window(nav);
    window.show();
    // Compared straight after show, without a wait. A's appearance is complete before the
    // presentation makes it disappear again.
    EXPECT_EQ(journal,
              QStringList({"A.load", "A.willAppear", "A.didAppear", "L.load", "A.willDisappear",
                           "L.willAppear", "A.didDisappear", "L.didAppear"}));
    EXPECT_TRUE(nav->presentedNavigationController()->isVisible());
}

// Runs each of the three parameterised tests twice, with the value readable in the test name.
INSTANTIATE_TEST_SUITE_P(Transitions, AnimatedParam, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Animated" : "Instant"; });

TEST(NavigationBar, ShowsTitleAndRightItemsFromTheRightEdgeInwards) {
    Shell s;
    s.show();
    auto* done = new BarButtonItem(BarButtonItem::SystemItem::Done);
    auto* na = new BarButtonItem("Not Available");
    auto* none = new BarButtonItem("None");
    auto* all = new BarButtonItem("All");
    // The first item sits at the right edge and the later ones follow towards the left, so the
    // order on screen is All, None, Not Available, Done.
    s.root->navigationItem()->setRightBarButtonItems(
        {done, BarButtonItem::flexibleSpace(), na, none, all, BarButtonItem::flexibleSpace()});
    s.root->setTitle("Survey");
    NavigationBar* bar = s.nav->navigationBar();
    EXPECT_EQ(bar->findChild<QLabel*>("titleLabel")->text(), "Survey");

    // The object names come from the titles without their spaces, plus "BarButton": "Not
    // Available" becomes NotAvailableBarButton.
    auto* doneButton = bar->findChild<QToolButton*>("DoneBarButton");
    auto* naButton = bar->findChild<QToolButton*>("NotAvailableBarButton");
    auto* noneButton = bar->findChild<QToolButton*>("NoneBarButton");
    auto* allButton = bar->findChild<QToolButton*>("AllBarButton");
    ASSERT_TRUE(doneButton && naButton && noneButton && allButton);
    // Maps into the bar's coordinates, so the positions compare correctly even if a button sits in
    // a nested widget.
    auto x = [bar](QWidget* w) { return w->mapTo(bar, QPoint(0, 0)).x(); };
    EXPECT_GT(x(doneButton), x(naButton));
    EXPECT_GT(x(naButton), x(noneButton));
    EXPECT_GT(x(noneButton), x(allButton));
    EXPECT_LE(x(doneButton) + doneButton->width(), bar->width());

    int triggered = 0;
    QObject::connect(none, &BarButtonItem::triggered, [&] { ++triggered; });
    QTest::mouseClick(noneButton, Qt::LeftButton);
    EXPECT_EQ(triggered, 1);
    none->setEnabled(false);
    EXPECT_FALSE(noneButton->isEnabled());
    // A disabled item ignores a trigger from code too, not just a click, so the count stays at 1.
    none->trigger();
    EXPECT_EQ(triggered, 1);

    // The highlighted style shows on the widget and follows the item.
    none->setStyle(BarButtonItem::Style::Done);
    EXPECT_TRUE(noneButton->property("highlighted").toBool());
    EXPECT_TRUE(noneButton->font().bold());
    none->setStyle(BarButtonItem::Style::Bordered);
    EXPECT_FALSE(noneButton->property("highlighted").toBool());
}

TEST(NavigationBar, BackButtonTitleLeftItemsAndBackTap) {
    Shell s;
    s.show();
    auto* b = new JournalScreen("", &s.journal);
    s.nav->pushViewController(b, false);
    // Changes a title two levels down. The back button shows the title of the screen directly
    // beneath, which is B with its empty title.
    s.root->setTitle("");
    auto* c = new JournalScreen("C", &s.journal);
    s.nav->pushViewController(c, false);
    QToolButton* backButton = back(s);
    ASSERT_NE(backButton, nullptr);
    EXPECT_EQ(backButton->text(), "Back"); // the previous screen has no title
    c->navigationItem()->setHidesBackButton(true);
    EXPECT_FALSE(backButton->isVisible());
    c->navigationItem()->setHidesBackButton(false);
    EXPECT_TRUE(backButton->isVisible());
    // A left item of the screen's own takes the place of the back button, even though hiding is
    // switched off again.
    c->navigationItem()->setLeftBarButtonItem(new BarButtonItem("Log Out"));
    EXPECT_FALSE(backButton->isVisible());
    EXPECT_TRUE(s.nav->navigationBar()->findChild<QToolButton*>("LogOutBarButton"));
    // Emptying the list brings the back button back, which the click below needs.
    c->navigationItem()->setLeftBarButtonItems({});

    QTest::mouseClick(backButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.nav->topViewController() == b; }));
    EXPECT_TRUE(waitUntil([&] { return s.journal.contains("C.deleted"); }));
}

TEST(Navigation, AScreenDeletedByItsOwnerLeavesTheStack) {
    Shell s;
    s.show();
    auto* b = new JournalScreen("B", &s.journal);
    s.nav->pushViewController(b, false);
    // Deletes the screen behind the stack's back instead of popping it. The stack must drop the
    // pointer, show the root again and still take a new screen.
    delete b;
    EXPECT_EQ(s.nav->viewControllers(), QList<ViewController*>({s.root}));
    EXPECT_FALSE(back(s)->isVisible());
    s.nav->pushViewController(new JournalScreen("C", &s.journal), false);
    EXPECT_EQ(s.nav->viewControllers().size(), 2);
}
