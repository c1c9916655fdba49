#include "ui/shell/AppDelegate.h"

#include "controller/DataController.h"
#include "support/Paths.h"
#include "ui/answering/SurveyViewController.h"
#include "ui/nodes/SurveyScreen.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/UserDefaults.h"
#include "ui/shell/CrashLog.h"
#include "ui/shell/MainMenuViewController.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QSessionManager>
#include <QShortcut>
#include <QUrl>

namespace quillbay {

QString AppDelegate::defaultQuestionSetUrl() {
    const auto sample = resourceDir() / "questionsets" / "sample-wave.txt";
    return QUrl::fromLocalFile(QString::fromStdString(sample.string())).toString();
}

void AppDelegate::initialize() {
    UserDefaults::standardUserDefaults().registerDefaults(
        {{QString::fromLatin1(kQuestionSetUrlKey), defaultQuestionSetUrl()}});
}

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() = default;

bool AppDelegate::didFinishLaunching() {
    CrashLog::install(DataController::dataFolder() / CrashLog::kFileName);
    // The last node entry step opens the survey screen.
    surveyScreenFactory() = [] { return new SurveyViewController; };
    // The session manager may end the application without closing the window: the editing
    // in progress is stored when it asks.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        if (window_)
            window_->commitPendingInput();
    });
    // An event loop ended without the window's close (QCoreApplication::exit): the screens
    // still stand here. A closed window has committed already.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (window_ && window_->isVisible())
            window_->commitPendingInput();
    });
    buildWindow();
    return true;
}

void AppDelegate::quit() {
    if (window_)
        window_->close();
    // Also when alerts or dialogs are still open, which would keep the application running.
    QCoreApplication::quit();
}

void AppDelegate::startOnFreshDatabase() {
    DataController& dc = DataController::sharedDataController();
    dc.reset();
    dc.setQuestionSetToUse(nullptr);
    for (AlertView* alert : AlertView::openAlerts())
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
    // The screens go with their window, after this turn of the event loop.
    if (MainWindow* old = window_.release()) {
        old->hide();
        old->deleteLater();
    }
    buildWindow();
}

void AppDelegate::buildWindow() {
    mainMenu_ = new MainMenuViewController;
    navigationController_ = new NavigationController(mainMenu_);
    window_ = std::make_unique<MainWindow>(navigationController_);
    window_->restoreWindowState();
    // Ctrl+Q from any of the application's windows (alerts and dialogs too).
    auto* quitShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window_.get());
    quitShortcut->setObjectName(QStringLiteral("quitShortcut"));
    quitShortcut->setContext(Qt::ApplicationShortcut);
    connect(quitShortcut, &QShortcut::activated, this, &AppDelegate::quit);
    window_->show();
    window_->activateWindow();
}

} // namespace quillbay
