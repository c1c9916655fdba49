// Surveys uploaded per second through the real collector (HTTP, the token check, the document
// read and its revision kept) beside the floor: the same rows inserted with libpqxx over one
// connection, one transaction per survey, in the same database, interleaved round by round.
#include "CollectFixture.h"

#include "support/Uuid.h"
#include "upload/StudyUpload.h"
#include "upload/SurveyDocument.h"

#include <pqxx/pqxx>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace quillbay;
using Clock = std::chrono::steady_clock;

namespace {

// Each round takes 300 surveys per side, so it builds 600 documents, and five rounds give each
// side 1,500 surveys.
constexpr int PerRound = 300;
constexpr int Rounds = 5;

// Builds one question per person, about that person, with ids counted from 1 and positions from 0.
// Only the uuid differs between two documents with the same number of people, so the surveys of
// both sides carry the same load.
SurveyDocument document(int people) {
    SurveyDocument d;
    d.uuid = uuid::make();
    d.surveyID = "1";
    d.surveyor = "sam";
    d.subjectID = "Q-1";
    d.questionSet = "Wave";
    d.questionSetVersion = "1";
    d.created = "2026-12-01T10:00:00Z";
    d.completed = "2026-12-01T10:30:00Z";
    for (int p = 0; p < people; ++p) {
        SurveyDocument::Person person;
        person.id = std::to_string(p + 1);
        person.position = p;
        person.first_name = "Person " + std::to_string(p);
        d.people.push_back(person);
        SurveyDocument::Question q;
        q.id = std::to_string(p + 1);
        q.position = p;
        q.aboutPersonID = person.id;
        q.prompt = "Who does Person " + std::to_string(p) + " know?";
        q.answered = true;
        q.answers = {"1", "2"};
        d.questions.push_back(q);
    }
    return d;
}

// Sorts its own copy, so the caller's samples keep their order. Five rounds give index 2, the true
// middle; an even count would give the upper of the two middle values. The vector must not be
// empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    test::PostgresCluster pg;
    if (test::collect(pg.conninfo(), {"add-set", "--study", "Bench", "Wave"}).status != 0)
        return 1;
    test::CollectorProcess server(pg.conninfo());
    const auto code = test::collect(pg.conninfo(), {"enrol", "--study", "Bench"});
    StudyServerClient client(server.url());
    std::string token;
    // The enrolment code is the first line of the command's output. Without a newline, find gives
    // npos and the whole output is used.
    if (!client.enrol(code.out.substr(0, code.out.find('\n')), "bench", token).ok())
        return 1;

    pqxx::connection bare(pg.conninfo());
    // Runs after the enrolment, as it reads the first row of the join without checking that there
    // is one. The bare rows then belong to that study and device.
    const auto ids = [&] {
        pqxx::work tx(bare);
        auto r = tx.exec("SELECT s.id, d.id FROM study s JOIN device d ON d.study_id = s.id");
        return std::pair(r[0][0].as<long long>(), r[0][1].as<long long>());
    }();

    std::vector<double> uploads, inserts;
    for (int round = 0; round < Rounds; ++round) {
        std::vector<std::string> texts, hashes, uuids;
        // Serializing and hashing happen before either clock starts. The first 300 entries go
        // through the collector and the other 300 are inserted bare, so no uuid is stored twice.
        for (int i = 0; i < 2 * PerRound; ++i) {
            const SurveyDocument d = document(20);
            uuids.push_back(d.uuid);
            texts.push_back(serializeSurveyDocument(d));
            hashes.push_back(sha256Hex(texts.back()));
        }
        auto start = Clock::now();
        for (int i = 0; i < PerRound; ++i)
            if (!client.putSurvey(token, uuids[i], texts[i]).ok())
                return 1;
        uploads.push_back(std::chrono::duration<double>(Clock::now() - start).count());

        start = Clock::now();
        for (int i = PerRound; i < 2 * PerRound; ++i) {
            // One transaction per survey makes each bare insert pay for its own commit; one around
            // the loop would spread that cost over 300 surveys.
            pqxx::work tx(bare);
            tx.exec_params("INSERT INTO survey (uuid, study_id, device_id, question_set, "
                           "current_revision) VALUES ($1::uuid, $2, $3, 'Wave', 1)",
                           uuids[i], ids.first, ids.second);
            tx.exec_params("INSERT INTO survey_revision (uuid, revision, content_hash, document) "
                           "VALUES ($1::uuid, 1, $2, $3)",
                           uuids[i], hashes[i], texts[i]);
            tx.commit();
        }
        inserts.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    // These are seconds per round, so a median of 1.5 s prints as 300 / 1.5 = 200 surveys/s.
    const double up = median(uploads), floor = median(inserts);
    std::printf("collect upload: %.0f surveys/s through the collector, %.0f/s inserted bare "
                "(median of %d rounds of %d)\n",
                PerRound / up, PerRound / floor, Rounds, PerRound);
    // A ratio of times, not of rates: 1.5 s against 0.5 s prints 3.000, and higher means a slower
    // collector.
    std::printf("RATIO collect_upload_vs_bare_insert=%.3f\n", up / floor);
    return 0;
}
