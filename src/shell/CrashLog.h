#pragma once

#include <filesystem>

namespace quillbay::CrashLog {

// The crash log beside info.db in the data folder.
inline constexpr const char* kFileName = "crash.log";

// Installs handlers for the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) that
// append one line "Quillbay crashed: signal <n> at <seconds since 1970>" to the file and then
// let the signal take its default course (the process still dies, with its core dump). The
// handler only uses async-signal-safe calls. Installing again changes the file.
void install(const std::filesystem::path& file);

} // namespace quillbay::CrashLog
