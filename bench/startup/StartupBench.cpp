// Start-up to the login screen: the quillbay executable from its start until its window has
// painted the login screen (the moment it reports), beside the floor of an empty Qt Widgets
// window of the same size started the same way. Each start is a new process on the offscreen
// platform (unless QT_QPA_PLATFORM says otherwise) with settings and data in a temporary home:
//   cold start: the data folder of an earlier run (info.db exists), as on a tablet in use;
//   first start: an empty data folder (info.db is created and migrated).
//   a large data folder: the same with an info.db of 63 MB (a device after years of surveys),
//   started in turn with the small one (about 70 KB), so both meet the same machine load.
// Prints RATIO cold_start_vs_empty_qt, RATIO first_start_vs_empty_qt and
// RATIO cold_start_63mb_vs_70kb (means of the times; goal <= 1.2: the start does not grow with
// the data).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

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

// Fills the info.db of a home (made by a start of the program) with surveys of 50 people and
// 100 answered questions each until the file holds at least that many bytes.
bool fillToSize(const std::string& home, std::uintmax_t bytes) {
    const std::string path = home + "/data/Quillbay/Quillbay/info.db";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    auto exec = [&](const char* sql) {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    bool ok = exec("INSERT INTO question_set(surveyName,version,surveyPW) VALUES ('Big',1,'x')");
    const sqlite3_int64 setID = sqlite3_last_insert_rowid(db);
    sqlite3_stmt *survey = nullptr, *person = nullptr, *question = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO surveys(surveyor,subjectName,subjectQDRID,completed,started,"
                       "created_at,question_setID) VALUES ('maria','Subject',?,1,1,?,?)",
                       -1, &survey, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO people(first_name,last_name,age,gender,surveyID,nicknames,"
                       "position) VALUES (?,'Lastname','17','F',?,'Nick',?)",
                       -1, &person, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO questions(prompt,promptID,personID,surveyID,answers,position,"
                       "answered,answerType) VALUES (?,0,0,?,'1,2,3,4,5',?,1,0)",
                       -1, &question, nullptr);
    for (int s = 0; ok && std::filesystem::file_size(path) < bytes; ++s) {
        ok = exec("BEGIN");
        for (int batch = 0; ok && batch < 50; ++batch) {
            const std::string qdrid = "S-" + std::to_string(s * 50 + batch);
            sqlite3_bind_text(survey, 1, qdrid.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(survey, 2, 1700000000 + s * 50 + batch);
            sqlite3_bind_int64(survey, 3, setID);
            ok = sqlite3_step(survey) == SQLITE_DONE;
            sqlite3_reset(survey);
            const sqlite3_int64 surveyID = sqlite3_last_insert_rowid(db);
            for (int i = 0; ok && i < 50; ++i) {
                const std::string first = "Firstname" + std::to_string(i);
                sqlite3_bind_text(person, 1, first.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(person, 2, surveyID);
                sqlite3_bind_int(person, 3, i);
                ok = sqlite3_step(person) == SQLITE_DONE;
                sqlite3_reset(person);
            }
            for (int q = 0; ok && q < 100; ++q) {
                const std::string prompt = "Who does Firstname" + std::to_string(q) + " know?";
                sqlite3_bind_text(question, 1, prompt.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(question, 2, surveyID);
                sqlite3_bind_int(question, 3, q);
                ok = sqlite3_step(question) == SQLITE_DONE;
                sqlite3_reset(question);
            }
        }
        ok = exec("COMMIT") && ok;
    }
    sqlite3_finalize(survey);
    sqlite3_finalize(person);
    sqlite3_finalize(question);
    sqlite3_close(db);
    return ok;
}

constexpr std::uintmax_t kLargeBytes = 63ull * 1024 * 1024;
double smallFileBytes = 0, largeFileBytes = 0;

// A cold start on a small and on a 63 MB info.db, one after the other in each iteration.
void BM_ColdStartSmallAndLarge(benchmark::State& state) {
    const std::string small = makeHome(), large = makeHome();
    if (!startOnce(QUILLBAY_EXECUTABLE, small) || !startOnce(QUILLBAY_EXECUTABLE, large) ||
        !fillToSize(large, kLargeBytes) || !startOnce(QUILLBAY_EXECUTABLE, large)) {
        state.SkipWithError("the data folders could not be made");
        return;
    }
    smallFileBytes = double(std::filesystem::file_size(small + "/data/Quillbay/Quillbay/info.db"));
    largeFileBytes = double(std::filesystem::file_size(large + "/data/Quillbay/Quillbay/info.db"));
    for (auto _ : state) {
        const std::optional<double> a = startOnce(QUILLBAY_EXECUTABLE, small);
        const std::optional<double> b = startOnce(QUILLBAY_EXECUTABLE, large);
        if (!a || !b) {
            state.SkipWithError("the program did not report its first screen");
            break;
        }
        state.SetIterationTime(*b);
        totals()["cold 70kb"].seconds += *a;
        totals()["cold 70kb"].runs += 1;
        totals()["cold 63mb"].seconds += *b;
        totals()["cold 63mb"].runs += 1;
    }
    std::filesystem::remove_all(small);
    std::filesystem::remove_all(large);
}

BENCHMARK(BM_EmptyQtWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ColdStartToLogin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_FirstStartToLogin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ColdStartSmallAndLarge)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& t = totals();
    bool reported = false;
    if (t.count("empty") && t.count("cold") && t.count("first")) {
        const double empty = t.at("empty").mean();
        std::printf("empty Qt window %.1f ms, cold start to login %.1f ms, first start %.1f ms\n",
                    empty * 1000, t.at("cold").mean() * 1000, t.at("first").mean() * 1000);
        std::printf("RATIO cold_start_vs_empty_qt=%.3f\n", t.at("cold").mean() / empty);
        std::printf("RATIO first_start_vs_empty_qt=%.3f\n", t.at("first").mean() / empty);
        reported = true;
    }
    if (t.count("cold 70kb") && t.count("cold 63mb")) {
        std::printf("cold start with a %.0f KB info.db %.1f ms, with a %.1f MB one %.1f ms\n",
                    smallFileBytes / 1024, t.at("cold 70kb").mean() * 1000,
                    largeFileBytes / (1024 * 1024), t.at("cold 63mb").mean() * 1000);
        std::printf("RATIO cold_start_63mb_vs_70kb=%.3f\n",
                    t.at("cold 63mb").mean() / t.at("cold 70kb").mean());
        reported = true;
    }
    if (!reported)
        return 1;
    return 0;
}
