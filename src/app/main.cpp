// The quillbay executable: the application loop with the AppDelegate.
#include "controller/DataController.h"
#include "support/Log.h"
#include "support/PrivateFiles.h"
#include "support/Version.h"
#include "ui/platform/Localization.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationController.h"
#include "ui/questionsets/LoginViewController.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/DatabaseStartCheck.h"
#include "ui/shell/InstanceCheck.h"
#include "ui/shell/TerminationSignals.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QStandardPaths>
#include <QWidget>

#include <spdlog/sinks/stdout_color_sinks.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr const char* kHelp =
    "usage: quillbay [--help] [--version] [Qt options such as -platform NAME]\n"
    "\n"
    "Quillbay runs field interviews for egocentric social-network surveys: pick a question\n"
    "set, log in with its password, enter the people a subject names and answer one\n"
    "question per prompt and per person.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Shows this help and exits.\n"
    "  -v, --version  Shows the version and exits.\n"
    "\n"
    "Files:\n"
    "  ${XDG_DATA_HOME:-~/.local/share}/Quillbay/Quillbay/   the data folder: info.db, the log\n"
    "                                                  quillbay.log, drafts/ and crash.log\n"
    "  ${XDG_CONFIG_HOME:-~/.config}/Quillbay/Quillbay.conf  the settings\n"
    "\n"
    "quillbay-admin lists and exports the data of this device; see quillbay-admin(1).\n";

// --help and --version answer before anything else happens: no window, no data folder.
// Answers the exit code when one of them was given.
std::optional<int> answerInformationOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("quillbay %s\n", quillbay::kVersion);
            return 0;
        }
    }
    return std::nullopt;
}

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
    if (const auto code = answerInformationOptions(argc, argv))
        return *code;
    // Everything the application writes (info.db, its journal, drafts, logs, crash.log) is
    // private to the user.
    quillbay::privatefiles::createPrivately();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillbay"));
    QApplication::setApplicationName(QStringLiteral("Quillbay"));
    QApplication::setApplicationVersion(QString::fromLatin1(quillbay::kVersion));

    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    sink->set_pattern(quillbay::kLogLinePattern);
    quillbay::addLogSink(sink);

    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dataFolder.isEmpty() || !QDir().mkpath(dataFolder)) {
        std::fprintf(stderr, "quillbay: cannot create the data folder %s\n",
                     qPrintable(dataFolder));
        return 1;
    }
    quillbay::DataController::setDataFolder(dataFolder.toStdString());
    // One copy of the application per data folder, for the whole of its run.
    const auto folderLock = quillbay::claimDataFolder(quillbay::DataController::dataFolder());
    if (!folderLock)
        return 1;
    // Data written by earlier versions with open permissions becomes private too.
    quillbay::privatefiles::tighten(quillbay::DataController::dataFolder());
    std::string logError;
    if (!quillbay::startLogFile(quillbay::DataController::dataFolder(), &logError))
        quillbay::log().warn("No log file in {}: {}", dataFolder.toStdString(), logError);
    quillbay::installInterfaceTranslations();
    // Before the shared store first opens info.db: a damaged file is never opened, nor
    // replaced without the surveyor's consent.
    if (quillbay::checkDatabaseAtStart(quillbay::DataController::dataFolder()) ==
        quillbay::DatabaseStartDecision::Quit)
        return 1;

    quillbay::AppDelegate::initialize();
    quillbay::AppDelegate delegate;
    delegate.didFinishLaunching();
    // SIGTERM, SIGINT and SIGHUP quit as Ctrl+Q does: the editing in progress is stored.
    quillbay::quitOnTerminationSignals(&delegate, [&delegate] { delegate.quit(); });
    // The whole file is checked in the background; damage found there gets the same choice.
    quillbay::startWholeDatabaseCheck(delegate);
    if (qEnvironmentVariableIsSet("QUILLBAY_EXIT_WHEN_LOGIN_SHOWN"))
        app.installEventFilter(new ExitWhenLoginShown(delegate));
    return app.exec();
}
