// A field save (savePerson update) in a store holding 500 people and 10,000 surveys, beside a
// bare SQLite open-update-close of the same row on the same file.
#include "BenchSupport.h"

#include "store/Connection.h"
#include "store/Database.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

using namespace quillbay;
using namespace quillbay::bench;

namespace {

struct Store {
    TempDir dir;
    std::unique_ptr<Database> store = std::make_unique<Database>(dir.path());
    OrvoPersonPtr person;

    Store() {
        Connection c(store->path());
        c.open();
        c.beginTransaction();
        for (int i = 0; i < 10000; ++i)
            c.executeUpdate(
                "INSERT INTO surveys(surveyor,subjectName,subjectQDRID,completed,started,"
                "created_at) VALUES ('maria','Sam',?,1,1,?)",
                {std::optional<std::string>("S-" + std::to_string(i)),
                 std::int64_t{1700000000} + i});
        for (int i = 0; i < 500; ++i)
            c.executeUpdate(
                "INSERT INTO people(first_name,last_name,age,gender,relationship_length,"
                "relationship_type,surveyID,ethnicity,tattoos,nicknames,position) VALUES "
                "(?,'Berg','17','F','2 years','Friend',?,'White','','',?)",
                {std::optional<std::string>("Ann" + std::to_string(i)),
                 std::optional<std::string>(std::to_string(1 + i / 10)), i % 10});
        c.commit();
        c.close();
        OrvoSurvey survey;
        survey._id = "1";
        person = store->getPeopleForSurvey(survey).at(0);
        person->setCustomHeadingResponses({}); // as after its first save
    }
};

Store& fixture() {
    static Store s;
    return s;
}

std::vector<double> storeSamples, bareSamples;

// Each iteration saves the person through the store and then updates the row bare, so both
// see the same disk at the same moment; the benchmark's time is the store's.
void BM_SavePersonVsBare(benchmark::State& state) {
    auto& f = fixture();
    const std::string path = f.store->path().string();
    int n = 0;
    for (auto _ : state) {
        f.person->age = std::to_string(20 + (n++ % 50));
        auto start = Clock::now();
        bool ok = f.store->savePerson(*f.person);
        const double storeTime = secondsSince(start);
        start = Clock::now();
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

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (storeSamples.empty())
        return 0;
    const double sm = quantile(storeSamples, 0.5), s99 = quantile(storeSamples, 0.99);
    const double bm = quantile(bareSamples, 0.5), b99 = quantile(bareSamples, 0.99);
    std::printf("save_person: median %.3f ms, p99 %.3f ms; bare open-update-close: median %.3f ms, "
                "p99 %.3f ms (%zu samples each)\n",
                sm * 1e3, s99 * 1e3, bm * 1e3, b99 * 1e3, storeSamples.size());
    printRatio("save_person_vs_bare", sm / bm);
    printRatio("save_person_p99_vs_bare_p99", s99 / b99);
    printRatio("save_person_p99_vs_16ms", s99 / 0.016);
    return 0;
}
