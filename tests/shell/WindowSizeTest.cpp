// Every screen at the window sizes surveyors really have, from a 1024x600 tablet to a full-HD
// laptop: each visible control lies inside the window, shows its whole text, and overlaps no
// other control. With QUILLBAY_SCREENSHOT_DIR set, the survey screen at 1366x705 and the node
// entry at 1024x600 are saved there as PNG files (the README's screenshots).
#include "testsupport/AppHarness.h"
#include "testsupport/TestSupport.h"
#include "ui/answering/PersonSelectionViewController.h"
#include "ui/answering/PersonView.h"
#include "ui/answering/SurveyViewController.h"
#include "ui/nodes/NodeTextField.h"
#include "ui/nodes/PersonDataCustomInputViewController.h"
#include "ui/nodes/PersonDataInputViewController.h"
#include "ui/nodes/PersonTableView.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/questionsets/RegisterViewController.h"
#include "ui/shell/SettingsDialog.h"
#include "ui/shell/SubjectInputViewController.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

#include <SQLiteCpp/SQLiteCpp.h>

using namespace quillbay;
using namespace quillbay::test;

namespace {

// --- What a surveyor can see and touch, and what cuts or covers it ---

bool isControl(const QWidget* w) {
    // A label with no text shows nothing to cut or cover, so it doesn't count. The early return
    // matters because an empty label must not go on to the list of types below.
    if (auto* label = qobject_cast<const QLabel*>(w))
        return !label->text().isEmpty();
    // Plain containers are left out on purpose: they lie under their own children and would only
    // add noise to the overlap check.
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const PersonView*>(w);
}

// Gives coordinates relative to the top-level window, whose own rectangle starts at 0,0, so the
// results of different widgets can be compared with each other and with window->rect().
QRect rectInWindow(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// The scroll area whose viewport holds the widget: its content is reached by scrolling.
const QWidget* scrollingViewportOf(const QWidget* w) {
    // The walk starts at the parent, so a table or text edit is not taken as lying in its own
    // viewport, and it stops at the window, so a dialog's controls never pick up a scroll area of
    // the window beneath. Comparing with viewport() leaves out scroll bars, which are children of
    // the area too but do not scroll.
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()))
            if (area->viewport() == p)
                return p;
    // Null means that scrolling can't bring the widget into view, so layoutFaults demands that it
    // be wholly visible.
    return nullptr;
}

// Names a control in a failure message. A label "Ann" of 80x20 at 10,40 reads: QLabel, its object
// name, "Ann" at 10,40 80x20. Text beyond 30 characters is dropped, and controls other than labels
// and buttons show empty quotes.
QString describe(const QWidget* w) {
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    else if (auto* button = qobject_cast<const QAbstractButton*>(w))
        text = button->text();
    const QRect r = rectInWindow(w);
    return QStringLiteral("%1 %2 \"%3\" at %4,%5 %6x%7")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text.left(30))
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

// A control's text that does not fit its box (a label's, a button's).
bool textIsCut(const QWidget* w) {
    // A wrapping label has no single natural width, so it is asked how tall its text becomes at
    // the present width. One that needs 41 in a height of 40 passes; 42 is reported. The spare
    // unit allows for rounding.
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        const QRect room = label->contentsRect();
        if (label->wordWrap())
            return label->heightForWidth(label->width()) > label->height() + 1;
        // Measured without the single-line flag, so line breaks in the text add height. The room
        // is contentsRect(), which excludes the label's frame and margins: a text 120 wide passes
        // in a room of 119 and fails in one of 118.
        const QSize text = label->fontMetrics().size(0, label->text());
        return text.width() > room.width() + 1 || text.height() > room.height() + 1;
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
        if (button->text().isEmpty())
            return false;
        // With the mnemonic flag the & that marks a shortcut key adds no width, just as it isn't
        // drawn. The text is held against the whole button, frame included, with no spare unit.
        const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
        return text.width() > button->width() || text.height() > button->height();
    }
    // Other controls, such as line edits and tables, may hold more than they show, so their
    // contents are never reported as cut.
    return false;
}

// Everything wrong with the layout of the visible controls under root (a screen's stack, an
// overlay or a dialog), against the window's rectangle.
QStringList layoutFaults(QWidget* root) {
    // Bounds come from the window root belongs to, so a dialog passed as root is measured against
    // itself and not against the window behind it.
    QWidget* window = root->window();
    const QRect bounds = window->rect();
    struct Control {
        QWidget* widget;
        QRect whole;   // in the window
        QRect visible; // what its ancestors leave of it
    };
    std::vector<Control> controls;
    QStringList faults;
    // findChildren() doesn't return root itself, so it is added by hand.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        // The middle condition lets a window through only when it is the one being checked: root
        // may be that window, while a separate dialog parented to it is skipped.
        if (!w->isVisible() || w->isWindow() != (w == window) || !isControl(w))
            continue;
        // The children of such a dialog are not windows themselves and pass the test above, but
        // their coordinates belong to another window, so they are dropped here.
        if (w->window() != window)
            continue;
        const QRect whole = rectInWindow(w);
        QRect visible = whole & bounds;
        // Each ancestor clips its children, so the visible part is the intersection with all of
        // them. The loop stops before the window, since bounds already stands for it.
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            visible &= rectInWindow(p);
        // Content of a scroll area may reach beyond its viewport or the window, so only the others
        // must be whole. In a 1024x600 window a button at y 580 with height 40 is outside; the
        // same button in a scrolled list is accepted.
        const QWidget* viewport = scrollingViewportOf(w);
        if (!viewport) {
            if (!bounds.contains(whole))
                faults << QStringLiteral("outside the window: ") + describe(w);
            else if (visible != whole)
                faults << QStringLiteral("cut by its parent: ") + describe(w);
        }
        // Rows scrolled out of view end here: they are neither measured for cut text nor compared
        // with others.
        if (visible.isEmpty())
            continue;
        if (textIsCut(w))
            faults << QStringLiteral("text cut: ") + describe(w);
        controls.push_back({w, whole, visible});
    }
    // Starting j at i + 1 takes each pair once, so an overlap is reported a single time and no
    // control is compared with itself.
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const Control& a = controls[i];
            const Control& b = controls[j];
            // One control inside another is nesting and not a collision, for example an editor in
            // a table cell or a label on a tile. Equal rectangles contain each other and are
            // passed over too.
            if (a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget) ||
                a.whole.contains(b.whole) || b.whole.contains(a.whole))
                continue;
            // The visible parts decide, so a half-scrolled row whose hidden part would reach under
            // a button below the list is no overlap. Neighbours that merely touch, such as x 0 to
            // 99 and 100 to 199, don't intersect.
            if (a.visible.intersects(b.visible))
                faults << QStringLiteral("overlap: ") + describe(a.widget) + QStringLiteral(" / ") +
                              describe(b.widget);
        }
    return faults;
}

// The stack on top (a presented one over the main stack when there is one).
QWidget* topStack(NavigationController* nav) {
    return nav->topmostNavigationController();
}

// Without the environment variable this does nothing, so an ordinary run writes no files. An older
// picture of the same name is replaced.
void saveScreenshot(QWidget* window, const QString& name) {
    const QString dir = qEnvironmentVariable("QUILLBAY_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
}

// --- The screens, each set up as a surveyor reaches it ---

class WindowSize : public ::testing::TestWithParam<QSize> {
protected:
    // The shared controller is what the screens read, so the helpers must fill it before a test
    // creates its screen.
    DataController& dc = DataController::sharedDataController();
    Database& store = dc.database();

    void TearDown() override {
        // An alert or overlay left open would lie over the next test's window. They are dismissed
        // without choosing a button, and the events are drained last so that the closing is
        // finished before the next test starts.
        for (AlertView* alert : AlertView::openAlerts())
            alert->dismissWithClickedButtonIndex(-1);
        ProgressOverlay::dismiss();
        drainEvents();
    }

    // Sizes the window, shows it and lets its layouts settle.
    void showAt(QWidget* window) {
        window->resize(GetParam());
        window->show();
        // A failed ASSERT leaves only this helper, and the calling test goes on. ASSERT also needs
        // a function returning void, which is why the helpers that return a value use EXPECT.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        drainEvents();
        // A layout whose minimum is larger than the requested size keeps the window from shrinking
        // to it. Without this check the faults would be measured at some other size.
        ASSERT_EQ(window->size(), GetParam());
    }

    static void expectNoFaults(QWidget* root) {
        // Layout changes are applied through posted events, so measuring before they are delivered
        // would see old positions.
        drainEvents();
        const QStringList faults = layoutFaults(root);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }

    // Saves a survey and makes it the current one with empty lists of people and questions, so a
    // second call in the same test starts afresh. With no setID the survey uses no custom
    // headings.
    OrvoSurveyPtr makeSurvey(OptionalText setID) {
        auto survey = std::make_shared<OrvoSurvey>();
        survey->surveyor = "maria";
        survey->subjectName = "Dana Reyes";
        survey->subjectQDRID = "Q-101";
        survey->started = true;
        survey->question_setID = std::move(setID);
        EXPECT_TRUE(store.saveSurvey(*survey));
        dc.setSurvey(survey);
        dc.setPeople(std::make_shared<PersonList>());
        dc.setQuestions(std::make_shared<QuestionList>());
        return survey;
    }

    void addPeople(const OrvoSurveyPtr& survey, int count) {
        static const char* const names[] = {"Ann",  "Carl",     "Bea",  "Dmitri", "Eve",
                                            "Finn", "Gabriela", "Hiro", "Ines",   "Jon"};
        // First names repeat after ten people and the last name changes once: person 3 is Dmitri
        // Berg, person 13 Dmitri Dunn, and person 23 Dmitri Dunn again. The position is the list's
        // size before the person is added, so it runs from 0 without gaps and continues over
        // repeated calls.
        for (int i = 0; i < count; ++i) {
            auto p = OrvoPerson::initWithSurveyID(survey->_id);
            p->first_name = names[i % 10];
            p->last_name = i < 10 ? "Berg" : "Dunn";
            p->position = std::int32_t(dc.people()->size());
            EXPECT_TRUE(store.savePerson(*p));
            dc.people()->push_back(p);
        }
    }

    std::string makeQuestionSet(const std::vector<std::pair<std::string, int>>& headings) {
        // The set's own row is written through a second connection to the same database file.
        // Outside a transaction SQLite commits at once, so the store sees the row and isn't locked
        // out when it saves the headings.
        SQLite::Database db(store.path().string(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO question_set(surveyName, version, surveyPW) VALUES ('Wave', 1, 'x')");
        // The last row id belongs to the connection, so it must be read from db, right after the
        // insert.
        const std::string setID = std::to_string(db.getLastInsertRowid());
        int position = 0;
        for (const auto& [title, type] : headings) {
            OrvoCustomHeading h;
            h.question_setID = setID;
            h.headingTitle = title;
            h.responsePrompt = "What is this person's " + title + "?";
            h.responseType = type;
            h.position = position++;
            // Both a missing and an empty result count as a failed save.
            EXPECT_FALSE(store.saveCustomHeading(h).value_or("").empty());
        }
        return setID;
    }

    // A window whose stack has a plain root screen and the screen pushed onto it.
    struct Stack {
        // A plain pointer: the struct deletes only the window.
        NavigationController* nav;
        std::unique_ptr<MainWindow> window;
    };
    Stack stackWith(ViewController* screen) {
        auto* root = new ViewController;
        root->setTitle(QStringLiteral("Main Menu"));
        Stack s{new NavigationController(root), nullptr};
        s.window = std::make_unique<MainWindow>(s.nav);
        // The window gets its size before the screen is pushed, so the screen is laid out in the
        // space it really has. The wait makes sure that the push has finished before anything is
        // measured.
        showAt(s.window.get());
        s.nav->pushViewController(screen, false);
        EXPECT_TRUE(waitUntil([&] { return screen->isAppearing(); }));
        drainEvents();
        return s;
    }
};

TEST_P(WindowSize, LoginItsOfferAndRegister) {
    RunningApp app;
    QWidget* window = app.delegate.window();
    showAt(window);
    LoginViewController* login = nullptr;
    // The login screen may not exist yet, so every poll fetches it again and the null check comes
    // first.
    ASSERT_TRUE(waitUntil([&] { return (login = app.login()) && login->isAppearing(); }));
    AlertView* offer = app.waitForUpdateCheck(login);
    ASSERT_NE(offer, nullptr) << "the bundled set is offered";
    SCOPED_TRACE("the offer");
    // The offer is checked in the window that holds its button, and before it is dismissed,
    // because afterwards there is nothing left to measure.
    expectNoFaults(offer->buttonWidget(0)->window());
    offer->dismissWithClickedButtonIndex(-1);
    {
        SCOPED_TRACE("the login");
        expectNoFaults(topStack(app.delegate.navigationController()));
    }
    click(login->findChild<QPushButton*>("registerButton"));
    ASSERT_TRUE(waitUntil([&] {
        // The visible screen is asked for on each poll, since the login stays visible until the
        // change is done. The cast gives null for any other screen, which simply keeps the wait
        // going.
        auto* shown = qobject_cast<RegisterViewController*>(app.visible());
        return shown && shown->isAppearing();
    }));
    SCOPED_TRACE("register");
    expectNoFaults(topStack(app.delegate.navigationController()));
}

TEST_P(WindowSize, MainMenuWithSurveysAndSubjectInput) {
    auto surveyor = std::make_shared<OrvoSurveyor>();
    surveyor->username = "maria";
    // The username matches the surveyor that makeSurvey writes into each survey.
    dc.setSurveyor(surveyor);
    for (int i = 0; i < 30; ++i)
        makeSurvey(std::nullopt);
    auto* menu = new MainMenuViewController;
    auto* nav = new NavigationController(menu);
    MainWindow window(nav);
    showAt(&window);
    ASSERT_TRUE(waitUntil([&] { return menu->isAppearing(); }));
    {
        SCOPED_TRACE("the main menu");
        expectNoFaults(nav);
    }
    auto* subject = new SubjectInputViewController;
    nav->pushViewController(subject, false);
    ASSERT_TRUE(waitUntil([&] { return subject->isAppearing(); }));
    SCOPED_TRACE("subject input");
    expectNoFaults(nav);
}

TEST_P(WindowSize, NodeEntryOfBothKinds) {
    const OrvoSurveyPtr survey = makeSurvey(std::nullopt);
    addPeople(survey, 4);
    auto* entry = new PersonDataInputViewController;
    Stack standard = stackWith(entry);
    auto* table = entry->findChild<PersonTableView*>("tableView");
    table->editCell(1, 1); // a field open, as while typing
    {
        SCOPED_TRACE("the standard entry");
        expectNoFaults(standard.window.get()); // the choice bar docks on the window itself
    }
    if (GetParam() == QSize(1024, 600))
        saveScreenshot(standard.window.get(), QStringLiteral("node-entry-1024x600.png"));
    // The first window is closed before makeSurvey replaces the shared survey and people that its
    // screen was built on.
    standard.window.reset();

    // Age is the third heading, with position 2, and is opened below as column 3.
    const std::string setID = makeQuestionSet({{"Nickname", 1}, {"Neighbourhood", 1}, {"Age", 2}});
    addPeople(makeSurvey(setID), 3);
    auto* custom = new PersonDataCustomInputViewController;
    Stack headings = stackWith(custom);
    SCOPED_TRACE("the custom-heading entry");
    custom->findChild<PersonTableView*>("tableView")->editCell(0, 3); // the age: a choice bar
    expectNoFaults(headings.window.get());
}

TEST_P(WindowSize, SurveyScreenWithAFullBoardAndAQuestion) {
    const OrvoSurveyPtr survey = makeSurvey(std::nullopt);
    addPeople(survey, 110); // every place of the board
    auto question = std::make_shared<OrvoQuestion>();
    question->prompt = "Who among these people would you ask for help if you needed to borrow "
                       "money for a family emergency, such as a hospital bill?";
    question->promptID = "1";
    question->position = 0;
    question->surveyID = survey->_id;
    ASSERT_TRUE(store.saveQuestion(*question));
    dc.questions()->push_back(question);
    auto* screen = new SurveyViewController;
    Stack s = stackWith(screen);
    // Guards the layout check: without a current question the long prompt, the hardest text to
    // fit, would not be on the screen.
    ASSERT_EQ(screen->currentQuestion(), question);
    expectNoFaults(s.window.get());
    // The clicks come after the layout check and only at the screenshot's size, so they don't
    // affect what the other sizes test.
    if (GetParam() == QSize(1366, 705)) {
        // A few people chosen, as in the middle of an answer.
        auto* board = screen->findChild<PersonSelectionViewController*>();
        for (int i : {2, 14, 25})
            click(board->tiles().at(i));
        saveScreenshot(s.window.get(), QStringLiteral("survey-1366x705.png"));
    }
}

TEST_P(WindowSize, SettingsDialogAndOverlay) {
    auto* root = new ViewController;
    root->setTitle(QStringLiteral("Main Menu"));
    auto* nav = new NavigationController(root);
    MainWindow window(nav);
    showAt(&window);
    {
        SCOPED_TRACE("the overlay");
        ProgressOverlay::show(&window, QStringLiteral("Successfully logged in."));
        auto* overlay = window.findChild<ProgressOverlay*>();
        ASSERT_NE(overlay, nullptr);
        // Only the overlay's own controls are checked. It covers the screen beneath, so starting
        // from the window would report that as overlaps.
        expectNoFaults(overlay);
        ProgressOverlay::dismiss();
    }
    // Declared after the window, so it is destroyed first. In the other order the window would
    // delete its child dialog, which lives on the stack.
    SettingsDialog dialog(&window);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    drainEvents();
    SCOPED_TRACE("the settings dialog");
    // The dialog picks its own size, and layoutFaults measures it against itself, so one too big
    // for the surveyor's window would go unnoticed there. The frame counts as well, since a title
    // bar takes up room.
    EXPECT_LE(dialog.frameGeometry().width(), GetParam().width());
    EXPECT_LE(dialog.frameGeometry().height(), GetParam().height());
    expectNoFaults(&dialog);
}

// The survey screen and the node entry on the high-DPI tablet screen (two device pixels a
// point): the same layout in points, drawn at twice the pixels.
TEST(HighDpi, TheSurveyScreenAndTheNodeEntryOnATabletOfDevicePixelRatioTwo) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Needs a test platform set up with exactly two screens, the second being the tablet.
    ASSERT_EQ(screens.size(), 2);
    QScreen* tablet = screens.at(1);
    ASSERT_DOUBLE_EQ(tablet->devicePixelRatio(), 2.0);
    ASSERT_EQ(tablet->geometry().size(), QSize(1024, 768));

    DataController& dc = DataController::sharedDataController();
    auto survey = std::make_shared<OrvoSurvey>();
    survey->surveyor = "maria";
    survey->started = true;
    ASSERT_TRUE(dc.database().saveSurvey(*survey));
    dc.setSurvey(survey);
    dc.setPeople(std::make_shared<PersonList>());
    auto question = std::make_shared<OrvoQuestion>();
    question->prompt = "Who do you trust?";
    question->surveyID = survey->_id;
    ASSERT_TRUE(dc.database().saveQuestion(*question));
    dc.setQuestions(std::make_shared<QuestionList>(QuestionList{question}));
    for (const char* name : {"Ann", "Carl", "Bea"}) {
        auto p = OrvoPerson::initWithSurveyID(survey->_id);
        p->first_name = name;
        p->position = std::int32_t(dc.people()->size());
        ASSERT_TRUE(dc.database().savePerson(*p));
        dc.people()->push_back(p);
    }
    // The casts give both elements one type, which the braced list needs. Each screen gets a
    // window of its own, gone before the next round.
    for (ViewController* screen : {static_cast<ViewController*>(new PersonDataInputViewController),
                                   static_cast<ViewController*>(new SurveyViewController)}) {
        SCOPED_TRACE(screen->metaObject()->className());
        auto* root = new ViewController;
        root->setTitle(QStringLiteral("Main Menu"));
        auto* nav = new NavigationController(root);
        MainWindow window(nav);
        // Placed on the tablet before it is shown, so it takes that screen's pixel ratio from the
        // start. The height is 600 of the screen's 768 points.
        window.setGeometry(QRect(tablet->geometry().topLeft(), QSize(1024, 600)));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        nav->pushViewController(screen, false);
        ASSERT_TRUE(waitUntil([&] { return screen->isAppearing(); }));
        drainEvents();
        EXPECT_EQ(window.screen(), tablet);
        EXPECT_DOUBLE_EQ(window.devicePixelRatio(), 2.0);
        // 1024 x 2 by 600 x 2: the grab is in device pixels, while the layout check below works in
        // points.
        EXPECT_EQ(window.grab().size(), QSize(2048, 1200)); // pixels
        const QStringList faults = layoutFaults(nav);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
}

// Full-screen mode (F11 and the Settings dialog's check box) and the window's size and place
// are kept by the application's window and taken up by the next one; a place on no screen
// comes back on one.
TEST(WindowState, FullScreenAndTheGeometryAreRememberedByTheNextWindow) {
    // The stored state is restored before the window is shown. Waiting until it is active matters
    // for the F11 presses, as shortcuts only work in the active window.
    const auto makeWindow = [] {
        auto* root = new ViewController;
        root->setTitle(QStringLiteral("Main Menu"));
        auto window = std::make_unique<MainWindow>(new NavigationController(root));
        window->restoreWindowState();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    };
    // The mode, the window state and the real geometry may change at different moments, so callers
    // poll until all three agree.
    const auto isFullScreen = [](const MainWindow& w) {
        return w.isFullScreenMode() && w.windowState().testFlag(Qt::WindowFullScreen) &&
               w.geometry() == w.screen()->geometry();
    };
    const QRect normal(120, 90, 1366, 705);
    {
        auto first = makeWindow();
        EXPECT_FALSE(first->isFullScreenMode());
        // Nothing may be stored when the test begins: the first window has to open at the default
        // size.
        EXPECT_EQ(first->size(), QSize(MainWindow::kWidth, MainWindow::kHeight));
        first->setGeometry(normal);
        drainEvents();
        QTest::keyClick(first.get(), Qt::Key_F11);
        EXPECT_TRUE(waitUntil([&] { return isFullScreen(*first); }));
        QTest::keyClick(first.get(), Qt::Key_F11);
        EXPECT_TRUE(
            waitUntil([&] { return !first->windowState().testFlag(Qt::WindowFullScreen); }));
        EXPECT_FALSE(first->isFullScreenMode());
        // Leaving full screen must bring back the exact earlier rectangle. The F11 press after
        // this makes the first window close in full screen, which the second one has to take up.
        EXPECT_EQ(first->geometry(), normal);
        QTest::keyClick(first.get(), Qt::Key_F11);
        EXPECT_TRUE(waitUntil([&] { return isFullScreen(*first); }));
    }
    {
        auto second = makeWindow();
        EXPECT_TRUE(waitUntil([&] { return isFullScreen(*second); }));
        // The Settings dialog shows the mode and turns it off on Save.
        auto* dialog = new SettingsDialog(second.get());
        // The dialog deletes itself once closed, so neither it nor its check box is used after the
        // click on Save.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        auto* box = dialog->findChild<QCheckBox*>("fullScreenCheckBox");
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isChecked());
        box->setChecked(false);
        click(dialog->findChild<QPushButton*>("settingsSaveButton"));
        EXPECT_TRUE(
            waitUntil([&] { return !second->windowState().testFlag(Qt::WindowFullScreen); }));
        // This window was never given that rectangle, so it must come from what the first one
        // stored: the normal geometry, not the full-screen one it was closed with.
        EXPECT_EQ(second->geometry(), normal);
        // Moved onto the high-DPI tablet beside the laptop screen.
        second->move(QGuiApplication::screens().at(1)->geometry().topLeft() + QPoint(0, 30));
        drainEvents();
    }
    {
        auto third = makeWindow();
        EXPECT_FALSE(third->isFullScreenMode());
        EXPECT_EQ(third->screen(), QGuiApplication::screens().at(1));
        // pos() and move() both count the window's frame, so the stored place must come back
        // without a shift by the title bar.
        EXPECT_EQ(third->pos(),
                  QGuiApplication::screens().at(1)->geometry().topLeft() + QPoint(0, 30));
        // The Settings dialog turns full screen on.
        auto* dialog = new SettingsDialog(third.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        auto* box = dialog->findChild<QCheckBox*>("fullScreenCheckBox");
        EXPECT_FALSE(box->isChecked());
        box->setChecked(true);
        click(dialog->findChild<QPushButton*>("settingsSaveButton"));
        EXPECT_TRUE(waitUntil([&] { return isFullScreen(*third); }));
        // The dialog had the focus, so the window must be active again before F11 can reach it.
        // The key then turns off what the dialog turned on.
        third->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(third.get()));
        QTest::keyClick(third.get(), Qt::Key_F11);
        EXPECT_TRUE(
            waitUntil([&] { return !third->windowState().testFlag(Qt::WindowFullScreen); }));
        // Left where no screen is any more (a screen unplugged since).
        third->move(9000, 5000);
        drainEvents();
    }
    auto fourth = makeWindow();
    EXPECT_FALSE(fourth->isFullScreenMode());
    bool onAScreen = false;
    // The whole window must fit into one screen's available area; lying half on each of two
    // screens is not enough.
    for (QScreen* screen : QGuiApplication::screens())
        onAScreen = onAScreen || screen->availableGeometry().contains(fourth->geometry());
    const QRect g = fourth->geometry();
    EXPECT_TRUE(onAScreen) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowSize,
                         ::testing::Values(QSize(1024, 600), QSize(1366, 705), QSize(1280, 800),
                                           QSize(1920, 1080), QSize(2560, 1600)),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, hence names like w1024x600. The list must keep 1024x600
                             // and 1366x705, or the two screenshots are no longer made.
                             return QStringLiteral("w%1x%2")
                                 .arg(info.param.width())
                                 .arg(info.param.height())
                                 .toStdString();
                         });

} // namespace
