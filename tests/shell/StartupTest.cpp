// Start-up, log-out, the deployment settings and the crash log, on the running application.
#include "store/Database.h"
#include "support/Log.h"
#include "support/Paths.h"
#include "testsupport/AppHarness.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/shell/CrashLog.h"
#include "ui/shell/SettingsDialog.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSettings>

#include <csignal>
#include <cstdlib>
#include <filesystem>

using namespace quillbay;
using namespace quillbay::test;

namespace {

// The reference is fetched from the shared controller on each call, so the tests read and write
// the same database as the running application.
Database& store() {
    return DataController::sharedDataController().database();
}

// Returns null when no visible dialog turned up before waitUntil gave up, so callers assert on the
// result before using it.
SettingsDialog* waitForSettings() {
    SettingsDialog* dialog = nullptr;
    waitUntil([&] {
        // Visibility is tested as well as type, because a dialog that was closed earlier may still
        // exist as a top-level widget when the settings are opened again.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<SettingsDialog*>(w); d && d->isVisible())
                dialog = d;
        return dialog != nullptr;
    });
    return dialog;
}

} // namespace

TEST(Startup, TheLoginCoversTheMainMenuAtOnceWithoutAnimation) {
    RunningApp app(fixtureUrl("login/no-such-file.txt"));
    // Straight after launch, before the event loop ran: the login has fully appeared, which an
    // animated presentation would only do on a later turn.
    LoginViewController* login = app.login();
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(login->lastAppearanceAnimated());
    EXPECT_TRUE(login->isVisible());
    // The login is the root of a navigation controller of its own, while the menu stays the root
    // of the window's; the menu is covered, not replaced.
    EXPECT_EQ(login->navigationController()->viewControllers().first(), login);
    EXPECT_EQ(app.delegate.navigationController()->viewControllers().first(), app.menu());
    EXPECT_EQ(app.delegate.window()->width(), 1024);
    EXPECT_EQ(app.menu()->title(), "Main Menu");
    EXPECT_EQ(app.menu()->navigationItem()->leftBarButtonItem()->title(), "Log Out");
    // The main menu beneath loaded nothing.
    EXPECT_EQ(app.menuRefreshes, 0);
    EXPECT_TRUE(app.greeting().isEmpty());
    EXPECT_EQ(DataController::sharedDataController().surveyor(), nullptr);
}

TEST(Startup, AFirstStartOffersTheBundledSampleAndItsDocumentedPasswordLogsIn) {
    RunningApp app; // the registered default address
    // RunningApp was given no address, so reading the key has to fall back on the registered
    // default.
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("question_set_url"),
              AppDelegate::defaultQuestionSetUrl());
    EXPECT_TRUE(AppDelegate::defaultQuestionSetUrl().startsWith("file:///"));
    LoginViewController* login = app.login();
    AlertView* alert = app.waitForUpdateCheck(login);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "There is a new question set available (Sample Wave v. 1). "
                                "Would you like to install it?");
    answerAlert(alert, "YES");
    // Row 0 of the picker is an empty entry, so the set just installed is row 1, the number passed
    // to logIn below.
    EXPECT_EQ(pickerTitles(login), QStringList({"", "Sample Wave (v1)"}));
    app.logIn(1, "Surveyor", "harbour-lantern-42"); // the password the README gives
    ASSERT_TRUE(waitUntil([&] { return app.menuRefreshes == 1; }));
    EXPECT_EQ(app.greeting(), "Welcome, Surveyor!");
    // Looks up the prompts of the set in use, which shows that the install stored its contents and
    // not just its name.
    EXPECT_FALSE(
        store()
            .getPromptsForQuestionSet(*DataController::sharedDataController().questionSetToUse())
            .empty());
}

TEST(Startup, LogOutResetsAndTheNextLoginMayChooseAnotherSet) {
    // The sets go in before the application starts, so the login finds them, and the address of a
    // missing file keeps an update alert out of the way.
    installFixture("login/wave-b-1.txt");
    installFixture("login/wave-c-1.txt");
    installFixture("login/legacy-3.txt");
    RunningApp app(fixtureUrl("login/no-such-file.txt"));
    app.logIn(1, "Ann", "pw-one");
    ASSERT_TRUE(waitUntil([&] { return app.menuRefreshes == 1; }));
    DataController& controller = DataController::sharedDataController();
    // Gives log-out something to clear; the checks on people and survey would prove little if both
    // had been empty all along.
    controller.people()->push_back(std::make_shared<OrvoPerson>());
    controller.setSurvey(std::make_shared<OrvoSurvey>());

    app.logOut();
    // Nothing is waited for here, so the reset has to be complete by the time logOut returns.
    EXPECT_EQ(controller.surveyor(), nullptr);
    EXPECT_EQ(controller.survey(), nullptr);
    EXPECT_TRUE(controller.people()->empty());
    ASSERT_NE(controller.questionSetToUse(), nullptr); // kept until the next login replaces it
    // The new login arrives on a later turn of the event loop, and app.login() may be null until
    // then, hence the test before the call.
    ASSERT_TRUE(waitUntil([&] { return app.login() && app.login()->isAppearing(); }));
    LoginViewController* second = app.login();
    ASSERT_TRUE(waitUntil([&] { return second->lastAppearanceAnimated(); }));
    // Log-out and the returning login must not refresh the menu. The counter runs on through the
    // whole test: 1 after Ann, 2 after Bo, 3 after Cy.
    EXPECT_EQ(app.menuRefreshes, 1);

    app.logIn(2, "Bo", "pw-c");
    ASSERT_TRUE(waitUntil([&] { return app.menuRefreshes == 2; }));
    EXPECT_EQ(controller.questionSetToUse()->surveyName, "Wave C");
    EXPECT_EQ(app.greeting(), "Welcome, Bo!");
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("surveyName"), "Wave C");

    // The legacy prompt list: no set in use, and the set's name is removed.
    app.logOut();
    ASSERT_TRUE(waitUntil([&] { return app.login() && app.login()->isAppearing(); }));
    // Row 0, the empty picker entry, stands for the legacy prompts, so this login must also drop
    // the "Wave C" name that Bo's login stored.
    app.logIn(0, "Cy", "legacy-pw");
    ASSERT_TRUE(waitUntil([&] { return app.menuRefreshes == 3; }));
    EXPECT_EQ(controller.questionSetToUse(), nullptr);
    EXPECT_FALSE(UserDefaults::standardUserDefaults().hasStoredValue("surveyName"));
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("loggedInSurveyor"), "Cy");
}

TEST(SettingsScreen, TheLoginsSettingsButtonEditsTheAddressesAndANewAddressIsChecked) {
    RunningApp app(fixtureUrl("login/no-such-file.txt"));
    LoginViewController* login = app.login();
    // The first check has to end without an alert before the settings open; the alert awaited
    // further down then belongs to the new address.
    ASSERT_EQ(app.waitForUpdateCheck(login), nullptr);
    click(login->findChild<QPushButton*>("settingsButton"));
    SettingsDialog* dialog = waitForSettings();
    ASSERT_NE(dialog, nullptr);
    QLineEdit* questionSetField = dialog->findChild<QLineEdit*>("questionSetUrlField");
    QLineEdit* accountField = dialog->findChild<QLineEdit*>("accountServiceUrlField");
    ASSERT_TRUE(questionSetField && accountField);
    EXPECT_EQ(questionSetField->text(), fixtureUrl("login/no-such-file.txt"));

    // Unacceptable addresses keep the dialog open and store nothing.
    typeInto(questionSetField, "ftp://example.org/wave.txt");
    typeInto(accountField, "http://accounts.example.org/");
    click(dialog->findChild<QPushButton*>("settingsSaveButton"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->errorLabel()->isVisible());
    // The account key is the telling one, since the question set key may already hold the address
    // RunningApp was started with.
    EXPECT_FALSE(UserDefaults::standardUserDefaults().hasStoredValue("account_service_url"));

    typeInto(questionSetField, fixtureUrl("login/wave-c-1.txt"));
    typeInto(accountField, "https://accounts.example.org/v1/accounts");
    click(dialog->findChild<QPushButton*>("settingsSaveButton"));
    EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("account_service_url"),
              "https://accounts.example.org/v1/accounts");

    // The login checks the new address at once.
    AlertView* alert = app.waitForUpdateCheck(login);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(),
              "There is a new question set available (Wave C v. 1). Would you like to install it?");
    // The alert is answered before the settings are opened a second time.
    answerAlert(alert, "NO");

    // An emptied field removes the stored value, so the registered default applies again.
    click(login->findChild<QPushButton*>("settingsButton"));
    dialog = waitForSettings();
    ASSERT_NE(dialog, nullptr);
    // The field is looked up again because the reopened dialog may be a new object, in which case
    // the earlier pointers no longer apply.
    questionSetField = dialog->findChild<QLineEdit*>("questionSetUrlField");
    questionSetField->clear();
    click(dialog->findChild<QPushButton*>("settingsSaveButton"));
    // The two checks belong together: hasStoredValue sees only what was saved, while stringForKey
    // falls back on the default. Saving an empty string instead of removing the value would fail
    // the first.
    EXPECT_FALSE(UserDefaults::standardUserDefaults().hasStoredValue("question_set_url"));
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("question_set_url"),
              AppDelegate::defaultQuestionSetUrl());
}

TEST(CrashLogDeathTest, AFatalSignalLeavesALineAndTheProcessStillDies) {
    const std::filesystem::path file = DataController::dataFolder() / "crash-test.log";
    // EXPECT_DEATH runs its block in a child process, so the handler is never installed in the
    // test process itself. The log file is what carries the result back to the parent.
    for (int signal : {SIGABRT, SIGSEGV}) {
        // A line left by an earlier run could otherwise satisfy the check even if the handler
        // wrote nothing.
        std::filesystem::remove(file);
        // The signal then goes on to the handler before (the default, or the sanitizer's).
        EXPECT_DEATH(
            {
                CrashLog::install(file);
                std::raise(signal);
            },
            "");
        // With a start position of 0, rfind can match only at the very beginning, so a result of 0
        // means the file starts with this text. What follows " at " is left open.
        EXPECT_EQ(
            readFile(file).rfind("Quillbay crashed: signal " + std::to_string(signal) + " at ", 0),
            0u)
            << readFile(file);
    }
}

// Renders the login screen with both samples installed; with QUILLBAY_SCREENSHOT_DIR set, the
// picture is saved there as login.png.
TEST(LoginLook, TheFormStandsOnTheBackgroundImage) {
    // Installing directly puts both samples in the store without going through the update alert.
    for (const char* sample : {"sample-wave.txt", "sample-wave-headings.txt"}) {
        const QuestionSetLines lines =
            QuestionSetFile::readFile(resourceDir() / "questionsets" / sample);
        ASSERT_TRUE(lines);
        QuestionSetInstaller(store()).install(lines.lines);
    }
    RunningApp app(fixtureUrl("login/no-such-file.txt"));
    LoginViewController* login = app.login();
    // Waiting for the check to finish, with no alert, keeps one from covering the form in the
    // picture.
    ASSERT_EQ(app.waitForUpdateCheck(login), nullptr);
    login->findChild<QListWidget*>("pickerQuestionSets")->setCurrentRow(1);
    typeInto(login->findChild<QLineEdit*>("usernameTextField"), "Surveyor");
    typeInto(login->findChild<QLineEdit*>("passwordTextField"), "harbour-lantern-42");
    // Lets pending layout and paint events run, so the picture shows the selection and the typed
    // text.
    drainEvents();
    const QImage shot = app.delegate.window()->grab().toImage();
    // The positions below are in widget coordinates and are used as pixel positions. On a display
    // scaled by 2 the image would be twice as wide and the samples would hit the wrong places.
    ASSERT_EQ(shot.width(), MainWindow::kWidth);
    // The background image fills the screen beneath the navigation bar, around the form.
    const QColor corner(shot.pixel(login->mapTo(app.delegate.window(), QPoint(4, 4))));
    // Lightness runs from 0 to 255, so a white or very light backdrop fails here, and a neutral
    // grey fails the blue against red check.
    EXPECT_LT(corner.lightness(), 200) << corner.name().toStdString();
    EXPECT_GT(corner.blue(), corner.red());
    // Samples 200 pixels in and 3 down from the field's corner, aiming clear of the short name
    // typed at its left; above 230 is close to white.
    const QColor field(shot.pixel(login->findChild<QLineEdit*>("usernameTextField")
                                      ->mapTo(app.delegate.window(), QPoint(200, 3))));
    EXPECT_GT(field.lightness(), 230);

    // An unset variable reads as empty, so an ordinary run writes no picture.
    const QByteArray dir = qgetenv("QUILLBAY_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        // PNG is lossless, so quality 0 only asks for stronger compression and leaves the pixels
        // unchanged.
        EXPECT_TRUE(shot.save(QDir(QString::fromLocal8Bit(dir)).filePath("login.png"), "PNG", 0));
    }
}
