// The login screen on the running application: the update check and its alert, installing on
// "YES", the log-in with its failures, the Return key, the keyboard shift, and the canary
// password that must never reach a log line or a file.
#include "store/Database.h"
#include "support/Log.h"
#include "testsupport/AppHarness.h"
#include "testsupport/HttpTestServer.h"
#include "ui/platform/FindFirstResponder.h"
#include "ui/platform/Keyboard.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/platform/TextFieldInset.h"
#include "ui/questionsets/ImageView.h"
#include "ui/questionsets/QuestionSetUpdateCheck.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QSettings>
#include <QStyleHints>
#include <QTimer>
#include <QWindow>

#include <filesystem>

#include <SQLiteCpp/SQLiteCpp.h>

using namespace quillbay;
using namespace quillbay::test;

namespace {

// The database that the running application uses, so the tests see what the screens have stored
// and can prepare it before a launch.
Database& store() {
    return DataController::sharedDataController().database();
}

struct OfferCase {
    const char* name;
    const char* installed; // fixture installed before the launch, or nullptr
    const char* offered;   // fixture at the question-set address
    const char* message;
    // The picker's titles joined with a bar. The first row has no title, so "|Wave B (v2)" means
    // that row and one named set, while an empty text means the untitled row alone.
    const char* pickerAfterYes;
};

// GoogleTest finds this overload through the type's namespace and prints the name in place of the
// raw bytes of the struct.
void PrintTo(const OfferCase& c, std::ostream* os) {
    *os << c.name;
}

class UpdateOfferTest : public ::testing::TestWithParam<OfferCase> {};

} // namespace

TEST_P(UpdateOfferTest, OffersTheNewerFileAndYesInstallsIt) {
    const OfferCase& c = GetParam();
    if (c.installed)
        installFixture(c.installed);
    // Capturing starts before the application, because the check begins at launch and logs its
    // address right away.
    LogCapture log;
    RunningApp app(fixtureUrl(c.offered));
    LoginViewController* login = app.login();
    ASSERT_NE(login, nullptr);

    AlertView* alert = app.waitForUpdateCheck(login);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "New Question Set");
    EXPECT_EQ(alert->message(), c.message);
    EXPECT_EQ(alert->buttonTitles(), QStringList({"NO", "YES"}));
    // The count shows that a launch fetches the file once and not again for the alert.
    EXPECT_EQ(log.count("fetching " + fixtureUrl(c.offered).toStdString()), 1u);

    answerAlert(alert, "YES");
    // The list is compared straight after the answer, so the picker has to be up to date when
    // answerAlert returns.
    EXPECT_EQ(pickerTitles(login).join('|'), c.pickerAfterYes);
    EXPECT_TRUE(waitUntil([&] { return !login->isCheckingForUpdates(); }));
}

// The first two cases differ in whether an older version is installed, yet give the same kind of
// message. The legacy file has no survey name, so its message names the version alone and warns of
// the replacement.
INSTANTIATE_TEST_SUITE_P(
    LoginOffer, UpdateOfferTest,
    ::testing::Values(
        OfferCase{"NamedNewerThanInstalled", "login/wave-b-1.txt", "login/wave-b-2.txt",
                  "There is a new question set available (Wave B v. 2). Would you like to "
                  "install it?",
                  "|Wave B (v2)"},
        OfferCase{"NamedNotInstalled", nullptr, "login/wave-c-1.txt",
                  "There is a new question set available (Wave C v. 1). Would you like to "
                  "install it?",
                  "|Wave C (v1)"},
        OfferCase{"Legacy", "login/legacy-2.txt", "login/legacy-3.txt",
                  "There is a new question set available (v. 3). Updating will replace your "
                  "current question set. Do you want to update?",
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoginUpdateCheck, LegacyYesReplacesThePromptListAndItsPassword) {
    installFixture("login/legacy-2.txt");
    RunningApp app(fixtureUrl("login/legacy-3.txt"));
    answerAlert(app.waitForUpdateCheck(app.login()), "YES");
    // The legacy list has no row of its own among the named sets. Its version is a setting, and
    // its password and prompts are replaced together with it.
    EXPECT_EQ(store().getSetting("questions_version"), "3");
    EXPECT_TRUE(store().checkPassword("legacy-pw"));
    ASSERT_EQ(store().getPrompts().size(), 1u);
    EXPECT_EQ(store().getPrompts()[0]->prompt, "Who do you talk to most?");
}

TEST(LoginUpdateCheck, NoStoresNothingAndTheNextPresentationOffersTheFileAgain) {
    installFixture("login/wave-b-1.txt");
    RunningApp app(fixtureUrl("login/wave-b-2.txt"));
    LoginViewController* login = app.login();
    answerAlert(app.waitForUpdateCheck(login), "NO");
    // "NO" leaves the stored version at 1, which is what makes the same file newer again at the
    // next check.
    EXPECT_EQ(store().getQuestionSetVersionForQuestionSetName("Wave B"), "1");
    EXPECT_EQ(pickerTitles(login), QStringList({"", "Wave B (v1)"}));

    // Row 1 is the first named set, since row 0 is the untitled one.
    app.logIn(1, "Ann", "pw-one");
    ASSERT_TRUE(waitUntil([&] { return app.menuRefreshes == 1; }));
    app.logOut();
    // A log-out presents a new login screen, so the wait asks for a pointer that differs from the
    // first one and not just for any login.
    ASSERT_TRUE(waitUntil([&] { return app.login() && app.login() != login; }));
    AlertView* again = app.waitForUpdateCheck(app.login());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->message(),
              "There is a new question set available (Wave B v. 2). Would you like to install it?");
}

TEST(LoginUpdateCheck, AnEqualOrLowerVersionOffersNothing) {
    installFixture("login/wave-b-2.txt");
    // Version 2 is installed, so the rounds cover an equal and a lower version. The log line shows
    // that the versions really were compared and that the silence is not a failed download.
    for (const char* offered : {"login/wave-b-2.txt", "login/wave-b-1.txt"}) {
        LogCapture log;
        RunningApp app(fixtureUrl(offered));
        ASSERT_EQ(app.waitForUpdateCheck(app.login()), nullptr) << offered;
        EXPECT_TRUE(log.contains("Currently installed version: 2")) << offered;
        EXPECT_EQ(store().getQuestionSetVersionForQuestionSetName("Wave B"), "2");
    }
}

TEST(LoginUpdateCheck, AFailedDownloadShowsNothingAndLogsOnlyTheFetch) {
    HttpTestServer server;
    // The body is a well-formed set with a higher version than the installed one. If the status
    // were ignored, the check would offer it.
    server.serve("/missing.txt", "Wave B,9\npw\nWho?\n", 404);
    installFixture("login/wave-b-1.txt");
    const QString addresses[] = {
        server.url("/missing.txt").toString(),         // an error status
        fixtureUrl("login/no-such-file.txt"),          // no file
        fixtureUrl("questionsets/non-ascii.txt"),      // not ASCII
        QStringLiteral("http://127.0.0.1:1/wave.txt"), // refused
        QStringLiteral("not a url"),
    };
    for (const QString& address : addresses) {
        LogCapture log;
        RunningApp app(address);
        LoginViewController* login = app.login();
        EXPECT_EQ(app.waitForUpdateCheck(login), nullptr) << address.toStdString();
        EXPECT_FALSE(login->isCheckingForUpdates());
        // Compares the entire log, so a failure may add no line of its own after the fetch.
        EXPECT_EQ(log.lines(), std::vector<std::string>{"fetching " + address.toStdString()});
        EXPECT_EQ(pickerTitles(login), QStringList({"", "Wave B (v1)"})); // still usable
    }
}

TEST(LoginUpdateCheck, DownloadsOverHttpWithoutBlockingTheScreen) {
    HttpTestServer server;
    server.serve("/sets/wave-c.txt", "Wave C,1\npw-c\nWho do you work with?\n");
    // The store holds no set at first, so the picker has just the untitled row until the download
    // has been installed.
    RunningApp app(server.url("/sets/wave-c.txt").toString());
    LoginViewController* login = app.login();
    // The screen is up and usable while the download runs.
    EXPECT_TRUE(login->isCheckingForUpdates());
    EXPECT_EQ(pickerTitles(login), QStringList({""}));
    answerAlert(app.waitForUpdateCheck(login), "YES");
    EXPECT_EQ(pickerTitles(login), QStringList({"", "Wave C (v1)"}));
    // Neither the alert nor the installation may fetch the file a second time.
    EXPECT_EQ(server.requests().size(), 1);
}

// The check is an object of its own: the login that a successful log-in dismissed goes with
// its navigation stack, while the open alert's answer still installs the file.
TEST(LoginUpdateCheck, TheCheckOutlivesTheLoginThatALoginDismissed) {
    installFixture("login/wave-b-1.txt");
    RunningApp app(fixtureUrl("login/wave-c-1.txt"));
    // Guarded, because the login is deleted in the middle of the test and the wait below needs to
    // see that.
    QPointer<LoginViewController> login = app.login();
    AlertView* alert = app.waitForUpdateCheck(login);
    ASSERT_NE(alert, nullptr);
    // Found under the application object. That parent, and not the login screen, is what keeps the
    // check alive when the screen's stack goes.
    QPointer<QuestionSetUpdateCheck> check = qApp->findChild<QuestionSetUpdateCheck*>();
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->isRunning());

    // The alert stays open while the surveyor logs in underneath.
    app.logIn(1, "Ann", "pw-one");
    ASSERT_TRUE(waitUntil([&] { return app.menuRefreshes == 1; }));
    EXPECT_TRUE(waitUntil([&] { return login.isNull(); })); // gone with its stack
    ASSERT_TRUE(check) << "the update check must outlive the login screen";
    // The alert was opened from the login but must survive it, or the surveyor could no longer
    // answer.
    EXPECT_TRUE(alert->isVisible());

    answerAlert(alert, "YES");
    EXPECT_EQ(store().getQuestionSetVersionForQuestionSetName("Wave C"), "1");
    // The check deletes itself once its offer has been answered, so checks do not pile up under
    // the application.
    EXPECT_TRUE(waitUntil([&] { return check.isNull(); })); // then it goes
}

// Only the latest check offers its file: a change of address while a download runs makes the
// earlier one end without an alert.
TEST(LoginUpdateCheck, ANewerCheckSupersedesTheRunningOne) {
    HttpTestServer server;
    server.serve("/wave-c.txt", "Wave C,1\npw-c\nWho?\n");
    server.serve("/wave-d.txt", "Wave D,1\npw-d\nWho?\n");
    RunningApp app(server.url("/wave-c.txt").toString());
    LoginViewController* login = app.login();
    ASSERT_TRUE(login->isCheckingForUpdates());
    // The address is read when a check starts. The setting changes first, and the next call then
    // picks up the new address while the first download is still running.
    UserDefaults::standardUserDefaults().setString(
        QString::fromLatin1(AppDelegate::kQuestionSetUrlKey), server.url("/wave-d.txt").toString());
    login->checkForUpdates();

    AlertView* alert = app.waitForUpdateCheck(login);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(),
              "There is a new question set available (Wave D v. 1). Would you like to install it?");
    answerAlert(alert, "NO");
    EXPECT_TRUE(waitUntil([&] { return !login->isCheckingForUpdates(); }));
    // After the answer to Wave D no second alert may turn up, as it would if the first check still
    // offered Wave C.
    EXPECT_EQ(AlertView::lastOpenAlert(), nullptr);
    // The superseded check has to delete itself as well as the one that was answered.
    EXPECT_TRUE(waitUntil([] { return qApp->findChildren<QuestionSetUpdateCheck*>().isEmpty(); }));
}

// Two offers open at once (the address changed after the first alert opened): each answer
// installs the file its own alert named, not the one downloaded last.
TEST(LoginUpdateCheck, EachOfferInstallsTheFileItsAlertNamed) {
    HttpTestServer server;
    server.serve("/wave-c.txt", "Wave C,1\npw-c\nWho?\n");
    server.serve("/wave-d.txt", "Wave D,1\npw-d\nWho?\n");
    RunningApp app(server.url("/wave-c.txt").toString());
    LoginViewController* login = app.login();
    AlertView* offerC = app.waitForUpdateCheck(login);
    ASSERT_NE(offerC, nullptr);
    UserDefaults::standardUserDefaults().setString(
        QString::fromLatin1(AppDelegate::kQuestionSetUrlKey), server.url("/wave-d.txt").toString());
    login->checkForUpdates();
    // The first alert is already open, so the second check does not end it; superseding concerns a
    // check that is still downloading.
    ASSERT_TRUE(waitUntil([] { return AlertView::openAlerts().size() == 2; }));
    AlertView* offerD = AlertView::lastOpenAlert();
    ASSERT_NE(offerD, offerC);
    EXPECT_EQ(offerC->message(),
              "There is a new question set available (Wave C v. 1). Would you like to install it?");
    EXPECT_EQ(offerD->message(),
              "There is a new question set available (Wave D v. 1). Would you like to install it?");

    // Answers the older alert although Wave D was downloaded last. One shared "latest file" would
    // install the wrong set here.
    answerAlert(offerC, "YES");
    EXPECT_EQ(store().getQuestionSetVersionForQuestionSetName("Wave C"), "1");
    // An empty optional means the set is not stored at all, which differs from a set with some
    // other version.
    EXPECT_EQ(store().getQuestionSetVersionForQuestionSetName("Wave D"), std::nullopt);
    answerAlert(offerD, "NO");
    EXPECT_EQ(store().getQuestionSetVersionForQuestionSetName("Wave D"), std::nullopt);
    EXPECT_TRUE(waitUntil([] { return qApp->findChildren<QuestionSetUpdateCheck*>().isEmpty(); }));
}

namespace {

struct LoginFailureCase {
    const char* name;
    // The picker row to select: 0 is the untitled row for the legacy list, 1 the first named set.
    int row;
    const char* username;
    const char* password;
    const char* message;
};

void PrintTo(const LoginFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class LoginFailureTest : public ::testing::TestWithParam<LoginFailureCase> {};

} // namespace

TEST_P(LoginFailureTest, ShowsTheErrorAndKeepsTheScreen) {
    const LoginFailureCase& c = GetParam();
    installFixture("login/wave-b-1.txt");
    // A file that does not exist leads to no offer, so the next alert is sure to come from the
    // log-in.
    RunningApp app(fixtureUrl("login/no-such-file.txt"));
    LoginViewController* login = app.login();
    ASSERT_EQ(app.waitForUpdateCheck(login), nullptr);

    app.logIn(c.row, c.username, c.password);
    AlertView* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Login Error");
    EXPECT_EQ(alert->message(), c.message);
    EXPECT_EQ(alert->buttonTitles(), QStringList({"Ok"}));
    // The progress overlay has to be gone when the error shows, or it would cover the screen that
    // the surveyor needs for another try.
    EXPECT_FALSE(ProgressOverlay::isShowing());
    answerAlert(alert, "Ok");

    EXPECT_EQ(app.login(), login);
    // Both texts stay exactly as typed, spaces included, so a mistake can be corrected without
    // starting again.
    EXPECT_EQ(login->findChild<QLineEdit*>("usernameTextField")->text(), c.username);
    EXPECT_EQ(login->findChild<QLineEdit*>("passwordTextField")->text(), c.password);
    // A failed attempt leaves no trace: no surveyor in memory, no stored key and no refresh of the
    // menu.
    EXPECT_EQ(DataController::sharedDataController().surveyor(), nullptr);
    EXPECT_FALSE(UserDefaults::standardUserDefaults().hasStoredValue("loggedInSurveyor"));
    EXPECT_EQ(app.menuRefreshes, 0);
}

// Spaces alone count as blank, but they are not trimmed when the password is compared: "pw-one "
// with a space at the end is wrong. The untitled row fails because no legacy list is installed.
INSTANTIATE_TEST_SUITE_P(
    LoginFailures, LoginFailureTest,
    ::testing::Values(
        LoginFailureCase{"BlankUsername", 1, "  ", "pw-one",
                         "Both password and username must not be blank. Please try again"},
        LoginFailureCase{"SpacesOnlyPassword", 1, "Ann", "   ",
                         "Both password and username must not be blank. Please try again"},
        LoginFailureCase{"WrongPassword", 1, "Ann", "pw-two", "Invalid Password"},
        LoginFailureCase{"PasswordWithATrailingSpace", 1, "Ann", "pw-one ", "Invalid Password"},
        LoginFailureCase{"LegacyRowWithoutALegacyList", 0, "Ann", "pw-one", "Invalid Password"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoginScreen, SucceedsWithTheHighestVersionAndWritesTheKeys) {
    installFixture("login/wave-b-1.txt");
    installFixture("login/wave-b-2.txt");
    installFixture("login/wave-c-1.txt");
    RunningApp app(fixtureUrl("login/no-such-file.txt"));
    LoginViewController* login = app.login();
    ASSERT_EQ(app.waitForUpdateCheck(login), nullptr);
    // Wave B is installed in two versions and listed once, with the higher one.
    EXPECT_EQ(pickerTitles(login), QStringList({"", "Wave B (v2)", "Wave C (v1)"}));

    // The older version's password no longer opens the set.
    app.logIn(1, "Ann", "pw-one");
    answerAlert(waitForAlert(), "Ok");

    // Return moves from the user name to the password, and logs in from the password.
    login->findChild<QListWidget*>("pickerQuestionSets")->setCurrentRow(1);
    // The spaces around the name are deliberate. They are kept unchanged in the greeting, the
    // surveyor and the stored key.
    typeInto(login->findChild<QLineEdit*>("usernameTextField"), "  Ann Lee ");
    QTest::keyClick(login->findChild<QLineEdit*>("usernameTextField"), Qt::Key_Return);
    // Return in the first field only moves the focus; the log-in has to wait for Return in the
    // second.
    EXPECT_TRUE(isFirstResponder(login->findChild<QLineEdit*>("passwordTextField")));
    typeInto(login->findChild<QLineEdit*>("passwordTextField"), "pw-two");
    QTest::keyClick(login->findChild<QLineEdit*>("passwordTextField"), Qt::Key_Return);

    // Checked without a wait, so the log-in and its success message are complete when the key
    // event returns.
    EXPECT_TRUE(ProgressOverlay::isSuccess());
    EXPECT_EQ(ProgressOverlay::text(), "Successfully logged in.");
    ASSERT_TRUE(waitUntil([&] { return app.menuRefreshes == 1; }));
    EXPECT_EQ(app.visible(), app.menu());
    // One space comes from the greeting and two from the name, which makes three before "Ann"; the
    // name's last space stands before the exclamation mark.
    EXPECT_EQ(app.greeting(), "Welcome,   Ann Lee !");

    DataController& controller = DataController::sharedDataController();
    ASSERT_NE(controller.surveyor(), nullptr);
    EXPECT_EQ(controller.surveyor()->username, "  Ann Lee ");
    // The surveyor in memory carries no password after the log-in.
    EXPECT_FALSE(controller.surveyor()->password.has_value());
    ASSERT_NE(controller.questionSetToUse(), nullptr);
    EXPECT_EQ(controller.questionSetToUse()->surveyName, "Wave B");
    EXPECT_EQ(controller.questionSetToUse()->version, "2");
    // The id ties the choice to one stored row, which the name alone could not do with two
    // versions present.
    EXPECT_EQ(controller.questionSetToUse()->_id,
              store().getLatestQuestionSetWithName("Wave B")->_id);

    // Reads the keys through a separate QSettings object, so the names and values are checked as
    // they are in the file format.
    QSettings written(UserDefaults::standardUserDefaults().fileName(), QSettings::IniFormat);
    EXPECT_EQ(written.value("loggedInSurveyor").toString(), "  Ann Lee ");
    EXPECT_EQ(written.value("surveyName").toString(), "Wave B");
}

TEST(LoginScreen, TheScreenHasItsTitleInsetsAndHiddenPassword) {
    RunningApp app(fixtureUrl("login/no-such-file.txt"));
    LoginViewController* login = app.login();
    EXPECT_EQ(login->title(), "Quillbay Login");
    EXPECT_FALSE(login->findChild<ImageView*>("bgImageView")->image().isNull());
    EXPECT_EQ(login->findChild<QLineEdit*>("passwordTextField")->echoMode(), QLineEdit::Password);
    for (QLineEdit* field : {login->findChild<QLineEdit*>("usernameTextField"),
                             login->findChild<QLineEdit*>("passwordTextField")}) {
        // The inset is a widget of its own at the left of the field, which keeps the text away
        // from the edge.
        QWidget* inset = leftInsetView(field);
        ASSERT_NE(inset, nullptr);
        EXPECT_EQ(inset->size(), QSize(7, 49));
        EXPECT_TRUE(inset->isVisible());
    }
}

TEST(LoginScreen, TheContentMovesOutOfTheKeyboardsWayAndBack) {
    RunningApp app(fixtureUrl("login/no-such-file.txt"));
    LoginViewController* login = app.login();
    QWidget* content = login->findChild<QWidget*>("contentView");
    const QRectF keyboard(0, 400, 1024, 368); // window coordinates
    // Brings the keyboard's top edge from window into login coordinates, because the content is
    // moved within the login screen.
    const int top = login->mapFrom(login->window(), QPoint(0, 400)).y();
    ASSERT_GT(top, 0);
    Keyboard::instance()->simulateShow(keyboard);
    // The content moves up by the covered position divided by 1.3 and rounded. With the top edge
    // at 400 that is 307.69, so y becomes -308. The wait leaves time for an animation.
    EXPECT_TRUE(waitUntil([&] { return content->y() == -qRound(top / 1.3); })) << content->y();
    // The shift must be worked out from the resting position. Taken from the current one, a second
    // notification would move the content up twice as far.
    Keyboard::instance()->simulateShow(keyboard); // a repeated notification does not add up
    EXPECT_TRUE(waitUntil([&] { return content->y() == -qRound(top / 1.3); }));
    Keyboard::instance()->simulateHide();
    EXPECT_TRUE(waitUntil([&] { return content->y() == 0; }));
}

TEST(LoginCanary, ThePasswordReachesNoLogLineAndNoFile) {
    const std::string canary = "zebra-Canary-4417"; // line 2 of the fixture
    LogCapture log;
    HttpTestServer server;
    // Answers the registration like a service that has created the account, so the screen goes on
    // as it would after a real success.
    server.route("POST", "/accounts", [](const HttpTestServer::Request&) {
        return HttpTestServer::Response{201, R"({"_id":"c-1"})", "application/json"};
    });
    // Set before the launch, so the registration goes to the local server.
    UserDefaults::standardUserDefaults().setString("account_service_url",
                                                   server.url("/accounts").toString());
    RunningApp app(fixtureUrl("login/canary.txt"));
    LoginViewController* login = app.login();
    // The canary is the password of the set as well, so the installation is also covered: whatever
    // the database keeps for checking it must not contain the text.
    answerAlert(app.waitForUpdateCheck(login), "YES");
    ASSERT_EQ(pickerTitles(login), QStringList({"", "Canary Wave (v1)"}));

    // Registration with the password, then a failed and a successful login with it.
    click(login->findChild<QPushButton*>("registerButton"));
    ASSERT_TRUE(waitUntil([&] { return app.visible() != login; }));
    auto* registration = app.visible();
    // The same loop fills the three fields: the name gets "Ann", and the password and its
    // confirmation both get the canary.
    for (const char* name : {"usernameTextField", "passwordTextField", "passwordConfirmTextField"})
        typeInto(registration->findChild<QLineEdit*>(name),
                 QString::fromStdString(std::string(name) == "usernameTextField" ? "Ann" : canary));
    click(registration->findChild<QPushButton*>("registerButton"));
    ASSERT_TRUE(waitUntil([&] { return app.visible() == login; }));
    ASSERT_EQ(server.requests().size(), 1);
    // The request must contain the password. This proves that the canary was in use, so its
    // absence elsewhere means something.
    EXPECT_TRUE(server.requests()[0].body.contains(canary.c_str())); // sent to the service only

    // The untitled row has no legacy list behind it, so the correct text still fails and the error
    // path is covered. Row 1 then succeeds with the same password.
    app.logIn(0, "Ann", QString::fromStdString(canary));
    answerAlert(waitForAlert(), "Ok");
    app.logIn(1, "Ann", QString::fromStdString(canary));
    ASSERT_TRUE(waitUntil([&] { return app.menuRefreshes == 1; }));
    // Writes pending settings out before the files are searched.
    UserDefaults::standardUserDefaults().synchronize();

    // An empty log would pass the loop below without checking anything.
    EXPECT_FALSE(log.lines().empty());
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find(canary), std::string::npos) << line;
    int files = 0;
    // Walks the whole data folder with its subfolders, so a file added by a later feature is
    // searched without a change here.
    QDirIterator it(QString::fromStdString(DataController::dataFolder().string()), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const std::string path = it.next().toStdString();
        ++files;
        EXPECT_EQ(readFile(path).find(canary), std::string::npos) << path;
    }
    // Guards against a walk that found nothing, in which case the loop would have proved nothing.
    EXPECT_GE(files, 2); // info.db and the settings file at least
    EXPECT_EQ(readFile(UserDefaults::standardUserDefaults().fileName().toStdString()).find(canary),
              std::string::npos);
}

// A double click on Log In logs in once: its second click does not reach the main menu that the
// login uncovers. At the second login of a session the menu's rows are still loaded, and a
// survey row lies under the button.
TEST(LoginScreen, ADoubleClickOnLogInTakesExactlyOneStep) {
    installFixture("login/wave-b-1.txt");
    std::string setID;
    {
        // A short-lived, read-only connection of its own, closed at the end of the block before
        // the application starts.
        SQLite::Database db(store().path().string(), SQLite::OPEN_READONLY);
        setID = db.execAndGet("SELECT _id FROM question_set WHERE surveyName='Wave B'").getString();
    }
    // Twelve started surveys, tied to the surveyor and the set used for the log-in, so the menu
    // lists enough rows for one to lie beneath the button.
    for (int i = 0; i < 12; ++i) {
        auto s = std::make_shared<OrvoSurvey>();
        s->surveyor = "Ann";
        s->subjectName = "Dana " + std::to_string(i);
        s->subjectQDRID = "Q" + std::to_string(i);
        s->started = true;
        s->question_setID = setID;
        ASSERT_TRUE(store().saveSurvey(*s));
    }
    RunningApp app(fixtureUrl("login/wave-b-1.txt"));
    LoginViewController* login = app.login();
    ASSERT_NE(login, nullptr);
    // The offered file has the version that is already installed, so no alert gets in the way of
    // the clicks.
    app.waitForUpdateCheck(login);
    ASSERT_EQ(AlertView::lastOpenAlert(), nullptr);
    // The first login of the session, then a log out: the login covers the listed rows.
    app.logIn(1, "Ann", "pw-one");
    ASSERT_TRUE(waitUntil([&] { return app.visible() == app.menu() && app.menuRefreshes == 1; }));
    auto* list = app.menu()->findChild<QListView*>("tableView");
    ASSERT_GE(list->model()->rowCount(), 12);
    app.logOut();
    // Assigns the new login inside the condition and waits until it reports that it is appearing,
    // since the old pointer is no longer the current screen.
    ASSERT_TRUE(waitUntil([&] { return (login = app.login()) && login->isAppearing(); }));
    app.waitForUpdateCheck(login);
    drainEvents();

    login->findChild<QListWidget*>("pickerQuestionSets")->setCurrentRow(1);
    typeInto(login->findChild<QLineEdit*>("usernameTextField"), "Ann");
    typeInto(login->findChild<QLineEdit*>("passwordTextField"), "pw-one");
    auto* button = login->findChild<QPushButton*>("loginButton");
    QWidget* window = button->window();
    const QPoint at = button->mapTo(window, button->rect().center());
    // Maps the button's centre through the window into the list and requires a row there. Without
    // it, a second click that fell through would hit nothing and the test would pass for the wrong
    // reason.
    ASSERT_TRUE(list->indexAt(list->viewport()->mapFrom(window, at)).isValid());
    // Sent to the native window and not to the button, so the widget under the pointer is looked
    // up for each event, as with a real mouse. The second click can then meet the menu.
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(waitUntil([&] { return app.visible() == app.menu(); }));
    // Waits a full double-click interval, so that a step set off late by the second click would
    // show before the checks.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    drainEvents();
    EXPECT_EQ(app.visible(), app.menu());
    // A survey opened by the second click would have been pushed onto the menu's stack and made
    // the size 2.
    EXPECT_EQ(app.menu()->navigationController()->viewControllers().size(), 1);
    EXPECT_EQ(AlertView::lastOpenAlert(), nullptr);
}

// A set of 100,000 prompts installs from the login on a worker thread: the event loop serves
// events throughout (a timer keeps firing), the overlay shows the progress, and the whole set is
// stored.
TEST(LoginUpdateCheck, AHundredThousandPromptsInstallWhileTheEventLoopRuns) {
    std::string file = "Big Wave,1\nbig-pw\n";
    for (int i = 0; i < 100000; ++i)
        file += "Who do you talk to about matter " + std::to_string(i) + "?\n";
    HttpTestServer server;
    server.serve("/big.txt", QByteArray::fromStdString(file));
    RunningApp app(server.url("/big.txt").toString());
    LoginViewController* login = app.login();
    AlertView* alert = app.waitForUpdateCheck(login);
    ASSERT_NE(alert, nullptr);
    // Guarded, because the check may delete itself at the end of the installation, and the wait
    // below tests for that.
    QPointer<QuestionSetUpdateCheck> check =
        QCoreApplication::instance()->findChild<QuestionSetUpdateCheck*>();
    ASSERT_TRUE(check);

    QElapsedTimer clock;
    qint64 last = 0, longestGap = 0;
    int ticks = 0;
    QStringList progress;
    QTimer timer;
    timer.setInterval(10);
    // Measures how long the event loop leaves the timer waiting. Ticks at 10, 20 and 520 ms would
    // give gaps of 10, 10 and 500, and the longest is kept.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - last);
        last = now;
        ++ticks;
        // Notes a text only when it differs from the last one, so the size of the list counts
        // changes of the progress and not ticks.
        if (ProgressOverlay::isShowing() &&
            (progress.isEmpty() || progress.last() != ProgressOverlay::text()))
            progress << ProgressOverlay::text();
    });
    // The alert is answered as a tap would; the install then runs while the timer fires.
    const int yes = int(alert->buttonTitles().indexOf("YES"));
    clock.start();
    timer.start();
    // Clicks the button itself, because the next line has to look at the installation while it is
    // still running.
    click(alert->buttonWidget(yes));
    ASSERT_TRUE(check->isInstalling());
    EXPECT_TRUE(ProgressOverlay::isMasked()); // nothing on screen reaches the store meanwhile
    // Ends when the check is gone or has finished installing. The null test comes first, so a
    // deleted check is not called.
    ASSERT_TRUE(waitUntil([&] { return !check || !check->isInstalling(); }, 120000));
    timer.stop();

    EXPECT_GT(ticks, 5);
    // The interval is 10 ms, so a gap of a second means that the work held up the event loop; the
    // wide margin allows for a busy machine.
    EXPECT_LT(longestGap, 1000) << "the event loop stalled";
    // At least two different texts, so the overlay really reports progress and does not just stand
    // there.
    EXPECT_GE(progress.size(), 2) << progress.join(" | ").toStdString();
    EXPECT_TRUE(progress.last().startsWith("Installing question set..."))
        << progress.last().toStdString();
    auto set = store().getLatestQuestionSetWithName("Big Wave");
    ASSERT_TRUE(set);
    // The count shows that the set was stored to its last prompt and that no batch was lost.
    EXPECT_EQ(store().getPromptsForQuestionSet(*set).size(), 100000u);
    EXPECT_EQ(pickerTitles(login), QStringList({"", "Big Wave (v1)"}));
    EXPECT_FALSE(ProgressOverlay::isShowing());
}

// A server that sends without end: the check stops at the size limit, says why in the log and
// offers nothing; the screen stays usable.
TEST(LoginUpdateCheck, AnEndlessDownloadEndsAtItsLimitAndSaysWhy) {
    HttpTestServer server;
    // Repeats a block of 64 KiB without end. The limit of 16 MiB is reached after 256 of them, so
    // the test does not depend on a timeout of the download.
    server.stream("/endless.txt", QByteArray(64 * 1024, 'x'));
    LogCapture log;
    RunningApp app(server.url("/endless.txt").toString());
    LoginViewController* login = app.login();
    // Waits for the end of the check and not for an alert, since none is expected.
    ASSERT_TRUE(waitUntil([&] { return !login->isCheckingForUpdates(); }, 60000));
    EXPECT_EQ(AlertView::lastOpenAlert(), nullptr);
    EXPECT_TRUE(log.contains("Question-set download from " +
                             server.url("/endless.txt").toString().toStdString() +
                             ": the download was stopped: it is larger than the limit of 16 MiB"));
    // The client has to close the connection when it stops; otherwise the server would keep the
    // stream open and go on sending.
    EXPECT_TRUE(waitUntil([&] { return server.openStreams() == 0; }, 10000));
    // Leaves no cached connection to this server behind for the tests that follow.
    Downloader::clearConnectionCache();
}
