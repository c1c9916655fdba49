// quillbay-admin export --completed on a device with 1,000 completed surveys of 50 people and
// 100 answered questions each: the tool's whole run (a new process, as an administrator starts
// it) until its 1,000 files are written, beside a one-connection export floor (one plain
// sqlite3 connection, each statement prepared once, everything read in one read transaction,
// writing the same bytes into as many files). The two run interleaved, so both meet the same
// machine load.
//
//   cmake --preset bench && cmake --build --preset bench --target bench_admin_export
//   build/bench/bin/bench_admin_export
//
// Prints RATIO admin_export_1000_vs_one_connection (goal <= 1.5).
#include "BenchSupport.h"

#include "store/Connection.h"
#include "store/Database.h"
#include "support/Text.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

// Fills a temporary store once through SQL, then times a child process exporting it against an
// export made inside this process. main owns the folder and lends it to the benchmark through a
// pointer. Each iteration writes both exports into a fresh folder, and the first one also compares
// them file by file. Only iterations in which both sides succeed add samples, so the two vectors
// stay paired, and main prints the ratio of their medians.
extern char** environ;

using namespace quillbay;
using namespace quillbay::bench;

namespace {

constexpr int kSurveys = 1000;
constexpr int kPeople = 50;
constexpr int kPrompts = 50; // with one question per person: 100 questions

void fillStore(const std::filesystem::path& folder) {
    Database store(folder);
    OrvoQuestionSet set;
    set.surveyName = "Bench";
    set.version = "1";
    set.surveyPW = "pw";
    const std::int32_t setID = text::intValue(store.saveQuestionSet(set));
    Connection c(store.path());
    c.open();
    // A single transaction takes 50 prompts and, for each of 1,000 surveys, 1 + 50 + 100 rows:
    // 151,050 inserts in all. Committing them one by one would make the setup far slower.
    c.beginTransaction();
    for (int p = 0; p < kPrompts; ++p)
        c.executeUpdate(
            "INSERT INTO prompts(prompt,position,question_setID) VALUES (?,?,?)",
            {std::optional<std::string>("Who, among them, is prompt " + std::to_string(p) + "?"), p,
             setID});
    for (int s = 0; s < kSurveys; ++s) {
        // The creation times are one second apart, so newest first has no ties: S-999 comes first
        // and S-0 last.
        c.executeUpdate("INSERT INTO surveys(surveyor,subjectName,subjectQDRID,completed,started,"
                        "created_at,question_setID) VALUES ('maria','Subject',?,1,1,?,?)",
                        {std::optional<std::string>("S-" + std::to_string(s)),
                         std::int64_t(1700000000) + s, setID});
        // Read before the people are inserted, since their rows replace the connection's last row
        // id.
        const std::int64_t surveyID = c.lastInsertRowId();
        std::vector<std::int64_t> people;
        for (int i = 0; i < kPeople; ++i) {
            c.executeUpdate("INSERT INTO people(first_name,last_name,age,gender,surveyID,nicknames,"
                            "position) VALUES (?,?,'17','F',?,'Nick',?)",
                            {std::optional<std::string>("First" + std::to_string(i)),
                             std::optional<std::string>("Last" + std::to_string(i)), surveyID, i});
            people.push_back(c.lastInsertRowId());
        }
        for (int q = 0; q < kPrompts + kPeople; ++q) {
            std::string answers;
            // Each question names five people, ten apart: q = 3 takes indexes 3, 13, 23, 33 and
            // 43, stored as their row ids joined by commas.
            for (int i = q % 10; i < kPeople; i += 10)
                answers += (answers.empty() ? "" : ",") + std::to_string(people[std::size_t(i)]);
            // Of the 100 questions in a survey, five each are All, None and Not Available, and 85
            // choose people. The list of ids is stored whatever the type, so the export also meets
            // types that carry one.
            const int type = q % 20 == 0   ? AnswerTypeAll
                             : q % 20 == 1 ? AnswerTypeNone
                             : q % 20 == 2 ? AnswerTypeNotAvailable
                                           : AnswerTypePeople;
            c.executeUpdate("INSERT INTO questions(prompt,promptID,personID,surveyID,answers,"
                            "position,answered,answerType) VALUES (?,0,0,?,?,?,1,?)",
                            {std::optional<std::string>("Question " + std::to_string(q) + "?"),
                             surveyID, answers, q, type});
        }
    }
    c.commit();
}

// Runs quillbay-admin with those arguments, its output dropped; true when it exited with 0.
bool runAdmin(const std::vector<std::string>& args) {
    // posix_spawn wants writable char pointers, so the arguments are copied first. argv points
    // into program and copies, which must therefore stay unchanged until the process has been
    // started.
    std::vector<char*> argv;
    std::string program = QUILLBAY_ADMIN_EXECUTABLE;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies)
        argv.push_back(a.data());
    // The null pointer marks the end of the argument list for posix_spawn.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes to /dev/null; standard error is inherited, so messages written
    // there by the tool still appear.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order of the tests matters. Without a started process pid is still 0, and waitpid would
    // then wait for any child of the process group. The exit code has a meaning only after
    // WIFEXITED, so a tool ended by a signal counts as failed.
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The floor: every completed survey, newest first, written as 1.csv, 2.csv, ..., all read in
// one read transaction.
bool bareExport(const std::string& path, const std::filesystem::path& out) {
    BareExport bare(path);
    std::filesystem::create_directories(out);
    int n = 0;
    // Begun before the list of surveys is read, so the list and the CSV files come from the same
    // state of the store.
    bare.beginRead();
    for (const auto& survey : bare.completedSurveys()) {
        const std::string csv = bare.csv(survey.id, survey.qdrid, survey.setID);
        std::FILE* f = std::fopen((out / (std::to_string(++n) + ".csv")).c_str(), "wb");
        if (!f)
            return false;
        // fclose is tested first so that the file is closed even after a short write. Its result
        // counts too, because buffered data may only fail to reach the disk at that point.
        const bool ok = std::fwrite(csv.data(), 1, csv.size(), f) == csv.size();
        if (std::fclose(f) != 0 || !ok)
            return false;
    }
    bare.endRead();
    // An export of fewer than 1,000 surveys counts as failed, so its shorter time never becomes a
    // sample.
    return n == kSurveys;
}

// A file that can't be opened reads as an empty string, so a file the tool did not write shows up
// as a difference from a floor file with content.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Points at the folder owned by main; set only while the benchmarks run.
TempDir* data = nullptr;
std::vector<double> adminSamples, floorSamples;

void BM_AdminExportVsOneConnection(benchmark::State& state) {
    const std::string path = (data->path() / "info.db").string();
    bool checked = false;
    for (auto _ : state) {
        // A new folder for each iteration means neither side overwrites earlier files. Making and
        // removing it falls outside the two timed stretches.
        TempDir out;
        auto start = Clock::now();
        if (!runAdmin({"export", "--data-dir", data->path().string(), "--completed", "--out",
                       (out.path() / "admin").string()})) {
            state.SkipWithError("quillbay-admin export failed");
            return;
        }
        const double admin = secondsSince(start);
        start = Clock::now();
        if (!bareExport(path, out.path() / "floor")) {
            state.SkipWithError("the bare export failed");
            return;
        }
        const double floor = secondsSince(start);
        if (!checked) {
            // Compared in the first iteration only, outside the timing: reading 2,000 files each
            // time would add nothing, as the store does not change between iterations.
            for (int n = 1; n <= kSurveys; ++n) {
                const std::string name = std::to_string(n) + ".csv";
                if (contents(out.path() / "admin" / name) !=
                    contents(out.path() / "floor" / name)) {
                    state.SkipWithError("the floor writes other bytes than the tool");
                    return;
                }
            }
            checked = true;
        }
        adminSamples.push_back(admin);
        floorSamples.push_back(floor);
        state.SetIterationTime(admin);
    }
}
BENCHMARK(BM_AdminExportVsOneConnection)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Stops on a mistyped option before the long filling of the store begins.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TempDir dir;
    data = &dir;
    fillStore(dir.path());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    data = nullptr;
    // No samples means that the first iteration failed or a filter left the benchmark out; the
    // exit code then reports it, and quantile isn't given an empty list.
    if (adminSamples.empty())
        return 1;
    const double admin = quantile(adminSamples, 0.5), floor = quantile(floorSamples, 0.5);
    std::printf("quillbay-admin export --completed of %d surveys: median %.0f ms, one-connection "
                "export %.0f ms\n",
                kSurveys, admin * 1e3, floor * 1e3);
    printRatio("admin_export_1000_vs_one_connection", admin / floor);
    return 0;
}
