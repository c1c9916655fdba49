#pragma once

#include "store/DatabaseHealth.h"

#include <QObject>

#include <atomic>
#include <filesystem>

class QThread;

namespace quillbay {

// What start-up does after looking at info.db, before the shared store is first made.
enum class DatabaseStartDecision {
    Start, // healthy, missing, or a damaged file moved aside with the surveyor's consent
    Quit,  // the surveyor declined, or the file cannot be used now; nothing was touched
};

class AppDelegate;

// Checks dataFolder/info.db before anything opens it: its header, its schema and the tables
// read before the login shows, a cost that does not grow with the surveys stored (the whole
// file is checked afterwards by WholeDatabaseCheck). A healthy or missing file starts at
// once. A damaged one (not a database, truncated, failing its integrity check) is shown to the
// surveyor with its path: only when they agree is it moved aside, kept whole under a
// timestamped name beside it, so that the store starts a fresh file; when they decline
// nothing is touched. A file that cannot be checked (locked by another process, an I/O error)
// is reported and never moved: the surveyor may try again or quit. The alerts are modal; this
// waits for each answer in a local event loop, so it runs before the main window exists.
DatabaseStartDecision checkDatabaseAtStart(const std::filesystem::path& dataFolder);

// The whole of dataFolder/info.db checked (quick_check over every page) once the application
// runs, on a thread with a connection of its own, so the start never waits for it. Damage it
// finds is shown as at start ("Damaged Database"): declining touches nothing and finishes with
// Quit; agreeing moves the file aside whole, makes a fresh database in its place and finishes
// with FreshDatabase. The alerts do not block the event loop.
class WholeDatabaseCheck : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Healthy,       // healthy or missing: nothing to do
        NotChecked,    // could not be read in full now (locked, an I/O error): logged
        FreshDatabase, // the damaged file was moved aside and a fresh one made
        Quit,          // the surveyor declined, or the file could not be moved
    };

    explicit WholeDatabaseCheck(std::filesystem::path dataFolder, QObject* parent = nullptr);
    // Stops a check still running and waits for its thread.
    ~WholeDatabaseCheck() override;

    void start();

signals:
    void finished(quillbay::WholeDatabaseCheck::Outcome outcome);

private:
    void checked();
    void damaged();

    std::filesystem::path file_;
    DatabaseFileCheck result_;
    std::atomic<bool> cancel_{false};
    QThread* thread_ = nullptr;
};

// Starts the whole check for the running application once its store is made: Quit ends the
// application with status 1, FreshDatabase starts it over on the fresh file.
void startWholeDatabaseCheck(AppDelegate& delegate);

} // namespace quillbay
