// A field save (savePerson update) in a store holding 500 people and 10,000 surveys, beside a
// bare SQLite open-update-close of the same row on the same file; and the save of a person
// with three heading responses beside the same four writes in one bare transaction.
#include "BenchSupport.h"

#include "store/Connection.h"
#include "store/Database.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace quillbay;
using namespace quillbay::bench;

namespace {

// Member order matters: the store is opened in the folder declared before it, and on destruction
// it is closed before that folder is removed.
struct Store {
    TempDir dir;
    std::unique_ptr<Database> store = std::make_unique<Database>(dir.path());
    OrvoPersonPtr person;

    Store() {
        Connection c(store->path());
        c.open();
        // One transaction for the 10,500 inserts, which would otherwise each wait for a commit.
        c.beginTransaction();
        for (int i = 0; i < 10000; ++i)
            c.executeUpdate(
                "INSERT INTO surveys(surveyor,subjectName,subjectQDRID,completed,started,"
                "created_at) VALUES ('maria','Sam',?,1,1,?)",
                {std::optional<std::string>("S-" + std::to_string(i)),
                 std::int64_t{1700000000} + i});
        // Ten people go to each of the first 50 surveys: i = 0 to 9 get survey "1" and i = 499
        // gets "50", with positions 0 to 9 in each.
        for (int i = 0; i < 500; ++i)
            c.executeUpdate(
                "INSERT INTO people(first_name,last_name,age,gender,relationship_length,"
                "relationship_type,surveyID,ethnicity,tattoos,nicknames,position) VALUES "
                "(?,'Berg','17','F','2 years','Friend',?,'White','','',?)",
                {std::optional<std::string>("Ann" + std::to_string(i)),
                 std::optional<std::string>(std::to_string(1 + i / 10)), i % 10});
        c.commit();
        c.close();
        // The lookup gets a survey with only its id set. at(0) throws if no person comes back, so
        // a failed setup is not measured.
        OrvoSurvey survey;
        survey._id = "1";
        person = store->getPeopleForSurvey(survey).at(0);
        person->setCustomHeadingResponses({}); // as after its first save
    }
};

Store& fixture() {
    // Shared by both benchmarks and filled on the first call, so whichever runs first builds it
    // before its timed loop.
    static Store s;
    return s;
}

// Seconds, added in pairs, one of each per iteration.
std::vector<double> storeSamples, bareSamples;

// Each iteration saves the person through the store and then updates the row bare, so both
// see the same disk at the same moment; the benchmark's time is the store's.
void BM_SavePersonVsBare(benchmark::State& state) {
    auto& f = fixture();
    const std::string path = f.store->path().string();
    int n = 0;
    for (auto _ : state) {
        // Runs from 20 to 69 and starts again, so each store save has a changed field to write: n
        // = 49 gives 69 and n = 50 gives 20.
        f.person->age = std::to_string(20 + (n++ % 50));
        auto start = Clock::now();
        bool ok = f.store->savePerson(*f.person);
        const double storeTime = secondsSince(start);
        start = Clock::now();
        // The call stands before && ok, so the bare update runs even when the store's save failed;
        // the other way round it would be skipped and its time would mean nothing.
        ok = bareUpdatePerson(path, *f.person) && ok;
        const double bareTime = secondsSince(start);
        if (!ok)
            state.SkipWithError("a save failed");
        storeSamples.push_back(storeTime);
        bareSamples.push_back(bareTime);
        state.SetIterationTime(storeTime);
    }
}
BENCHMARK(BM_SavePersonVsBare)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMillisecond);

// A person with three stored heading responses: the custom-heading entry's field edit.
struct WithHeadings {
    OrvoPersonPtr person;

    explicit WithHeadings(Database& store) {
        person = OrvoPerson::initWithSurveyID("2");
        person->first_name = "Cleo";
        ResponseMap responses;
        // Heading ids 1 to 3, each also used as text for the key in the map.
        for (int h = 1; h <= 3; ++h) {
            auto r = std::make_shared<OrvoCustomHeadingResponse>();
            r->headingID = h;
            r->response = "answer " + std::to_string(h);
            responses[std::to_string(h)] = r;
        }
        person->setCustomHeadingResponses(std::move(responses));
        // bareSaveWithHeadings dereferences the _id of the person and of each response, so it
        // relies on them being set after this save.
        store.savePerson(*person);
    }
};

// The floor: the person's update and its three responses' updates, prepared on each call as
// the store does, in one exclusive transaction of a bare connection opened and closed around it.
bool bareSaveWithHeadings(const std::string& path, OrvoPerson& p) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(db, 5000);
    // Runs one statement; bind fills its parameters.
    const auto run = [db](const char* sql, const auto& bind) {
        sqlite3_stmt* st = nullptr;
        bool ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
        if (ok)
            bind(st);
        // A failed prepare skips both the binding and the step, but the finalize below runs either
        // way, so no statement is left to block the close.
        ok = ok && sqlite3_step(st) == SQLITE_DONE;
        sqlite3_finalize(st);
        return ok;
    };
    const auto text = [](sqlite3_stmt* st, int i, const std::string& t) {
        sqlite3_bind_text(st, i, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    };
    // Takes the write lock before the first update, so the four writes share one lock and one
    // commit.
    bool ok = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && run("UPDATE people SET first_name=?,last_name=?,age=?,gender=?,"
                   "relationship_length=?,relationship_type=?,surveyID=?,ethnicity=?,tattoos=?,"
                   "nicknames=?,position=? WHERE _id=?",
                   [&](sqlite3_stmt* st) {
                       // Parameters 1 to 10 are the texts in the order of the SET list, then 11 is
                       // position and 12 the row's id.
                       int i = 1;
                       for (const auto* f : {&p.first_name, &p.last_name, &p.age, &p.gender,
                                             &p.relationship_length, &p.relationship_type,
                                             &p.surveyID, &p.ethnicity, &p.tattoos, &p.nicknames})
                           text(st, i++, **f);
                       sqlite3_bind_int(st, i++, p.position);
                       sqlite3_bind_int(st, i, std::stoi(*p._id));
                   });
    // Each response updates its own row by _id. Once one fails, ok stays false and the remaining
    // ones are not run.
    for (auto& [key, r] : p.customHeadingResponses())
        ok = ok && run("UPDATE peopleResponseHeadings SET peopleID=?,headingID=?,response=? "
                       "WHERE _id=?",
                       [&](sqlite3_stmt* st) {
                           sqlite3_bind_int(st, 1, r->peopleID);
                           sqlite3_bind_int(st, 2, r->headingID);
                           text(st, 3, *r->response);
                           sqlite3_bind_int(st, 4, std::stoi(*r->_id));
                       });
    // Reached only if all the updates worked; otherwise the close below rolls them back, so the
    // four writes land together or not at all.
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

std::vector<double> headingSamples, oneTxnSamples;

// Interleaved as above: the store's save, then the same writes bare in one transaction.
void BM_SavePersonThreeHeadingsVsOneTransaction(benchmark::State& state) {
    auto& f = fixture();
    // Static, so the person is inserted once even if the library calls this function again; it is
    // kept in the shared store.
    static WithHeadings person(*f.store);
    const std::string path = f.store->path().string();
    int n = 0;
    for (auto _ : state) {
        person.person->age = std::to_string(20 + (n % 50));
        // Changes the response objects in place, to texts such as "answer 2 17", so the three
        // heading rows get new values as well as the person.
        for (auto& [key, r] : person.person->customHeadingResponses())
            r->response = "answer " + key + " " + std::to_string(n);
        // Raised only after the age and all three answers have used it, so they belong to the same
        // round.
        ++n;
        auto start = Clock::now();
        bool ok = f.store->savePerson(*person.person);
        const double storeTime = secondsSince(start);
        start = Clock::now();
        // As with the single save, the bare path runs whatever the store's result was.
        ok = bareSaveWithHeadings(path, *person.person) && ok;
        const double bareTime = secondsSince(start);
        if (!ok)
            state.SkipWithError("a save failed");
        headingSamples.push_back(storeTime);
        oneTxnSamples.push_back(bareTime);
        state.SetIterationTime(storeTime);
    }
}
BENCHMARK(BM_SavePersonThreeHeadingsVsOneTransaction)
    ->UseManualTime()
    ->Iterations(500)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Each benchmark can be filtered out on the command line, so each report is printed only if
    // its own samples exist.
    if (!headingSamples.empty()) {
        const double hm = quantile(headingSamples, 0.5), om = quantile(oneTxnSamples, 0.5);
        std::printf("save_person with 3 heading responses: median %.3f ms; the same writes in one "
                    "bare transaction: median %.3f ms (%zu samples each)\n",
                    hm * 1e3, om * 1e3, headingSamples.size());
        printRatio("save_person_3_headings_vs_one_txn", hm / om);
    }
    if (storeSamples.empty())
        return 0;
    // With 1000 samples the p99 is index 989 in sorted order, so ten slower saves lie above it and
    // a single stall does not set the figure.
    const double sm = quantile(storeSamples, 0.5), s99 = quantile(storeSamples, 0.99);
    const double bm = quantile(bareSamples, 0.5), b99 = quantile(bareSamples, 0.99);
    std::printf("save_person: median %.3f ms, p99 %.3f ms; bare open-update-close: median %.3f ms, "
                "p99 %.3f ms (%zu samples each)\n",
                sm * 1e3, s99 * 1e3, bm * 1e3, b99 * 1e3, storeSamples.size());
    printRatio("save_person_vs_bare", sm / bm);
    printRatio("save_person_p99_vs_bare_p99", s99 / b99);
    // The samples are in seconds, so 16 ms is written as 0.016. Below 1 the p99 save fits into
    // that time: 8 ms would print 0.500.
    printRatio("save_person_p99_vs_16ms", s99 / 0.016);
    return 0;
}
