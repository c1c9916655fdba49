#pragma once

#include <filesystem>

namespace quillbay::CrashLog {

// The crash log beside info.db in the data folder.
inline constexpr const char* kFileName = "crash.log";

// Installs handlers for the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) that
// append one line "Quillbay crashed: signal <n> at <seconds since 1970>" to the file and then
// hand the signal to the handler installed before (the default action: the process still dies,
// with its core dump; or a sanitizer's report). The handler only uses async-signal-safe calls.
// Installing again only changes the file.
void install(const std::filesystem::path& file);

} // namespace quillbay::CrashLog
