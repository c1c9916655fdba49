// Survey preparation and export at field sizes: generating and storing every question of a
// survey (50 prompts, 50 / 500 / 5,000 people) beside bare SQLite inserts of as many rows, and
// the CSV of the 500-person survey beside a floor that reads the same rows with plain sqlite3
// queries and writes the same bytes.
#include "BenchSupport.h"

#include "controller/DataController.h"
#include "store/Connection.h"
#include "support/Log.h"
#include "support/Text.h"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <random>
#include <unordered_map>

using namespace quillbay;
using namespace quillbay::bench;

namespace {

// Builds one temporary store holding three surveys to regenerate and a fourth, already answered,
// to export, then times the shared controller's work on them against raw SQLite. The generating
// benchmarks go through prepare, which deletes the survey's stored questions and points the
// controller at that survey, so iterations start from the same state. The CSV benchmark only
// reads, and first checks that both sides produce the same text. Timings leave the benchmarks
// through namespace-level variables, which main turns into ratios after the run.
constexpr int kPrompts = 50;
constexpr int kHeadings = 3;
// World makes one survey and one list of people for each size here. A size passed to Arg must be
// in this list: the maps are read with [], which would hand prepare a null survey for an unknown
// size.
const int kSizes[] = {50, 500, 5000};

struct World {
    TempDir dir;
    OrvoQuestionSetPtr set;
    std::map<int, OrvoSurveyPtr> surveys; // by number of people
    std::map<int, PersonList> people;
    OrvoSurveyPtr csvSurvey; // 500 people, every question stored and answered

    // Order matters here: makeSurvey copies set->_id into the surveys it makes, so the question
    // set is saved and read back first. The prompts and headings are committed before a survey is
    // made, so they are visible to the other connections that follow.
    World() {
        DataController::setDataFolder(dir.path());
        Database& store = DataController::sharedDataController().database();
        OrvoQuestionSet qs;
        qs.surveyName = "Bench";
        qs.version = "1";
        qs.surveyPW = "pw";
        const auto setID = store.saveQuestionSet(qs);
        set = store.getLatestQuestionSetWithName("Bench");

        // This connection commits and closes before makeSurvey writes through the store and
        // through a connection of its own. SQLite allows one writer at a time, so a transaction
        // left open here would block those writes.
        Connection c(store.path());
        c.open();
        c.beginTransaction();
        // Positions run against the order of insertion: prompt 0 gets position 49 and prompt 49
        // gets position 0. Reading by row order therefore gives a different sequence from reading
        // by position.
        for (int i = 0; i < kPrompts; ++i)
            c.executeUpdate("INSERT INTO prompts(prompt,position,question_setID) VALUES (?,?,?)",
                            {std::optional<std::string>("Who, among them, is prompt " +
                                                        std::to_string(i) + "?"),
                             kPrompts - 1 - i, text::intValue(setID)});
        for (int h = 0; h < kHeadings; ++h)
            c.executeUpdate(
                "INSERT INTO custom_headings (question_setID,headingTitle,responsePrompt,"
                "responseType,position) VALUES (?,?,'Which?',0,?)",
                {text::intValue(setID), std::optional<std::string>("Heading " + std::to_string(h)),
                 h});
        c.commit();
        c.close();
        for (int n : kSizes)
            surveys[n] = makeSurvey(store, n, "S-" + std::to_string(n));
        for (int n : kSizes)
            people[n] = store.getPeopleForSurvey(*surveys[n]);
        // Kept apart from surveys[500], whose questions prepare deletes again and again; the
        // stored answers of this one have to last until the CSV benchmark.
        csvSurvey = makeSurvey(store, 500, "S-CSV");
        storeAnsweredQuestions(store);
    }

    // Saves the survey first, because the rows of its people need the id that is then read from
    // s->_id. Returns the same object, so callers hold a survey that already carries its id.
    OrvoSurveyPtr makeSurvey(Database& store, int n, const std::string& qdrid) {
        auto s = std::make_shared<OrvoSurvey>();
        s->surveyor = "maria";
        s->subjectQDRID = qdrid;
        s->question_setID = set->_id;
        s->completed = true;
        store.saveSurvey(*s);
        Connection c(store.path());
        c.open();
        // One transaction covers all the rows: 5,000 people with three heading responses each make
        // 20,000 inserts, and a commit for each would dominate the setup.
        c.beginTransaction();
        for (int i = 0; i < n; ++i) {
            // The nicknames and the heading responses contain commas, for example "Nick, the 7"
            // and "Answer, 7", so the export also meets fields that hold the CSV separator.
            c.executeUpdate(
                "INSERT INTO people(first_name,last_name,age,gender,relationship_length,"
                "relationship_type,surveyID,ethnicity,tattoos,nicknames,position) VALUES "
                "(?,?,'17','F','2 years','Friend',?,'White','none','Nick, the ' || ?,?)",
                {std::optional<std::string>("First" + std::to_string(i)),
                 std::optional<std::string>("Last" + std::to_string(i)), s->_id,
                 std::optional<std::string>(std::to_string(i)), i});
            // Read before the response inserts below, since each of those replaces the
            // connection's last row id.
            const std::int64_t person = c.lastInsertRowId();
            // The heading ids are counted from 1 instead of being read back, which relies on the
            // three headings being the first rows of their table in this fresh store.
            for (int h = 1; h <= kHeadings; ++h)
                c.executeUpdate(
                    "INSERT INTO peopleResponseHeadings(peopleID,headingID,response) "
                    "VALUES(?,?,?)",
                    {person, h, std::optional<std::string>("Answer, " + std::to_string(i))});
        }
        c.commit();
        return s;
    }

    // The questions of the CSV survey, answered: most by choosing about a tenth of the
    // people, some with All, None or Not Available.
    void storeAnsweredQuestions(Database& store) {
        auto& dc = DataController::sharedDataController();
        // generateQuestions takes no arguments and works from what the controller holds, so the
        // survey, people and question set are put in place before the call.
        dc.setSurvey(csvSurvey);
        dc.setPeople(std::make_shared<PersonList>(store.getPeopleForSurvey(*csvSurvey)));
        dc.setQuestionSetToUse(set);
        dc.setQuestions(nullptr);
        dc.generateQuestions();
        // A fixed seed gives the same choices in every run, so the exported text and its size stay
        // comparable between runs.
        std::mt19937 random(7);
        Connection c(store.path());
        auto& people = *dc.people();
        std::size_t k = 0;
        for (auto& q : *dc.questions()) {
            // The kind repeats every 20 questions. With 550 questions, kinds 0, 1 and 2 come up 28
            // times each, and the other 466 questions choose people, about 50 of the 500 each.
            const std::size_t kind = k++ % 20;
            q->answered = true;
            if (kind == 0)
                q->answerType = AnswerTypeAll;
            else if (kind == 1)
                q->answerType = AnswerTypeNone;
            else if (kind == 2)
                q->answerType = AnswerTypeNotAvailable;
            else
                for (auto& p : people)
                    if (random() % 10 == 0)
                        q->addAnswersObject(*p);
        }
        // Stored in one transaction: the setting up is not what is measured.
        c.open();
        c.beginTransaction();
        // A question without an answers value is stored with an empty string, not NULL.
        for (auto& q : *dc.questions())
            c.executeUpdate("INSERT INTO questions (prompt,promptID,personID,surveyID,answers,"
                            "position,answered,answerType) VALUES (?,0,?,?,?,?,1,?)",
                            {q->prompt, text::intValue(q->personID), text::intValue(q->surveyID),
                             q->answers.value_or(""), q->position, q->answerType});
        c.commit();
        dc.reset();
    }
};

// The static is built on the first call and lives until exit. The call in main therefore pays for
// the setup, and the benchmarks share one store.
World& world() {
    static World w;
    return w;
}

// The entries for 50 and 5,000 people are means over the iterations; the one for 500 is the median
// from the interleaved benchmark.
std::map<int, double> generateSeconds; // per iteration, by number of people
std::map<int, double> bareSeconds;
double generateEachSeconds = 0;

// Deletes the rows of this survey only, so the answered CSV survey in the same table is left
// alone.
void clearQuestions(const OrvoSurvey& survey) {
    Connection c(DataController::sharedDataController().database().path());
    c.open();
    c.executeUpdate("DELETE FROM questions WHERE surveyID=?", {text::intValue(survey._id)});
}

// Brings the store and the controller back to the state before generation, so rows of earlier
// iterations don't pile up. The controller gets a new copy of the list of people, leaving the one
// in World as it was read.
void prepare(int n) {
    auto& w = world();
    auto& dc = DataController::sharedDataController();
    clearQuestions(*w.surveys[n]);
    dc.setSurvey(w.surveys[n]);
    dc.setQuestionSetToUse(w.set);
    dc.setPeople(std::make_shared<PersonList>(w.people[n]));
    dc.setQuestions(nullptr);
}

// What the last node entry step does: generate, then store every question (in one
// transaction, saveQuestions).
void BM_GenerateAndStoreQuestions(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto& dc = DataController::sharedDataController();
    double total = 0;
    for (auto _ : state) {
        // Pausing keeps prepare out of the library's own figure. The total below is measured
        // separately with Clock, because main needs the time after the run for its ratios.
        state.PauseTiming();
        prepare(n);
        state.ResumeTiming();
        const auto start = Clock::now();
        dc.generateQuestions();
        if (!dc.database().saveQuestions(*dc.questions()))
            state.SkipWithError("a save failed");
        total += secondsSince(start);
    }
    generateSeconds[n] = total / static_cast<double>(state.iterations());
    state.counters["questions"] = static_cast<double>(dc.questions()->size());
}
// The iteration counts are fixed because storing for 5,000 people is slow: the library would
// otherwise choose a count by itself through trial runs.
BENCHMARK(BM_GenerateAndStoreQuestions)->Arg(50)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateAndStoreQuestions)->Arg(5000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same with one saveQuestion (one commit) per question, for comparison.
void BM_GenerateAndStoreEachQuestion(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto& dc = DataController::sharedDataController();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(n);
        state.ResumeTiming();
        const auto start = Clock::now();
        // Generation is timed here too, so the difference from the batch benchmark lies in how the
        // rows are stored.
        dc.generateQuestions();
        for (auto& q : *dc.questions())
            dc.database().saveQuestion(*q);
        total += secondsSince(start);
    }
    generateEachSeconds = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GenerateAndStoreEachQuestion)->Arg(500)->Iterations(2)->Unit(benchmark::kMillisecond);

// Generating and storing 500 people's questions beside its floor, interleaved so both meet the
// same machine load: the same rows inserted bare in one transaction on one connection, the
// statement prepared once.
bool bareInserts(const std::string& path, const QuestionList& questions) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Set before BEGIN EXCLUSIVE, which needs the whole file: if another connection holds a lock,
    // SQLite keeps trying for up to 5 seconds before it reports busy.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO questions (prompt,promptID,personID,surveyID,answers,"
                       "position,answered,answerType) VALUES (?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    // A failed prepare leaves st null. ok then starts as false and stays so, since later results
    // are only combined with it by AND.
    bool ok = st != nullptr;
    for (const auto& q : questions) {
        const std::string prompt = q->prompt.value_or(""), answers = q->answers.value_or("");
        sqlite3_bind_text(st, 1, prompt.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, text::intValue(q->promptID));
        sqlite3_bind_int(st, 3, text::intValue(q->personID));
        sqlite3_bind_int(st, 4, text::intValue(q->surveyID));
        sqlite3_bind_text(st, 5, answers.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 6, q->position);
        sqlite3_bind_int(st, 7, q->answered ? 1 : 0);
        sqlite3_bind_int(st, 8, q->answerType);
        // The step stands before && ok so that it runs even after an earlier failure; the other
        // way round, short-circuiting would skip the remaining rows. The COMMIT below is written
        // the same way.
        ok = sqlite3_step(st) == SQLITE_DONE && ok;
        // A statement that has been stepped must be reset before it can take new bindings. All
        // eight parameters are bound again for the next row, so no old value carries over.
        sqlite3_reset(st);
    }
    // Finalized before sqlite3_close, which refuses to close a connection that still has a live
    // statement.
    sqlite3_finalize(st);
    ok = sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    sqlite3_close(db);
    return ok;
}

std::vector<double> generateSamples, bareSamples;

void BM_GenerateAndStoreVsBareInserts(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto& w = world();
    auto& dc = DataController::sharedDataController();
    const std::string path = dc.database().path().string();
    for (auto _ : state) {
        // No pause is needed: with manual time, only the value given to SetIterationTime counts.
        prepare(n);
        auto start = Clock::now();
        dc.generateQuestions();
        if (!dc.database().saveQuestions(*dc.questions()))
            state.SkipWithError("a save failed");
        const double generated = secondsSince(start);
        // The list is kept for the bare inserts, and the survey's rows are then deleted, so both
        // sides insert the same questions into a table of the same size.
        const QuestionList rows = *dc.questions();
        clearQuestions(*w.surveys[n]);
        start = Clock::now();
        if (!bareInserts(path, rows))
            state.SkipWithError("a bare insert failed");
        const double bare = secondsSince(start);
        generateSamples.push_back(generated);
        bareSamples.push_back(bare);
        state.SetIterationTime(generated);
    }
    generateSeconds[n] = quantile(generateSamples, 0.5);
    bareSeconds[n] = quantile(bareSamples, 0.5);
}
// Ten fixed iterations run the function once, so each sample vector holds ten values, with none
// from trial runs.
BENCHMARK(BM_GenerateAndStoreVsBareInserts)
    ->Arg(500)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// The floor of the CSV: one connection, the same four reads, the same bytes.
std::string floorCsv(const std::string& path, const OrvoSurvey& survey) {
    // A new BareExport is built on each call, so its setup counts towards the floor's time. The
    // survey must have been saved: its two ids and its QDRID are dereferenced, and the ids must be
    // numeric for std::stoi.
    BareExport bare(path);
    return bare.csv(std::stoi(*survey._id), *survey.subjectQDRID,
                    std::stoi(*survey.question_setID));
}

std::vector<double> csvSamples, csvFloorSamples;

// Each iteration writes the export and then the floor, so both meet the same machine load;
// the benchmark's time is the export's.
void BM_SurveyCsvVsFloor(benchmark::State& state) {
    auto& w = world();
    const std::string path = DataController::sharedDataController().database().path().string();
    // Checked once, before timing starts. On a difference the function returns with csvSamples
    // empty, so main prints no CSV ratio for unequal work.
    if (floorCsv(path, *w.csvSurvey) != DataController::dataFileForSurvey(*w.csvSurvey)) {
        state.SkipWithError("the floor writes other bytes than the export");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto file = DataController::dataFileForSurvey(*w.csvSurvey);
        const double exportTime = secondsSince(start);
        start = Clock::now();
        auto floor = floorCsv(path, *w.csvSurvey);
        const double floorTime = secondsSince(start);
        // Keeps the compiler from dropping the work on results that are otherwise barely used.
        benchmark::DoNotOptimize(file);
        benchmark::DoNotOptimize(floor);
        bytes = file.size();
        csvSamples.push_back(exportTime);
        csvFloorSamples.push_back(floorTime);
        state.SetIterationTime(exportTime);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SurveyCsvVsFloor)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Store failures would make the figures meaningless: show them.
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    sink->set_level(spdlog::level::warn);
    addLogSink(sink);
    benchmark::Initialize(&argc, argv);
    world(); // sets the data folder before anything reaches the shared controller
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The entry for 500 people exists only if the interleaved benchmark ran, which a benchmark
    // filter can leave out.
    if (generateSeconds.count(500)) {
        std::printf("generate and store: 50 people %.4f s, 500 people %.4f s, 5000 people %.4f s\n",
                    generateSeconds[50], generateSeconds[500], generateSeconds[5000]);
        // Below 1 means within half a second: a median of 0.1 s gives 0.2.
        printRatio("generate_store_500_vs_half_second", generateSeconds[500] / 0.5);
        if (bareSeconds.count(500))
            printRatio("generate_store_500_vs_bare_inserts",
                       generateSeconds[500] / bareSeconds[500]);
        std::printf("  medians of the interleaved runs: 500 people %.1f ms, bare inserts %.1f ms\n",
                    generateSeconds[500] * 1e3, bareSeconds[500] * 1e3);
        // Per-person time at 5,000 people against 50 and 500: about 1 or below is linear (the
        // one commit weighs most on the smallest survey).
        if (generateSeconds.count(50) && generateSeconds.count(5000))
            printRatio("generate_store_per_person_5000_vs_50",
                       (generateSeconds[5000] / 5000) / (generateSeconds[50] / 50));
        if (generateSeconds.count(5000))
            printRatio("generate_store_per_person_5000_vs_500",
                       (generateSeconds[5000] / 5000) / (generateSeconds[500] / 500));
    }
    // Stays at its starting 0 when the benchmark with one commit per question did not run.
    if (generateEachSeconds > 0) {
        std::printf("generate and store one commit per question: 500 people %.3f s\n",
                    generateEachSeconds);
        printRatio("generate_store_each_500_vs_half_second", generateEachSeconds / 0.5);
    }
    if (!csvSamples.empty()) {
        const double e = quantile(csvSamples, 0.5), f = quantile(csvFloorSamples, 0.5);
        std::printf(
            "survey csv (500 people, 550 questions): median %.3f ms, floor median %.3f ms\n",
            e * 1e3, f * 1e3);
        printRatio("survey_csv_vs_floor", e / f);
    }
    return 0;
}
