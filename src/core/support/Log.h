#pragma once

#include <spdlog/spdlog.h>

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
