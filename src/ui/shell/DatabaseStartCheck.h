#pragma once

#include <filesystem>

namespace quillbay {

// What start-up does after looking at info.db, before the shared store is first made.
enum class DatabaseStartDecision {
    Start, // healthy, missing, or a damaged file moved aside with the surveyor's consent
    Quit,  // the surveyor declined, or the file cannot be used now; nothing was touched
};

// Checks dataFolder/info.db before anything opens it. A healthy or missing file starts at
// once. A damaged one (not a database, truncated, failing its integrity check) is shown to the
// surveyor with its path: only when they agree is it moved aside, kept whole under a
// timestamped name beside it, so that the store starts a fresh file; when they decline
// nothing is touched. A file that cannot be checked (locked by another process, an I/O error)
// is reported and never moved: the surveyor may try again or quit. The alerts are modal; this
// waits for each answer in a local event loop, so it runs before the main window exists.
DatabaseStartDecision checkDatabaseAtStart(const std::filesystem::path& dataFolder);

} // namespace quillbay
