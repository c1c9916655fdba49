// The main menu on real widgets: the survey list, new and reopened surveys, the mail of one or
// of all completed surveys against a real SMTP server on 127.0.0.1, and the mail account in the
// Settings dialog.
#include "controller/DataController.h"
#include "support/Log.h"
#include "testsupport/ExampleSurvey.h"
#include "testsupport/FaultVfs.h"
#include "testsupport/GuiTestSupport.h"
#include "testsupport/SmtpTestServer.h"
#include "testsupport/TestSupport.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/BarButtonItem.h"
#include "ui/platform/MailAccount.h"
#include "ui/platform/MailComposer.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationBar.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/NavigationItem.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/platform/UserDefaults.h"
#include "ui/shell/CachedScrollBar.h"
#include "ui/shell/MainMenuViewController.h"
#include "ui/shell/SettingsDialog.h"
#include "ui/shell/SubjectInputViewController.h"
#include "ui/shell/SurveyListModel.h"
#include "ui/shell/SurveyTableViewCell.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleHints>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace quillbay;
using quillbay::test::drainEvents;
using quillbay::test::SmtpTestServer;
using quillbay::test::waitUntil;

namespace {

using Accessory = SurveyTableViewCell::Accessory;

// Goes through MailAccount::save, so the account a test configures is the stored one the menu and
// its composer read. The single recipient is fixed here; tests that check the composer's or the
// server's recipients rely on it.
void configureMail(const QString& server, const QString& username = {}) {
    MailAccount account;
    account.server = server;
    account.sender = "surveyor@example.org";
    account.username = username;
    account.recipients = {"office@example.org"};
    account.save();
}

// A port on 127.0.0.1 where nothing listens.
QString unreachableServer() {
    // Port 0 makes the system pick a free port. The probe stops listening when it is destroyed on
    // return, after its number has been read, so a later connection to that port finds no
    // listener.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QString("smtp://127.0.0.1:%1").arg(probe.serverPort());
}

// Sends real key presses after clearing the field, so the dialog sees the same edits as from a
// user; setText would bypass key handling and validators.
void typeInto(QLineEdit* field, const QString& text) {
    field->clear();
    QTest::keyClicks(field, text);
}

// Mail travels with CRLF line ends and a body may gain a trailing line break on the way, so both
// are normalised before a body is compared with a plain literal.
QString lf(QString text) {
    return text.replace("\r\n", "\n").trimmed();
}

// A menu inside a navigation controller and window, over the shared controller's store. The
// members are initialised in the order they are declared, and each builds on the ones above it:
// store on dc, nav on menu, window on nav. A test fills the store, calls logIn, then show, and
// from there acts through the widgets; a later change of the store or login needs menu->refresh()
// to reach the list.
class MainMenu : public ::testing::Test {
protected:
    DataController& dc = DataController::sharedDataController();
    Database& store = dc.database();
    MainMenuViewController* menu = new MainMenuViewController;
    NavigationController* nav = new NavigationController(menu);
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(nav);
    LogCapture logs;
    int refreshes = 0; // how many times the menu loaded its list
    // Connected while the fixture is constructed, before the window can be shown, so the very
    // first load is counted too; show() depends on that count reaching 1.
    QMetaObject::Connection counting =
        QObject::connect(menu, &MainMenuViewController::surveysLoaded, [this] { ++refreshes; });

    // Closes alerts a test left open, for instance after an assertion ended it early. GoogleTest
    // calls this before the fixture's members are destroyed, so the events drained here still find
    // the menu and the window alive.
    void TearDown() override {
        for (AlertView* alert : AlertView::openAlerts())
            alert->dismissWithClickedButtonIndex(0);
        drainEvents();
    }

    // A question set stored without its password hash.
    std::string makeSet(const std::string& name, int version) {
        // A second connection to the store's own file writes the row directly. It closes on
        // return, so it holds no lock while the menu reads.
        SQLite::Database db(store.path().string(), SQLite::OPEN_READWRITE);
        SQLite::Statement insert(
            db, "INSERT INTO question_set(surveyName, version, surveyPW) VALUES (?, ?, 'x')");
        // SQLite numbers statement parameters from 1, not 0.
        insert.bind(1, name);
        insert.bind(2, version);
        insert.exec();
        // The last row identifier belongs to this connection, so inserts made through the store
        // cannot change it. It is turned to text because the records carry their identifiers as
        // text.
        return std::to_string(db.getLastInsertRowid());
    }

    // Saves through the store first, which gives the record its identifier, and then overwrites
    // the creation time, so a test decides the list order by createdAt and not by the order of
    // insertion. A setID of nullopt makes a survey of the legacy prompt list. The survey is always
    // marked started.
    OrvoSurveyPtr addSurvey(OptionalText setID, const std::string& qdrid, bool completed,
                            std::int64_t createdAt, const std::string& name = "Dana") {
        auto s = std::make_shared<OrvoSurvey>();
        s->surveyor = "maria";
        s->subjectName = name;
        s->subjectQDRID = qdrid;
        s->completed = completed;
        s->started = true;
        s->question_setID = std::move(setID);
        EXPECT_TRUE(store.saveSurvey(*s));
        setCreatedAt(*s, createdAt);
        return s;
    }

    // Changes the stored row and the record in memory together, so a CSV or mail text expected
    // from the record agrees with the store. The survey must have been saved: value() throws when
    // there is no _id.
    void setCreatedAt(OrvoSurvey& s, std::int64_t createdAt) {
        SQLite::Database db(store.path().string(), SQLite::OPEN_READWRITE);
        SQLite::Statement update(db, "UPDATE surveys SET created_at=? WHERE _id=?");
        update.bind(1, createdAt);
        update.bind(2, s._id.value());
        update.exec();
        s.created_at = std::to_string(createdAt);
    }

    // Two people and a question choosing the first, so the CSV is more than its header.
    void addAnswers(const OrvoSurvey& s, const std::string& first) {
        // Both people are saved before the question, which names the first of them as its answer.
        // Passing a different first name per survey makes the CSV files of several surveys differ
        // from each other.
        auto a = OrvoPerson::initWithSurveyID(s._id);
        a->first_name = first;
        a->last_name = "Berg";
        EXPECT_TRUE(store.savePerson(*a));
        auto b = OrvoPerson::initWithSurveyID(s._id);
        b->first_name = "Carl";
        b->position = 1;
        EXPECT_TRUE(store.savePerson(*b));
        OrvoQuestion q;
        q.prompt = "Who do you trust?";
        q.surveyID = s._id;
        q.answered = true;
        q.addAnswersObject(*a);
        EXPECT_TRUE(store.saveQuestion(q));
    }

    // Sets the controller's login state directly, without the login screen. Without a setID there
    // is no question set to use, which is how the legacy prompt list is selected. Call it before
    // show(), or follow it with menu->refresh(), since the list is loaded for the login at that
    // time.
    void logIn(const std::optional<std::string>& setID, const std::string& username = "maria") {
        auto surveyor = std::make_shared<OrvoSurveyor>();
        surveyor->username = username;
        dc.setSurveyor(surveyor);
        dc.setQuestionSetToUse(setID ? store.getQuestionSetWithID(*setID) : nullptr);
    }

    // Returns once the first load has finished and its overlay has gone, so rows can be read and
    // tapped straight afterwards. A failed assertion ends only this helper, not the test that
    // called it.
    void show() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(waitUntil([&] { return refreshes >= 1 && !ProgressOverlay::isShowing(); }));
    }

    // Waits until the menu has appeared again and reloaded its list.
    void waitForMenu(int refreshesBefore) {
        // The caller must read refreshes before the action that brings the menu back. With 1 read
        // before, the reload makes it 2 and the wait ends; a count read after the reload would
        // leave this waiting for another one.
        ASSERT_TRUE(waitUntil([&] {
            return nav->topViewController() == menu && menu->isAppearing() &&
                   refreshes > refreshesBefore && !ProgressOverlay::isShowing();
        }));
    }

    QListView* list() const { return menu->findChild<QListView*>("tableView"); }
    SurveyListModel* model() const { return menu->findChild<SurveyListModel*>("surveyListModel"); }
    QPushButton* button(const char* name) const { return menu->findChild<QPushButton*>(name); }
    int rows() const { return model()->rowCount(); }
    const SurveyList& listed() const { return model()->surveys(); }

    // Asks the model for every row, so it also makes the model read the records of rows that are
    // not on screen.
    QStringList listedIdentifiers() const {
        QStringList out;
        for (int row = 0; row < rows(); ++row)
            out << model()->index(row).data(SurveyListModel::IdentifierRole).toString();
        return out;
    }

    // Where the row stands in the list's viewport, scrolled into view first.
    QRect rowRect(int row) const {
        // visualRect is relative to the viewport, so a row that is scrolled out would give a
        // rectangle outside it and a click there would miss. The scroll has to come first.
        const QModelIndex index = model()->index(row);
        list()->scrollTo(index);
        return list()->visualRect(index);
    }

    // Null both when nothing is presented and when the presented controller is not a mail
    // composer.
    MailComposer* composer() const {
        return qobject_cast<MailComposer*>(menu->presentedViewController());
    }

    // A timeout is recorded as a failure but does not stop the test, and the result may then be
    // null; callers check it before they use it.
    MailComposer* waitForComposer() {
        EXPECT_TRUE(waitUntil([&] { return composer() && composer()->isVisible(); }));
        return composer();
    }

    // Needs an open composer, as composer() is used without a check; call waitForComposer() first.
    void tapComposer(const char* buttonName) {
        auto* button = composer()->navigationBar()->findChild<QToolButton*>(buttonName);
        ASSERT_NE(button, nullptr) << buttonName;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The disclosure button is painted by the row's delegate and is no widget, so the click goes
    // to the viewport at the centre of the rectangle that the delegate computes. The accessory
    // type is asserted first because a row without the button would take the click as a tap on the
    // row.
    void tapAccessory(int row) {
        ASSERT_LT(row, rows());
        ASSERT_EQ(SurveyTableViewCell::accessoryType(model()->index(row)),
                  Accessory::DetailDisclosureButton)
            << "row " << row;
        const QRect button = SurveyTableViewCell::accessoryRect(rowRect(row));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
    }

    // The point 200 across and 40 down lies inside a row 93 high and well left of the disclosure
    // button, so this opens the survey and does not mail it.
    void tapRow(int row) {
        ASSERT_LT(row, rows());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          rowRect(row).topLeft() + QPoint(200, 40));
    }

    // The result of the wait is dropped on purpose: on a timeout this returns null and leaves it
    // to the caller to fail.
    AlertView* waitForAlert(int timeout = 5000) {
        waitUntil([] { return AlertView::lastOpenAlert() != nullptr; }, timeout);
        return AlertView::lastOpenAlert();
    }

    // Checks the alert and then closes it with its only button. The limit of 60 seconds is
    // generous because the alert may come only after a whole SMTP exchange or a failed connection.
    void expectAlert(const QString& title, const QString& message) {
        AlertView* alert = waitForAlert(60000);
        ASSERT_NE(alert, nullptr) << title.toStdString();
        EXPECT_EQ(alert->title(), title);
        EXPECT_EQ(alert->message(), message);
        EXPECT_EQ(alert->buttonTitles(), QStringList({"Okay"}));
        // The pointer turns null when the alert is deleted. Waiting for that keeps a following
        // expectAlert from finding this same alert again.
        QPointer<AlertView> guard(alert);
        QTest::mouseClick(alert->buttonWidget(0), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return !guard; }));
    }

    // Uses the application's own exporter, so a comparison with it shows that the right survey was
    // attached unchanged; tests that care about the content also check literal pieces. The result
    // depends on the record passed, including its question_setID.
    QByteArray csv(const OrvoSurvey& s) const {
        return QByteArray::fromStdString(DataController::dataFileForSurvey(s));
    }
};

} // namespace

// --- The list ---

TEST_F(MainMenu, ASetListsTheSurveysOfAllItsVersionsNewestFirstTheLegacyListEverySurvey) {
    // The sets v1 and v2 share the name Wave and differ only in version, so a login with v2 must
    // list the surveys of both. The creation times are not in the order of insertion, so the
    // expected order can only come from sorting by time.
    const std::string v1 = makeSet("Wave", 1), v2 = makeSet("Wave", 2), other = makeSet("Other", 1);
    addSurvey(v1, "Q-1", true, 1700000100);
    addSurvey(v2, "Q-2", false, 1700000300);
    addSurvey(other, "Q-3", true, 1700000200);
    addSurvey(v2, "", true, 1700000050);
    addSurvey(std::nullopt, "L-1", true, 1700000400); // the legacy prompt list's
    logIn(v2);
    show();
    EXPECT_EQ(menu->title(), "Main Menu");
    EXPECT_EQ(menu->findChild<QLabel*>("userNameLabel")->text(), "Welcome, maria!");
    // Times 300, 100 and 50 past the same base give this order. Q-3 belongs to another set and L-1
    // to none, so both are left out; the empty identifier is shown as "(none)".
    EXPECT_EQ(listedIdentifiers(), QStringList({"Q-2", "Q-1", "(none)"}));

    // Rows 93 high across the list under a light-grey header 1 point high as wide as it; the
    // disclosure button only on completed rows, painted at the row's right.
    auto* header = menu->findChild<QWidget*>("sectionHeader");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->height(), 1);
    EXPECT_EQ(header->width(), list()->width());
    // The point just below the header's single row of pixels falls on the list's top left corner,
    // so the two touch without gap or overlap.
    EXPECT_EQ(header->mapTo(menu, QPoint(0, 1)), list()->mapTo(menu, QPoint(0, 0)));
    EXPECT_EQ(header->grab().toImage().pixelColor(0, 0), QColor(0xd3, 0xd3, 0xd3));
    const Accessory expected[] = {Accessory::None, Accessory::DetailDisclosureButton,
                                  Accessory::DetailDisclosureButton};
    // Pixels are looked up with widget coordinates, which matches the image only at a device pixel
    // ratio of 1.
    const QImage shown = list()->viewport()->grab().toImage();
    const auto isButtonBlue = [](QColor c) { return c.blue() > 180 && c.red() < 80; };
    for (int row = 0; row < 3; ++row) {
        const QRect rect = list()->visualRect(model()->index(row));
        // With no scrolling and no gaps, row 2 starts at 186.
        EXPECT_EQ(rect.top(), row * 93);
        EXPECT_EQ(rect.height(), 93);
        EXPECT_EQ(rect.width(), list()->viewport()->width());
        EXPECT_EQ(SurveyTableViewCell::accessoryType(model()->index(row)), expected[row]) << row;
        const QPoint buttonCentre = SurveyTableViewCell::accessoryRect(rect).center();
        // The sample lies 8 left of the button's centre. On the incomplete survey in row 0 the
        // same point must not be blue, which shows that nothing is painted there.
        EXPECT_EQ(isButtonBlue(shown.pixelColor(buttonCentre + QPoint(-8, 0))),
                  expected[row] != Accessory::None)
            << row;
    }
    // Row 1 is Q-1, listed with its own version's identifier although the login uses v2.
    EXPECT_EQ(listed()[1]->question_setID, OptionalText(v1));

    // The legacy prompt list: every survey on the device, of every set.
    logIn(std::nullopt);
    // Read before refresh(), as waitForMenu needs the count from before the reload.
    const int before = refreshes;
    menu->refresh();
    // No events run between refresh() and this check, so the overlay has to be up by the time
    // refresh() returns, with the load ending later.
    EXPECT_EQ(ProgressOverlay::text(), "Loading Surveys...");
    EXPECT_TRUE(ProgressOverlay::isMasked());
    waitForMenu(before);
    // The times 400, 300, 200, 100 and 50 past the base, now across both sets and the survey
    // without one.
    EXPECT_EQ(listedIdentifiers(), QStringList({"L-1", "Q-2", "Q-3", "Q-1", "(none)"}));
    // A row shows its new survey, and its button follows the survey's state.
    EXPECT_EQ(SurveyTableViewCell::accessoryType(model()->index(1)), Accessory::None);
    // Before the reload row 1 was the completed Q-1 with a button; it now holds the incomplete Q-2
    // without one, while row 2 holds the completed Q-3. A button kept from the earlier contents
    // would fail one of these checks.
    EXPECT_EQ(SurveyTableViewCell::accessoryType(model()->index(2)),
              Accessory::DetailDisclosureButton);
}

TEST_F(MainMenu, ARowDrawsItsBackgroundCreationTimeAndIdentifier) {
    OrvoSurvey s;
    s.created_at = "1700000000"; // 14 November 2023, 22:13:20 UTC
    // The locale is passed in, so the machine's language does not matter, but its time zone does:
    // 22:13 UTC is already 15 November in zones two or more hours ahead, hence the 14 or 15 in the
    // pattern. The pattern also takes the narrow no-break space that some locale data puts before
    // AM and PM.
    const QString when =
        SurveyTableViewCell::creationTimeText(s, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(QRegularExpression(R"(^Nov 1[45], 2023, \d{1,2}:\d\d[\s\x{202F}]?[AP]M$)")
                    .match(when)
                    .hasMatch())
        << when.toStdString();
    // A survey without a creation time gives empty text, not a date made from zero.
    EXPECT_TRUE(SurveyTableViewCell::creationTimeText(OrvoSurvey{}).isEmpty());
    // The short time style has no seconds, also where the locale's short format has them.
    EXPECT_FALSE(SurveyTableViewCell::creationTimeText(s, QLocale::c()).contains(":20"));
    // A missing identifier and an empty one are different values in the record but look the same
    // to the user.
    for (const OptionalText& id : {OptionalText(), OptionalText("")}) {
        s.subjectQDRID = id;
        EXPECT_EQ(SurveyTableViewCell::identifierText(s), "(none)");
    }
    s.subjectQDRID = "Q-17";
    EXPECT_EQ(SurveyTableViewCell::identifierText(s), "Q-17");

    SurveyListModel rows;
    rows.setSurveys({std::make_shared<OrvoSurvey>(s)});
    SurveyTableViewCell cell;
    QStyleOptionViewItem option;
    // The row rectangle covers the image exactly, so the pixel positions below are also positions
    // within the row.
    option.rect = QRect(0, 0, 900, 93);
    EXPECT_EQ(cell.sizeHint(option, rows.index(0)).height(), 93);
    QImage image(900, 93, QImage::Format_ARGB32);
    // A transparent pixel reads as red, green and blue 0, which isBlack would match, so the counts
    // below rest on the delegate painting its background over the whole row.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        cell.paint(&painter, option, rows.index(0));
    }
    // The background image's accent at the left edge, and its bottom line.
    EXPECT_EQ(image.pixelColor(2, 50), QColor(47, 102, 144));
    EXPECT_EQ(image.pixelColor(450, 92), QColor(200, 208, 216));
    const auto count = [&](QRect area, auto matches) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += matches(image.pixelColor(x, y));
        return n;
    };
    const auto isBlack = [](QColor c) { return c.red() < 40 && c.green() < 40 && c.blue() < 40; };
    // Text edges are blended with the background, so a margin around the label's grey is accepted
    // and the checks ask for a number of matching pixels, not for exact glyphs.
    const auto isGrey = [](QColor c) {
        return std::abs(c.red() - 0xa0) < 12 && std::abs(c.green() - 0xa0) < 12 &&
               std::abs(c.blue() - 0xa4) < 12;
    };
    EXPECT_GT(count({20, 20, 300, 24}, isBlack), 50); // the creation time
    EXPECT_GT(count({20, 45, 105, 40}, isGrey), 100); // "QDR ID:" in grey
    // The label's area ends at x 124. No black in it means that the label is not drawn in the
    // identifier's colour and that the identifier starts further right.
    EXPECT_EQ(count({20, 45, 105, 40}, isBlack), 0);
    EXPECT_GT(count({130, 45, 200, 40}, isBlack), 100); // the identifier in black
}

// --- New and reopened surveys ---

class NewSurvey : public MainMenu, public ::testing::WithParamInterface<bool> {};

// The parameter is true for the legacy prompt list and false for a question set. Apart from the
// set stored with the new survey, both must behave alike.
TEST_P(NewSurvey, IsStoredAtOnceMadeCurrentWithEmptyListsAndOpensSubjectInput) {
    const bool legacy = GetParam();
    const std::string set = makeSet("Wave", 1);
    addSurvey(set, "Q-1", true, 1700000100);
    logIn(legacy ? std::nullopt : std::optional(set));
    show();
    // Leftovers of an earlier survey are put in place so that the empty lists checked below show a
    // real change.
    dc.people()->push_back(std::make_shared<OrvoPerson>());
    dc.questions()->push_back(std::make_shared<OrvoQuestion>());

    QTest::mouseClick(button("newSurveyButton"), Qt::LeftButton);
    // Checked right after the click with no events in between, so the overlay must go up within
    // the click's handler.
    EXPECT_EQ(ProgressOverlay::text(), "Creating Survey...");
    SubjectInputViewController* subject = nullptr;
    // The controller can be on top of the stack before it has appeared, so both are awaited before
    // its fields are read.
    ASSERT_TRUE(waitUntil([&] {
        subject = qobject_cast<SubjectInputViewController*>(nav->topViewController());
        return subject && subject->isAppearing();
    }));
    const OrvoSurveyPtr current = dc.survey();
    ASSERT_NE(current, nullptr);
    // An identifier on the record shows that the survey has been stored, before anything was
    // typed.
    ASSERT_TRUE(current->_id);
    EXPECT_EQ(current->surveyor, OptionalText("maria"));
    // A survey begun from the legacy list stores no set; otherwise it keeps the one of the login.
    EXPECT_EQ(current->question_setID, legacy ? OptionalText() : OptionalText(set));
    EXPECT_FALSE(current->started);
    EXPECT_TRUE(dc.people()->empty());
    EXPECT_TRUE(dc.questions()->empty());
    EXPECT_TRUE(subject->nameTextField()->text().isEmpty());
    // Contrast with the reopened survey in ARowTappedBecomesTheCurrentSurveyAndOpensSubjectInput,
    // which was stored as started and whose name field is disabled.
    EXPECT_TRUE(subject->nameTextField()->isEnabled());

    // Left without Done, the survey is listed all the same, newest first, with "(none)".
    const int before = refreshes;
    QTest::mouseClick(nav->navigationBar()->findChild<QToolButton*>("backBarButton"),
                      Qt::LeftButton);
    waitForMenu(before);
    // The new survey gets the current time, which is later than the fixed 1700000100 of Q-1, so it
    // comes first.
    EXPECT_EQ(listedIdentifiers(), QStringList({"(none)", "Q-1"}));
    EXPECT_EQ(listed().front()->_id, current->_id);
}

// GoogleTest allows only letters, digits and underscores in these names, so each value is mapped
// to a word.
INSTANTIATE_TEST_SUITE_P(SetAndLegacyList, NewSurvey, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Legacy" : "Set"; });

TEST_F(MainMenu, ANewSurveyTheStoreRefusesIsNotOpened) {
    logIn(std::nullopt);
    show();
    {
        // The trigger makes each insert into surveys fail inside SQLite, so the application meets
        // a real store error. It is created after show(), which leaves the first load untouched,
        // and the block closes this connection before the click so that it holds no lock.
        SQLite::Database db(store.path().string(), SQLite::OPEN_READWRITE);
        db.exec("CREATE TRIGGER full BEFORE INSERT ON surveys BEGIN "
                "SELECT RAISE(ABORT, 'database or disk is full'); END;");
    }
    QTest::mouseClick(button("newSurveyButton"), Qt::LeftButton);
    expectAlert("Unable to Create Survey", "The new survey could not be stored. Please try again.");
    EXPECT_EQ(nav->topViewController(), menu);
    // The refused survey must not stay behind as the current one, or later screens would work on a
    // record that has no row.
    EXPECT_EQ(dc.survey(), nullptr);
    EXPECT_TRUE(logs.contains("A new survey could not be stored"));
}

TEST_F(MainMenu, ARowTappedBecomesTheCurrentSurveyAndOpensSubjectInput) {
    const std::string set = makeSet("Wave", 1);
    addSurvey(set, "Q-1", true, 1700000100, "Ann");
    addSurvey(set, "Q-2", false, 1700000200, "Bo");
    logIn(set);
    show();
    // Holding the list's pointer lets the check below tell the same list from a new one with equal
    // content.
    auto people = dc.people();
    // Q-2 is newer and stands in row 0, so row 1 is Ann's survey, Q-1.
    tapRow(1);
    // Compares pointers: the current survey is the very record the list holds, and it is set by
    // the time the click returns.
    EXPECT_EQ(dc.survey(), listed()[1]);
    EXPECT_EQ(dc.people(), people); // subject input loads them
    SubjectInputViewController* subject = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        subject = qobject_cast<SubjectInputViewController*>(nav->topViewController());
        return subject && subject->isAppearing();
    }));
    EXPECT_EQ(subject->nameTextField()->text(), "Ann");
    EXPECT_EQ(subject->subjectIDTextField()->text(), "Q-1");
    EXPECT_FALSE(subject->nameTextField()->isEnabled());
}

// A long list costs what is on screen: no widget is made per row, and a row far down is reached
// by scrolling and opens its own survey.
TEST_F(MainMenu, ALongListMakesNoWidgetPerRowAndScrollsToEveryRow) {
    // The survey with the oldest time is added first, so after 400 newer ones it is the last row,
    // number 400.
    const std::string set = makeSet("Wave", 1);
    addSurvey(set, "Q-first", false, 1700000000);
    logIn(set);
    show();
    // Counted with one row in the list; the count must be the same with 401 rows.
    const auto widgets = menu->findChildren<QWidget*>().size();
    {
        SQLite::Database db(store.path().string(), SQLite::OPEN_READWRITE);
        // One transaction means one commit to disk in place of 400.
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(db, "INSERT INTO surveys(surveyor,subjectName,subjectQDRID,"
                                     "completed,started,created_at,question_setID) "
                                     "VALUES ('maria','S',?,1,1,?,?)");
        for (int i = 1; i <= 400; ++i) {
            insert.bind(1, "Q-" + std::to_string(i));
            insert.bind(2, std::int64_t(1700000000) + i);
            insert.bind(3, std::stoi(set));
            insert.exec();
            // A stepped statement has to be reset before it can be bound and run again.
            insert.reset();
        }
        // Without the commit the transaction would roll back when it is destroyed and the list
        // would keep its single row.
        transaction.commit();
    }
    const int before = refreshes;
    menu->refresh();
    waitForMenu(before);
    ASSERT_EQ(rows(), 401);
    EXPECT_EQ(menu->findChildren<QWidget*>().size(), widgets);
    // 401 rows of 93 make 37293 in height, and the maximum is that less the visible part. The
    // bound of 27900 leaves room for any ordinary window height while still showing that all rows
    // are laid out.
    EXPECT_GT(list()->verticalScrollBar()->maximum(), 300 * 93);
    EXPECT_EQ(listedIdentifiers().back(), "Q-first");

    tapRow(400);
    ASSERT_TRUE(waitUntil([&] {
        return qobject_cast<SubjectInputViewController*>(nav->topViewController()) != nullptr;
    }));
    EXPECT_EQ(dc.survey()->subjectQDRID, OptionalText("Q-first"));
}

// The list's scroll bar blits the style's last drawing of it: whatever its state, and after a
// change of state, it looks exactly as a plain scroll bar in that state.
TEST(CachedScrollBarLook, IsThePlainScrollBarsPictureInEveryState) {
    // One cached bar passes through all the states in turn, while a plain bar is made fresh for
    // each, so a picture kept from an earlier state shows up as a difference.
    CachedScrollBar cached(Qt::Vertical);
    cached.resize(15, 400);
    cached.setRange(0, 30000);
    cached.setPageStep(600);
    struct State {
        int value;
        bool enabled;
        int height;
    };
    // The steps change the value, the enabled state and the height, and come back to earlier
    // values in new combinations. For example, value 15000 occurs enabled at 400, disabled at 400
    // and enabled at 250, so a cache that left out one of these properties would show the wrong
    // picture.
    for (const State& state :
         {State{0, true, 400}, State{15000, true, 400}, State{30000, true, 400},
          State{15000, false, 400}, State{15000, true, 250}, State{0, true, 250}}) {
        SCOPED_TRACE(testing::Message() << "value " << state.value << ", enabled " << state.enabled
                                        << ", height " << state.height);
        QScrollBar plain(Qt::Vertical);
        plain.resize(15, state.height);
        plain.setRange(0, 30000);
        plain.setPageStep(600);
        plain.setValue(state.value);
        plain.setEnabled(state.enabled);
        cached.resize(15, state.height);
        cached.setValue(state.value);
        cached.setEnabled(state.enabled);
        const QImage expected = plain.grab().toImage();
        // The first grab after a change of state may have to draw anew; the second, with nothing
        // changed, checks the kept picture.
        EXPECT_EQ(cached.grab().toImage(), expected);
        EXPECT_EQ(cached.grab().toImage(), expected); // drawn again from what it kept
    }
}

// The list reads the records of the rows it shows, a page at a time, and keeps them: a row and
// surveys() give the same record; a survey gone from the store before its row was read leaves
// the row empty and is left out of surveys().
TEST_F(MainMenu, TheListReadsOnlyThePagesOfTheRowsItShowsAndKeepsTheirRecords) {
    std::vector<std::int64_t> order; // identifiers 100 down to 1: row r shows 100 - r
    for (std::int64_t id = 100; id > 0; --id)
        order.push_back(id);
    // Records the identifiers of each read, so both the number of reads and their ranges can be
    // checked.
    std::vector<std::vector<std::int64_t>> asked;
    SurveyListModel rows;
    // The model calls this function later, as rows are needed, so whatever it captures by
    // reference must live as long as the model does. asked is declared before rows and is
    // therefore destroyed after it.
    rows.setSurveyIDs(order, [&](const std::vector<std::int64_t>& ids) {
        asked.push_back(ids);
        SurveyList out;
        for (const auto id : ids) {
            // Identifier 50 stands in row 50, as 100 - 50 = 50, and is left out as if deleted
            // after the identifiers were listed.
            if (id == 50)
                continue; // gone from the store
            auto s = std::make_shared<OrvoSurvey>();
            s->_id = std::to_string(id);
            s->subjectQDRID = "Q-" + std::to_string(id);
            s->completed = id % 2 == 0;
            out.push_back(std::move(s));
        }
        return out;
    });
    EXPECT_EQ(rows.rowCount(), 100);
    EXPECT_TRUE(asked.empty());
    // The identifiers of rows from up to but not including to.
    const auto page = [&](int from, int to) {
        return std::vector<std::int64_t>(order.begin() + from, order.begin() + to);
    };

    // A list as tall as the menu's shows its first rows: the first page is read, once.
    QListView view;
    SurveyTableViewCell cell;
    // The view then takes the height of one row for all of them and need not ask about each row,
    // which could otherwise make the model read pages that are not shown.
    view.setUniformItemSizes(true);
    view.setItemDelegate(&cell);
    view.setModel(&rows);
    // A height of 720 shows about eight rows of 93, well inside the first page.
    view.resize(900, 720);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Grabbing forces a paint, so the reads that painting causes have happened before they are
    // counted.
    view.grab();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], page(0, SurveyListModel::kPageRows));
    const OrvoSurveyPtr top = rows.surveyAt(0);
    // Row 1 holds identifier 99 and is on the page already read, so the count on the next line
    // stays at 1.
    EXPECT_EQ(rows.index(1).data(SurveyListModel::IdentifierRole).toString(), "Q-99");
    EXPECT_EQ(asked.size(), 1u);

    // Scrolled down to row 60, the page it is on.
    view.scrollTo(rows.index(60));
    view.grab();
    ASSERT_EQ(asked.size(), 2u);
    // A page has 32 rows and 60 / 32 is 1, so the second page is read: rows 32 to 63.
    EXPECT_EQ(asked[1], page(32, 64));
    // Row 50 lies on the page just read. It keeps its place in the list without a record, and its
    // data is an invalid QVariant and not the "(none)" of an empty identifier.
    EXPECT_EQ(rows.surveyAt(50), nullptr);
    EXPECT_FALSE(rows.index(50).data(SurveyListModel::IdentifierRole).isValid());

    // Every survey: the rows not read yet in one read, the rows read before as they were.
    const SurveyList& all = rows.surveys();
    ASSERT_EQ(asked.size(), 3u);
    // The 36 rows left are fetched in one call and not page by page.
    EXPECT_EQ(asked[2], page(64, 100));
    // One fewer than rowCount(), because the missing survey keeps its row but has no entry here.
    ASSERT_EQ(all.size(), 99u);
    EXPECT_EQ(all.front(), top);
    EXPECT_EQ(all[49], rows.surveyAt(49));
    // From the gap on, the positions in surveys() and the row numbers differ by one: entry 49 is
    // row 49, but entry 50 is row 51. A row number must therefore not be used as an index into
    // surveys() when a record is missing.
    EXPECT_EQ(all[50], rows.surveyAt(51));
    EXPECT_EQ(all.back()->subjectQDRID, OptionalText("Q-1"));
}

// Return (and Enter on the keypad) opens the keyboard's current row as a tap does; the current
// row is framed while the list has the focus; without a current row nothing opens.
TEST_F(MainMenu, ReturnOrEnterOpensTheKeyboardsCurrentRowAsATapDoes) {
    const std::string set = makeSet("Wave", 1);
    addSurvey(set, "Q-1", true, 1700000100, "Ann");
    addSurvey(set, "Q-2", false, 1700000200, "Bo");
    addSurvey(set, "Q-3", false, 1700000300, "Cy");
    logIn(set);
    show();
    // The list can only hold the keyboard focus, and draw its frame, in an active window.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Samples the middle of the row one pixel below its top edge, where the frame's upper line
    // runs and no text stands.
    const auto framed = [&](int row) {
        const QRect rect = list()->visualRect(model()->index(row));
        return list()->viewport()->grab().toImage().pixelColor(rect.center().x(), rect.top() + 1) ==
               QColor(0x1f, 0x6f, 0xd1);
    };
    // Both keys run in the same window, so the second pass also checks that the list still works
    // by keyboard after coming back from a survey.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Enter");
        list()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(list()->hasFocus());
        // Clears the current row, which in the second pass is still the one opened before, so the
        // first key press has nothing to open.
        list()->setCurrentIndex(QModelIndex());
        QTest::keyClick(list(), key);
        EXPECT_EQ(nav->topViewController(), menu);

        // Home goes to row 0 and Down to row 1, wherever the current row was.
        QTest::keyClick(list(), Qt::Key_Home);
        QTest::keyClick(list(), Qt::Key_Down);
        ASSERT_EQ(list()->currentIndex().row(), 1);
        EXPECT_TRUE(framed(1));
        EXPECT_FALSE(framed(0));
        // The platform marks the keypad's Enter with the keypad modifier, so the key is sent in
        // that form.
        QTest::keyClick(list(), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        SubjectInputViewController* subject = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            subject = qobject_cast<SubjectInputViewController*>(nav->topViewController());
            return subject && subject->isAppearing();
        }));
        EXPECT_EQ(dc.survey(), listed()[1]);
        // Times 300, 200 and 100 past the base put Q-2 in row 1.
        EXPECT_EQ(subject->subjectIDTextField()->text(), "Q-2");

        const int before = refreshes;
        QTest::mouseClick(nav->navigationBar()->findChild<QToolButton*>("backBarButton"),
                          Qt::LeftButton);
        waitForMenu(before);
    }
}

// --- Mail ---

TEST_F(MainMenu, OneSurveyIsMailedAsSurveyCsvWithItsStoredCreationTime) {
    SmtpTestServer server;
    ASSERT_TRUE(server.isRunning());
    configureMail(server.url());
    const std::string set = makeSet("Wave", 1);
    // Q-17 is older than Q-18 and so stands in row 1. Tapping a row other than the first shows
    // that the mail is made for the tapped row.
    auto survey = addSurvey(set, "Q-17", true, 1700000123, "Dana Reyes");
    addAnswers(*survey, "Ann");
    addSurvey(set, "Q-18", true, 1700000200);
    logIn(set);
    show();
    ASSERT_EQ(listed()[1]->_id, survey->_id);

    tapAccessory(1);
    MailComposer* c = waitForComposer();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(nav->topViewController(), menu); // the button mails; it does not open the survey
    EXPECT_EQ(dc.survey(), nullptr);
    EXPECT_EQ(c->subject(), "Quillbay survey CSV data for Q-17");
    // The creation time appears as the stored number of seconds, not as the formatted date shown
    // in the row.
    EXPECT_EQ(c->messageBody(),
              "The attached file contains survey data for Dana Reyes, taken on 1700000123.");
    EXPECT_EQ(c->toRecipients(), QStringList({"office@example.org"}));
    // Closing the composer brings the menu back and reloads the list, so the count is read before
    // Send is tapped.
    const int before = refreshes;
    tapComposer("SendBarButton");
    expectAlert("Message Sent", "Your message has been sent.");
    waitForMenu(before);
    EXPECT_EQ(menu->presentedViewController(), nullptr);

    // Read only after the success alert, when the server must already have taken the message.
    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1);
    const auto& m = messages[0];
    EXPECT_EQ(m.subject, "Quillbay survey CSV data for Q-17");
    EXPECT_EQ(lf(m.body),
              "The attached file contains survey data for Dana Reyes, taken on 1700000123.");
    EXPECT_EQ(m.from, "surveyor@example.org");
    EXPECT_TRUE(m.rcptTo.contains("office@example.org"));
    ASSERT_EQ(m.attachments.size(), 1);
    EXPECT_EQ(m.attachments[0].fileName, "survey.csv");
    EXPECT_EQ(m.attachments[0].contentType, "text/csv");
    EXPECT_EQ(m.attachments[0].data, csv(*survey));
    // The comparison above uses the application's own exporter on both sides; these literals check
    // the content independently: the identifier line, the heading, and the first person's row.
    EXPECT_TRUE(m.attachments[0].data.startsWith("Q-17\n,First,Last,"));
    EXPECT_TRUE(m.attachments[0].data.contains("\n1,Ann,Berg,"));
}

TEST_F(MainMenu, MailAllAttachesOnlyTheCompletedSurveysNumberedInListOrder) {
    SmtpTestServer server;
    ASSERT_TRUE(server.isRunning());
    configureMail(server.url());
    const std::string v1 = makeSet("Wave", 1), v2 = makeSet("Wave", 2), other = makeSet("Other", 1);
    auto oldest = addSurvey(v1, "Q-1", true, 1700000100);
    addSurvey(v2, "Q-2", false, 1700000200);
    auto middle = addSurvey(v2, "Q-3", true, 1700000300);
    addSurvey(other, "Q-4", true, 1700000350);
    auto newest = addSurvey(v1, "Q-5", true, 1700000400);
    // The person's first name is the survey's identifier, so the three files differ and a swapped
    // attachment would be noticed.
    for (const auto& s : {oldest, middle, newest})
        addAnswers(*s, *s->subjectQDRID);
    // The capital letter makes the login name in the mail's body differ from the "maria" stored as
    // surveyor in each survey, so the text must come from the login.
    logIn(v2, "Maria");
    show();
    ASSERT_EQ(listedIdentifiers(), QStringList({"Q-5", "Q-3", "Q-2", "Q-1"}));

    QTest::mouseClick(button("mailAllSurveysButton"), Qt::LeftButton);
    EXPECT_EQ(ProgressOverlay::text(), "Preparing Mail...");
    MailComposer* c = waitForComposer();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(ProgressOverlay::isShowing());
    // Q-2 is not completed and Q-4 belongs to another set, which leaves three.
    EXPECT_EQ(c->attachments().size(), 3);
    tapComposer("SendBarButton");
    expectAlert("Message Sent", "Your message has been sent.");

    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1);
    const auto& m = messages[0];
    EXPECT_EQ(m.subject, "Quillbay survey CSV data");
    EXPECT_EQ(lf(m.body), "Attached are all completed surveys for Maria.");
    ASSERT_EQ(m.attachments.size(), 3);
    const OrvoSurveyPtr inOrder[] = {newest, middle, oldest};
    // Files are numbered among the attached surveys and not by row: Q-1 stands in the fourth row,
    // yet is 3.csv because the incomplete Q-2 above it is skipped.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.attachments[i].fileName, QString("%1.csv").arg(i + 1));
        EXPECT_EQ(m.attachments[i].contentType, "text/csv");
        EXPECT_EQ(m.attachments[i].data, csv(*inOrder[i])) << i;
        EXPECT_TRUE(m.attachments[i].data.startsWith(
            QByteArray::fromStdString(*inOrder[i]->subjectQDRID + "\n")));
    }
}

TEST_F(MainMenu, MailAllWithoutSurveysOpensAComposerWithoutAttachments) {
    SmtpTestServer server;
    ASSERT_TRUE(server.isRunning());
    configureMail(server.url());
    logIn(makeSet("Wave", 1));
    show();
    // With no surveys the mail is still prepared and can be sent; an empty list is not treated as
    // an error.
    EXPECT_EQ(rows(), 0);
    QTest::mouseClick(button("mailAllSurveysButton"), Qt::LeftButton);
    MailComposer* c = waitForComposer();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->attachments().isEmpty());
    tapComposer("SendBarButton");
    expectAlert("Message Sent", "Your message has been sent.");
    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].attachments.isEmpty());
    EXPECT_EQ(messages[0].subject, "Quillbay survey CSV data");
}

// A survey the store cannot read is never mailed as a file that looks complete.
// The shared store reads through the fault-injecting VFS (made so before the fixture makes
// the controller); the mail reads through the shared store.
struct FaultyStoreOptions {
    // The options only count if they are set before the shared controller opens its store. The
    // busy timeout of 100 ms limits how long a locked database can hold up the test.
    FaultyStoreOptions() {
        Database::Options faulty;
        faulty.connection.busyTimeout = std::chrono::milliseconds(100);
        faulty.connection.vfs = test::FaultVfs::name();
        DataController::setStoreOptions(faulty);
    }
};
// Base classes are constructed in the order they are listed, so the options are set before
// MainMenu's dc member asks for the controller. Swapping the two bases would open the store
// without the fault-injecting VFS.
class MainMenuOnFaultyStore : public FaultyStoreOptions, public MainMenu {};

TEST_F(MainMenuOnFaultyStore, AnUnreadableStoreGivesAnAlertAndNoComposer) {
    // The account has to be complete, or the alert about a missing mail account would come in
    // place of the one tested. Nothing is sent, so no server is needed.
    configureMail(unreachableServer());
    const std::string set = makeSet("Wave", 1);
    addSurvey(set, "Q-1", true, 1700000100);
    logIn(set);
    show();
    ASSERT_EQ(rows(), 1);
    // Set only after the list has loaded, because tapAccessory needs a row to tap; the reads made
    // for the mail are the ones that fail.
    test::ScopedFault fault({test::Fault::ReadError, 0, true});
    for (bool all : {false, true}) {
        if (all)
            QTest::mouseClick(button("mailAllSurveysButton"), Qt::LeftButton);
        else
            tapAccessory(0);
        expectAlert("Unable to Read Surveys",
                    "The survey data could not be read from this device's database, so no mail "
                    "was prepared. Please try again.");
        drainEvents();
        EXPECT_EQ(menu->presentedViewController(), nullptr);
    }
}

// Listed for the legacy prompt list, a survey carries no question set; its CSV still has the
// heading columns of the set it was taken with, as the admin tool exports it.
TEST_F(MainMenu, TheLegacyListMailsEverySurveyWithItsSetsHeadingColumns) {
    SmtpTestServer server;
    ASSERT_TRUE(server.isRunning());
    configureMail(server.url());
    auto headed = quillbay::test::storeExampleSurvey(store, "S-04");
    // Later than L-1, so the example survey is row 0 and the first attachment.
    setCreatedAt(*headed, 1700000500);
    auto legacy = addSurvey(std::nullopt, "L-1", true, 1700000100);
    addAnswers(*legacy, "Lee");
    logIn(std::nullopt);
    show();
    ASSERT_EQ(listedIdentifiers(), QStringList({"S-04", "L-1"}));
    // The legacy list gives the record without its set although the stored survey has one; this is
    // what makes the CSV checks below meaningful.
    EXPECT_FALSE(listed()[0]->question_setID);

    QTest::mouseClick(button("mailAllSurveysButton"), Qt::LeftButton);
    ASSERT_NE(waitForComposer(), nullptr);
    tapComposer("SendBarButton");
    expectAlert("Message Sent", "Your message has been sent.");
    tapAccessory(0);
    ASSERT_NE(waitForComposer(), nullptr);
    tapComposer("SendBarButton");
    expectAlert("Message Sent", "Your message has been sent.");

    // The two mails, told apart by their subjects (the server's folder keeps no order).
    auto messages = server.messages();
    ASSERT_EQ(messages.size(), 2);
    // Puts the mail of all surveys first, so the checks below can use fixed positions.
    if (messages[0].subject != "Quillbay survey CSV data")
        std::swap(messages[0], messages[1]);
    EXPECT_EQ(messages[0].subject, "Quillbay survey CSV data");
    EXPECT_EQ(messages[1].subject, "Quillbay survey CSV data for S-04");
    ASSERT_EQ(messages[0].attachments.size(), 2);
    const QByteArray withHeadings = csv(*headed);
    EXPECT_TRUE(withHeadings.contains(",First,Last,Nicknames,Age,Gender,School,"));
    // Makes sure the two CSVs really differ. If they were equal, the next check would also pass
    // for a mail made from the bare listed record.
    EXPECT_NE(csv(*listed()[0]), withHeadings); // what the bare listed record would give
    EXPECT_EQ(messages[0].attachments[0].data, withHeadings);
    EXPECT_EQ(messages[0].attachments[1].data, csv(*legacy));
    ASSERT_EQ(messages[1].attachments.size(), 1);
    EXPECT_EQ(messages[1].attachments[0].data, withHeadings);
}

TEST_F(MainMenu, WithoutAMailAccountNeitherMailOpensAComposer) {
    const std::string set = makeSet("Wave", 1);
    addSurvey(set, "Q-1", true, 1700000100);
    logIn(set);
    show();
    struct Case {
        const char* server;
        const char* sender;
    };
    // Neither part, a server without a sender, and a sender without a server: an account needs
    // both before mail can be composed.
    for (const Case& account :
         {Case{"", ""}, Case{"smtps://mail.example.org", ""}, Case{"", "surveyor@example.org"}}) {
        // Both keys are written in every pass, so nothing carries over from the case before.
        // Writing them one by one allows half-filled accounts, which the Settings dialog refuses
        // to save.
        UserDefaults::standardUserDefaults().setString(MailAccount::kServerKey, account.server);
        UserDefaults::standardUserDefaults().setString(MailAccount::kSenderKey, account.sender);
        for (bool all : {false, true}) {
            SCOPED_TRACE(std::string(account.server) + " / " + account.sender +
                         (all ? " all" : " one"));
            if (all)
                QTest::mouseClick(button("mailAllSurveysButton"), Qt::LeftButton);
            else
                tapAccessory(0);
            expectAlert("Unable to Send Mail",
                        "Please make sure an email account has been set up to send CSV data.");
            // Gives a composer that was wrongly queued the chance to appear before its absence is
            // checked.
            drainEvents();
            EXPECT_EQ(menu->presentedViewController(), nullptr);
        }
    }
}

// The parameter is true for a server that refuses the login and false for a port where nothing
// listens.
class FailedSend : public MainMenu, public ::testing::WithParamInterface<bool> {};

TEST_P(FailedSend, SaysCouldntSendMessageAndTheReasonIsLogged) {
    const bool refused = GetParam();
    // Declared outside the branch so that, when it is started, the server runs until the end of
    // the test.
    std::optional<SmtpTestServer> server;
    if (refused) {
        server.emplace("surveyor", "right-password");
        ASSERT_TRUE(server->isRunning());
        // The username makes this account one that logs in; without it the password set below
        // would have no use.
        configureMail(server->url(), "surveyor");
    } else {
        configureMail(unreachableServer());
    }
    const std::string set = makeSet("Wave", 1);
    addSurvey(set, "Q-1", true, 1700000100);
    logIn(set);
    show();
    tapAccessory(0);
    MailComposer* c = waitForComposer();
    ASSERT_NE(c, nullptr);
    if (refused)
        c->setPassword("wrong-password");
    tapComposer("SendBarButton");
    expectAlert("Couldn't Send Message", "Please try again.");
    // The user sees only the general alert, so the log is where the reason for the failure can be
    // found.
    EXPECT_TRUE(logs.contains("Mail could not be sent through 127.0.0.1"));
    // 535 is SMTP's reply code for rejected credentials, and a refused login must also leave no
    // message at the server.
    if (refused) {
        EXPECT_TRUE(logs.contains("535")); // the server's reason
        EXPECT_TRUE(server->messages().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(RefusedAndUnreachable, FailedSend, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Refused" : "Unreachable"; });

// The parameter is the object name of the composer button to tap.
class QuietResult : public MainMenu, public ::testing::WithParamInterface<const char*> {};

TEST_P(QuietResult, CancelAndDraftCloseTheComposerWithoutAnAlert) {
    // The account only has to be complete enough to open the composer; neither button sends
    // anything.
    configureMail("smtp://127.0.0.1:1");
    const std::string set = makeSet("Wave", 1);
    addSurvey(set, "Q-1", true, 1700000100);
    logIn(set);
    show();
    QTest::mouseClick(button("mailAllSurveysButton"), Qt::LeftButton);
    ASSERT_NE(waitForComposer(), nullptr);
    const int before = refreshes;
    tapComposer(GetParam());
    waitForMenu(before);
    // Lets a late alert show itself before the test claims that there is none.
    drainEvents();
    EXPECT_EQ(menu->presentedViewController(), nullptr);
    EXPECT_TRUE(AlertView::openAlerts().isEmpty());
    // A draft leaves exactly one mail file and a cancel leaves none, so the count relies on the
    // drafts folder holding no such file when the test starts.
    const bool draft = QString(GetParam()) == "SaveDraftBarButton";
    EXPECT_EQ(QDir(MainMenuViewController::draftsFolder()).entryList({"*.eml"}).size(),
              draft ? 1 : 0);
}

// The first six letters give the test names Cancel and SaveDr.
INSTANTIATE_TEST_SUITE_P(CancelAndDraft, QuietResult,
                         ::testing::Values("CancelBarButton", "SaveDraftBarButton"),
                         [](const auto& info) { return std::string(info.param).substr(0, 6); });

// --- The mail account in the Settings dialog ---

TEST_F(MainMenu, TheSettingsDialogEditsTheMailAccountAndNeverAPassword) {
    logIn(std::nullopt);
    show();
    QTest::mouseClick(
        nav->navigationBar()->widgetForItem(menu->navigationItem()->rightBarButtonItem()),
        Qt::LeftButton);
    SettingsDialog* dialog = nullptr;
    // The click has to return with the dialog still open for this code to go on, so the dialog is
    // looked for among the top-level widgets and not received from a blocking call.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<SettingsDialog*>(w); d && d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }));
    QLineEdit* server = dialog->findChild<QLineEdit*>("mailServerField");
    QLineEdit* user = dialog->findChild<QLineEdit*>("mailUsernameField");
    QLineEdit* sender = dialog->findChild<QLineEdit*>("mailSenderField");
    QLineEdit* recipients = dialog->findChild<QLineEdit*>("mailRecipientsField");
    ASSERT_TRUE(server && user && sender && recipients);
    // Covers every line edit in the dialog, not only the four named above, so a password field
    // added later fails here.
    for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
        EXPECT_NE(field->echoMode(), QLineEdit::Password) << field->objectName().toStdString();
    QPushButton* save = dialog->findChild<QPushButton*>("settingsSaveButton");

    struct Bad {
        const char* server;
        const char* sender;
        const char* recipients;
        const char* error;
    };
    // In turn: an unsupported scheme, credentials inside the server address, a malformed sender,
    // one bad entry in a list of recipients, a server without a sender, and a sender without a
    // server. The error is matched as a fragment; for the recipients it must name the bad entry.
    const Bad bad[] = {
        {"ftp://mail.example.org", "a@example.org", "", "The mail server must be"},
        {"smtps://user:pw@mail.example.org", "a@example.org", "", "The mail server must be"},
        {"smtps://mail.example.org", "not an address", "", "The sender must be"},
        {"smtps://mail.example.org", "a@example.org", "office@example.org, nobody", "nobody"},
        {"smtps://mail.example.org", "", "", "needs both its server and its sender"},
        {"", "a@example.org", "", "needs both its server and its sender"},
    };
    // Each case sets all three fields, so it does not depend on the one before. A refused save
    // keeps the dialog open, which is why the same dialog serves them all.
    for (const Bad& b : bad) {
        server->setText(b.server);
        sender->setText(b.sender);
        recipients->setText(b.recipients);
        QTest::mouseClick(save, Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible()) << b.server << " " << b.sender;
        EXPECT_TRUE(dialog->errorLabel()->text().contains(b.error))
            << dialog->errorLabel()->text().toStdString();
        // A refused save must store nothing, not even the parts that were valid.
        EXPECT_FALSE(UserDefaults::standardUserDefaults().hasStoredValue(MailAccount::kServerKey));
    }
    EXPECT_FALSE(MailComposer::canSendMail());

    typeInto(server, "smtp://mail.example.org:587");
    typeInto(user, "maria");
    typeInto(sender, "maria@example.org");
    // A semicolon separates the recipients here and a comma in the refused case above; both are
    // accepted as separators.
    typeInto(recipients, "office@example.org; lead@example.org");
    // Saving may hide the dialog or delete it; the guarded pointer lets the wait accept either
    // without touching a deleted object.
    QPointer<SettingsDialog> guard(dialog);
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); }));
    const MailAccount account = MailAccount::current();
    EXPECT_EQ(account.server, "smtp://mail.example.org:587");
    EXPECT_EQ(account.security(), MailAccount::Security::StartTlsRequired);
    EXPECT_EQ(account.username, "maria");
    EXPECT_EQ(account.sender, "maria@example.org");
    EXPECT_EQ(account.recipients, QStringList({"office@example.org", "lead@example.org"}));
    EXPECT_TRUE(MailComposer::canSendMail());
    // The account asks for its password in the composer.
    MailComposer composer(MainMenuViewController::draftsFolder());
    // The saved username makes a login necessary, and as the settings hold no password, a new
    // composer has to ask for it.
    EXPECT_TRUE(composer.isPasswordRequested());
}

// --- The look ---

// The main menu with a few surveys; with QUILLBAY_SCREENSHOT_DIR set, the picture is saved there
// as main-menu.png.
TEST_F(MainMenu, LookTheMenuShowsAFewSurveysNewestFirst) {
    // The fixed times give the rows a spread of a day, then 23 hours, then one hour, so the
    // picture has the same order on each run.
    const std::string set = makeSet("Sample Wave", 1);
    addSurvey(set, "Q-098", true, 1765890000, "Ann");
    addSurvey(set, "Q-099", true, 1765976400, "Bo");
    addSurvey(set, "Q-100", false, 1766059200, "Cy");
    addSurvey(set, "", false, 1766062800, "");
    logIn(set, "Surveyor");
    show();
    ASSERT_EQ(listedIdentifiers(), QStringList({"(none)", "Q-100", "Q-099", "Q-098"}));
    drainEvents();
    const QImage shot = window->grab().toImage();
    ASSERT_EQ(shot.width(), MainWindow::kWidth);
    // The rows stand one under the other, each showing its background image.
    for (int row = 0; row < 4; ++row) {
        const QRect rect = list()->visualRect(model()->index(row));
        EXPECT_EQ(rect.top(), row * 93);
        // The picture is of the whole window, so the point is mapped from the list's viewport to
        // the window. It is the same accent at the left edge that
        // ARowDrawsItsBackgroundCreationTimeAndIdentifier checks.
        const QPoint accent =
            list()->viewport()->mapTo(window.get(), rect.topLeft() + QPoint(2, 50));
        EXPECT_EQ(shot.pixelColor(accent), QColor(47, 102, 144)) << row;
    }
    // An unset variable gives an empty value, and then nothing is written.
    const QByteArray dir = qgetenv("QUILLBAY_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        EXPECT_TRUE(
            shot.save(QDir(QString::fromLocal8Bit(dir)).filePath("main-menu.png"), "PNG", 0));
    }
}

// A double click on the window at a survey row opens that survey once: one subject input is
// pushed, for that row's survey, and the second click neither opens a row again nor acts on the
// screen that replaced the list.
TEST_F(MainMenu, ADoubleClickOnASurveyRowOpensItOnce) {
    const std::string set = makeSet("Wave", 1);
    // Later numbers get later times, so the rows run from Q-5 down to Q-0 and row 2 shows Q-3.
    for (int i = 0; i < 6; ++i)
        addSurvey(set, "Q-" + std::to_string(i), false, 1700000100 + i, "Subject");
    logIn(set);
    show();
    // Counting starts after show(), so only the transitions caused by the double click are
    // included.
    int transitions = 0;
    QObject::connect(nav, &NavigationController::transitionFinished, [&] { ++transitions; });
    const int row = 2;
    // The events go to the window and not to the list, so the point is given in window
    // coordinates.
    const QPoint at =
        list()->viewport()->mapTo(window.get(), rowRect(row).topLeft() + QPoint(200, 40));
    const OrvoSurveyPtr survey = listed()[row];
    // Sent to the window's handle, each press is delivered to whatever widget is at that point
    // when it arrives, as with a real mouse. Sent to the list's viewport, the second click could
    // never reach the new screen.
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    SubjectInputViewController* subject = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        subject = qobject_cast<SubjectInputViewController*>(nav->topViewController());
        return subject && subject->isAppearing();
    }));
    // Waits out the double-click time, so a late effect of the second click would have shown
    // itself before the counts are checked.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    drainEvents();
    // The menu and one subject input; a row opened twice would give three.
    EXPECT_EQ(nav->viewControllers().size(), 2);
    EXPECT_EQ(transitions, 1);
    EXPECT_EQ(dc.survey(), survey);
    // Had the second click landed on the new screen's text field, that field would now have the
    // focus.
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
}
