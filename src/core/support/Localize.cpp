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
        std::lock_guard<std::mutex> lock(localizerMutex());
        f = localizerSlot();
    }
    return f ? f(key) : std::string(key);
}

void setLocalizer(std::function<std::string(std::string_view)> localizer) {
    std::lock_guard<std::mutex> lock(localizerMutex());
    localizerSlot() = std::move(localizer);
}

} // namespace quillbay
