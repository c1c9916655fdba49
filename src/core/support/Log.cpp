#include "support/Log.h"

#include "support/Text.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>

#include <algorithm>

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
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

private:
    static bool needsEscaping(std::string_view s) {
        for (unsigned char c : s)
            if (c < 0x20 || c == 0x7f || c == 0xc2)
                return true;
        return false;
    }
};

} // namespace

spdlog::logger& log() {
    static spdlog::logger logger = [] {
        spdlog::logger l("quillbay", std::make_shared<EscapingSink>());
        l.set_level(spdlog::level::debug);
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
        lines_.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
    addLogSink(sink_);
}
LogCapture::~LogCapture() {
    removeLogSink(sink_);
}

std::vector<std::string> LogCapture::lines() const {
    return sink_->snapshot();
}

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
