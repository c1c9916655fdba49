/*
 * Finds the application's folders from the location of the running executable, as Linux's /proc
 * gives it. A process-wide override behind a mutex replaces the derived resource folder, and the
 * migrations folder follows it because it is built from the resource folder on each call.
 */
#include "support/Paths.h"

#include <mutex>
#include <system_error>

namespace quillbay {
namespace {
std::mutex& pathsMutex() {
    static std::mutex m;
    return m;
}
std::filesystem::path& resourceOverride() {
    static std::filesystem::path p;
    return p;
}
} // namespace

std::filesystem::path executableDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path(ec);
    return exe.parent_path();
}

std::filesystem::path resourceDir() {
    {
        // The lock covers both the test and the copy, so a setter on another thread cannot change
        // the path between them.
        std::lock_guard<std::mutex> lock(pathsMutex());
        if (!resourceOverride().empty())
            return resourceOverride();
    }
    // An executable in /opt/q/bin gives /opt/q/share/quillbay.
    return executableDir().parent_path() / "share" / "quillbay";
}

void setResourceDir(const std::filesystem::path& dir) {
    std::lock_guard<std::mutex> lock(pathsMutex());
    resourceOverride() = dir;
}

std::filesystem::path migrationsDir() {
    return resourceDir() / "migrations";
}

} // namespace quillbay
