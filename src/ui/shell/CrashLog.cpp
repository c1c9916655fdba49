#include "ui/shell/CrashLog.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace quillbay::CrashLog {
namespace {

char logPath[4096];
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous[std::size(kSignals)];
bool installed = false;

// Appends the decimal digits of value to buffer at position; answers the new position.
std::size_t appendNumber(char* buffer, std::size_t position, long long value) {
    char digits[24];
    std::size_t n = 0;
    bool negative = value < 0;
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value)
                                    : static_cast<unsigned long long>(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < sizeof digits);
    if (negative)
        buffer[position++] = '-';
    while (n)
        buffer[position++] = digits[--n];
    return position;
}

std::size_t appendText(char* buffer, std::size_t position, const char* text) {
    const std::size_t length = std::strlen(text);
    std::memcpy(buffer + position, text, length);
    return position + length;
}

void handleFatalSignal(int signal, siginfo_t* info, void*) {
    char line[128];
    std::size_t n = appendText(line, 0, "Quillbay crashed: signal ");
    n = appendNumber(line, n, signal);
    n = appendText(line, n, " at ");
    n = appendNumber(line, n, static_cast<long long>(std::time(nullptr)));
    line[n++] = '\n';
    const int fd = ::open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ssize_t ignored = ::write(fd, line, n);
        (void)ignored;
        ::close(fd);
    }
    // Hand the signal to whoever handled it before (the default action, or a sanitizer's
    // report). A fault returns and happens again under that handler, with its own context; a
    // signal that was sent is sent again.
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        if (kSignals[i] == signal)
            sigaction(signal, &previous[i], nullptr);
    if (!info || info->si_code <= 0 || signal == SIGABRT)
        ::raise(signal);
}

} // namespace

void install(const std::filesystem::path& file) {
    const std::string path = file.string();
    if (path.empty() || path.size() >= sizeof logPath)
        return;
    std::memcpy(logPath, path.c_str(), path.size() + 1);
    if (installed)
        return; // the path changed; the handlers stay
    struct sigaction action {};
    action.sa_sigaction = handleFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, &previous[i]);
    installed = true;
}

} // namespace quillbay::CrashLog
