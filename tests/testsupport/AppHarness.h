#pragma once

// The running application for GUI tests: the AppDelegate's window with the main menu and the
// login over it, and small steps through the login (a page object).
#include "controller/DataController.h"
#include "questionsets/QuestionSetFile.h"
#include "questionsets/QuestionSetInstaller.h"
#include "support/Paths.h"
#include "testsupport/GuiTestSupport.h"
#include "testsupport/TestSupport.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/BarButtonItem.h"
#include "ui/platform/Downloader.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationBar.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/NavigationItem.h"
#include "ui/platform/UserDefaults.h"
#include "ui/questionsets/LoginViewController.h"
#include "ui/questionsets/QuestionSetUpdateCheck.h"

#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainMenuViewController.h"
#include <QCoreApplication>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace quillbay::test {

// The bundled sample set's password: line 2 of the file.
inline QString samplePassword() {
    std::ifstream in(resourceDir() / "questionsets" / "sample-wave.txt");
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    return QString::fromStdString(line).trimmed();
}

// The file:// address of a fixture file.
inline QString fixtureUrl(const std::string& name) {
    return QUrl::fromLocalFile(QString::fromStdString(fixture(name).string())).toString();
}

// Installs a fixture file into the shared store, as "YES" would.
inline void installFixture(const std::string& name) {
    const QuestionSetLines lines = QuestionSetFile::readFile(fixture(name));
    ASSERT_TRUE(lines) << name;
    ASSERT_TRUE(QuestionSetInstaller(DataController::sharedDataController().database())
                    .install(lines.lines)
                    .installed());
}

inline QStringList pickerTitles(const LoginViewController* login) {
    QStringList titles;
    for (int i = 0; i < login->findChild<QListWidget*>("pickerQuestionSets")->count(); ++i)
        titles << login->findChild<QListWidget*>("pickerQuestionSets")->item(i)->text();
    return titles;
}

inline void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

inline void typeInto(QLineEdit* field, const QString& text) {
    field->clear();
    QTest::keyClicks(field, text);
}

// Waits for an open alert and answers it (by its button's widget, as a tap would).
inline AlertView* waitForAlert(int timeoutMilliseconds = 5000) {
    waitUntil([] { return AlertView::lastOpenAlert() != nullptr; }, timeoutMilliseconds);
    return AlertView::lastOpenAlert();
}

inline void answerAlert(AlertView* alert, const QString& buttonTitle) {
    ASSERT_NE(alert, nullptr);
    const int index = int(alert->buttonTitles().indexOf(buttonTitle));
    ASSERT_GE(index, 0) << buttonTitle.toStdString();
    click(alert->buttonWidget(index));
    // "YES" to an offer installs on a worker thread: wait until it has ended.
    ASSERT_TRUE(waitUntil(
        [] {
            for (auto* check :
                 QCoreApplication::instance()->findChildren<QuestionSetUpdateCheck*>())
                if (check->isInstalling())
                    return false;
            return true;
        },
        60000));
}

struct RunningApp {
    AppDelegate delegate;
    int menuRefreshes = 0; // how many times the main menu loaded its list

    // Launches with that question-set address stored (a null address keeps the default).
    explicit RunningApp(const QString& questionSetUrl = QString()) {
        AppDelegate::initialize();
        if (!questionSetUrl.isNull())
            UserDefaults::standardUserDefaults().setString(
                QString::fromLatin1(AppDelegate::kQuestionSetUrlKey), questionSetUrl);
        delegate.didFinishLaunching();
        QObject::connect(menu(), &MainMenuViewController::surveysLoaded,
                         [this] { ++menuRefreshes; });
    }
    ~RunningApp() {
        for (AlertView* alert : AlertView::openAlerts())
            alert->dismissWithClickedButtonIndex(-1);
        // An update check outlives its login screen by design; one still running would finish
        // in a later test of the same process, on that test's store.
        qDeleteAll(QCoreApplication::instance()->findChildren<QuestionSetUpdateCheck*>(
            Qt::FindDirectChildrenOnly));
        Downloader::clearConnectionCache();
    }

    MainMenuViewController* menu() const { return delegate.mainMenu(); }
    // The main menu's greeting.
    QString greeting() const { return menu()->findChild<QLabel*>("userNameLabel")->text(); }
    // The login screen on top, or nullptr.
    LoginViewController* login() const {
        return qobject_cast<LoginViewController*>(
            delegate.navigationController()->visibleViewController());
    }
    ViewController* visible() const {
        return delegate.navigationController()->visibleViewController();
    }

    // Waits until the login's update check has offered something or ended; answers the alert
    // it opened, if any.
    AlertView* waitForUpdateCheck(LoginViewController* screen) const {
        waitUntil([screen] {
            return AlertView::lastOpenAlert() != nullptr || !screen->isCheckingForUpdates();
        });
        return AlertView::lastOpenAlert();
    }

    // Picks the row, types the two texts and taps "Log In".
    void logIn(int row, const QString& username, const QString& password) const {
        LoginViewController* screen = login();
        ASSERT_NE(screen, nullptr);
        screen->findChild<QListWidget*>("pickerQuestionSets")->setCurrentRow(row);
        typeInto(screen->findChild<QLineEdit*>("usernameTextField"), username);
        typeInto(screen->findChild<QLineEdit*>("passwordTextField"), password);
        click(screen->findChild<QPushButton*>("loginButton"));
    }

    // Taps the main menu's "Log Out".
    void logOut() const {
        click(menu()->navigationController()->navigationBar()->widgetForItem(
            menu()->navigationItem()->leftBarButtonItem()));
    }
};

} // namespace quillbay::test
