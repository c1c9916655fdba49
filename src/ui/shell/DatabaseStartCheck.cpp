/*
 * Decides whether the application can run on info.db, in two stages. checkDatabaseAtStart examines
 * the start tables and waits on modal alerts until it has a decision, repeating only while the
 * file is unavailable and the surveyor asks to try again. Later startWholeDatabaseCheck makes the
 * store, waits for the window's first paint and has WholeDatabaseCheck read the complete file on a
 * low-priority thread, whose result comes back through the event loop as a finished signal. Both
 * stages share their texts and move a damaged file aside only after the surveyor has agreed.
 */
#include "ui/shell/DatabaseStartCheck.h"

#include "controller/DataController.h"
#include "store/Database.h"
#include "store/DatabaseHealth.h"
#include "support/Log.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/MainWindow.h"
#include "ui/shell/AppDelegate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace quillbay {
namespace {

// For messages only: the file operations work on the path itself, not on this text.
QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Shows an alert and waits for it to be answered; gives the index of the button pressed.
int ask(const QString& title, const QString& message, const QString& cancel,
        const QStringList& others = {}) {
    // The local loop makes the asynchronous alert look like a plain call: didDismiss stores the
    // index and ends the loop. The lambda refers to locals, which is sound because exec() keeps
    // this frame alive until then.
    QEventLoop loop;
    // Stays -1 if the loop ends without an answer. Callers compare with the one index that means
    // consent, so -1 counts as a refusal.
    int answer = -1;
    auto* alert = new AlertView(title, message, cancel, others);
    QObject::connect(alert, &AlertView::didDismiss, &loop, [&](int index) {
        answer = index;
        loop.quit();
    });
    alert->show();
    loop.exec();
    return answer;
}

// The texts of the damaged-database choice, the same at start and after the whole check.
QString damagedTitle() {
    return QCoreApplication::translate("DatabaseStartCheck", "Damaged Database");
}
QString damagedMessage(const std::filesystem::path& file, const std::string& detail) {
    // Both values go into one arg() call, which fills the places in a single pass. With chained
    // calls, a folder named "a%2b" would have its own %2 replaced by the detail.
    return QCoreApplication::translate(
               "DatabaseStartCheck",
               "The survey database %1 is damaged and cannot be opened (%2).\n\n"
               "Quillbay can keep it unchanged under a new name beside it, so that its surveys "
               "can still be recovered, and start with a new, empty database. Otherwise Quillbay "
               "quits and leaves the file as it is.")
        .arg(pathText(file), QString::fromStdString(detail));
}
QString notMovedMessage(const std::filesystem::path& file) {
    return QCoreApplication::translate(
               "DatabaseStartCheck",
               "The damaged database %1 could not be moved aside, so Quillbay cannot start. "
               "Nothing was changed.")
        .arg(pathText(file));
}
QString keptMessage(const std::filesystem::path& kept) {
    return QCoreApplication::translate(
               "DatabaseStartCheck",
               "The damaged database was kept as %1. Quillbay now starts with a new, empty "
               "database.")
        .arg(pathText(kept));
}
// Index of the first entry in the list of other buttons, in the modal alert and the non-blocking
// one alike. Moving that button in either list means changing this value.
constexpr int kStartNewButton = 1;

void logDamage(const std::filesystem::path& file, const std::string& detail) {
    log().error("The database {} is damaged: {}", file.string(), detail);
}
void logDeclined(const std::filesystem::path& file) {
    log().info("Start-up ended by the surveyor; the damaged database {} is left as it is",
               file.string());
}

// Start is returned only after the move has succeeded, so the store that opens next finds no
// info.db and makes a new one. A refusal or a failed move both end in Quit.
DatabaseStartDecision damaged(const std::filesystem::path& file, const std::string& detail) {
    logDamage(file, detail);
    const int answer =
        ask(damagedTitle(), damagedMessage(file, detail),
            QCoreApplication::translate("DatabaseStartCheck", "Quit"),
            {QCoreApplication::translate("DatabaseStartCheck", "Start with a New Database")});
    if (answer != kStartNewButton) {
        logDeclined(file);
        return DatabaseStartDecision::Quit;
    }
    const auto kept = moveAsideDamagedDatabase(file);
    if (!kept) {
        ask(QCoreApplication::translate("DatabaseStartCheck", "Database Not Moved"),
            notMovedMessage(file), QCoreApplication::translate("DatabaseStartCheck", "Quit"));
        return DatabaseStartDecision::Quit;
    }
    // A notice with a single button, so its answer is not looked at.
    ask(QCoreApplication::translate("DatabaseStartCheck", "Damaged Database Kept"),
        keptMessage(*kept), QCoreApplication::translate("DatabaseStartCheck", "OK"));
    return DatabaseStartDecision::Start;
}

// A file this build must not use at all: said with its reason, and left exactly as it is.
DatabaseStartDecision refused(const std::filesystem::path& file, const DatabaseFileCheck& check) {
    log().error("The database {} is not used: {}", file.string(), check.detail);
    // Callers pass only Newer or NotAFile, so the else branch speaks for NotAFile alone. A further
    // state sent here would need a text of its own.
    if (check.state == DatabaseFileState::Newer)
        ask(QCoreApplication::translate("DatabaseStartCheck", "Newer Database"),
            QCoreApplication::translate(
                "DatabaseStartCheck",
                "This database was written by a newer version of Quillbay: %1\n\nThis "
                "version cannot use it. Quillbay quits and leaves the file as it is; start the "
                "newer version instead.")
                .arg(pathText(file)),
            QCoreApplication::translate("DatabaseStartCheck", "Quit"));
    else
        ask(QCoreApplication::translate("DatabaseStartCheck", "Database Not Usable"),
            QCoreApplication::translate(
                "DatabaseStartCheck",
                "The survey database %1 is %2, not a file Quillbay can use. Quillbay quits and "
                "leaves it as it is; put the database file itself in its place.")
                .arg(pathText(file), QString::fromStdString(check.detail)),
            QCoreApplication::translate("DatabaseStartCheck", "Quit"));
    return DatabaseStartDecision::Quit;
}

} // namespace

DatabaseStartDecision checkDatabaseAtStart(const std::filesystem::path& dataFolder) {
    const auto file = dataFolder / "info.db";
    // Each round checks the file afresh. The other states return from inside the switch; only
    // Unavailable breaks out of it and reaches the question below, where "Try Again" leads to the
    // next round.
    for (;;) {
        const DatabaseFileCheck check = checkDatabaseFile(file, DatabaseCheckScope::StartTables);
        switch (check.state) {
        case DatabaseFileState::Missing:
        case DatabaseFileState::Healthy:
            return DatabaseStartDecision::Start;
        case DatabaseFileState::Damaged:
            return damaged(file, check.detail);
        case DatabaseFileState::Newer:
        case DatabaseFileState::NotAFile:
            return refused(file, check);
        case DatabaseFileState::Unavailable:
            break;
        }
        log().error("The database {} cannot be opened now: {}", file.string(), check.detail);
        const int answer = ask(
            QCoreApplication::translate("DatabaseStartCheck", "Database Unavailable"),
            QCoreApplication::translate(
                "DatabaseStartCheck",
                "The survey database %1 cannot be opened now (%2). Another copy of Quillbay may "
                "be using it. Nothing was changed.")
                .arg(pathText(file), QString::fromStdString(check.detail)),
            QCoreApplication::translate("DatabaseStartCheck", "Quit"),
            {QCoreApplication::translate("DatabaseStartCheck", "Try Again")});
        // 1 is "Try Again", the first of the other buttons; every other value, the -1 of an
        // unanswered alert included, quits.
        if (answer != 1)
            return DatabaseStartDecision::Quit;
    }
}

WholeDatabaseCheck::WholeDatabaseCheck(std::filesystem::path dataFolder, QObject* parent)
    : QObject(parent), file_(std::move(dataFolder) / "info.db") {}

// The thread works on file_, result_ and cancel_, so it has to end before these members go.
// Setting cancel_ first lets the check stop early, which keeps the wait short. A check that was
// not started has no thread to wait for.
WholeDatabaseCheck::~WholeDatabaseCheck() {
    if (!thread_)
        return;
    cancel_ = true;
    thread_->wait();
    delete thread_;
}

void WholeDatabaseCheck::start() {
    // thread_ is not cleared after a run, so one object checks once and later calls do nothing.
    // The first paint and the fallback timer can therefore both lead here.
    if (thread_)
        return;
    // The thread writes result_ only; it is read once the thread has finished.
    thread_ = QThread::create(
        [this] { result_ = checkDatabaseFile(file_, DatabaseCheckScope::Whole, &cancel_); });
    // This object lives in the thread that made it, not in the new one, so the connection is
    // queued and checked() runs there, where alerts may be shown.
    connect(thread_, &QThread::finished, this, &WholeDatabaseCheck::checked);
    thread_->start(QThread::LowPriority);
}

void WholeDatabaseCheck::checked() {
    // Each path leads to one finished signal. Three of the outcomes are emitted here at once;
    // Damaged emits nothing yet, because damaged() has to wait for the surveyor's answers.
    switch (result_.state) {
    case DatabaseFileState::Missing:
    case DatabaseFileState::Healthy:
        emit finished(Outcome::Healthy);
        return;
    case DatabaseFileState::Newer:    // refused at start; replaced since
    case DatabaseFileState::NotAFile: // by another program: the store's operations report it
    case DatabaseFileState::Unavailable:
        log().warn("The database {} could not be checked in full: {}", file_.string(),
                   result_.detail);
        emit finished(Outcome::NotChecked);
        return;
    case DatabaseFileState::Damaged:
        damaged();
        return;
    }
}

// AlertView::show returns at once, so the steps that damaged() in the namespace above runs in
// sequence are nested callbacks here. Each chain of answers ends in a single call of finish.
void WholeDatabaseCheck::damaged() {
    logDamage(file_, result_.detail);
    // The alerts can outlast this object. The pointer then turns null and finish emits nothing;
    // the callbacks also carry their own copy of the path instead of reading file_.
    QPointer<WholeDatabaseCheck> self(this);
    const auto finish = [self](Outcome outcome) {
        if (self)
            emit self->finished(outcome);
    };
    AlertView::show(
        damagedTitle(), damagedMessage(file_, result_.detail),
        QCoreApplication::translate("DatabaseStartCheck", "Quit"),
        {QCoreApplication::translate("DatabaseStartCheck", "Start with a New Database")},
        [finish, file = file_](int answer) {
            if (answer != kStartNewButton) {
                logDeclined(file);
                finish(Outcome::Quit);
                return;
            }
            const auto kept = moveAsideDamagedDatabase(file);
            if (!kept) {
                AlertView::show(
                    QCoreApplication::translate("DatabaseStartCheck", "Database Not Moved"),
                    notMovedMessage(file),
                    QCoreApplication::translate("DatabaseStartCheck", "Quit"), {},
                    [finish](int) { finish(Outcome::Quit); });
                return;
            }
            // The fresh file at once, with its tables, before any store operation makes an
            // empty one.
            { Database fresh(file.parent_path(), DataController::storeOptions()); }
            // The braces above close the new database before this alert shows. FreshDatabase is
            // emitted only once the notice is answered, so whoever starts over on it finds the
            // file already in place.
            AlertView::show(
                QCoreApplication::translate("DatabaseStartCheck", "Damaged Database Kept"),
                keptMessage(*kept), QCoreApplication::translate("DatabaseStartCheck", "OK"), {},
                [finish](int) { finish(Outcome::FreshDatabase); });
        });
}

namespace {

// Starts the whole check after the first paint of a window's widgets.
class StartAfterFirstPaint : public QObject {
public:
    // As a child of the check it goes when the check goes, and Qt then drops the event filter with
    // it. The filter sits on the application because the paint events go to the window's child
    // widgets, not just to the window.
    StartAfterFirstPaint(QWidget* window, WholeDatabaseCheck* check)
        : QObject(check), window_(window), check_(check) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    // Reached from the timer posted at the first paint or from the fallback timer, whichever fires
    // first. The filter is removed at once, as it sees every event of the application; deleteLater
    // then also cancels the timer still pending.
    void startCheck() {
        QCoreApplication::instance()->removeEventFilter(this);
        check_->start();
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The cheap test of the type comes first, so the cast is made for paint events only.
        auto* widget = event->type() == QEvent::Paint ? qobject_cast<QWidget*>(watched) : nullptr;
        // Opening a window paints many widgets; posted_ lets the first of them post the timer and
        // the others pass.
        if (widget && widget->window() == window_ && !posted_) {
            posted_ = true;
            // The zero timer fires on a later turn of the event loop, so the check does not start
            // in the middle of this paint.
            QTimer::singleShot(0, this, &StartAfterFirstPaint::startCheck);
        }
        // The base class answers false, so the watched widget still gets its event.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    WholeDatabaseCheck* check_;
    bool posted_ = false;
};

} // namespace

void startWholeDatabaseCheck(AppDelegate& delegate) {
    // The shared store is made (and its schema brought up to date) first, so the check's reads
    // never hold up a write of the start.
    DataController::sharedDataController();
    // Owned by the delegate, so closing down destroys the check, which cancels and joins its
    // thread.
    auto* check = new WholeDatabaseCheck(DataController::dataFolder(), &delegate);
    // Healthy and NotChecked need no action: the application goes on with the store it has.
    QObject::connect(check, &WholeDatabaseCheck::finished, &delegate,
                     [&delegate](WholeDatabaseCheck::Outcome outcome) {
                         if (outcome == WholeDatabaseCheck::Outcome::Quit)
                             QCoreApplication::exit(1);
                         else if (outcome == WholeDatabaseCheck::Outcome::FreshDatabase)
                             delegate.startOnFreshDatabase();
                     });
    // Once the window has painted its first screen, so the start does not share the machine
    // with the check (or after a while, should nothing be painted).
    auto* starter = new StartAfterFirstPaint(delegate.window(), check);
    // With starter as context, this timer is dropped if the paint came first and starter is
    // already deleted.
    QTimer::singleShot(2000, starter, &StartAfterFirstPaint::startCheck);
}

} // namespace quillbay
