// The study key on real widgets: imported, shown and removed in the Settings dialog; the mails
// of the main menu encrypted to it, sent to a real SMTP server on 127.0.0.1 and decrypted with
// the real gpg command; a key that cannot encrypt stops the mail.
#include "crypto/StudyKey.h"
#include "controller/DataController.h"
#include "services/EncryptedMail.h"
#include "testsupport/ExampleSurvey.h"
#include "testsupport/GnupgTestHome.h"
#include "testsupport/GuiTestSupport.h"
#include "testsupport/SmtpTestServer.h"
#include "testsupport/TestSupport.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/MailAccount.h"
#include "ui/platform/MailComposer.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationBar.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/shell/MainMenuViewController.h"
#include "ui/shell/SettingsDialog.h"
#include "ui/shell/StudyKeySection.h"
#include "ui/shell/SurveyListModel.h"
#include "ui/shell/SurveyTableViewCell.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ctime>

using namespace quillbay;
using quillbay::test::drainEvents;
using quillbay::test::GnupgTestHome;
using quillbay::test::waitUntil;

namespace {

// Gives a moment as Unix seconds in decimal, the form that gpg's --faked-system-time takes further
// down. A negative count lies in the past: daysFromNow(-10) is the present second minus 864000.
// The count is widened to time_t before the multiplication, so the product is not limited to the
// range of int.
std::string daysFromNow(int days) {
    return std::to_string(std::time(nullptr) + std::time_t(days) * 86400);
}

// Runs the fingerprint through StudyKeyInfo's own formatting, so the texts expected below follow
// the display form whatever it is. Only the fingerprint is filled in; the other fields of the info
// keep their defaults.
QString display(const std::string& fingerprint) {
    StudyKeyInfo info;
    info.fingerprint = fingerprint;
    return QString::fromStdString(info.displayFingerprint());
}

// Two keyrings are in play and must not be mixed up: study holds the private halves and stands for
// the study's own computer, while StudyKeySection::keyHome() is the keyring of the device. Keys
// pass between them only as exported text or files.
class StudyKeyScreens : public ::testing::Test {
protected:
    GnupgTestHome study;
    test::TempDir files;

    void TearDown() override {
        // A test that stopped at a failed assertion can leave an alert open. It is closed here,
        // and the events that follow are run, so that the next test does not find it through
        // lastOpenAlert().
        for (AlertView* alert : AlertView::openAlerts())
            alert->dismissWithClickedButtonIndex(0);
        drainEvents();
        // The device's key home is not a GnupgTestHome member of this fixture, so the agent that
        // gpg may have started for it is stopped by hand.
        test::stopGnupgAgent(StudyKeySection::keyHome());
    }

    // The public half of a new key pair of the study, as a file.
    QString publicKeyFile(const std::string& fingerprint, const std::string& name = "study.asc") {
        // The file lands in the temporary folder of the test. A second call with the same name
        // overwrites the first file, so tests that need several keys at once pass a name for each.
        test::writeFile(files / name, study.exportPublic(fingerprint));
        return QString::fromStdString((files / name).string());
    }

    // Polls until the newest open alert has the title, then looks once more, because the result of
    // the wait is not used. After a timeout, or with another alert on top, the answer is nullptr,
    // which the callers assert on before they touch the alert.
    AlertView* waitForAlert(const QString& title) {
        waitUntil([&] {
            return AlertView::lastOpenAlert() && AlertView::lastOpenAlert()->title() == title;
        });
        AlertView* alert = AlertView::lastOpenAlert();
        return alert && alert->title() == title ? alert : nullptr;
    }

    // Clicks the real button and then waits until the alert is destroyed, which the QPointer shows
    // by turning null. Without the wait, a later waitForAlert for the same title could pick up the
    // old alert. A failed assertion in here ends only this helper, not the calling test.
    void dismiss(AlertView* alert, int button = 0) {
        QPointer<AlertView> guard(alert);
        QTest::mouseClick(alert->buttonWidget(button), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !guard; }));
    }
};

// --- The Settings dialog ---

TEST_F(StudyKeyScreens, TheSettingsDialogImportsShowsAndRemovesTheStudyKey) {
    const std::string fpr = study.makeKey("Example Study <study@example.org>");
    SettingsDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* label = dialog.findChild<QLabel*>("studyKeyLabel");
    auto* importButton = dialog.findChild<QPushButton*>("studyKeyImportButton");
    auto* removeButton = dialog.findChild<QPushButton*>("studyKeyRemoveButton");
    // findChild gives null for an object name that does not exist, so the three are checked before
    // the first use. Renaming one of these widgets ends the test here.
    ASSERT_TRUE(label && importButton && removeButton);
    EXPECT_EQ(label->text(), "No study key is set: mailed files are not encrypted.");
    EXPECT_FALSE(removeButton->isEnabled());

    QTest::mouseClick(importButton, Qt::LeftButton);
    QFileDialog* chooser = nullptr;
    // The chooser need not exist when the click returns, so each poll looks it up again by its
    // object name and also waits for it to be visible.
    ASSERT_TRUE(waitUntil([&] {
        chooser = dialog.findChild<QFileDialog*>("studyKeyFileDialog");
        return chooser && chooser->isVisible();
    }));
    chooser->selectFile(publicKeyFile(fpr));
    // QFileDialog declares accept() protected while QDialog has it public; the cast makes the call
    // possible, and being virtual it still runs the file dialog's version.
    static_cast<QDialog*>(chooser)->accept(); // as the Open button does
    // The import may finish after accept() has returned, so the label is polled, with 20 seconds
    // as the limit to leave gpg time on a slow machine.
    ASSERT_TRUE(waitUntil([&] { return label->text().contains("Fingerprint"); }, 20000));
    EXPECT_EQ(label->text(), "Example Study <study@example.org>\nFingerprint: " + display(fpr));
    EXPECT_TRUE(removeButton->isEnabled());
    EXPECT_TRUE(AlertView::openAlerts().isEmpty());
    // A fresh StudyKey on the same folder reads what was really stored, independent of what the
    // label claims.
    const auto installed = StudyKey(StudyKeySection::keyHome()).installed();
    ASSERT_TRUE(installed.ok()) << installed.error;
    EXPECT_EQ(installed.key->fingerprint, fpr);

    // The dialog opened again shows the key; removing asks first.
    SettingsDialog again;
    // This second dialog is never shown and nothing is waited for, so its label must be filled by
    // the time the constructor returns.
    auto* againLabel = again.findChild<QLabel*>("studyKeyLabel");
    EXPECT_EQ(againLabel->text(), label->text());
    QTest::mouseClick(again.findChild<QPushButton*>("studyKeyRemoveButton"), Qt::LeftButton);
    AlertView* confirm = waitForAlert("Remove the Study Key?");
    ASSERT_NE(confirm, nullptr);
    dismiss(confirm, 0); // Cancel keeps it
    // Cancelling must leave the keyring itself untouched, not just the label, hence the look at
    // the stored key.
    EXPECT_TRUE(StudyKey(StudyKeySection::keyHome()).hasKey());
    QTest::mouseClick(again.findChild<QPushButton*>("studyKeyRemoveButton"), Qt::LeftButton);
    confirm = waitForAlert("Remove the Study Key?");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->buttonTitles(), QStringList({"Cancel", "Remove"}));
    dismiss(confirm, 1);
    // There is no wait here beyond the one in dismiss: by the time the alert is gone, the key must
    // be removed and, as the next lines check, the label and the button brought up to date.
    EXPECT_FALSE(StudyKey(StudyKeySection::keyHome()).hasKey());
    EXPECT_EQ(againLabel->text(), "No study key is set: mailed files are not encrypted.");
    EXPECT_FALSE(again.findChild<QPushButton*>("studyKeyRemoveButton")->isEnabled());
}

TEST_F(StudyKeyScreens, AKeyThatCannotServeIsRefusedWithItsReason) {
    const std::string good = study.makeKey("Example Study <study@example.org>");
    // The key is made as of ten days ago with a life of one day, so by the real clock it ran out
    // about nine days ago. No test has to sleep for it.
    const std::string expired = study.makeKey("Expired <expired@example.org>", "future-default",
                                              "default", "1d", daysFromNow(-10));
    const std::string revoked = study.makeKey("Revoked <revoked@example.org>");
    study.revoke(revoked);
    // An ed25519 primary key made for signing alone has no encryption subkey: it is valid and
    // current, yet useless for mail.
    const std::string signOnly = study.makeKey("Sign Only <sign@example.org>", "ed25519", "sign");
    // This is the private half of the very key that gets installed below. It has to be refused for
    // what the file holds, although the key itself is a good one.
    test::writeFile(files / "secret.asc", study.exportSecret(good));
    test::writeFile(files / "notes.txt", "first_name,last_name\nZebulon,Quartermaine\n");

    SettingsDialog dialog;
    auto* section = dialog.findChild<StudyKeySection*>("studyKeySection");
    auto* label = dialog.findChild<QLabel*>("studyKeyLabel");
    ASSERT_TRUE(section && label);
    // A good key goes in first, so that each refusal below can be shown to leave it in place. The
    // section is called directly; the way through the file chooser is covered by the test above.
    section->importKeyFile(publicKeyFile(good));
    ASSERT_TRUE(waitUntil([&] { return label->text().contains("Fingerprint"); }, 20000));
    // Kept as the reference text: after each refusal the label must read exactly the same.
    const QString shown = label->text();

    // Each file is paired with the full text of its alert. The key files get names of their own
    // because they are all written before the loop reads the first one.
    const std::pair<QString, QString> cases[] = {
        {publicKeyFile(expired, "expired.asc"), "The key of Expired <expired@example.org> (" +
                                                    display(expired) +
                                                    ") has expired and cannot be used."},
        {publicKeyFile(revoked, "revoked.asc"), "The key of Revoked <revoked@example.org> (" +
                                                    display(revoked) +
                                                    ") has been revoked and cannot be used."},
        {publicKeyFile(signOnly, "sign.asc"),
         "The key of Sign Only <sign@example.org> (" + display(signOnly) +
             ") cannot encrypt: it has no usable encryption subkey."},
        {QString::fromStdString((files / "secret.asc").string()),
         "The file holds a private key. Give this device only the public half of the study key "
         "(gpg --armor --export)."},
        {QString::fromStdString((files / "notes.txt").string()),
         "The file holds no OpenPGP public key."},
    };
    // The alerts share one title, so each must be gone before the next file is tried; otherwise a
    // case could be checked against the alert of the case before it.
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(file.toStdString());
        section->importKeyFile(file);
        AlertView* alert = waitForAlert("Study Key Not Imported");
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->message(), message);
        dismiss(alert);
        // The key set before stays, and is shown as before.
        EXPECT_EQ(label->text(), shown);
        EXPECT_EQ(StudyKey(StudyKeySection::keyHome()).installed().key->fingerprint, good);
    }
}

// --- The mails of the main menu ---

// The distinctive name typed into a person of every survey: it must not be readable anywhere
// in a message or a draft.
constexpr const char* kFirst = "Zebulon";
// Together with the first name it stands in the CSV file as Zebulon,Quartermaine. One test below
// looks for that literal text, so a change of either constant has to be made there too.
constexpr const char* kLast = "Quartermaine";

// Members are initialised in the order they are declared, and several lean on those above them:
// store on dc, nav on menu, window on nav, counting on menu. Moving one up would make it use a
// member that is not set yet.
class StudyKeyMail : public StudyKeyScreens {
protected:
    test::SmtpTestServer server;
    DataController& dc = DataController::sharedDataController();
    Database& store = dc.database();
    MainMenuViewController* menu = new MainMenuViewController;
    NavigationController* nav = new NavigationController(menu);
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(nav);
    int refreshes = 0;
    // Connected while the fixture is being built, long before showMenu() shows the window, so no
    // load of the list goes uncounted.
    QMetaObject::Connection counting =
        QObject::connect(menu, &MainMenuViewController::surveysLoaded, [this] { ++refreshes; });
    std::string fingerprint;

    // Sets up both things that mailing needs: an account that points to the local test server, and
    // a study key in the device's keyring. Each test therefore starts with a key that can encrypt.
    void SetUp() override {
        ASSERT_TRUE(server.isRunning());
        MailAccount account;
        account.server = server.url();
        account.sender = "surveyor@example.org";
        account.recipients = {"office@example.org"};
        account.save();
        // Made ten days ago with a life of twenty days, the key is good for about ten more. The
        // early birth date matters to KeyGoneBad, which changes the key as of five days ago and
        // needs it to exist by then.
        fingerprint = study.makeKey("Example Study <study@example.org>", "future-default",
                                    "default", "20d", daysFromNow(-10));
        const auto imported =
            StudyKey(StudyKeySection::keyHome()).importKey(study.exportPublic(fingerprint));
        ASSERT_TRUE(imported.ok()) << imported.error;
    }

    // Stores an example survey and adds the person with the distinctive name, whether or not the
    // survey is completed. An unfinished survey that slipped into a mail would thus carry the name
    // as well.
    OrvoSurveyPtr addSurvey(const std::string& qdrid, bool completed) {
        auto survey = test::storeExampleSurvey(store, qdrid, completed);
        auto person = OrvoPerson::initWithSurveyID(survey->_id);
        person->first_name = kFirst;
        person->last_name = kLast;
        person->position = 2;
        EXPECT_TRUE(store.savePerson(*person));
        return survey;
    }

    // The surveyor and the question set are in place before the window shows. Tests store their
    // surveys before they call this, as it waits for one finished load of the list and not for
    // later ones.
    void showMenu() {
        auto surveyor = std::make_shared<OrvoSurveyor>();
        surveyor->username = "maria";
        dc.setSurveyor(surveyor);
        dc.setQuestionSetToUse(store.getLatestQuestionSetWithName("Example"));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(waitUntil([&] { return refreshes >= 1 && !ProgressOverlay::isShowing(); }));
    }

    SurveyListModel* model() const { return menu->findChild<SurveyListModel*>("surveyListModel"); }

    // The accessory is reached by its rectangle and not as a widget, so the click goes to the
    // viewport at the centre of that rectangle. The row is scrolled into view first because
    // visualRect() depends on the scroll position.
    void tapAccessory(int row) {
        auto* list = menu->findChild<QListView*>("tableView");
        const QModelIndex index = model()->index(row);
        list->scrollTo(index);
        const QRect button = SurveyTableViewCell::accessoryRect(list->visualRect(index));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
    }

    // Polls until the composer is visible and the progress overlay is gone, so that a click on its
    // bar is not swallowed. While nothing, or another kind of screen, is presented the cast gives
    // null, which callers assert on.
    MailComposer* waitForComposer() {
        MailComposer* composer = nullptr;
        waitUntil(
            [&] {
                composer = qobject_cast<MailComposer*>(menu->presentedViewController());
                return composer && composer->isVisible() && !ProgressOverlay::isShowing();
            },
            20000);
        return composer;
    }

    void tapComposer(MailComposer* composer, const char* name) {
        auto* button = composer->navigationBar()->findChild<QToolButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The expected clear text comes from the same function that writes the application's data
    // files, so decrypted attachments can be compared byte for byte.
    std::string csv(const OrvoSurvey& survey) const {
        return DataController::dataFileForSurvey(survey);
    }

    // The decrypted attachment, checked to be encrypted on the way.
    std::string decrypted(const test::SmtpTestServer::Attachment& attachment) const {
        EXPECT_EQ(attachment.contentType, kEncryptedMimeType);
        EXPECT_FALSE(attachment.data.contains(kFirst));
        // Decryption runs in the study's keyring, where the private half is. Success shows that
        // the file was encrypted to this key and not merely made unreadable.
        const auto plain = study.decrypt(attachment.data.toStdString());
        EXPECT_EQ(plain.status, 0) << plain.err;
        return plain.out;
    }

    // Builds the expected sentence in singular or plural from the one argument: "file is" ends in
    // "can read it", other words such as "files are" end in "can read them". The parameter hides
    // the fixture's folder of the same name.
    QString note(const char* files) const {
        return QString("The attached %1 encrypted to the study key of Example Study "
                       "<study@example.org> (fingerprint %2): only the holder of its private "
                       "key can read %3.")
            .arg(files, display(fingerprint), QString(files) == "file is" ? "it" : "them");
    }
};

TEST_F(StudyKeyMail, OneSurveyGoesOutAsSurveyCsvGpgThatOnlyTheStudyReads) {
    const OrvoSurveyPtr survey = addSurvey("S-04", true);
    // Proves that the clear file does hold the name. Without this, the checks below that the name
    // is absent would also pass for a file that never had it.
    ASSERT_NE(csv(*survey).find("Zebulon,Quartermaine"), std::string::npos);
    showMenu();
    tapAccessory(0);
    MailComposer* composer = waitForComposer();
    ASSERT_NE(composer, nullptr);
    ASSERT_EQ(composer->attachments().size(), 1);
    EXPECT_EQ(composer->attachments()[0].fileName, "survey.csv.gpg");
    // The date is taken from the survey as the list holds it, so the text does not depend on the
    // day of the run.
    EXPECT_EQ(composer->messageBody(),
              "The attached file contains survey data for Sam, taken on " +
                  QString::fromStdString(model()->surveyAt(0)->created_at.value_or("")) + ".\n\n" +
                  note("file is"));
    tapComposer(composer, "SendBarButton");
    // The server's messages are read only after this alert, which reports that the sending is
    // over.
    AlertView* sent = waitForAlert("Message Sent");
    ASSERT_NE(sent, nullptr);
    dismiss(sent);

    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1);
    const auto& m = messages[0];
    // A transfer encoding such as base64 could hide a name in the raw message, so the decoded body
    // is searched below, and decrypted() searches the decoded attachment.
    EXPECT_FALSE(m.raw.contains(kFirst));
    EXPECT_FALSE(m.raw.contains(kLast));
    EXPECT_TRUE(m.body.contains(note("file is"))) << m.body.toStdString();
    EXPECT_FALSE(m.body.contains(kFirst));
    ASSERT_EQ(m.attachments.size(), 1);
    EXPECT_EQ(m.attachments[0].fileName, "survey.csv.gpg");
    EXPECT_EQ(decrypted(m.attachments[0]), csv(*survey));
}

TEST_F(StudyKeyMail, MailAllAndItsDraftHoldOnlyEncryptedFiles) {
    addSurvey("S-1", true);
    // The unfinished one in the middle must be left out of the mail, which leaves two files of
    // three surveys.
    addSurvey("S-2", false);
    addSurvey("S-3", true);
    showMenu();
    std::vector<std::string> expected;
    // Collected in the order of the list, because attachment i is compared with entry i below. A
    // mail that held the right files in another order would fail.
    for (const auto& s : model()->surveys())
        if (s->completed)
            expected.push_back(csv(*s));
    ASSERT_EQ(expected.size(), 2u);

    QTest::mouseClick(menu->findChild<QPushButton*>("mailAllSurveysButton"), Qt::LeftButton);
    MailComposer* composer = waitForComposer();
    ASSERT_NE(composer, nullptr);
    EXPECT_TRUE(composer->messageBody().endsWith(note("files are")));
    tapComposer(composer, "SaveDraftBarButton");
    // The composer has to be gone before the folder is read; until then the draft may not be
    // written yet.
    ASSERT_TRUE(waitUntil([&] { return !menu->presentedViewController(); }));

    const QStringList drafts = QDir(MainMenuViewController::draftsFolder()).entryList({"*.eml"});
    ASSERT_EQ(drafts.size(), 1);
    const QString path = QDir(MainMenuViewController::draftsFolder()).filePath(drafts[0]);
    const std::string raw = test::readFile(path.toStdString());
    EXPECT_EQ(raw.find(kFirst), std::string::npos);
    EXPECT_EQ(raw.find(kLast), std::string::npos);
    const auto messages = test::SmtpTestServer::readMessages(path);
    ASSERT_EQ(messages.size(), 1);
    ASSERT_EQ(messages[0].attachments.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The file names count from one: index 0 is 1.csv.gpg and index 1 is 2.csv.gpg.
        EXPECT_EQ(messages[0].attachments[i].fileName, QString("%1.csv.gpg").arg(i + 1));
        EXPECT_EQ(decrypted(messages[0].attachments[i]), expected[std::size_t(i)]);
    }
    // Saving a draft must not send anything as well.
    EXPECT_TRUE(server.messages().isEmpty());
}

// The study's key, fine when imported, can no longer encrypt when the mail is made: neither
// mail is prepared, and nothing goes out in clear instead.
class KeyGoneBad : public StudyKeyMail, public ::testing::WithParamInterface<const char*> {};

// Spoils the key in the study's keyring, carries the change to the device, then tries both ways of
// mailing and looks for what must not be there: a composer, a message at the server, a draft file.
TEST_P(KeyGoneBad, NoMailIsPreparedAndNothingIsSent) {
    // Copied into a std::string so that the comparisons below look at the characters and not at
    // the addresses of two literals.
    const std::string what = GetParam();
    // For the expired case gpg runs as if it were five days ago and gives the key one more day, so
    // it ended about four days ago. At that moment the key, made ten days ago, was still valid and
    // could be changed.
    if (what == "expired")
        ASSERT_EQ(study
                      .gpg({"--faked-system-time", daysFromNow(-5), "--quick-set-expire",
                            fingerprint, "1d"})
                      .status,
                  0);
    else
        study.revoke(fingerprint);
    // The device's keyring learns of it.
    const auto updated = test::runProgram(
        {"gpg", "--homedir", StudyKeySection::keyHome().string(), "--batch", "--import"},
        study.exportPublic(fingerprint));
    // The change was made in the study's keyring alone, so the public half is imported again over
    // the old one. Plain gpg does it, since the import in Settings refuses an expired or revoked
    // key.
    ASSERT_EQ(updated.status, 0) << updated.err;

    addSurvey("S-04", true);
    showMenu();
    const QString expected =
        "The key of Example Study <study@example.org> (" + display(fingerprint) + ") " +
        (what == "expired" ? "has expired" : "has been revoked") +
        " and cannot be used. No mail was prepared, so nothing was sent. Please import the "
        "study's current key in Settings.";
    // The first round uses the button of the single row, the second the button for all surveys.
    // Both must stop with the same text.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        if (attempt == 0)
            tapAccessory(0);
        else
            QTest::mouseClick(menu->findChild<QPushButton*>("mailAllSurveysButton"),
                              Qt::LeftButton);
        AlertView* alert = waitForAlert("Unable to Encrypt Mail");
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->message(), expected);
        dismiss(alert);
        // Pending events are run before the look at the presented screen, so a composer that would
        // open only after the alert is caught too.
        drainEvents();
        EXPECT_EQ(menu->presentedViewController(), nullptr);
    }
    EXPECT_TRUE(server.messages().isEmpty());
    EXPECT_TRUE(QDir(MainMenuViewController::draftsFolder()).entryList({"*.eml"}).isEmpty());

    // The Settings dialog says so too.
    SettingsDialog dialog;
    // This dialog is built after the key went bad, so its label must come from a fresh look at the
    // keyring.
    EXPECT_TRUE(dialog.findChild<QLabel*>("studyKeyLabel")
                    ->text()
                    .contains("No mail can be sent until a usable study key is imported."));
}

// The test compares with "expired" only; a new value added here would take the revoking branch
// unless the test is extended.
INSTANTIATE_TEST_SUITE_P(ExpiredAndRevoked, KeyGoneBad, ::testing::Values("expired", "revoked"));

} // namespace
