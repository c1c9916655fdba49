// The quillbay executable: the application loop with the AppDelegate.
#include "controller/DataController.h"
#include "support/Log.h"
#include "ui/platform/Localization.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationController.h"
#include "ui/questionsets/LoginViewController.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/DatabaseStartCheck.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QStandardPaths>
#include <QWidget>

#include <spdlog/sinks/stdout_color_sinks.h>

#include <chrono>
#include <cstdio>

namespace {

// For the start-up benchmark: once the window's first paint pass has been flushed (an event of
// high priority posted during the pass runs right after it, before anything queued earlier),
// prints "shown <steady clock nanoseconds>" when the login is the visible screen and ends the
// application (status 1 when the login was not shown).
class ExitWhenLoginShown : public QObject {
public:
    explicit ExitWhenLoginShown(quillbay::AppDelegate& delegate)
        : QObject(delegate.window()), delegate_(delegate) {}

    bool event(QEvent* event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        auto* nav = delegate_.navigationController();
        const bool shown =
            nav && qobject_cast<quillbay::LoginViewController*>(nav->visibleViewController());
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        if (shown)
            std::printf("shown %lld\n",
                        static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        std::fflush(stdout);
        QCoreApplication::exit(shown ? 0 : 1);
        return true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && !posted_ && widget &&
            widget->window() == delegate_.window()) {
            posted_ = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    quillbay::AppDelegate& delegate_;
    bool posted_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillbay"));
    QApplication::setApplicationName(QStringLiteral("Quillbay"));

    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    sink->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
    quillbay::addLogSink(sink);

    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dataFolder.isEmpty() || !QDir().mkpath(dataFolder)) {
        std::fprintf(stderr, "quillbay: cannot create the data folder %s\n",
                     qPrintable(dataFolder));
        return 1;
    }
    quillbay::DataController::setDataFolder(dataFolder.toStdString());
    quillbay::installTranslations();
    // Before the shared store first opens info.db: a damaged file is never opened, nor
    // replaced without the surveyor's consent.
    if (quillbay::checkDatabaseAtStart(quillbay::DataController::dataFolder()) ==
        quillbay::DatabaseStartDecision::Quit)
        return 1;

    quillbay::AppDelegate::initialize();
    quillbay::AppDelegate delegate;
    delegate.didFinishLaunching();
    // The whole file is checked in the background; damage found there gets the same choice.
    quillbay::startWholeDatabaseCheck(delegate);
    if (qEnvironmentVariableIsSet("QUILLBAY_EXIT_WHEN_LOGIN_SHOWN"))
        app.installEventFilter(new ExitWhenLoginShown(delegate));
    return app.exec();
}
