/*
 * Keeps one process-wide translator behind a mutex and uses it to look up texts and fill their
 * placeholders. Until a translator is installed, each key serves as its own text.
 */
#include "support/Localize.h"

#include <mutex>

namespace quillbay {
namespace {
std::mutex& localizerMutex() {
    static std::mutex m;
    return m;
}
std::function<std::string(std::string_view)>& localizerSlot() {
    static std::function<std::string(std::string_view)> f;
    return f;
}
} // namespace

std::string localized(std::string_view key) {
    std::function<std::string(std::string_view)> f;
    {
        // The translator is copied under the lock and called after it is released, so it may
        // itself call localized() without a deadlock.
        std::lock_guard<std::mutex> lock(localizerMutex());
        f = localizerSlot();
    }
    return f ? f(key) : std::string(key);
}

std::string localizedFormat(std::string_view key, std::initializer_list<std::string_view> values) {
    const std::string pattern = localized(key);
    std::string out;
    out.reserve(pattern.size() + 32);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            // "%1" is index 0. Only one digit is read, so "%12" is the first value followed by
            // "2". With two values, "%3" has none and is copied as it stands.
            const auto n = std::size_t(pattern[i + 1] - '1');
            if (n < values.size()) {
                out += *(values.begin() + n);
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

void setLocalizer(std::function<std::string(std::string_view)> localizer) {
    std::lock_guard<std::mutex> lock(localizerMutex());
    localizerSlot() = std::move(localizer);
}

} // namespace quillbay
