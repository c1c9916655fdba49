// Start-up to the login screen: the quillbay executable from its start until its window has
// painted the login screen (the moment it reports), beside the floor of an empty Qt Widgets
// window of the same size started the same way. Each start is a new process on the offscreen
// platform (unless QT_QPA_PLATFORM says otherwise) with settings and data in a temporary home:
//   cold start: the data folder of an earlier run (info.db exists), as on a tablet in use;
//   first start: an empty data folder (info.db is created and migrated).
// Prints RATIO cold_start_vs_empty_qt and RATIO first_start_vs_empty_qt (means of the times).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Totals {
    double seconds = 0;
    long runs = 0;
    double mean() const { return runs ? seconds / double(runs) : 0; }
};

std::map<std::string, Totals>& totals() {
    static std::map<std::string, Totals> t;
    return t;
}

std::string makeHome() {
    char pattern[] = "/tmp/quillbay-bench-XXXXXX";
    const char* home = mkdtemp(pattern);
    return home ? home : "";
}

// Starts the program in that home and answers the seconds from the start until it reported
// its first screen, or nothing when it failed.
std::optional<double> startOnce(const char* program, const std::string& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("XDG_CONFIG_HOME=", 0) == 0 || entry.rfind("XDG_DATA_HOME=", 0) == 0 ||
            entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    env.push_back(std::string("QT_QPA_PLATFORM=") + (platform ? platform : "offscreen"));
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    env.push_back("XDG_DATA_HOME=" + home + "/data");
    env.push_back("XDG_RUNTIME_DIR=" + home);
    env.push_back("QUILLBAY_EXIT_WHEN_LOGIN_SHOWN=1");
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};

    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string reported;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        reported.append(buffer, std::size_t(n));
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    long long shown = 0;
    if (std::sscanf(reported.c_str(), "shown %lld", &shown) != 1)
        return std::nullopt;
    const auto startNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    return double(shown - startNs) / 1e9;
}

enum class Home { Fresh, Used };

void startProgram(benchmark::State& state, const char* program, const char* name, Home kind) {
    std::string used = makeHome();
    startOnce(program, used); // the earlier run; it also warms the page cache
    for (auto _ : state) {
        const std::string home = kind == Home::Fresh ? makeHome() : used;
        const std::optional<double> seconds = startOnce(program, home);
        if (kind == Home::Fresh)
            std::filesystem::remove_all(home);
        if (!seconds) {
            state.SkipWithError("the program did not report its first screen");
            break;
        }
        state.SetIterationTime(*seconds);
        totals()[name].seconds += *seconds;
        totals()[name].runs += 1;
    }
    std::filesystem::remove_all(used);
}

void BM_EmptyQtWindow(benchmark::State& state) {
    startProgram(state, QUILLBAY_EMPTY_WINDOW, "empty", Home::Fresh);
}
void BM_ColdStartToLogin(benchmark::State& state) {
    startProgram(state, QUILLBAY_EXECUTABLE, "cold", Home::Used);
}
void BM_FirstStartToLogin(benchmark::State& state) {
    startProgram(state, QUILLBAY_EXECUTABLE, "first", Home::Fresh);
}

BENCHMARK(BM_EmptyQtWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ColdStartToLogin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_FirstStartToLogin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& t = totals();
    if (!t.count("empty") || !t.count("cold") || !t.count("first"))
        return 1;
    const double empty = t.at("empty").mean();
    std::printf("empty Qt window %.1f ms, cold start to login %.1f ms, first start %.1f ms\n",
                empty * 1000, t.at("cold").mean() * 1000, t.at("first").mean() * 1000);
    std::printf("RATIO cold_start_vs_empty_qt=%.3f\n", t.at("cold").mean() / empty);
    std::printf("RATIO first_start_vs_empty_qt=%.3f\n", t.at("first").mean() / empty);
    return 0;
}
