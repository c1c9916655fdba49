// Registration on the running application, against a real account service on 127.0.0.1.
#include "testsupport/AppHarness.h"
#include "testsupport/HttpTestServer.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/platform/TextFieldInset.h"
#include "ui/questionsets/AccountService.h"
#include "ui/questionsets/RegisterViewController.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace quillbay;
using namespace quillbay::test;

namespace {

// The application with the login up and the registration screen pushed onto its stack.
struct Registration {
    // Members are destroyed in reverse order, so the application ends before the server it may
    // still be talking to.
    HttpTestServer server;
    // The route handler reads status and reply when a request arrives, so a test can change them
    // after construction, up to the moment it registers.
    int status = 201;
    QByteArray reply = R"({"_id":"acc-77"})";
    std::unique_ptr<RunningApp> app;
    // Both pointers refer to screens of the running application and are not owned here.
    LoginViewController* login = nullptr;
    RegisterViewController* screen = nullptr;

    // Pass false to start without a service address. The handler captures this, so a Registration
    // must stay where it was built and not be copied or moved.
    explicit Registration(bool configured = true) {
        server.route("POST", "/accounts", [this](const HttpTestServer::Request&) {
            return HttpTestServer::Response{status, reply, "application/json"};
        });
        // Written before the application is created, so that the address is in place from its
        // start.
        if (configured)
            UserDefaults::standardUserDefaults().setString(AccountService::kAddressKey,
                                                           server.url("/accounts").toString());
        app = std::make_unique<RunningApp>(fixtureUrl("login/no-such-file.txt"));
        login = app->login();
        click(login->findChild<QPushButton*>("registerButton"));
        // The push takes time: until another screen than the login is visible and reports that it
        // is appearing, a lookup would still find the login.
        waitUntil([this] { return app->visible() != login && app->visible()->isAppearing(); });
        // Gives null when some other screen came up, which the first test checks for.
        screen = qobject_cast<RegisterViewController*>(app->visible());
    }

    // Types the texts exactly as given. Spaces at the ends matter to several tests, so nothing is
    // trimmed here.
    void fill(const QString& username, const QString& password, const QString& confirmation) {
        typeInto(screen->findChild<QLineEdit*>("usernameTextField"), username);
        typeInto(screen->findChild<QLineEdit*>("passwordTextField"), password);
        typeInto(screen->findChild<QLineEdit*>("passwordConfirmTextField"), confirmation);
    }

    // What must hold after a failed registration: the screen is still up, the three texts are as
    // typed, so the user can correct and retry, and no account identifier has been stored. Answer
    // the alert before calling this.
    void expectTextsKept(const QString& username, const QString& password,
                         const QString& confirmation) {
        EXPECT_EQ(app->visible(), screen);
        EXPECT_EQ(screen->findChild<QLineEdit*>("usernameTextField")->text(), username);
        EXPECT_EQ(screen->findChild<QLineEdit*>("passwordTextField")->text(), password);
        EXPECT_EQ(screen->findChild<QLineEdit*>("passwordConfirmTextField")->text(), confirmation);
        EXPECT_FALSE(UserDefaults::standardUserDefaults().hasStoredValue("loggedInSurveyorID"));
    }
};

// One set of inputs that the screen must turn down, with the alert expected for it.
struct InputCase {
    const char* name;
    const char* username;
    const char* password;
    const char* confirmation;
    const char* title;
    const char* message;
};

void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

class RegistrationInputTest : public ::testing::TestWithParam<InputCase> {};

} // namespace

TEST(RegisterScreen, IsPushedOntoTheLoginsStackWithItsFields) {
    Registration r;
    ASSERT_NE(r.screen, nullptr);
    // Sharing the navigation controller shows that the screen was pushed onto the login's stack
    // and not presented apart from it.
    EXPECT_EQ(r.screen->navigationController(), r.login->navigationController());
    EXPECT_EQ(r.screen->title(), "Register with Quillbay");
    for (QLineEdit* field : {r.screen->findChild<QLineEdit*>("usernameTextField"),
                             r.screen->findChild<QLineEdit*>("passwordTextField"),
                             r.screen->findChild<QLineEdit*>("passwordConfirmTextField")}) {
        // Stops on null, because the next line reads the size through this pointer.
        ASSERT_NE(leftInsetView(field), nullptr);
        EXPECT_EQ(leftInsetView(field)->size(), QSize(7, 49));
    }
    EXPECT_EQ(r.screen->findChild<QLineEdit*>("passwordTextField")->echoMode(),
              QLineEdit::Password);
    EXPECT_EQ(r.screen->findChild<QLineEdit*>("passwordConfirmTextField")->echoMode(),
              QLineEdit::Password);
}

TEST_P(RegistrationInputTest, IsRefusedBeforeTheServiceIsAsked) {
    const InputCase& c = GetParam();
    Registration r;
    r.fill(c.username, c.password, c.confirmation);
    click(r.screen->findChild<QPushButton*>("registerButton"));
    // The alert may come up a moment after the click, so it is waited for; null means that none
    // appeared.
    AlertView* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), c.title);
    EXPECT_EQ(alert->message(), c.message);
    // The button reads "Ok" here but "OK" in the service error, and both tests compare the exact
    // text.
    EXPECT_EQ(alert->buttonTitles(), QStringList({"Ok"}));
    EXPECT_FALSE(ProgressOverlay::isShowing());
    answerAlert(alert, "Ok");
    r.expectTextsKept(c.username, c.password, c.confirmation);
    // Checked last, after the alert has been answered, so that a request sent in the meantime
    // would be noticed too.
    EXPECT_TRUE(r.server.requests().isEmpty());
}

// Text made of spaces counts as blank. "secret" with an empty confirmation gets the blank message
// although the two also differ, so the blank check comes before the match check. "secret" and
// "secret " do not match, so passwords are compared untrimmed.
INSTANTIATE_TEST_SUITE_P(
    RegisterInput, RegistrationInputTest,
    ::testing::Values(InputCase{"BlankUsername", " ", "secret", "secret", "Register Error",
                                "All fields must not be blank. Please try again"},
                      InputCase{"SpacesOnlyPasswords", "Ann", "   ", "   ", "Register Error",
                                "All fields must not be blank. Please try again"},
                      InputCase{"BlankConfirmation", "Ann", "secret", "", "Register Error",
                                "All fields must not be blank. Please try again"},
                      InputCase{"TrailingSpaceMismatch", "Ann", "secret", "secret ",
                                "Password Match Error",
                                "The passwords you supplied do not match, please try again"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegisterScreen, SuccessFillsTheLoginAndStoresTheAccountIdentifier) {
    Registration r;
    // The spaces around the name and inside the password must reach the service and the login form
    // unchanged.
    r.fill(" Ann ", "s3cret pw", "s3cret pw");
    // Return walks the fields and registers from the confirmation.
    QTest::keyClick(r.screen->findChild<QLineEdit*>("passwordConfirmTextField"), Qt::Key_Return);
    // Checked right after the key press, before anything waits. Once events are processed, the
    // reply can replace this progress text.
    EXPECT_TRUE(ProgressOverlay::isMasked());
    EXPECT_EQ(ProgressOverlay::text(), "Registering...");

    // The return to the login marks the end of the exchange; the checks below read what it left
    // behind.
    ASSERT_TRUE(waitUntil([&] { return r.app->visible() == r.login; }));
    EXPECT_TRUE(ProgressOverlay::isSuccess());
    EXPECT_EQ(ProgressOverlay::text(), "Registration successful. Please log in.");
    EXPECT_EQ(r.login->findChild<QLineEdit*>("usernameTextField")->text(), " Ann ");
    EXPECT_EQ(r.login->findChild<QLineEdit*>("passwordTextField")->text(), "s3cret pw");
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("loggedInSurveyorID"), "acc-77");
    EXPECT_TRUE(AlertView::openAlerts().isEmpty());

    // One key press must give one request. The assertion also guards the call to first() below,
    // which needs a non-empty list.
    ASSERT_EQ(r.server.requests().size(), 1);
    const HttpTestServer::Request request = r.server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    // Parsed rather than compared as text, so the order of the keys in the body does not matter.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.value("username").toString(), " Ann ");
    EXPECT_EQ(body.value("password").toString(), "s3cret pw");
}

TEST(RegisterScreen, ANumericIdentifierIsKeptAsDecimalText) {
    Registration r;
    // Here the identifier is a JSON number. QJsonValue::toString gives an empty text for a number,
    // so the service code has to convert it: 4021 must be stored as "4021".
    r.reply = R"({"_id": 4021})";
    r.fill("Ann", "pw", "pw");
    click(r.screen->findChild<QPushButton*>("registerButton"));
    ASSERT_TRUE(waitUntil([&] { return r.app->visible() == r.login; }));
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("loggedInSurveyorID"), "4021");
}

namespace {

// A way for the service call to fail. The expected alert is the same for each case and therefore
// stands in the test, not here.
struct ServiceFailureCase {
    const char* name;
    int status;
    const char* reply;
    const char* address; // nullptr: the test server; "": none configured
};

void PrintTo(const ServiceFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ServiceFailureTest : public ::testing::TestWithParam<ServiceFailureCase> {};

} // namespace

TEST_P(ServiceFailureTest, ShowsTheServiceErrorAndKeepsTheTexts) {
    const ServiceFailureCase& c = GetParam();
    // The address selects one of three setups: nullptr registers the test server, "" leaves the
    // setting unwritten, and any other text is stored by the lines below.
    Registration r(c.address == nullptr);
    if (c.address && *c.address)
        UserDefaults::standardUserDefaults().setString(AccountService::kAddressKey, c.address);
    // Set before the button is clicked, since the server answers with the values it finds when the
    // request comes in.
    r.status = c.status;
    r.reply = c.reply;
    r.fill("Ann", "secret", "secret");
    click(r.screen->findChild<QPushButton*>("registerButton"));
    AlertView* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Register Error");
    EXPECT_EQ(alert->message(),
              "There was an error registering your account with Orvola. Please try again");
    EXPECT_EQ(alert->buttonTitles(), QStringList({"OK"}));
    EXPECT_FALSE(ProgressOverlay::isShowing());
    answerAlert(alert, "OK");
    r.expectTextsKept("Ann", "secret", "secret");
    // Only a successful registration fills in the login form.
    EXPECT_EQ(r.login->findChild<QLineEdit*>("usernameTextField")->text(), "");
}

// A success status is not enough: 201 without an "_id" and 200 with a body that is not JSON fail
// just as 500 does. The last two cases never give the application the test server's address, so
// their status and reply play no part.
INSTANTIATE_TEST_SUITE_P(
    RegisterService, ServiceFailureTest,
    ::testing::Values(ServiceFailureCase{"ErrorStatus", 500, R"({"error":"taken"})", nullptr},
                      ServiceFailureCase{"ReplyWithoutIdentifier", 201, R"({"ok":true})", nullptr},
                      ServiceFailureCase{"ReplyNotJson", 200, "created", nullptr},
                      ServiceFailureCase{"NoAddressConfigured", 201, "", ""},
                      ServiceFailureCase{"PlainHttpToAnotherHost", 201, "",
                                         "http://accounts.example.org/accounts"}),
    [](const auto& info) { return std::string(info.param.name); });
