// Settings, resources, focus, the text-field inset, the keyboard, localization and downloads.
#include "support/Localize.h"
#include "testsupport/GuiTestSupport.h"
#include "testsupport/HttpTestServer.h"
#include "testsupport/TestSupport.h"
#include "ui/platform/Bundle.h"
#include "ui/platform/Downloader.h"
#include "ui/platform/FindFirstResponder.h"
#include "ui/platform/Keyboard.h"
#include "ui/platform/Localization.h"
#include "ui/platform/TextField.h"
#include "ui/platform/TextFieldInset.h"
#include "ui/platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

using namespace quillbay;
using quillbay::test::HttpTestServer;
using quillbay::test::waitUntil;

TEST(UserDefaults, StoredValueTakesPrecedenceOverTheRegisteredDefault) {
    UserDefaults& d = UserDefaults::standardUserDefaults();
    // A registered default can be read like a value but does not count as stored, as the next
    // checks show. A key with neither gives a null string.
    d.registerDefaults({{"question_set_url", "http://example.org/default.txt"}});
    EXPECT_EQ(d.stringForKey("question_set_url"), "http://example.org/default.txt");
    EXPECT_FALSE(d.hasStoredValue("question_set_url"));
    EXPECT_TRUE(d.stringForKey("missing").isNull());

    d.setString("question_set_url", "http://example.org/mine.txt");
    // Registering again replaces the earlier default but leaves the stored value in front. The new
    // default comes to light once the stored value is removed further down.
    d.registerDefaults({{"question_set_url", "http://example.org/later-default.txt"}});
    EXPECT_EQ(d.stringForKey("question_set_url"), "http://example.org/mine.txt");
    // An empty stored text is a value too.
    d.setString("surveyName", "");
    EXPECT_TRUE(d.hasStoredValue("surveyName"));
    EXPECT_EQ(d.stringForKey("surveyName"), "");

    // The values must be written out before a second QSettings object opens the same file and
    // reads them independently.
    ASSERT_TRUE(d.synchronize());
    QSettings file(d.fileName(), QSettings::IniFormat);
    EXPECT_EQ(file.value("question_set_url").toString(), "http://example.org/mine.txt");
    EXPECT_FALSE(file.contains("missing")); // defaults are never written

    d.removeObjectForKey("question_set_url");
    EXPECT_EQ(d.stringForKey("question_set_url"), "http://example.org/later-default.txt");
    d.setBool("flag", true);
    // Five billion does not fit in 32 bits, where even an unsigned integer ends at 4294967295, so
    // this catches a narrowing on the way in or out.
    d.setInteger("count", 5000000000LL);
    EXPECT_TRUE(d.boolForKey("flag"));
    EXPECT_EQ(d.integerForKey("count"), 5000000000LL);
}

TEST(Bundle, ResourcesBesideTheExecutableAndCompiledInImages) {
    // Existence is checked as well as the ending of the path, since a well-formed path could still
    // point to nothing.
    EXPECT_TRUE(QFile::exists(Bundle::layoutCoordinates()));
    EXPECT_TRUE(Bundle::layoutCoordinates().endsWith("share/quillbay/LayoutCoordinates.plist"));
    EXPECT_TRUE(QFile::exists(Bundle::resourcePath("migrations/1.sql")));
    // imagePath() puts the name between ":/images/" and ".svg"; image() then has to load it. An
    // unknown name gives a null image.
    EXPECT_EQ(Bundle::imagePath("AppIcon"), ":/images/AppIcon.svg");
    EXPECT_FALSE(Bundle::image("AppIcon").isNull());
    EXPECT_TRUE(Bundle::image("no-such-image").isNull());
}

TEST(Localization, CoreTextsGoThroughQtTranslatorsAndFallBackToTheKey) {
    // The compiled-in string table is found for its language; untranslated texts show the key.
    EXPECT_TRUE(installTranslations(QLocale(QLocale::Spanish, QLocale::Spain)));
    // A language without a string table makes the call return false, and the texts below still
    // come back as their keys.
    EXPECT_FALSE(installTranslations(QLocale(QLocale::Japanese)));
    EXPECT_EQ(localized("Who does %@ know?"), "Who does %@ know?");
    EXPECT_EQ(localizedString("No Name"), "No Name");

    // The core's texts reach Qt's translators under the context "Quillbay".
    struct Translator : QTranslator {
        QString translate(const char* context, const char* source, const char*,
                          int) const override {
            // The null string returned for other texts tells Qt that this translator has no entry,
            // so the lookup goes on and ends at the source text. That is why "Who does %@ know?"
            // stays as it is.
            return QByteArray(context) == "Quillbay" && QByteArray(source) == "No Name"
                       ? QStringLiteral("Kein Name")
                       : QString();
        }
        // A QTranslator with no file loaded reports itself as empty; the override makes this
        // handwritten one count as filled.
        bool isEmpty() const override { return false; }
    } translator;
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(localized("No Name"), "Kein Name");
    EXPECT_EQ(localized("Who does %@ know?"), "Who does %@ know?");
    QCoreApplication::removeTranslator(&translator);
}

namespace {
// A form with fields at different depths: first lies in group, nested one level deeper in inner,
// and last outside group. This lets the tests search from several starting points. The window owns
// the other widgets through Qt's parent links, so it has to be declared first.
struct FocusForm {
    QWidget window;
    QWidget* group = new QWidget(&window);
    QLineEdit* first = new QLineEdit(group);
    QWidget* inner = new QWidget(group);
    QLineEdit* nested = new QLineEdit(inner);
    QLineEdit* last = new QLineEdit(&window);
    FocusForm() {
        auto* l = new QVBoxLayout(&window);
        l->addWidget(group);
        l->addWidget(last);
        auto* gl = new QVBoxLayout(group);
        gl->addWidget(first);
        gl->addWidget(inner);
        new QVBoxLayout(inner);
        inner->layout()->addWidget(nested);
        window.show();
        window.activateWindow();
        // Focus events reach a field only in an active window, so the tests must not start before
        // activation.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        if (QWidget* w = window.focusWidget())
            w->clearFocus(); // activation focused a field
    }
};
} // namespace

TEST(FindFirstResponder, AnswersTheFocusedWidgetDepthFirstOrNothing) {
    FocusForm f;
    EXPECT_EQ(findFirstResponder(&f.window), nullptr);
    f.nested->setFocus();
    // Focus is confirmed before the searches, which would otherwise find nothing.
    ASSERT_TRUE(waitUntil([&] { return f.nested->hasFocus(); }));
    EXPECT_EQ(findFirstResponder(&f.window), f.nested);
    EXPECT_EQ(findFirstResponder(f.group), f.nested);
    // The starting widget itself counts, not just its descendants.
    EXPECT_EQ(findFirstResponder(f.nested), f.nested);
    // The search stays inside the given widget: focus elsewhere in the same window gives null.
    EXPECT_EQ(findFirstResponder(f.last), nullptr);
    f.last->setFocus();
    EXPECT_EQ(findFirstResponder(&f.window), f.last);
    EXPECT_EQ(findFirstResponder(f.group), nullptr);
}

TEST(FindFirstResponder, ResigningEndsTheEditingAlsoWhenTheTextDidNotChange) {
    FocusForm f;
    // The spy counts across the whole test: 1 after typed text, 2 after an unchanged field and 3
    // after the window has lost activation.
    QSignalSpy finished(f.first, &QLineEdit::editingFinished);
    f.first->setFocus();
    QTest::keyClicks(f.first, "Ann");
    resignFirstResponder(f.first);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(isFirstResponder(f.first));

    // Unchanged text: still ends.
    f.first->setFocus();
    resignFirstResponder(f.first);
    EXPECT_EQ(finished.count(), 2);

    // A window that is not active (an alert is in front): still ends.
    f.first->setFocus();
    // Activating a second window takes the keyboard focus away, yet the form still remembers its
    // focus widget. The field must be found and its editing ended in that state too.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(findFirstResponder(&f.window), f.first);
    // The result tells whether there was an editing to end, so the repeated call below gives
    // false.
    EXPECT_TRUE(endEditing(&f.window));
    EXPECT_EQ(finished.count(), 3);
    EXPECT_EQ(findFirstResponder(&f.window), nullptr);
    EXPECT_FALSE(endEditing(&f.window));
}

TEST(TextField, ReportsEveryEndOfEditingAndTheReturnKey) {
    QWidget window;
    auto* field = new TextField(&window);
    auto* other = new QLineEdit(&window);
    new QVBoxLayout(&window);
    window.layout()->addWidget(field);
    window.layout()->addWidget(other);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The field needs its own signal: QLineEdit's editingFinished is also emitted on Return, while
    // didEndEditing must stay silent there.
    QSignalSpy ended(field, &TextField::didEndEditing);
    QSignalSpy returned(field, &TextField::shouldReturn);
    field->setFocus();
    other->setFocus(); // unchanged text
    EXPECT_EQ(ended.count(), 1);
    field->setFocus();
    QTest::keyClicks(field, "12");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(returned.count(), 1);
    EXPECT_EQ(ended.count(), 1); // Return alone does not end the editing
    resignFirstResponder(field);
    // The total of 2 is made up of the move to the other field and this resignation; Return added
    // none.
    EXPECT_EQ(ended.count(), 2);
}

TEST(TextFieldInset, EveryFieldGetsOneSevenByFortyNineViewAtItsLeft) {
    QLineEdit field;
    field.resize(300, 49);
    applyLeftInset(&field);
    // The second call is deliberate: it must find the existing view and not add another, which the
    // child count below confirms.
    applyLeftInset(&field);
    QWidget* inset = leftInsetView(&field);
    ASSERT_NE(inset, nullptr);
    EXPECT_EQ(field.findChildren<QWidget*>("leftInsetView").size(), 1);
    EXPECT_EQ(inset->size(), QSize(kLeftInsetWidth, kLeftInsetHeight));
    EXPECT_EQ(inset->x(), 0);
    // The left text margin equals the width of the view, so typed text starts to its right and not
    // beneath it.
    EXPECT_EQ(field.textMargins().left(), kLeftInsetWidth);
    // A child of a hidden widget reports itself as not visible, so the field has to be shown
    // before the inset can be checked.
    field.show();
    EXPECT_TRUE(inset->isVisible()); // always shown, empty or not
    field.setText("x");
    EXPECT_TRUE(inset->isVisible());
}

TEST(Keyboard, ReportsTheRectangleAndNoOnScreenKeyboardOffscreen) {
    Keyboard* k = Keyboard::instance();
    EXPECT_FALSE(k->hasOnScreenKeyboard());
    EXPECT_FALSE(k->isVisible());
    QSignalSpy shown(k, &Keyboard::keyboardWillShow);
    QSignalSpy hidden(k, &Keyboard::keyboardWillHide);
    // Stands in for a real keyboard, which this platform lacks. The rectangle starts at 416 and is
    // 352 high, so it ends at 768, the bottom of a 1024 by 768 area.
    k->simulateShow(QRectF(0, 416, 1024, 352));
    ASSERT_EQ(shown.count(), 1);
    // The first at() picks the emission, the second its argument.
    EXPECT_EQ(shown.at(0).at(0).toRectF(), QRectF(0, 416, 1024, 352));
    EXPECT_EQ(k->keyboardRectangle(), QRectF(0, 416, 1024, 352));
    EXPECT_TRUE(k->isVisible());
    k->simulateHide();
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_FALSE(k->isVisible());
}

namespace {
// Turns the asynchronous download into a plain call by running the event loop until the result is
// there. The completion writes to a local variable, so it must not run after the return; the
// context is destroyed with the function and prevents that. An empty optional means the wait ran
// out, so callers assert on it first.
std::optional<Downloader::Result> fetch(const QUrl& url) {
    std::optional<Downloader::Result> result;
    QObject context;
    Downloader::get(url, &context, [&](const Downloader::Result& r) { result = r; });
    EXPECT_FALSE(result) << "the completion never runs inside get()";
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 20000));
    return result;
}
} // namespace

TEST(Downloader, HttpSuccessAndErrorStatusAgainstALocalServer) {
    HttpTestServer server;
    server.serve("/set.txt", "Name:Sample\nVersion:2\n");
    server.serve("/broken.txt", "oops", 500);

    auto ok = fetch(server.url("/set.txt"));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->ok);
    EXPECT_EQ(ok->httpStatus, 200);
    EXPECT_EQ(ok->body, "Name:Sample\nVersion:2\n");

    // The first path was not registered with the server, the second answers 500 with a body. Both
    // must count as failures with a status and an error text.
    for (const char* path : {"/missing.txt", "/broken.txt"}) {
        auto failed = fetch(server.url(path));
        ASSERT_TRUE(failed);
        EXPECT_FALSE(failed->ok) << path;
        EXPECT_GE(failed->httpStatus, 400) << path;
        EXPECT_FALSE(failed->errorString.isEmpty()) << path;
    }
    // Drops connections kept open for reuse, since this server ends with the test.
    Downloader::clearConnectionCache();
}

TEST(Downloader, PostSendsTheBodyAndAStoppedServerFails) {
    auto server = std::make_unique<HttpTestServer>();
    server->route("POST", "/users", [](const HttpTestServer::Request&) {
        // The status is 201, so success must not depend on exactly 200.
        return HttpTestServer::Response{201, "{\"_id\":\"42\"}", "application/json"};
    });
    std::optional<Downloader::Result> result;
    QObject context;
    Downloader::post(server->url("/users"), "{\"username\":\"ann\"}", "application/json", &context,
                     [&](const Downloader::Result& r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 20000));
    EXPECT_TRUE(result->ok);
    EXPECT_EQ(result->body, "{\"_id\":\"42\"}");
    ASSERT_EQ(server->requests().size(), 1);
    EXPECT_EQ(server->requests()[0].body, "{\"username\":\"ann\"}");
    // The server's header map is asked with the name in lower case.
    EXPECT_EQ(server->requests()[0].headers.value("content-type"), "application/json");

    // The address is taken while the server still exists, because it is needed after the server is
    // gone.
    const QUrl gone = server->url("/users");
    // Without this a connection kept from the POST could take part; now the next request has to
    // connect afresh and is refused.
    Downloader::clearConnectionCache();
    server.reset();
    auto refused = fetch(gone);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ok);
    // No HTTP reply arrived, so the status stays 0. This tells a failed connection from an error
    // status sent by a server.
    EXPECT_EQ(refused->httpStatus, 0);
}

TEST(Downloader, FileAndQrcAddresses) {
    quillbay::test::TempDir dir;
    quillbay::test::writeFile(dir / "set.txt", "Name:Local\n");
    auto local = fetch(QUrl::fromLocalFile(QString::fromStdString((dir / "set.txt").string())));
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->ok);
    EXPECT_EQ(local->body, "Name:Local\n");

    // A missing file still leads to a completion, with ok false, so a caller is not left waiting.
    auto missing = fetch(QUrl::fromLocalFile(QString::fromStdString((dir / "none.txt").string())));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->ok);

    auto qrc = fetch(QUrl("qrc:/images/AppIcon.svg"));
    ASSERT_TRUE(qrc);
    EXPECT_TRUE(qrc->ok);
    EXPECT_TRUE(qrc->body.contains("<svg"));
}

TEST(Downloader, NoCompletionAfterTheContextIsGone) {
    HttpTestServer server;
    server.serve("/set.txt", "x");
    bool called = false;
    auto* context = new QObject;
    Downloader::get(server.url("/set.txt"), context,
                    [&](const Downloader::Result&) { called = true; });
    // The event loop has not turned since get(), so the request is still pending when its context
    // is deleted.
    delete context;
    std::optional<Downloader::Result> after;
    QObject other;
    // A second request for the same address serves as the measure of time: once it has completed,
    // the first has had its chance to report as well.
    Downloader::get(server.url("/set.txt"), &other,
                    [&](const Downloader::Result& r) { after = r; });
    ASSERT_TRUE(waitUntil([&] { return after.has_value(); }, 20000));
    EXPECT_FALSE(called);
    Downloader::clearConnectionCache();
}

namespace {
// Like fetch(), but with limits and a waiting time chosen by the caller. The wait should be longer
// than the limit under test, otherwise the test gives up before the limit takes effect.
std::optional<Downloader::Result> fetchWithin(const QUrl& url, const Downloader::Limits& limits,
                                              int waitMilliseconds) {
    std::optional<Downloader::Result> result;
    QObject context;
    Downloader::get(
        url, &context, [&](const Downloader::Result& r) { result = r; }, limits);
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, waitMilliseconds));
    return result;
}
} // namespace

// A server that never ends its body: the transfer stops at the size limit, holding no more than
// the limit, and the server sees its connection closed.
TEST(Downloader, AnEndlessBodyStopsAtTheSizeLimit) {
    HttpTestServer server;
    server.stream("/endless.txt", QByteArray(64 * 1024, 'x'));
    server.serve("/announced.txt", QByteArray(300 * 1024, 'y'));
    // Runs once with a small limit of 256 KiB and once with the default, so the default itself is
    // shown to stop an endless body.
    for (const qint64 limit : {qint64(256 * 1024), Downloader::Limits().maxBytes}) {
        Downloader::Limits limits;
        limits.maxBytes = limit;
        // The server's counter runs on across both passes, so each pass measures the difference
        // from its own start.
        const qint64 sentBefore = server.streamedBytes();
        auto r = fetchWithin(server.url("/endless.txt"), limits, 60000);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->ok);
        EXPECT_EQ(r->failure, Downloader::Failure::TooLarge);
        EXPECT_TRUE(r->errorString.contains("larger than the limit"))
            << r->errorString.toStdString();
        // The partial data is not handed over; bytesReceived still tells how much arrived.
        EXPECT_TRUE(r->body.isEmpty());
        EXPECT_GT(r->bytesReceived, limit);
        // The limit is noticed after a piece has arrived, so some excess is allowed. With the
        // small limit the count must lie above 262144 and at most at 524288 bytes.
        EXPECT_LE(r->bytesReceived, limit + 256 * 1024);
        // The server must notice the close before its counter is read, or it could still be
        // sending.
        EXPECT_TRUE(waitUntil([&] { return server.openStreams() == 0; }, 10000));
        // What the server got out before it saw the close: the limit and the sockets' buffers.
        EXPECT_LT(server.streamedBytes() - sentBefore, limit + 16 * 1024 * 1024);
    }

    // A length announced above the limit is refused before the body is read.
    Downloader::Limits small;
    small.maxBytes = 256 * 1024;
    // The body is 300 KiB, or 307200 bytes, above the limit of 262144. The wording of the error
    // shows that the announced length caused the stop and not the count of received bytes.
    auto announced = fetchWithin(server.url("/announced.txt"), small, 20000);
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->failure, Downloader::Failure::TooLarge);
    EXPECT_TRUE(announced->errorString.contains("announces"))
        << announced->errorString.toStdString();
    Downloader::clearConnectionCache();
}

// One byte now and then never trips the idle timeout; the total time limit ends it.
TEST(Downloader, AOneByteDripStopsAtTheTotalTimeLimit) {
    HttpTestServer server;
    server.stream("/drip.txt", "x", 100);
    Downloader::Limits limits;
    // The idle limit is set far above the total limit, so it cannot be the one that ends this
    // transfer. The 1500 ms appear in the error text as 1.5 s.
    limits.idleTimeoutMilliseconds = 30000;
    limits.totalTimeoutMilliseconds = 1500;
    QElapsedTimer clock;
    clock.start();
    auto r = fetchWithin(server.url("/drip.txt"), limits, 20000);
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->failure, Downloader::Failure::TimedOut);
    EXPECT_EQ(r->errorString, "the download was stopped: it took longer than 1.5 s");
    // The lower bound allows for slight timer inaccuracy; the upper one lies well below the idle
    // limit of 30 seconds.
    EXPECT_GE(elapsed, 1400);
    EXPECT_LT(elapsed, 10000);
    // Data did arrive, so the transfer was cut off while running and did not merely fail to start.
    EXPECT_GT(r->bytesReceived, 0);
    EXPECT_TRUE(waitUntil([&] { return server.openStreams() == 0; }, 10000));
    Downloader::clearConnectionCache();
}
