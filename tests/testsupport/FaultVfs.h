#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace quillbay::test {

// What the fault-injecting VFS makes fail.
enum class Fault {
    None,
    WriteError, // xWrite gives SQLITE_IOERR_WRITE
    SyncError,  // xSync gives SQLITE_IOERR_FSYNC
    DiskFull,   // an xWrite that would grow a file gives SQLITE_FULL
    ReadError,  // xRead gives SQLITE_IOERR_READ
    ReadOnly,   // the database file opens read-only, as the default VFS does on EACCES
};

const char* faultName(Fault fault);

struct FaultPlan {
    Fault fault = Fault::None;
    int after = 0;          // matching calls that succeed before the first failure
    bool persistent = true; // every later matching call fails too; false: only one fails
};

// A shim over SQLite's default VFS, registered under its own name (never as the default), in
// the way SQLite tests its own I/O error paths. A store selects it through
// Connection::Options::vfs; the plan applies to every file opened through it until cleared.
class FaultVfs {
public:
    static const char* name(); // registers the shim on first use
    static void set(FaultPlan plan);
    static void clear();
    static int injected(); // faults injected since the last set() or clear()
};

// Sets a plan for the scope.
class ScopedFault {
public:
    explicit ScopedFault(FaultPlan plan) { FaultVfs::set(plan); }
    ~ScopedFault() { FaultVfs::clear(); }
    ScopedFault(const ScopedFault&) = delete;
    ScopedFault& operator=(const ScopedFault&) = delete;
};

// Another process holding an exclusive lock on a database file (BEGIN EXCLUSIVE through the
// default VFS) until release(), or until holdFor has passed when it is given.
class ExclusiveLockHolder {
public:
    explicit ExclusiveLockHolder(const std::filesystem::path& database,
                                 std::chrono::milliseconds holdFor = std::chrono::milliseconds(0));
    ~ExclusiveLockHolder();
    ExclusiveLockHolder(const ExclusiveLockHolder&) = delete;
    ExclusiveLockHolder& operator=(const ExclusiveLockHolder&) = delete;

    bool holding() const { return holding_; } // the lock was taken
    void release();                           // ends the transaction and waits for the process

private:
    pid_t pid_ = -1;
    int releaseFd_ = -1;
    bool holding_ = false;
};

} // namespace quillbay::test
