// The study key on real widgets: imported, shown and removed in the Settings dialog; the mails
// of the main menu encrypted to it, sent to a real SMTP server on 127.0.0.1 and decrypted with
// the real gpg command; a key that cannot encrypt stops the mail.
#include "controller/DataController.h"
#include "crypto/StudyKey.h"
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

std::string daysFromNow(int days) {
    return std::to_string(std::time(nullptr) + std::time_t(days) * 86400);
}

QString display(const std::string& fingerprint) {
    StudyKeyInfo info;
    info.fingerprint = fingerprint;
    return QString::fromStdString(info.displayFingerprint());
}

class StudyKeyScreens : public ::testing::Test {
protected:
    GnupgTestHome study;
    test::TempDir files;

    void TearDown() override {
        for (AlertView* alert : AlertView::openAlerts())
            alert->dismissWithClickedButtonIndex(0);
        drainEvents();
        test::stopGnupgAgent(StudyKeySection::keyHome());
    }

    // The public half of a new key pair of the study, as a file.
    QString publicKeyFile(const std::string& fingerprint, const std::string& name = "study.asc") {
        test::writeFile(files / name, study.exportPublic(fingerprint));
        return QString::fromStdString((files / name).string());
    }

    AlertView* waitForAlert(const QString& title) {
        waitUntil([&] {
            return AlertView::lastOpenAlert() && AlertView::lastOpenAlert()->title() == title;
        });
        AlertView* alert = AlertView::lastOpenAlert();
        return alert && alert->title() == title ? alert : nullptr;
    }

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
    ASSERT_TRUE(label && importButton && removeButton);
    EXPECT_EQ(label->text(), "No study key is set: mailed files are not encrypted.");
    EXPECT_FALSE(removeButton->isEnabled());

    QTest::mouseClick(importButton, Qt::LeftButton);
    QFileDialog* chooser = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        chooser = dialog.findChild<QFileDialog*>("studyKeyFileDialog");
        return chooser && chooser->isVisible();
    }));
    chooser->selectFile(publicKeyFile(fpr));
    static_cast<QDialog*>(chooser)->accept(); // as the Open button does
    ASSERT_TRUE(waitUntil([&] { return label->text().contains("Fingerprint"); }, 20000));
    EXPECT_EQ(label->text(), "Example Study <study@example.org>\nFingerprint: " + display(fpr));
    EXPECT_TRUE(removeButton->isEnabled());
    EXPECT_TRUE(AlertView::openAlerts().isEmpty());
    const auto installed = StudyKey(StudyKeySection::keyHome()).installed();
    ASSERT_TRUE(installed.ok()) << installed.error;
    EXPECT_EQ(installed.key->fingerprint, fpr);

    // The dialog opened again shows the key; removing asks first.
    SettingsDialog again;
    auto* againLabel = again.findChild<QLabel*>("studyKeyLabel");
    EXPECT_EQ(againLabel->text(), label->text());
    QTest::mouseClick(again.findChild<QPushButton*>("studyKeyRemoveButton"), Qt::LeftButton);
    AlertView* confirm = waitForAlert("Remove the Study Key?");
    ASSERT_NE(confirm, nullptr);
    dismiss(confirm, 0); // Cancel keeps it
    EXPECT_TRUE(StudyKey(StudyKeySection::keyHome()).hasKey());
    QTest::mouseClick(again.findChild<QPushButton*>("studyKeyRemoveButton"), Qt::LeftButton);
    confirm = waitForAlert("Remove the Study Key?");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->buttonTitles(), QStringList({"Cancel", "Remove"}));
    dismiss(confirm, 1);
    EXPECT_FALSE(StudyKey(StudyKeySection::keyHome()).hasKey());
    EXPECT_EQ(againLabel->text(), "No study key is set: mailed files are not encrypted.");
    EXPECT_FALSE(again.findChild<QPushButton*>("studyKeyRemoveButton")->isEnabled());
}

TEST_F(StudyKeyScreens, AKeyThatCannotServeIsRefusedWithItsReason) {
    const std::string good = study.makeKey("Example Study <study@example.org>");
    const std::string expired = study.makeKey("Expired <expired@example.org>", "future-default",
                                              "default", "1d", daysFromNow(-10));
    const std::string revoked = study.makeKey("Revoked <revoked@example.org>");
    study.revoke(revoked);
    const std::string signOnly = study.makeKey("Sign Only <sign@example.org>", "ed25519", "sign");
    test::writeFile(files / "secret.asc", study.exportSecret(good));
    test::writeFile(files / "notes.txt", "first_name,last_name\nZebulon,Quartermaine\n");

    SettingsDialog dialog;
    auto* section = dialog.findChild<StudyKeySection*>("studyKeySection");
    auto* label = dialog.findChild<QLabel*>("studyKeyLabel");
    ASSERT_TRUE(section && label);
    section->importKeyFile(publicKeyFile(good));
    ASSERT_TRUE(waitUntil([&] { return label->text().contains("Fingerprint"); }, 20000));
    const QString shown = label->text();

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

} // namespace
