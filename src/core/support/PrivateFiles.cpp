/*
 * Keeps data files closed to other local users and keeps two processes off one folder. The process
 * mask covers what is created later, a walk over the tree corrects what already exists, and an
 * flock on a named file inside the folder marks it as in use.
 */
#include "support/PrivateFiles.h"

#include "support/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillbay::privatefiles {
namespace fs = std::filesystem;

void createPrivately() {
    ::umask(077);
}

namespace {

// Removes group and other permissions from one entry; true when it had any.
bool makePrivate(const fs::path& path, int& failed) {
    // lstat describes a link itself, so a link is skipped here; chmod would follow it and change a
    // file that may lie outside the folder.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    if ((st.st_mode & 077) == 0)
        return false;
    // The mask keeps the owner's bits and the set-id and sticky bits: 0755 becomes 0700 and 0644
    // becomes 0600.
    if (::chmod(path.c_str(), st.st_mode & 07700) != 0) {
        log().error("Cannot make {} private: {}", path.string(), std::strerror(errno));
        ++failed;
        return false;
    }
    return true;
}

} // namespace

int tighten(const fs::path& folder) {
    int changed = 0, failed = 0;
    // The folder is handled on its own because the iterator gives just its contents.
    if (makePrivate(folder, failed))
        ++changed;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (makePrivate(it->path(), failed))
            ++changed;
    if (changed)
        log().info("{} entries of {} made private to the user", changed, folder.string());
    return changed;
}

FolderLock::FolderLock(const fs::path& folder, const char* name) {
    const fs::path path = folder / name;
    // O_NOFOLLOW makes the open fail when the name is a symbolic link. O_CLOEXEC keeps a program
    // started by exec from inheriting the descriptor, and the lock with it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return;
    }
    // flock: released by the kernel when the process ends, however it ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close, which may overwrite it.
        elsewhere_ = errno == EWOULDBLOCK;
        error_ = elsewhere_ ? "held by another process" : std::strerror(errno);
        ::close(fd);
        return;
    }
    fd_ = fd;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace quillbay::privatefiles
