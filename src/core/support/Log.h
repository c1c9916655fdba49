#pragma once

#include <spdlog/spdlog.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillbay {

// The system log. Every part of the application writes its diagnostics here; the
// application adds its sinks (stderr, a file), tests add a LogCapture.
spdlog::logger& log();

// Adds or removes a sink of the system log.
void addLogSink(const spdlog::sink_ptr& sink);
void removeLogSink(const spdlog::sink_ptr& sink);

// The form of a line on standard error and in the log file: time, level, message.
constexpr const char* kLogLinePattern = "%Y-%m-%d %H:%M:%S.%e [%l] %v";

// The log file the surveyor can send: the same lines as standard error, in kLogFileName in the
// data folder. At kLogFileMaxBytes it moves to quillbay.1.log (and that one to quillbay.2.log,
// the oldest kept) and a new file starts. Readable by the user only.
constexpr const char* kLogFileName = "quillbay.log";
constexpr std::size_t kLogFileMaxBytes = 1024 * 1024;
constexpr std::size_t kLogFileBackups = 2;

// Starts writing the log file in the folder, in place of one started before. Answers false
// (and the reason in error) when the file cannot be opened; the log then goes on without it.
bool startLogFile(const std::filesystem::path& folder, std::string* error = nullptr,
                  std::size_t maxBytes = kLogFileMaxBytes);
// Stops writing the log file.
void stopLogFile();
// The log file being written; empty when there is none.
std::filesystem::path logFilePath();

// A sink that keeps every message text (without time stamps) in memory, for tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(const std::string& text) const;     // some line contains the text
    std::size_t count(const std::string& line) const; // lines equal to the text
    void clear();

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};

} // namespace quillbay
