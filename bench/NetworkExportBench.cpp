// The network export of 1,000 completed surveys of 50 people (egos, alters, questions, both tie
// lists, a GraphML file per survey and the codebook) beside the survey CSV export of the same
// surveys as quillbay-admin writes it (one file per survey, each read with a store object of
// its own and written through a temporary file). Prints RATIO network_export_vs_csv: the
// median time of the network export over the median time of the CSV export.
#include "BenchSupport.h"

#include "controller/DataController.h"
#include "export/NetworkExport.h"
#include "store/Connection.h"
#include "support/Log.h"
#include "support/Text.h"
#include "support/Uuid.h"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <fstream>
#include <random>

using namespace quillbay;
using namespace quillbay::bench;

namespace {

// These set the size of the data: each survey adds 1 survey row, 50 people, 100 heading responses
// and 60 questions, so 211,000 rows in all.
constexpr int kSurveys = 1000;
constexpr int kPeople = 50;
constexpr int kPrompts = 10;
constexpr int kHeadings = 2;

// The folder is declared first, so it is destroyed last, after the survey list.
struct World {
    TempDir dir;
    SurveyList surveys;

    World() {
        Database store(dir.path());
        OrvoQuestionSet qs;
        qs.surveyName = "Bench";
        qs.version = "1";
        qs.surveyPW = "pw";
        // The new id comes back as text, while the inserts below bind it as an integer.
        const std::int32_t setID = text::intValue(store.saveQuestionSet(qs));
        Connection c(store.path());
        c.open();
        // One transaction for all rows; without it each insert would be a commit of its own, with
        // its own wait for the disk.
        c.beginTransaction();
        for (int h = 0; h < kHeadings; ++h)
            c.executeUpdate("INSERT INTO custom_headings (question_setID,headingTitle,"
                            "responsePrompt,responseType,position) VALUES (?,?,'Which?',0,?)",
                            {setID, std::optional<std::string>("Heading " + std::to_string(h)), h});
        // A fixed seed, so the same people are chosen in each run and timings can be compared
        // between runs.
        std::mt19937 random(11);
        for (int s = 0; s < kSurveys; ++s) {
            // Creation times are one second apart, so no two surveys tie when sorted by them, and
            // each is completed an hour after it was created.
            c.executeUpdate(
                "INSERT INTO surveys (surveyor,subjectName,subjectQDRID,completed,started,"
                "created_at,question_setID,uuid,completed_at) VALUES "
                "('maria','Sam Subject',?,1,1,?,?,?,?)",
                {std::optional<std::string>("Q-" + std::to_string(s)), std::int64_t{1700000000} + s,
                 setID, std::optional<std::string>(uuid::make()), std::int64_t{1700003600} + s});
            // Taken before the people are inserted, since their inserts change the last row id.
            const std::int64_t survey = c.lastInsertRowId();
            std::vector<std::int64_t> people;
            for (int i = 0; i < kPeople; ++i) {
                // The nickname is joined in SQL and holds a comma, as in "Nick, the 7", so the
                // data includes text that a CSV writer has to handle.
                c.executeUpdate(
                    "INSERT INTO people(first_name,last_name,age,gender,relationship_length,"
                    "relationship_type,surveyID,ethnicity,tattoos,nicknames,position) VALUES "
                    "(?,?,'17','F','2 years','Friend',?,'White','none','Nick, the ' || ?,?)",
                    {std::optional<std::string>("First" + std::to_string(i)),
                     std::optional<std::string>("Last" + std::to_string(i)),
                     static_cast<std::int32_t>(survey),
                     std::optional<std::string>(std::to_string(i)), i});
                people.push_back(c.lastInsertRowId());
                // Uses 1 and 2 as heading ids, which holds because the headings above are the
                // first rows in a fresh table.
                for (int h = 1; h <= kHeadings; ++h)
                    c.executeUpdate("INSERT INTO peopleResponseHeadings(peopleID,headingID,"
                                    "response) VALUES(?,?,?)",
                                    {people.back(), h,
                                     std::optional<std::string>("Answer, " + std::to_string(i))});
            }
            // Prompts' questions, then one "Who does X know?" per person: most answered by
            // choosing about a tenth of the people, some with All, None or Not Available.
            for (int q = 0; q < kPrompts + kPeople; ++q) {
                // Of the 60 questions, 0, 20 and 40 are All, 1, 21 and 41 None, and 2, 22 and 42
                // Not Available; the other 51 are answered by choosing people.
                const int kind = q % 20;
                const int type = kind == 0   ? AnswerTypeAll
                                 : kind == 1 ? AnswerTypeNone
                                 : kind == 2 ? AnswerTypeNotAvailable
                                             : AnswerTypePeople;
                std::string answers;
                if (type == AnswerTypePeople)
                    for (auto p : people)
                        if (random() % 10 == 0)
                            answers += (answers.empty() ? "" : ",") + std::to_string(p);
                // Questions 0 to 9 are prompts and carry person 0. Question 10 is about people[0]
                // and question 59 about people[49].
                const bool aboutPerson = q >= kPrompts;
                const std::int64_t person = aboutPerson ? people[q - kPrompts] : 0;
                c.executeUpdate(
                    "INSERT INTO questions (prompt,promptID,personID,surveyID,answers,position,"
                    "answered,answerType) VALUES (?,0,?,?,?,?,1,?)",
                    {std::optional<std::string>(
                         aboutPerson ? "Who does First" + std::to_string(q - kPrompts) + " L know?"
                                     : "Who, among them, is prompt " + std::to_string(q) + "?"),
                     static_cast<std::int32_t>(person), static_cast<std::int32_t>(survey),
                     std::optional<std::string>(answers), q, type});
            }
        }
        // Committed before the surveys are listed, because other connections can't see the rows of
        // an open transaction.
        c.commit();
        c.close();
        surveys = network::completedSurveys(store, std::nullopt);
    }
};

// Built on the first call and shared from then on, so both exports read the same store.
World& world() {
    static World w;
    return w;
}

// The survey CSV export as quillbay-admin export --completed writes it.
std::size_t csvExport(const std::filesystem::path& out) {
    std::size_t bytes = 0, n = 0;
    for (const auto& s : world().surveys) {
        // Takes the folder and not an open store. An empty result stops the run, so an unread
        // survey can't make the export look quicker.
        auto file = DataController::checkedDataFileForSurvey(*s, world().dir.path());
        if (!file)
            throw std::runtime_error("a survey could not be read");
        // Files are numbered from 1 in list order. The first is written as .1.csv.part and then
        // renamed to 1.csv.
        const auto path = out / (std::to_string(++n) + ".csv");
        const auto part = out / ("." + path.filename().string() + ".part");
        {
            // The inner block ends the stream's life, so the data is flushed and the file closed
            // before the rename.
            std::ofstream f(part, std::ios::binary | std::ios::trunc);
            f.write(file->data(), static_cast<std::streamsize>(file->size()));
        }
        // Both names are in the same folder, so the rename is a single step and a half-written
        // file never appears under the .csv name.
        std::filesystem::rename(part, path);
        bytes += file->size();
    }
    return bytes;
}

void networkExport(const std::filesystem::path& out) {
    // One store serves all the items, which hold plain pointers to it. It is declared before the
    // job and so outlives it.
    Database store(world().dir.path());
    std::vector<network::NetworkExportJob::Item> items;
    for (const auto& s : world().surveys)
        items.push_back({&store, s});
    // The job is driven in order: open once, step until the end, then finish. A failure at any
    // stage throws with the job's own error text.
    network::NetworkExportJob job(out, {}, std::move(items));
    if (!job.open())
        throw std::runtime_error(job.error());
    while (!job.atEnd())
        if (!job.step())
            throw std::runtime_error(job.error());
    // The count is checked as well, so a run that wrote fewer than 1000 surveys is not timed as a
    // complete one.
    if (!job.finish() || job.written() != static_cast<std::size_t>(kSurveys))
        throw std::runtime_error(job.error());
}

std::vector<double> csvSamples, networkSamples;

void BM_NetworkExportVsCsv(benchmark::State& state) {
    // Makes sure the data exists before the clock starts, even if nothing has asked for it yet.
    world();
    for (auto _ : state) {
        // New folders for each iteration, so no export overwrites files of an earlier one. They
        // are removed when the iteration ends, outside both timed sections.
        TempDir csvOut, networkOut;
        auto start = Clock::now();
        csvExport(csvOut.path());
        csvSamples.push_back(secondsSince(start));
        start = Clock::now();
        networkExport(networkOut.path());
        const double network = secondsSince(start);
        networkSamples.push_back(network);
        // Only the network time is reported to the library; the CSV time is kept in its own vector
        // for the ratio in main.
        state.SetIterationTime(network);
    }
}
BENCHMARK(BM_NetworkExportVsCsv)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    // The sink drops everything below a warning and writes to stderr, which leaves stdout to the
    // results.
    sink->set_level(spdlog::level::warn);
    addLogSink(sink);
    benchmark::Initialize(&argc, argv);
    // Builds the data before the benchmarks run, so the long setup is over when the first one
    // starts.
    world();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!csvSamples.empty()) {
        // With five samples the median is index 2, the third smallest, so one slow run does not
        // move it much.
        const double csv = quantile(csvSamples, 0.5), net = quantile(networkSamples, 0.5);
        std::printf("%d surveys of %d people: survey CSV export %.3f s, network export %.3f s "
                    "(medians)\n",
                    kSurveys, kPeople, csv, net);
        printRatio("network_export_vs_csv", net / csv);
    }
    return 0;
}
