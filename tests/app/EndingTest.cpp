// The real executable on an X server of its own (Xvfb), driven with the keyboard and the mouse
// through xdotool as a surveyor would: the sample set installed from the login's offer, a
// login, a new survey, a person typed into node entry and saved with Return, and the next one
// typed into the new row. Then the application ends: its window closed by the window manager's
// request (WM_DELETE_WINDOW), Ctrl+Q, or SIGTERM. Both people are in info.db afterwards, once.
//
// Where to click is measured on the same screens in this process (offscreen), at the real
// window's size.
#include "XDisplayRequests.h"
#include "controller/DataController.h"
#include "questionsets/QuestionSetFile.h"
#include "questionsets/QuestionSetInstaller.h"
#include "support/Paths.h"
#include "testsupport/AppHarness.h"
#include "testsupport/GuiTestSupport.h"
#include "testsupport/TestSupport.h"
#include "ui/nodes/PersonDataInputViewController.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationBar.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/shell/MainMenuViewController.h"
#include "ui/shell/SubjectInputViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <functional>

using namespace quillbay;
using namespace quillbay::test;
namespace fs = std::filesystem;

namespace {

constexpr int kWait = 60000; // the application runs under the sanitizers

bool haveTools(std::string* missing) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            *missing = tool;
            return false;
        }
    return true;
}

// An X server of its own, on the display number it chooses, once clients can connect to it
// (a server of a test run beside this one that is just ending may still take its socket with
// it: then another one is started).
class VirtualDisplay {
public:
    VirtualDisplay() {
        for (int attempt = 0; attempt < 5 && name_.isEmpty(); ++attempt) {
            if (start())
                return;
            stop();
        }
    }
    ~VirtualDisplay() { stop(); }
    const QString& name() const { return name_; }

private:
    bool start() {
        server_.start("Xvfb",
                      {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        QByteArray out;
        waitUntil(
            [&] {
                out += server_.readAllStandardOutput();
                return out.contains('\n') || server_.state() == QProcess::NotRunning;
            },
            kWait);
        if (!out.contains('\n'))
            return false;
        const QByteArray name = ":" + out.trimmed();
        if (!waitUntil([&] { return displayAccepts(name.constData()); }, 10000))
            return false;
        name_ = QString::fromLatin1(name);
        return true;
    }
    void stop() {
        name_.clear();
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.terminate();
        server_.waitForFinished();
    }

    QProcess server_;
    QString name_;
};

// Where the surveyor taps, in window coordinates.
struct Targets {
    QPoint sampleRow, userName, newSurvey, subjectName, subjectID, subjectDone, firstNameTitle;
};

QPoint centreIn(QWidget* window, QWidget* widget) {
    return widget->mapTo(window, widget->rect().center());
}

// The same screens here, offscreen, at the real window's size: the login with the sample set
// installed, the main menu, subject input and the first node entry step.
Targets measure(const QSize& size) {
    Targets targets;
    const QuestionSetLines lines =
        QuestionSetFile::readFile(resourceDir() / "questionsets" / "sample-wave.txt");
    EXPECT_TRUE(QuestionSetInstaller(DataController::sharedDataController().database())
                    .install(lines.lines)
                    .installed());
    RunningApp app(fixtureUrl("login/no-such-file.txt"));
    MainWindow* window = app.delegate.window();
    window->resize(size);
    LoginViewController* login = app.login();
    EXPECT_NE(login, nullptr);
    if (!login)
        return targets;
    waitUntil([&] { return !login->isCheckingForUpdates(); });
    drainEvents();
    auto* picker = login->findChild<QListWidget*>("pickerQuestionSets");
    EXPECT_EQ(pickerTitles(login), QStringList({"", "Sample Wave (v1)"}));
    targets.sampleRow =
        picker->viewport()->mapTo(window, picker->visualItemRect(picker->item(1)).center());
    targets.userName = centreIn(window, login->findChild<QLineEdit*>("usernameTextField"));
    app.logIn(1, "surveyor", samplePassword());
    waitUntil([&] { return app.visible() == app.menu() && !ProgressOverlay::isShowing(); });
    targets.newSurvey = centreIn(window, app.menu()->findChild<QPushButton*>("newSurveyButton"));

    NavigationController* nav = app.delegate.navigationController();
    auto* subject = new SubjectInputViewController;
    nav->pushViewController(subject, false);
    drainEvents();
    targets.subjectName = centreIn(window, subject->nameTextField());
    targets.subjectID = centreIn(window, subject->subjectIDTextField());
    targets.subjectDone =
        centreIn(window, nav->navigationBar()->widgetForItem(subject->doneButton()));

    DataController& dc = DataController::sharedDataController();
    auto survey = std::make_shared<OrvoSurvey>();
    survey->surveyor = "surveyor";
    survey->started = true;
    dc.database().saveSurvey(*survey);
    dc.setSurvey(survey);
    dc.setPeople(std::make_shared<PersonList>());
    auto* entry = new PersonDataInputViewController;
    nav->pushViewController(entry, false);
    EXPECT_TRUE(waitUntil([&] { return entry->isAppearing(); }));
    drainEvents();
    targets.firstNameTitle = centreIn(window, entry->findChild<QLabel*>("columnTitleLabel1"));
    return targets;
}

enum class End { WindowManagerClose, CtrlQ, Sigterm };

void PrintTo(End end, std::ostream* os) {
    *os << (end == End::WindowManagerClose ? "WM_DELETE_WINDOW"
            : end == End::CtrlQ            ? "Ctrl+Q"
                                           : "SIGTERM");
}

class EndingTheExecutable : public ::testing::TestWithParam<End> {
protected:
    void SetUp() override {
        std::string missing;
        if (!haveTools(&missing))
            GTEST_SKIP() << missing << " is not installed (scripts/setup installs it)";
        ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
        fs::create_directories(home / "runtime");
        fs::permissions(home / "runtime", fs::perms::owner_all);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const auto path = [&](const char* sub) {
            return QString::fromStdString((home / sub).string());
        };
        env.insert("HOME", path(""));
        env.insert("XDG_DATA_HOME", path("data"));
        env.insert("XDG_CONFIG_HOME", path("config"));
        env.insert("XDG_RUNTIME_DIR", path("runtime"));
        env.insert("DISPLAY", display.name());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("QT_QPA_PLATFORMTHEME");
        env.remove("LANGUAGE");
        env.insert("LANG", "C.UTF-8");
        env.insert("LC_ALL", "C.UTF-8");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        app.setProcessEnvironment(env);
        app.start(QUILLBAY_EXECUTABLE, {});
        ASSERT_TRUE(app.waitForStarted());
    }

    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
    }

    // Runs xdotool on the display; answers its output.
    QString xdo(const QStringList& arguments) {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display.name());
        tool.setProcessEnvironment(env);
        tool.start("xdotool", arguments);
        tool.waitForFinished(kWait);
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }

    // The visible window of the application with that name, once it shows.
    QString windowNamed(const QString& name) {
        QString id;
        waitUntil(
            [&] {
                log += app.readAllStandardError();
                id = xdo({"search", "--all", "--onlyvisible", "--pid",
                          QString::number(app.processId()), "--name", "^" + name + "$"})
                         .section('\n', 0, 0);
                return !id.isEmpty();
            },
            kWait);
        return id;
    }

    QSize geometryOf(const QString& window) {
        const QString out = xdo({"getwindowgeometry", "--shell", window});
        QSize size;
        for (const QString& line : out.split('\n')) {
            if (line.startsWith("WIDTH="))
                size.setWidth(line.mid(6).toInt());
            if (line.startsWith("HEIGHT="))
                size.setHeight(line.mid(7).toInt());
        }
        return size;
    }

    void tap(const QString& window, const QPoint& at) {
        xdo({"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y()),
             "click", "1"});
    }
    // Taps until the condition holds: a tap the application takes while it changes screens is
    // dropped, and its screen changes cannot be watched from here.
    bool tapUntil(const QString& window, const QPoint& at, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            tap(window, at);
            if (waitUntil(done, 3000))
                return true;
        }
        return false;
    }
    void type(const QString& text) { xdo({"type", "--delay", "20", text}); }
    void key(const QString& name) { xdo({"key", name}); }

    bool logContains(const char* line, int timeout = kWait) {
        return waitUntil(
                   [&] {
                       log += app.readAllStandardError();
                       return log.contains(line) || app.state() == QProcess::NotRunning;
                   },
                   timeout) &&
               log.contains(line);
    }

    // The other process's screen changes cannot be watched from here: a moment for one to
    // finish before the next tap.
    static void settle() { QTest::qWait(500); }

    bool sampleInstalled() {
        try {
            SQLite::Database db((dataFolder() / "info.db").string(), SQLite::OPEN_READONLY);
            return db.execAndGet("SELECT count(*) FROM question_set WHERE surveyName='Sample Wave'")
                       .getInt() == 1;
        } catch (const std::exception&) {
            return false;
        }
    }

    int surveysStored() {
        try {
            SQLite::Database db((dataFolder() / "info.db").string(), SQLite::OPEN_READONLY);
            return db.execAndGet("SELECT count(*) FROM surveys").getInt();
        } catch (const std::exception&) {
            return -1;
        }
    }

    bool loggedIn() {
        return readFile(home / "config" / "Quillbay" / "Quillbay.conf")
                   .find("loggedInSurveyor=surveyor") != std::string::npos;
    }

    fs::path dataFolder() const { return home / "data" / "Quillbay" / "Quillbay"; }

    TempDir home;
    VirtualDisplay display;
    QProcess app;
    QByteArray log;
};

} // namespace

TEST_P(EndingTheExecutable, ThePeopleTypedIntoNodeEntryAreInInfoDb) {
    // The login's offer of the sample set: Tab from NO to YES, Space presses it.
    const QString offer = windowNamed("New Question Set");
    ASSERT_FALSE(offer.isEmpty()) << display.name().toStdString() << " " << int(app.state()) << " "
                                  << log.toStdString();
    xdo({"windowfocus", "--sync", offer});
    key("Tab");
    key("space");
    ASSERT_TRUE(waitUntil([&] { return sampleInstalled(); }, kWait));

    // A tap on the installed set, a tap in the user name, Return to the password, Return logs
    // in.
    const QString window = windowNamed("Quillbay");
    ASSERT_FALSE(window.isEmpty());
    const Targets at = measure(geometryOf(window));
    tap(window, at.sampleRow);
    tap(window, at.userName);
    type("surveyor");
    key("Return");
    type(samplePassword());
    key("Return");
    ASSERT_TRUE(waitUntil([&] { return loggedIn(); }, kWait));
    settle();

    ASSERT_TRUE(tapUntil(window, at.newSurvey, [&] { return surveysStored() == 1; }));
    settle();
    tap(window, at.subjectName);
    type("Dana");
    tap(window, at.subjectID);
    type("Q7");
    tap(window, at.subjectDone);
    ASSERT_TRUE(logContains("Does NOT have custom headings")) << log.toStdString();
    settle();

    // A tap on the first name's column title puts the cursor into the first row's field.
    ASSERT_TRUE(
        tapUntil(window, at.firstNameTitle, [&] { return logContains("Moving to tag: 1", 0); }));
    type("Ann");
    key("Return"); // saves Ann, adds a row and moves into it
    ASSERT_TRUE(logContains("Saving: Ann")) << log.toStdString();
    type("Bo");
    // Selecting what was typed makes the application take the PRIMARY selection once it has
    // handled every key before: then "Bo" is in the field (a signal would not wait for them).
    const QByteArray x = display.name().toLatin1();
    ASSERT_FALSE(primarySelectionOwned(x.constData()));
    key("shift+Home");
    ASSERT_TRUE(waitUntil([&] { return primarySelectionOwned(x.constData()); }, kWait));

    switch (GetParam()) {
    case End::WindowManagerClose:
        ASSERT_TRUE(requestWindowClose(x.constData(), window.toULong()));
        break;
    case End::CtrlQ:
        key("ctrl+q");
        break;
    case End::Sigterm:
        app.terminate();
        break;
    }
    ASSERT_TRUE(app.waitForFinished(kWait)) << log.toStdString();
    log += app.readAllStandardError();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(app.exitCode(), 0) << log.toStdString();

    SQLite::Database db((dataFolder() / "info.db").string(), SQLite::OPEN_READONLY);
    SQLite::Statement people(db, "SELECT first_name FROM people ORDER BY position, _id");
    QStringList names;
    while (people.executeStep())
        names << QString::fromStdString(people.getColumn(0).getString());
    EXPECT_EQ(names, QStringList({"Ann", "Bo"})) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ends, EndingTheExecutable,
                         ::testing::Values(End::WindowManagerClose, End::CtrlQ, End::Sigterm));
