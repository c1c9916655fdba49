#pragma once

#include "model/OrvoPerson.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillbay::bench {

// A fresh folder on the disk the store uses (not a RAM disk), removed at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillbay-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The q-quantile (0..1) of the samples, nearest rank.
inline double quantile(std::vector<double> samples, double q) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    auto rank = static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(rank, samples.size() - 1)];
}

inline void printRatio(const char* name, double value) {
    std::printf("RATIO %s=%.3f\n", name, value);
    std::fflush(stdout);
}

// The floor of a person save: open, the store's own UPDATE statement, close, with the sqlite3
// C API and the store's busy wait.
inline bool bareUpdatePerson(const std::string& path, const OrvoPerson& p) {
    static constexpr const char* kUpdate =
        "UPDATE people SET first_name=?, last_name=?,age=?,gender=?,relationship_length=?,"
        "relationship_type=?,surveyID=?,ethnicity=?,tattoos=?,nicknames=?,position=? WHERE _id=?";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        return false;
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, kUpdate, -1, &st, nullptr) == SQLITE_OK;
    if (ok) {
        int i = 1;
        for (const auto* f :
             {&p.first_name, &p.last_name, &p.age, &p.gender, &p.relationship_length,
              &p.relationship_type, &p.surveyID, &p.ethnicity, &p.tattoos, &p.nicknames})
            sqlite3_bind_text(st, i++, (*f)->c_str(), static_cast<int>((*f)->size()),
                              SQLITE_TRANSIENT);
        sqlite3_bind_int(st, i++, p.position);
        sqlite3_bind_int(st, i++, std::stoi(*p._id));
        ok = sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

} // namespace quillbay::bench
