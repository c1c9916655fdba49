#pragma once

#include <filesystem>
#include <string>

namespace quillbay::privatefiles {

// Files and folders that this process creates from now on are private to the user (0600 and
// 0700): interview data never becomes readable by other local users, whichever code writes it
// (SQLite's journals, drafts, exports, logs).
void createPrivately();

// Takes group and other access off the folder and everything in it (never following a link),
// so data written by an earlier version with open permissions is private again. Gives how many
// entries were changed; entries that cannot be changed are logged.
int tighten(const std::filesystem::path& folder);

// Holds an exclusive lock on folder/name for the life of the object (and so, when kept, of the
// process): a second process taking it on the same folder is refused.
class FolderLock {
public:
    static constexpr const char* kFileName = "quillbay.lock";

    explicit FolderLock(const std::filesystem::path& folder, const char* name = kFileName);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // Another process holds it (rather than the file being unusable).
    bool heldElsewhere() const { return elsewhere_; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    bool elsewhere_ = false;
    std::string error_;
};

} // namespace quillbay::privatefiles
