// The road of one survey on the running application, screen by screen as the surveyor goes:
// the bundled sample set installed from the login's offer, a survey created, its subject and
// three people entered (one row left empty), every question answered, the survey finished,
// and, logged in again, all completed surveys mailed to a real SMTP server on 127.0.0.1. The
// received attachment is the survey's CSV file byte for byte, and the golden file. With the
// study's key imported in Settings, the mail and its draft carry that file only encrypted.
//
// Each screen has a small page object; every wait polls a condition with a generous timeout.
#include "support/Paths.h"
#include "testsupport/AppHarness.h"
#include "testsupport/GnupgTestHome.h"
#include "testsupport/SmtpTestServer.h"
#include "ui/answering/PersonView.h"
#include "ui/answering/SurveyViewController.h"
#include "ui/nodes/ChoiceBar.h"
#include "ui/nodes/InputAccessoryDock.h"
#include "ui/nodes/NodeTextField.h"
#include "ui/nodes/PersonDataInputViewController.h"
#include "ui/nodes/PersonFieldDelegate.h"
#include "ui/nodes/PersonTableModel.h"
#include "ui/nodes/PersonTableView.h"
#include "ui/platform/MailComposer.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/shell/SettingsDialog.h"
#include "ui/shell/StudyKeySection.h"
#include "ui/shell/SubjectInputViewController.h"
#include "ui/shell/SurveyListModel.h"
#include "ui/shell/SurveyTableViewCell.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

using namespace quillbay;
using namespace quillbay::test;

namespace {

// In milliseconds. A wait ends as soon as its condition holds, so the size of the limit costs time
// only when something has failed.
constexpr int kWait = 30000; // generous: a loaded CI machine under the sanitizers

NavigationController* stackOf(const RunningApp& app) {
    return app.delegate.navigationController();
}

// Waits until the visible screen is of the wanted class, has appeared and is free of the progress
// overlay. Only the class is matched, and the three steps of person entry share one, so a caller
// that moves between them must also compare the pointer and the step. After a timeout the result
// can be null.
template <class Screen> Screen* waitForScreen(const RunningApp& app) {
    Screen* screen = nullptr;
    waitUntil(
        [&] {
            screen = qobject_cast<Screen*>(app.visible());
            return screen && screen->isAppearing() && !ProgressOverlay::isShowing();
        },
        kWait);
    return screen;
}

// Goes from the item to the widget that the bar made for it, since an item itself cannot be
// clicked. A failed assertion ends this helper only; the test then stops at a later wait.
void tapBarItem(NavigationController* nav, BarButtonItem* item) {
    QWidget* widget = nav->navigationBar()->widgetForItem(item);
    ASSERT_NE(widget, nullptr) << item->title().toStdString();
    click(widget);
}

// Presses the button of the alert with that title, once it shows.
void answer(const QString& title, const QString& button) {
    AlertView* alert = nullptr;
    // The alert is assigned inside the condition, so after the wait it is the one seen last,
    // perhaps with another title. The two assertions tell these failures apart: no alert at all,
    // or the wrong one.
    waitUntil([&] { return (alert = AlertView::lastOpenAlert()) && alert->title() == title; },
              kWait);
    ASSERT_NE(alert, nullptr) << title.toStdString();
    ASSERT_EQ(alert->title(), title);
    // Waiting for the alert to be destroyed keeps one alert from being answered twice; "Message
    // Sent", for one, is answered twice in this test.
    QPointer<AlertView> guard(alert);
    answerAlert(alert, button);
    ASSERT_TRUE(waitUntil([&] { return !guard; }, kWait));
}

// --- Page objects ---

struct LoginPage {
    const RunningApp& app;
    void logIn(const QString& surveyor) {
        LoginViewController* login = nullptr;
        ASSERT_TRUE(
            waitUntil([&] { return (login = app.login()) && login->isAppearing(); }, kWait));
        // The login looks for new question sets by itself. The picker is read only once that is
        // over, because its rows may still change before.
        ASSERT_TRUE(waitUntil([&] { return !login->isCheckingForUpdates(); }, kWait));
        // The first row is blank and the sample set is the second, which is why the login below
        // picks row 1.
        ASSERT_EQ(pickerTitles(login), QStringList({"", "Sample Wave (v1)"}));
        app.logIn(1, surveyor, samplePassword());
    }
};

// Keeps a reference to the running application and asks it for the menu on each call, so one page
// object serves before and after the second login. The application must outlive it.
struct MenuPage {
    const RunningApp& app;
    MainMenuViewController* menu() const { return app.menu(); }
    // The number of refreshes counts from the start of the application and not from the last call:
    // 1 after the first login, 2 after the second. A wait for 1 after the second login could be
    // met by the old list.
    void waitUntilShown(int refreshes) {
        ASSERT_TRUE(waitUntil(
            [&] {
                return app.visible() == menu() && app.menuRefreshes >= refreshes &&
                       !ProgressOverlay::isShowing();
            },
            kWait));
    }
    QPushButton* button(const char* name) const { return menu()->findChild<QPushButton*>(name); }
    SurveyListModel* list() const { return menu()->findChild<SurveyListModel*>("surveyListModel"); }
    void newSurvey() { click(button("newSurveyButton")); }
    void configureMail(const QString& server) {
        tapBarItem(stackOf(app), menu()->navigationItem()->rightBarButtonItem());
        SettingsDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                // The dialog is a window of its own, so it is searched among the top-level
                // widgets, and only a visible one counts.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<SettingsDialog*>(w); d && d->isVisible())
                        dialog = d;
                return dialog != nullptr;
            },
            kWait));
        typeInto(dialog->findChild<QLineEdit*>("mailServerField"), server);
        typeInto(dialog->findChild<QLineEdit*>("mailSenderField"), "surveyor@example.org");
        typeInto(dialog->findChild<QLineEdit*>("mailRecipientsField"), "office@example.org");
        // The dialog may be deleted on closing or merely hidden; the wait below accepts both, and
        // the guard keeps it from touching a deleted object.
        QPointer<SettingsDialog> guard(dialog);
        click(dialog->findChild<QPushButton*>("settingsSaveButton"));
        ASSERT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); }, kWait));
    }
    // Opens Settings the same way as configureMail and saves without touching the mail fields. The
    // mails after it still go to the test server, so the account must survive this save.
    void importStudyKey(const std::filesystem::path& file) {
        tapBarItem(stackOf(app), menu()->navigationItem()->rightBarButtonItem());
        SettingsDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<SettingsDialog*>(w); d && d->isVisible())
                        dialog = d;
                return dialog != nullptr;
            },
            kWait));
        click(dialog->findChild<QPushButton*>("studyKeyImportButton"));
        QFileDialog* chooser = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                // Looked up on each poll, because the chooser need not exist as soon as the import
                // button has been clicked.
                chooser = dialog->findChild<QFileDialog*>("studyKeyFileDialog");
                return chooser && chooser->isVisible();
            },
            kWait));
        chooser->selectFile(QString::fromStdString(file.string()));
        static_cast<QDialog*>(chooser)->accept(); // as its Open button does
        auto* label = dialog->findChild<QLabel*>("studyKeyLabel");
        // The fingerprint in the label is the sign that the import is done. Saving before that
        // would close the dialog while the import still runs.
        ASSERT_TRUE(waitUntil([&] { return label->text().contains("Fingerprint"); }, kWait));
        QPointer<SettingsDialog> guard(dialog);
        click(dialog->findChild<QPushButton*>("settingsSaveButton"));
        ASSERT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); }, kWait));
    }
    // Taps the button for all surveys and waits until the composer is ready for clicks. Callers
    // check for null, which is what the cast gives while no composer is presented.
    MailComposer* mailAll() {
        click(button("mailAllSurveysButton"));
        MailComposer* composer = nullptr;
        waitUntil(
            [&] {
                composer = qobject_cast<MailComposer*>(menu()->presentedViewController());
                return composer && composer->isVisible() && !ProgressOverlay::isShowing();
            },
            kWait);
        return composer;
    }
};

// Fills both fields and taps Done, so after enter() the next screen is on its way and this one
// should not be used again.
struct SubjectPage {
    SubjectInputViewController* screen;
    NavigationController* nav;
    void enter(const QString& name, const QString& identifier) {
        typeInto(screen->nameTextField(), name);
        typeInto(screen->subjectIDTextField(), identifier);
        tapBarItem(nav, screen->doneButton());
    }
};

// One step of the standard node entry; columns are counted as the step shows them.
struct EntryPage {
    PersonDataInputViewController* screen;
    NavigationController* nav;

    PersonTableView* table() const { return screen->findChild<PersonTableView*>("tableView"); }
    // The open field of the cell.
    NodeTextField* field(int row, int column) const {
        PersonTableView* view = table();
        return view ? view->fieldOfCell(row, column) : nullptr;
    }
    // A tap where the cell's field stands.
    void focus(int row, int column) {
        PersonTableView* view = nullptr;
        // The first row is added when the step has appeared.
        waitUntil([&] { return (view = table()) && view->personModel()->rowCount() > row; }, kWait);
        ASSERT_NE(view, nullptr);
        // The field covers only part of the cell, so its rectangle is asked from the delegate. The
        // click goes 20 pixels in from its left edge at half its height, for example to y = 15 in
        // a field 30 pixels high.
        const QRect cell = view->visualRect(view->personModel()->index(row, column));
        const QRect where = view->fieldDelegate()->fieldRect(cell, column);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          where.topLeft() + QPoint(20, where.height() / 2));
        NodeTextField* f = nullptr;
        // The click opens the field, and the keys sent next go to whatever has the focus. So the
        // wait asks for both: the field of this very cell, and the focus on it.
        ASSERT_TRUE(waitUntil([&] { return (f = field(row, column)) && f->hasFocus(); }, kWait))
            << "row " << row;
        // Puts the cursor behind the text without selecting it, because the click may have set it
        // in the middle. What is typed next is added and replaces nothing.
        f->end(false);
    }
    static NodeTextField* focused() {
        return qobject_cast<NodeTextField*>(QApplication::focusWidget());
    }
    void type(int row, int column, const QString& text) {
        focus(row, column);
        QTest::keyClicks(focused(), text);
    }
    // Return in the focused field: the same column of the next row, a new row after the last.
    void pressReturn(int toRow) {
        // Return acts on the focused field only, so a call to focus() or type() has to come first.
        ASSERT_NE(focused(), nullptr);
        QTest::keyClick(focused(), Qt::Key_Return);
        // The field's tag serves as its column number here. The wait ends when the focused field
        // is the one that the table reports for row toRow in that column, so a focus still in the
        // old row does not pass.
        ASSERT_TRUE(waitUntil(
            [&] { return focused() && focused() == field(toRow, focused()->tag()); }, kWait));
    }
    // Taps a button of the choice bar docked under the focused field.
    void choose(int row, int column, const QString& choice) {
        focus(row, column);
        ChoiceBar* bar = nullptr;
        // More than one bar may exist in the window, so the visible one is taken.
        for (ChoiceBar* shown : screen->window()->findChildren<ChoiceBar*>())
            if (shown->isVisible())
                bar = shown;
        ASSERT_NE(bar, nullptr);
        // The object name is the choice with a fixed ending: "White" is found as WhiteBarButton.
        // The choices passed in must match the bar's own words exactly.
        auto* button = bar->findChild<QToolButton*>(choice + "BarButton");
        ASSERT_NE(button, nullptr) << choice.toStdString();
        click(button);
    }
    // The same item serves the three steps; on the last one it ends the entry and leads to the
    // questions.
    void next() { tapBarItem(nav, screen->findChild<BarButtonItem*>("nextBarButton")); }
};

struct SurveyPage {
    SurveyViewController* screen;
    NavigationController* nav;
    void tapPeople(const QStringList& names) {
        // Goes through the tiles and clicks those whose label is listed. Labels are the short form
        // that the screen shows, "Ann B" and not "Ann Berg"; a name without a tile clicks nothing.
        for (PersonView* tile : screen->findChildren<PersonView*>())
            if (names.contains(tile->findChild<QLabel*>("personLabel")->text()))
                click(tile);
    }
    BarButtonItem* button(const char* name) const {
        return screen->findChild<BarButtonItem*>(name);
    }
    void all() { tapBarItem(nav, button("AllBarButton")); }
    void none() { tapBarItem(nav, button("NoneBarButton")); }
    void notAvailable() { tapBarItem(nav, button("NotAvailableBarButton")); }
    void next() { click(screen->findChild<QPushButton*>("nextQuestionButton")); }
    // Gives an empty text when there is no current question or it has no prompt, so a comparison
    // fails cleanly instead of following a null pointer.
    QString prompt() const {
        const auto& q = screen->currentQuestion();
        return q ? QString::fromStdString(q->prompt.value_or("")) : QString();
    }
    // Two alerts follow each other, and answer() waits for the first to be gone before the second
    // is looked for.
    void finish() {
        tapBarItem(nav, button("DoneBarButton"));
        answer("Finish Survey?", "Yes");
        answer("Saved!", "Ok");
    }
};

} // namespace

TEST(WholeRoad, ASurveyFromTheSampleSetToTheMailOfAllCompletedSurveys) {
    SmtpTestServer server;
    ASSERT_TRUE(server.isRunning());
    RunningApp app; // the registered default: the bundled sample set
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.delegate.window()));
    app.delegate.window()->activateWindow();
    // Widgets get the keyboard focus only in the active window, and the entry steps below wait for
    // focus and send keys to the focused field.
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.delegate.window()));
    NavigationController* nav = stackOf(app);

    // The login offers the sample set; YES installs it; the surveyor logs in.
    AlertView* offer = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return app.login() && (offer = AlertView::lastOpenAlert()); }, kWait));
    EXPECT_EQ(offer->title(), "New Question Set");
    answer("New Question Set", "YES");
    LoginPage{app}.logIn("Surveyor");
    MenuPage menu{app};
    menu.waitUntilShown(1);
    EXPECT_EQ(app.greeting(), "Welcome, Surveyor!");
    EXPECT_EQ(menu.list()->rowCount(), 0);

    // A new survey and its subject.
    menu.newSurvey();
    auto* subject = waitForScreen<SubjectInputViewController>(app);
    ASSERT_NE(subject, nullptr);
    // Taken while its subject is being entered, so that the survey listed after the second login
    // can be recognised by its _id.
    const OrvoSurveyPtr survey = DataController::sharedDataController().survey();
    ASSERT_TRUE(survey && survey->_id);
    SubjectPage{subject, nav}.enter("Dana Reyes", "Q-101");

    // Three people over the three steps; the second row stays empty.
    auto* step1 = waitForScreen<PersonDataInputViewController>(app);
    ASSERT_NE(step1, nullptr);
    EntryPage one{step1, nav};
    one.type(0, 1, "Ann");
    one.type(0, 2, "Berg");
    one.type(0, 3, "Annie");
    one.type(0, 4, "rose");
    one.type(0, 5, "34");
    // The last text went into column 5, so the focus goes back to column 1 first; Return keeps to
    // its column. The first Return adds row 1, which stays empty, and the second adds row 2 for
    // Carl.
    one.focus(0, 1);
    one.pressReturn(1);
    one.pressReturn(2);
    one.type(2, 1, "Carl");
    one.type(2, 2, "Dunn");
    one.type(2, 5, "19");
    one.next();

    auto* step2 = waitForScreen<PersonDataInputViewController>(app);
    // All steps are screens of the same class. The pointer and the step number together show that
    // this is the next one and not the one just left.
    ASSERT_TRUE(step2 && step2 != step1 && step2->step() == 2);
    EntryPage two{step2, nav};
    // The empty row is still there in the later steps, so Carl stays at row 2.
    ASSERT_EQ(step2->findChild<PersonTableView*>("tableView")->personModel()->rowCount(), 3);
    two.choose(0, 3, "White");
    two.choose(0, 4, "Female");
    two.choose(2, 3, "Latino");
    two.choose(2, 4, "Male");
    two.next();

    auto* step3 = waitForScreen<PersonDataInputViewController>(app);
    ASSERT_TRUE(step3 && step3 != step2 && step3->step() == 3);
    EntryPage three{step3, nav};
    // The number is typed first and the unit chosen afterwards in the same cell.
    three.type(0, 3, "3");
    three.choose(0, 3, "Years");
    three.choose(0, 4, "Sibling");
    three.choose(2, 4, "Cousin");
    three.next(); // Done: generate

    // Every question answered: people, All, None, Not Available.
    auto* answering = waitForScreen<SurveyViewController>(app);
    ASSERT_NE(answering, nullptr);
    SurveyPage page{answering, nav};
    // The screen can be up before its questions are, so the first one is waited for.
    ASSERT_TRUE(waitUntil([&] { return answering->currentQuestion() != nullptr; }, kWait));
    const auto& questions = *DataController::sharedDataController().questions();
    ASSERT_EQ(questions.size(), 9u); // seven prompts, Ann and Carl (the empty row was dropped)
    EXPECT_EQ(page.prompt(), "Who do you talk to about important matters?");
    // One entry for each of the nine questions, in their order. Between them they use each way of
    // answering: one person, several people, all, none and not available.
    const std::function<void()> answers[] = {
        [&] { page.tapPeople({"Ann B"}); },
        [&] { page.all(); },
        [&] { page.none(); },
        [&] { page.notAvailable(); },
        [&] { page.tapPeople({"Carl D"}); },
        [&] {
            page.tapPeople({"Ann B", "Carl D"});
        },
        [&] { page.none(); },
        [&] { page.tapPeople({"Carl D"}); }, // Who does Ann B know?
        [&] { page.notAvailable(); },        // Who does Carl D know?
    };
    // The position is checked before each answer, so a skipped or repeated question fails at its
    // index. Next is tapped after the first eight only; the ninth, index 8, stays on screen for
    // the finish.
    for (std::size_t i = 0; i < std::size(answers); ++i) {
        ASSERT_EQ(answering->currentQuestion(), questions[i]) << i;
        answers[i]();
        if (i + 1 < std::size(answers))
            page.next();
    }
    EXPECT_EQ(page.prompt(), "Who does Carl D know?");
    page.finish();

    // Back at the main menu nobody is logged in: the login covers it, and the next login lists
    // the completed survey.
    LoginPage{app}.logIn("Surveyor");
    menu.waitUntilShown(2);
    ASSERT_EQ(menu.list()->rowCount(), 1);
    const OrvoSurveyPtr listed = menu.list()->surveyAt(0);
    EXPECT_EQ(listed->_id, survey->_id);
    EXPECT_TRUE(listed->completed);
    EXPECT_EQ(SurveyTableViewCell::identifierText(*listed), "Q-101");
    EXPECT_EQ(SurveyTableViewCell::accessoryType(menu.list()->index(0)),
              SurveyTableViewCell::Accessory::DetailDisclosureButton);

    // All completed surveys, mailed to the real server.
    menu.configureMail(server.url());
    MailComposer* composer = menu.mailAll();
    ASSERT_NE(composer, nullptr);
    click(composer->navigationBar()->findChild<QToolButton*>("SendBarButton"));
    answer("Message Sent", "Okay");

    // A copy of what has arrived so far. It is used again at the end to tell the first mail from
    // the encrypted one.
    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].subject, "Quillbay survey CSV data");
    EXPECT_TRUE(messages[0].rcptTo.contains("office@example.org"));
    ASSERT_EQ(messages[0].attachments.size(), 1);
    const auto& attachment = messages[0].attachments[0];
    EXPECT_EQ(attachment.fileName, "1.csv");
    EXPECT_EQ(attachment.contentType, "text/csv");
    // Two comparisons with different aims: this one shows that the mail changed nothing in the
    // file, the next one holds the writer itself to the stored golden file.
    EXPECT_EQ(attachment.data,
              QByteArray::fromStdString(DataController::dataFileForSurvey(*listed)));
    EXPECT_EQ(attachment.data.toStdString(), readFile(fixture("shell/whole-road-1.csv")));
    // Shows that the names do stand in the clear file, so that their absence from the encrypted
    // one means something.
    ASSERT_TRUE(attachment.data.contains("Annie") && attachment.data.contains("Berg"));

    // The study's key, imported in Settings: the draft and the mail hold the file encrypted
    // only, and no name typed above.
    GnupgTestHome study;
    // A failed assertion returns from the test at once. The destructor stops the agent of the
    // device's key home on that way out too, and runs before study is destroyed, being declared
    // after it.
    struct StopAgent {
        ~StopAgent() { stopGnupgAgent(StudyKeySection::keyHome()); }
    } stopAgent;
    const std::string fpr = study.makeKey("Example Study <study@example.org>");
    writeFile(study.path() / "study.asc", study.exportPublic(fpr));
    menu.importStudyKey(study.path() / "study.asc");
    // Any one of these typed names is enough to call the bytes readable; they come from both
    // people.
    const auto clearText = [](const QByteArray& bytes) {
        return bytes.contains("Annie") || bytes.contains("Berg") || bytes.contains("Dunn");
    };
    // Used for the draft and for the sent mail alike: name, type, no readable name, and decrypted
    // by the study to the same CSV text as before.
    const auto decrypts = [&](const SmtpTestServer::Attachment& a) {
        EXPECT_EQ(a.fileName, "1.csv.gpg");
        EXPECT_EQ(a.contentType, "application/octet-stream");
        EXPECT_FALSE(clearText(a.data));
        const auto plain = study.decrypt(a.data.toStdString());
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(plain.out, DataController::dataFileForSurvey(*listed));
    };
    composer = menu.mailAll();
    ASSERT_NE(composer, nullptr);
    click(composer->navigationBar()->findChild<QToolButton*>("SaveDraftBarButton"));
    // The composer closes after the draft is saved, so the folder is read only then.
    ASSERT_TRUE(waitUntil([&] { return !menu.menu()->presentedViewController(); }, kWait));
    const QDir drafts(MainMenuViewController::draftsFolder());
    ASSERT_EQ(drafts.entryList({"*.eml"}).size(), 1);
    const QString draft = drafts.filePath(drafts.entryList({"*.eml"})[0]);
    // Searches the draft file as it lies on disk, before any parsing.
    EXPECT_FALSE(clearText(QByteArray::fromStdString(readFile(draft.toStdString()))));
    const auto saved = SmtpTestServer::readMessages(draft);
    ASSERT_EQ(saved.size(), 1);
    ASSERT_EQ(saved[0].attachments.size(), 1);
    decrypts(saved[0].attachments[0]);

    composer = menu.mailAll();
    ASSERT_NE(composer, nullptr);
    click(composer->navigationBar()->findChild<QToolButton*>("SendBarButton"));
    answer("Message Sent", "Okay");
    const auto encrypted = server.messages();
    ASSERT_EQ(encrypted.size(), 2);
    // The order in which the server lists its messages is not relied on: the one whose raw text
    // differs from the first mail is the new one.
    const auto& sent = encrypted[0].raw == messages[0].raw ? encrypted[1] : encrypted[0];
    EXPECT_FALSE(clearText(sent.raw));
    EXPECT_TRUE(sent.body.contains("encrypted to the study key of Example Study"));
    ASSERT_EQ(sent.attachments.size(), 1);
    // Decrypting the received attachment closes the circle: the study reads the same file that was
    // first mailed in clear.
    decrypts(sent.attachments[0]);
}
