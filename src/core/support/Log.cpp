/*
 * Builds the system log as a chain: the logger passes each message to an escaping sink, which
 * hands it to a shared distributor, which passes it to the sinks added at run time. The log file
 * and the in-memory capture are two such sinks, so both receive text that is already escaped. The
 * current file's sink and path are kept together under one mutex, apart from the distributor's own
 * lock.
 */
#include "support/Log.h"

#include "support/Text.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

namespace quillbay {
namespace {

std::shared_ptr<spdlog::sinks::dist_sink_mt> distSink() {
    static auto sink = std::make_shared<spdlog::sinks::dist_sink_mt>();
    return sink;
}

// The log's own sink: every message reaches the sinks with its control characters escaped, so
// text from outside (a file's header, a server's reply, a path) can neither forge log lines
// nor steer a terminal.
class EscapingSink : public spdlog::sinks::sink {
public:
    void log(const spdlog::details::log_msg& msg) override {
        const std::string_view payload(msg.payload.data(), msg.payload.size());
        // Declared outside the branch's inner work because the copied message holds only a view of
        // this text, which must last until the sinks have returned.
        std::string escaped;
        if (needsEscaping(payload)) {
            escaped = text::escapeControls(payload);
            spdlog::details::log_msg copy(msg);
            copy.payload = escaped;
            distSink()->log(copy);
            return;
        }
        distSink()->log(msg);
    }
    void flush() override { distSink()->flush(); }
    // Pattern and formatter are ignored here: each sink behind the distributor keeps its own, so
    // setting one on the logger does not overwrite theirs.
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

private:
    static bool needsEscaping(std::string_view s) {
        // The bytes are read as unsigned, since a signed char would put all non-ASCII bytes below
        // 0x20. In UTF-8, 0xc2 leads the control characters U+0080 to U+009F but also signs such
        // as the degree sign, so this test only selects candidates for escapeControls.
        for (unsigned char c : s)
            if (c < 0x20 || c == 0x7f || c == 0xc2)
                return true;
        return false;
    }
};

// The mutex guards both fields, so that the path and the sink change together.
struct LogFile {
    std::mutex mutex;
    spdlog::sink_ptr sink;
    std::filesystem::path path;
};

LogFile& logFile() {
    static LogFile file;
    return file;
}

} // namespace

spdlog::logger& log() {
    static spdlog::logger logger = [] {
        spdlog::logger l("quillbay", std::make_shared<EscapingSink>());
        l.set_level(spdlog::level::debug);
        // Debug messages alone do not force a flush; they may stay buffered until a message of
        // level info or above.
        l.flush_on(spdlog::level::info);
        return l;
    }();
    return logger;
}

void addLogSink(const spdlog::sink_ptr& sink) {
    distSink()->add_sink(sink);
}
void removeLogSink(const spdlog::sink_ptr& sink) {
    distSink()->remove_sink(sink);
}

bool startLogFile(const std::filesystem::path& folder, std::string* error, std::size_t maxBytes) {
    // The earlier file is stopped before the new one is tried, so after a failure no log file is
    // active.
    stopLogFile();
    const std::filesystem::path path = folder / kLogFileName;
    spdlog::file_event_handlers handlers;
    // The log names the people of the interviews: each file is the user's alone, the ones
    // started by a rotation too.
    handlers.after_open = [](const spdlog::filename_t&, std::FILE* stream) {
        if (stream)
            fchmod(fileno(stream), S_IRUSR | S_IWUSR);
    };
    spdlog::sink_ptr sink;
    try {
        // The false argument means no rotation on opening: a new run goes on at the end of the
        // existing file.
        sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            path.string(), maxBytes, kLogFileBackups, false, handlers);
    } catch (const spdlog::spdlog_ex& e) {
        if (error)
            *error = e.what();
        return false;
    }
    // Set before the sink is added, so that no line is written in spdlog's default form.
    sink->set_pattern(kLogLinePattern);
    LogFile& file = logFile();
    {
        std::lock_guard<std::mutex> lock(file.mutex);
        file.sink = sink;
        file.path = path;
    }
    addLogSink(sink);
    return true;
}

void stopLogFile() {
    LogFile& file = logFile();
    spdlog::sink_ptr sink;
    {
        std::lock_guard<std::mutex> lock(file.mutex);
        // The sink is taken out under the lock and detached after it. When no file was started it
        // is null and nothing more happens.
        sink = std::move(file.sink);
        file.sink.reset();
        file.path.clear();
    }
    if (sink) {
        removeLogSink(sink);
        // Flushed after removal, when the distributor no longer sends it new lines.
        sink->flush();
    }
}

std::filesystem::path logFilePath() {
    LogFile& file = logFile();
    std::lock_guard<std::mutex> lock(file.mutex);
    return file.path;
}

// base_sink holds mutex_ while it calls sink_it_, so the readers here take the same mutex.
class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    void reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // Copied, because the payload is a view that is valid only during the call.
        lines_.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

// Captures from here until destruction; earlier messages are not seen.
LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
    addLogSink(sink_);
}
LogCapture::~LogCapture() {
    removeLogSink(sink_);
}

std::vector<std::string> LogCapture::lines() const {
    return sink_->snapshot();
}

// Searches a snapshot of the escaped lines, so a text holding a line break must be given in its
// escaped form to be found.
bool LogCapture::contains(const std::string& text) const {
    auto all = lines();
    return std::any_of(all.begin(), all.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

std::size_t LogCapture::count(const std::string& line) const {
    auto all = lines();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
}

void LogCapture::clear() {
    sink_->reset();
}

} // namespace quillbay
