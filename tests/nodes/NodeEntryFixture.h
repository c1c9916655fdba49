#pragma once

// A window with a navigation stack for the node entry screens, a current survey in the shared
// data controller, and helpers that act as the interviewer does: tap fields, type, tap the
// buttons of the docked choice bar.
#include "controller/DataController.h"
#include "support/Log.h"
#include "testsupport/GuiTestSupport.h"
#include "ui/nodes/ChoiceBar.h"
#include "ui/nodes/InputAccessoryDock.h"
#include "ui/nodes/NodeEntryViewController.h"
#include "ui/nodes/NodeTextField.h"
#include "ui/nodes/PersonFieldDelegate.h"
#include "ui/nodes/PersonTableModel.h"
#include "ui/nodes/PersonTableView.h"
#include "ui/nodes/SurveyScreen.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/BarButtonItem.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationBar.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/Toolbar.h"
#include "ui/platform/ViewController.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace quillbay::test {

// Stands for the survey screen: counts how often it was shown.
class SurveyScreenStub : public ViewController {
public:
    explicit SurveyScreenStub(int* appearances) : appearances_(appearances) {
        setObjectName(QStringLiteral("SurveyScreenStub"));
        setTitle(QStringLiteral("Survey"));
    }

protected:
    void viewDidAppear(bool) override { ++*appearances_; }

private:
    int* appearances_;
};

// The titles of the choice buttons in a choice bar or one of its rows, left to right (the
// arrows carry no title).
inline QStringList choiceTitles(QWidget* bar) {
    QList<QToolButton*> buttons = bar->findChildren<QToolButton*>();
    std::sort(buttons.begin(), buttons.end(), [](QToolButton* a, QToolButton* b) {
        const QPoint pa = a->mapTo(a->window(), QPoint()), pb = b->mapTo(b->window(), QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    QStringList titles;
    for (QToolButton* button : buttons)
        if (!button->text().isEmpty())
            titles << button->text();
    return titles;
}

// The column titles of a step, in column order.
inline QList<QLabel*> titleLabels(NodeEntryViewController* screen) {
    QList<QLabel*> labels;
    for (int i = 0;; ++i) {
        auto* label = screen->findChild<QLabel*>(QStringLiteral("columnTitleLabel%1").arg(i));
        if (!label)
            return labels;
        labels << label;
    }
}

class NodeEntryTest : public ::testing::Test {
protected:
    DataController& dc = DataController::sharedDataController();
    ViewController* root = new ViewController;
    NavigationController* nav = new NavigationController(root);
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(nav);
    LogCapture logs;
    OrvoSurveyPtr survey;
    int surveyAppearances = 0;

    void SetUp() override {
        root->setTitle(QStringLiteral("Menu"));
        surveyScreenFactory() = [this] { return new SurveyScreenStub(&surveyAppearances); };
        makeSurvey(std::nullopt);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override {
        for (AlertView* alert : AlertView::openAlerts())
            alert->dismissWithClickedButtonIndex(0);
        drainEvents();
        surveyScreenFactory() = nullptr; // the stub counts into this fixture
    }

    void makeSurvey(OptionalText questionSetID) {
        survey = std::make_shared<OrvoSurvey>();
        survey->surveyor = "tester";
        survey->subjectName = "Subject";
        survey->subjectQDRID = "Q1";
        survey->started = true;
        survey->question_setID = std::move(questionSetID);
        ASSERT_TRUE(dc.database().saveSurvey(*survey));
        dc.setSurvey(survey);
        dc.setPeople(std::make_shared<PersonList>());
        dc.setQuestions(std::make_shared<QuestionList>());
    }

    // A question set (stored without going through the password hash) with these headings.
    OptionalText makeQuestionSet(const std::vector<std::pair<std::string, int>>& headings) {
        SQLite::Database db(dc.database().path().string(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO question_set(surveyName, version, surveyPW) VALUES ('Wave', 1, 'x')");
        const std::string setID = std::to_string(db.getLastInsertRowid());
        int position = 0;
        for (const auto& [title, type] : headings) {
            OrvoCustomHeading h;
            h.question_setID = setID;
            h.headingTitle = title;
            h.responsePrompt = "Enter " + title;
            h.responseType = type;
            h.position = position++;
            EXPECT_FALSE(dc.database().saveCustomHeading(h).value_or("").empty());
        }
        return setID;
    }

    // Every later insert and update of a person fails, as with a full disk.
    void breakPeopleTable() {
        SQLite::Database db(dc.database().path().string(), SQLite::OPEN_READWRITE);
        db.exec("CREATE TRIGGER fail_insert BEFORE INSERT ON people BEGIN "
                "SELECT RAISE(ABORT, 'database or disk is full'); END;");
        db.exec("CREATE TRIGGER fail_update BEFORE UPDATE ON people BEGIN "
                "SELECT RAISE(ABORT, 'database or disk is full'); END;");
    }

    OrvoPersonPtr addPerson(const std::string& first, const std::string& last, bool store = true) {
        auto person = OrvoPerson::initWithSurveyID(survey->_id);
        person->first_name = first;
        person->last_name = last;
        person->position = static_cast<int>(dc.people()->size());
        if (store) {
            EXPECT_TRUE(dc.database().savePerson(*person));
        }
        dc.people()->push_back(person);
        return person;
    }

    PersonList storedPeople() { return dc.database().getPeopleForSurvey(*survey); }

    template <class Screen> Screen* push(Screen* screen) {
        nav->pushViewController(screen, false);
        EXPECT_TRUE(
            waitUntil([&] { return screen->isAppearing() && nav->topViewController() == screen; }));
        drainEvents();
        return screen;
    }

    NodeEntryViewController* top() {
        return qobject_cast<NodeEntryViewController*>(nav->topViewController());
    }

    // Waits until a screen of that kind is on top and has appeared.
    template <class Screen> Screen* waitForTop() {
        Screen* screen = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            screen = qobject_cast<Screen*>(nav->topViewController());
            return screen && screen->isAppearing();
        }));
        drainEvents();
        return screen;
    }

    static PersonTableView* table(NodeEntryViewController* screen) {
        auto* view = screen->findChild<PersonTableView*>(QStringLiteral("tableView"));
        EXPECT_NE(view, nullptr);
        return view;
    }

    static PersonTableModel* model(NodeEntryViewController* screen) {
        return table(screen)->personModel();
    }

    // What the cell shows (the field's text when its editing ended last).
    static QString text(NodeEntryViewController* screen, int row, int column) {
        return model(screen)->index(row, column).data().toString();
    }

    static QString placeholder(NodeEntryViewController* screen, int row, int column) {
        return model(screen)->index(row, column).data(PersonTableModel::PlaceholderRole).toString();
    }

    // Where the cell's field stands, in the table's viewport.
    static QRect fieldRect(NodeEntryViewController* screen, int row, int column) {
        PersonTableView* view = table(screen);
        const QRect cell = view->visualRect(model(screen)->index(row, column));
        return view->fieldDelegate()->fieldRect(cell, column);
    }

    static BarButtonItem* nextButton(NodeEntryViewController* screen) {
        return screen->findChild<BarButtonItem*>(QStringLiteral("nextBarButton"));
    }

    // A tap where the cell's field stands, 20 points into it, as the interviewer gives it the
    // focus.
    void tapCell(NodeEntryViewController* screen, int row, int column) {
        const QRect field = fieldRect(screen, row, column);
        QTest::mouseClick(table(screen)->viewport(), Qt::LeftButton, Qt::NoModifier,
                          field.topLeft() + QPoint(20, field.height() / 2));
        drainEvents();
    }

    // The open field of the cell when it holds the focus.
    static NodeTextField* focusedAt(NodeEntryViewController* screen, int row, int column) {
        NodeTextField* f = table(screen)->fieldOfCell(row, column);
        return f && f == focusedField() ? f : nullptr;
    }

    // A tap on the cell, then the cursor to the end of its field's text.
    NodeTextField* focus(NodeEntryViewController* screen, int row, int column) {
        tapCell(screen, row, column);
        NodeTextField* f = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (f = focusedAt(screen, row, column)) != nullptr; }))
            << "row " << row << " column " << column;
        if (f)
            f->end(false);
        return f;
    }

    // The fields that exist in the table (open or about to go).
    static int fieldCount(NodeEntryViewController* screen) {
        return static_cast<int>(table(screen)->viewport()->findChildren<NodeTextField*>().size());
    }

    // A tap on a widget.
    void tap(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(20, widget->height() / 2));
        drainEvents();
    }

    static NodeTextField* focusedField() {
        return qobject_cast<NodeTextField*>(QApplication::focusWidget());
    }

    // The buttons of the choice bar docked at the bottom of the window.
    ChoiceBar* dockedBar() {
        if (!InputAccessoryDock::instance()->isShowing())
            return nullptr;
        for (ChoiceBar* bar : window->findChildren<ChoiceBar*>(Qt::FindDirectChildrenOnly))
            if (bar->isVisible())
                return bar;
        return nullptr;
    }

    void tapBarButton(const QString& objectName) {
        ChoiceBar* bar = dockedBar();
        ASSERT_NE(bar, nullptr) << "no choice bar shows";
        auto* button = bar->findChild<QToolButton*>(objectName);
        ASSERT_NE(button, nullptr) << objectName.toStdString();
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        drainEvents();
    }

    void pressReturn() {
        ASSERT_NE(focusedField(), nullptr);
        QTest::keyClick(focusedField(), Qt::Key_Return);
        drainEvents();
    }

    void tapRightButton(NodeEntryViewController* screen) {
        auto* button =
            qobject_cast<QToolButton*>(nav->navigationBar()->widgetForItem(nextButton(screen)));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        drainEvents();
    }

    void tapBack() {
        QTest::mouseClick(nav->navigationBar()->findChild<QToolButton*>("backBarButton"),
                          Qt::LeftButton);
        drainEvents();
    }

    std::size_t saves(const std::string& fullName) { return logs.count("Saving: " + fullName); }
};

} // namespace quillbay::test
