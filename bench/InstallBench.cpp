// Installing a question set of 100,000 prompts as YES does (from the downloaded lines: read the
// file, hash the password, store the set and its prompts in one transaction), beside the same
// rows inserted in one bare transaction with one prepared statement and the same hash.
#include "BenchSupport.h"

#include "questionsets/QuestionSetInstaller.h"
#include "store/Database.h"
#include "store/Passwords.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

using namespace quillbay;
using namespace quillbay::bench;

namespace {

constexpr int kPrompts = 100000;

// Built once, on the first call. The first two entries are the name with its version and the
// password, so the prompts start at index 2.
const std::vector<std::string>& lines() {
    static const std::vector<std::string> l = [] {
        std::vector<std::string> v = {"Big Wave,1", "big-wave-pw"};
        for (int i = 0; i < kPrompts; ++i)
            v.push_back("Who do you talk to about matter " + std::to_string(i) + "?");
        return v;
    }();
    return l;
}

// Seconds, one entry in each per iteration, so the two medians rest on the same number of runs.
std::vector<double> installSamples, bareSamples;

bool bareInsert(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(db, 5000);
    // Hashed inside the timed call, because the install it is compared with pays for a hash as
    // well.
    const std::string hash = passwords::hash("big-wave-pw");
    // Takes the write lock up front, so the wait for it happens here and not at a later insert.
    // From here on ok chains the steps: after a failure the rest are skipped.
    bool ok = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db,
                                  "INSERT INTO question_set (surveyName,version,surveyPW) VALUES "
                                  "('Big Wave','1',?)",
                                  -1, &st, nullptr) == SQLITE_OK;
    if (ok)
        sqlite3_bind_text(st, 1, hash.c_str(), int(hash.size()), SQLITE_TRANSIENT);
    ok = ok && sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    // Read before the prompts go in, since each insert changes the last row id; every prompt row
    // refers to this one.
    const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
    st = nullptr;
    ok = ok && sqlite3_prepare_v2(
                   db, "INSERT INTO prompts(prompt,position,question_setID) VALUES (?,?,?)", -1,
                   &st, nullptr) == SQLITE_OK;
    const auto& all = lines();
    // Skips the name and password lines: entry 2 gets position 0, and the last, entry 100001, gets
    // position 99999.
    for (std::size_t i = 2; ok && i < all.size(); ++i) {
        // A statement that has been stepped must be reset before it takes new values; on the first
        // pass this changes nothing.
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, all[i].c_str(), int(all[i].size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, int(i - 2));
        sqlite3_bind_int64(st, 3, id);
        ok = sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    // If a step failed there was no COMMIT, and closing the connection rolls the open transaction
    // back.
    sqlite3_close(db);
    return ok;
}

// Each iteration installs into a fresh store and inserts the same rows bare into another
// fresh store, so both write to an empty file on the same disk.
void BM_Install100kVsOneTransaction(benchmark::State& state) {
    // Builds the 100,000 strings before the first timed section.
    lines();
    for (auto _ : state) {
        TempDir a, b;
        // Both stores are opened before the clock starts, so setting them up is not measured. The
        // second is closed again at once; bareInsert creates no tables and relies on the ones it
        // leaves behind.
        auto installStore = std::make_unique<Database>(a.path());
        { Database schemaOnly(b.path()); }
        auto start = Clock::now();
        const auto result = QuestionSetInstaller(*installStore).install(lines());
        const double installTime = secondsSince(start);
        // Closed between the two timed sections, so its cost falls into neither.
        installStore.reset();
        start = Clock::now();
        const bool bareOk = bareInsert((b.path() / "info.db").string());
        const double bareTime = secondsSince(start);
        // Comparing the stored count with kPrompts keeps a partial install from passing as a fast
        // one.
        if (!result.installed() || result.promptsStored != kPrompts || !bareOk)
            state.SkipWithError("an install failed");
        installSamples.push_back(installTime);
        bareSamples.push_back(bareTime);
        state.SetIterationTime(installTime);
    }
}
BENCHMARK(BM_Install100kVsOneTransaction)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A command-line filter can leave the benchmark out, and then there is no median to print.
    if (installSamples.empty())
        return 0;
    const double im = quantile(installSamples, 0.5), bm = quantile(bareSamples, 0.5);
    std::printf("install of %d prompts: median %.1f ms; the same rows in one bare transaction: "
                "median %.1f ms (%zu samples each)\n",
                kPrompts, im * 1e3, bm * 1e3, installSamples.size());
    printRatio("install_100k_vs_one_txn", im / bm);
    return 0;
}
