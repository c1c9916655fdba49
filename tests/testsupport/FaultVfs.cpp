/*
 * Sits between SQLite and its default VFS, passing file operations on and returning an SQLite
 * error code instead when the current plan calls for one. Registration fills the VFS table once;
 * xOpen then gives each opened file the shim's methods, and reads, writes and syncs ask trigger()
 * whether to fail. The plan and its two counters are shared by all files opened through the shim,
 * under one mutex. The lock holder is separate: it forks a process that locks a database through
 * the default VFS and talks to its parent over two pipes.
 */
#include "testsupport/FaultVfs.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace quillbay::test {
namespace {

constexpr const char* kName = "quillbay-fault";

// Guards the plan and both counters, as connections on several threads may pass through the shim
// at once. It is not recursive, so no function here may call another that locks it while holding
// it.
std::mutex planMutex;
FaultPlan plan;
int callCount = 0;     // matching calls seen under the current plan
int injectedCount = 0; // faults given under the current plan

// Counts one call of the planned kind; true when this one must fail.
bool trigger(Fault kind) {
    std::lock_guard<std::mutex> lock(planMutex);
    if (plan.fault != kind)
        return false;
    // With after = 2, the first two matching calls see 0 and 1 and succeed; the third sees 2 and
    // goes on to fail. The count keeps growing, so later calls get past this test too.
    if (callCount++ < plan.after)
        return false;
    // A plan that is not persistent fails once: that failure raises injectedCount to 1, and later
    // matching calls return here.
    if (!plan.persistent && injectedCount > 0)
        return false;
    ++injectedCount;
    return true;
}

// Looks at the planned kind without counting a call, for callers that must check more before a
// call counts as matching.
Fault currentFault() {
    std::lock_guard<std::mutex> lock(planMutex);
    return plan.fault;
}

// Used by the read-only fault, which does not go through trigger(); after and persistent therefore
// have no effect on it, but injected() still reports it.
void countInjected() {
    std::lock_guard<std::mutex> lock(planMutex);
    ++injectedCount;
}

// Set before the shim is registered and not changed afterwards, so the forwarding functions use it
// without a check.
sqlite3_vfs* realVfs = nullptr;

// The shim's file: its own header, then the real VFS's file object.
struct FaultFile {
    // Must stay the first member: SQLite only knows the sqlite3_file pointer, and the casts to
    // FaultFile need both to have the same address.
    sqlite3_file base;
    // Points just behind this header in the same block of memory, so it is not freed on its own.
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* f) {
    return reinterpret_cast<FaultFile*>(f)->real;
}

int xClose(sqlite3_file* f) {
    return real(f)->pMethods->xClose(real(f));
}

int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    if (trigger(Fault::ReadError))
        return SQLITE_IOERR_READ;
    return real(f)->pMethods->xRead(real(f), buf, amount, offset);
}

int xWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
    if (trigger(Fault::WriteError))
        return SQLITE_IOERR_WRITE;
    // Growth is checked before trigger(), so writes inside the file do not use up the plan's after
    // count. In a file of 4096 bytes, writing 4096 bytes at offset 0 ends at 4096 and passes; the
    // same write at offset 4096 ends at 8192 and counts.
    if (currentFault() == Fault::DiskFull) {
        sqlite3_int64 size = 0;
        if (real(f)->pMethods->xFileSize(real(f), &size) == SQLITE_OK && offset + amount > size &&
            trigger(Fault::DiskFull))
            return SQLITE_FULL;
    }
    return real(f)->pMethods->xWrite(real(f), buf, amount, offset);
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return real(f)->pMethods->xTruncate(real(f), size);
}

int xSync(sqlite3_file* f, int flags) {
    if (trigger(Fault::SyncError))
        return SQLITE_IOERR_FSYNC;
    return real(f)->pMethods->xSync(real(f), flags);
}

int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xLock(real(f), level);
}
int xUnlock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xUnlock(real(f), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f) {
    return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    auto* m = real(f)->pMethods;
    // The shared-memory methods exist from version 2 of the method table on. The shim claims
    // version 2 for every file, so it has to check the real file's version before using these
    // pointers.
    return m->iVersion >= 2 ? m->xShmMap(real(f), region, size, extend, out) : SQLITE_IOERR;
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    auto* m = real(f)->pMethods;
    return m->iVersion >= 2 ? m->xShmLock(real(f), offset, n, flags) : SQLITE_IOERR;
}
void xShmBarrier(sqlite3_file* f) {
    auto* m = real(f)->pMethods;
    if (m->iVersion >= 2)
        m->xShmBarrier(real(f));
}
int xShmUnmap(sqlite3_file* f, int deleteFlag) {
    auto* m = real(f)->pMethods;
    // A real file without shared memory has nothing to unmap, so this counts as success.
    return m->iVersion >= 2 ? m->xShmUnmap(real(f), deleteFlag) : SQLITE_OK;
}

// Version 2: without xFetch, so that SQLite never maps the file and every read passes xRead.
const sqlite3_io_methods faultMethods = {2,
                                         xClose,
                                         xRead,
                                         xWrite,
                                         xTruncate,
                                         xSync,
                                         xFileSize,
                                         xLock,
                                         xUnlock,
                                         xCheckReservedLock,
                                         xFileControl,
                                         xSectorSize,
                                         xDeviceCharacteristics,
                                         xShmMap,
                                         xShmLock,
                                         xShmBarrier,
                                         xShmUnmap,
                                         nullptr,
                                         nullptr};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* f = reinterpret_cast<FaultFile*>(file);
    // The real VFS builds its file object right behind the header, in the room that szOsFile adds
    // for it.
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    int openFlags = flags;
    if (currentFault() == Fault::ReadOnly && (flags & SQLITE_OPEN_READWRITE)) {
        // The default VFS meets EACCES on a read-write open by opening read-only; a file that
        // cannot be opened at all (a new journal, a database to create) cannot be opened.
        if (!(flags & SQLITE_OPEN_MAIN_DB)) {
            countInjected();
            // Null methods tell SQLite that there is no open file here and that xClose must not be
            // called.
            file->pMethods = nullptr;
            return SQLITE_CANTOPEN;
        }
        // Read-write and create are swapped for read-only while the other flags, such as the main
        // database mark, stay. Create has to go as well, because SQLite permits it only together
        // with read-write.
        openFlags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        countInjected();
    }
    int rc = realVfs->xOpen(realVfs, name, f->real, openFlags, outFlags);
    // SQLite calls xClose after a failed open too if the methods are set. Following the real
    // file's pointer closes exactly what the real VFS wants closed.
    file->pMethods = f->real->pMethods ? &faultMethods : nullptr;
    return rc;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    return realVfs->xDelete(realVfs, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return realVfs->xAccess(realVfs, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return realVfs->xFullPathname(realVfs, name, n, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) {
    return realVfs->xDlOpen(realVfs, name);
}
void xDlError(sqlite3_vfs*, int n, char* out) {
    realVfs->xDlError(realVfs, n, out);
}
void (*xDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return realVfs->xDlSym(realVfs, handle, symbol);
}
void xDlClose(sqlite3_vfs*, void* handle) {
    realVfs->xDlClose(realVfs, handle);
}
int xRandomness(sqlite3_vfs*, int n, char* out) {
    return realVfs->xRandomness(realVfs, n, out);
}
int xSleep(sqlite3_vfs*, int micros) {
    return realVfs->xSleep(realVfs, micros);
}
int xCurrentTime(sqlite3_vfs*, double* out) {
    return realVfs->xCurrentTime(realVfs, out);
}
int xGetLastError(sqlite3_vfs*, int n, char* out) {
    return realVfs->xGetLastError ? realVfs->xGetLastError(realVfs, n, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return realVfs->xCurrentTimeInt64(realVfs, out);
}

// SQLite keeps a pointer to this table after registration, so it needs static storage.
sqlite3_vfs faultVfs;

// If the setup throws, call_once does not count it as done and the next call tries again.
void registerOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        realVfs = sqlite3_vfs_find(nullptr);
        // Version 2 brought xCurrentTimeInt64, which the shim forwards without a check.
        if (!realVfs || realVfs->iVersion < 2)
            throw std::runtime_error("no default SQLite VFS");
        std::memset(&faultVfs, 0, sizeof faultVfs);
        faultVfs.iVersion = 2;
        // SQLite allocates this many bytes for each file. With a header of 16 bytes and a real
        // object of 120, it would be 136.
        faultVfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + realVfs->szOsFile;
        faultVfs.mxPathname = realVfs->mxPathname;
        faultVfs.zName = kName;
        faultVfs.xOpen = xOpen;
        faultVfs.xDelete = xDelete;
        faultVfs.xAccess = xAccess;
        faultVfs.xFullPathname = xFullPathname;
        faultVfs.xDlOpen = xDlOpen;
        faultVfs.xDlError = xDlError;
        faultVfs.xDlSym = xDlSym;
        faultVfs.xDlClose = xDlClose;
        faultVfs.xRandomness = xRandomness;
        faultVfs.xSleep = xSleep;
        faultVfs.xCurrentTime = xCurrentTime;
        faultVfs.xGetLastError = xGetLastError;
        faultVfs.xCurrentTimeInt64 = xCurrentTimeInt64;
        // The 0 keeps the default VFS as it is, so only connections that ask for the shim by name
        // use it.
        if (sqlite3_vfs_register(&faultVfs, 0) != SQLITE_OK)
            throw std::runtime_error("the fault VFS could not be registered");
    });
}

} // namespace

const char* faultName(Fault fault) {
    switch (fault) {
    case Fault::None:
        return "none";
    case Fault::WriteError:
        return "write error";
    case Fault::SyncError:
        return "sync error";
    case Fault::DiskFull:
        return "disk full";
    case Fault::ReadError:
        return "read error";
    case Fault::ReadOnly:
        return "read-only file";
    }
    return "?";
}

const char* FaultVfs::name() {
    registerOnce();
    return kName;
}

// Resetting both counters makes after count from this call, whatever ran under the previous plan.
void FaultVfs::set(FaultPlan p) {
    registerOnce();
    std::lock_guard<std::mutex> lock(planMutex);
    plan = p;
    callCount = 0;
    injectedCount = 0;
}

// This also sets the injected count to zero, so read injected() before clearing or before a
// ScopedFault ends.
void FaultVfs::clear() {
    set(FaultPlan{});
}

int FaultVfs::injected() {
    std::lock_guard<std::mutex> lock(planMutex);
    return injectedCount;
}

// Returns only once the child has reported whether it got the lock. The ready pipe carries that
// answer; the release pipe carries no data and signals by being closed.
ExclusiveLockHolder::ExclusiveLockHolder(const std::filesystem::path& database,
                                         std::chrono::milliseconds holdFor) {
    int ready[2], release[2];
    if (pipe(ready) != 0)
        throw std::runtime_error("pipe failed");
    if (pipe(release) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        close(ready[0]);
        // If the child kept its own copy of the write end, the parent's close would not end the
        // pipe and the poll would run to its timeout.
        close(release[1]);
        sqlite3* db = nullptr;
        // Stays '0' if the open or the BEGIN fails. The child reports that as well, so the parent
        // is not left waiting.
        char ok = '0';
        if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK)
            ok = '1';
        (void)!write(ready[1], &ok, 1);
        // Holds until released, for holdFor when given, and never longer than a minute.
        pollfd p{release[0], POLLIN, 0};
        // A holdFor of 200 gives a wait of 200 ms; zero or less gives 60000 ms.
        const int timeout = holdFor.count() > 0 ? static_cast<int>(holdFor.count()) : 60000;
        poll(&p, 1, timeout);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // Leaves without running the exit handlers and static destructors inherited from the test
        // program.
        _exit(0);
    }
    // With this copy closed, a child that dies before answering makes the read return 0 instead of
    // blocking.
    close(ready[1]);
    close(release[0]);
    releaseFd_ = release[1];
    char ok = '0';
    if (read(ready[0], &ok, 1) != 1)
        ok = '0';
    close(ready[0]);
    // Records the answer at the start: it stays true after holdFor has run out, until release().
    holding_ = ok == '1';
}

ExclusiveLockHolder::~ExclusiveLockHolder() {
    release();
}

void ExclusiveLockHolder::release() {
    // Lets the destructor follow an explicit release(), which leaves pid_ at -1.
    if (pid_ <= 0)
        return;
    // Closing the pipe is the signal; a process that has already let go does not mind.
    close(releaseFd_);
    int status = 0;
    // Waiting gives the child time to roll back and exit, and collects its exit status so that no
    // zombie remains.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    holding_ = false;
}

} // namespace quillbay::test
