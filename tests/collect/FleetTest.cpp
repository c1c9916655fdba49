// Twenty devices send their completed surveys to one collector at the same time while the
// collector is killed and restarted and PostgreSQL is restarted under them. Afterwards every
// survey is stored exactly once, as the device's own document.
#include "CollectFixture.h"

#include "model/OrvoPerson.h"
#include "model/OrvoQuestion.h"
#include "model/OrvoQuestionSet.h"
#include "model/OrvoSurvey.h"
#include "store/Database.h"
#include "store/Passwords.h"
#include "testsupport/TestSupport.h"
#include "upload/StudyUpload.h"

#include <gtest/gtest.h>
#include <pqxx/pqxx>

#include <algorithm>
#include <iostream>
#include <set>
#include <thread>

namespace quillbay::test {
namespace {

constexpr int Devices = 20;
constexpr int SurveysPerDevice = 50;

// A device's store with completed surveys of the set "Wave", each with three people, a prompt
// question and a "Who does X know?" question per person.
void fillDevice(Database& store, int device) {
    static const std::string password = passwords::hash("harbour");
    OrvoQuestionSet set;
    set.surveyName = "Wave";
    set.version = "1";
    set.surveyPW = password;
    const auto setID = store.saveQuestionSet(set);
    ASSERT_TRUE(setID && !setID->empty());
    for (int s = 0; s < SurveysPerDevice; ++s) {
        OrvoSurvey survey;
        survey.surveyor = "surveyor " + std::to_string(device);
        survey.subjectQDRID = "Q-" + std::to_string(s); // the same subject ids on every device
        survey.subjectName = "Subject " + std::to_string(s);
        survey.question_setID = setID;
        survey.started = true;
        ASSERT_TRUE(store.saveSurvey(survey));
        PersonList people;
        for (int p = 0; p < 3; ++p) {
            auto person = OrvoPerson::initWithSurveyID(survey._id);
            person->first_name = "Ann, \"the " + std::to_string(p) + "\"";
            person->last_name = "B";
            person->position = p;
            ASSERT_TRUE(store.savePerson(*person));
            people.push_back(person);
        }
        QuestionList questions;
        OrvoPrompt prompt;
        prompt.prompt = "Who do you talk to?";
        prompt._id = "1";
        auto q = OrvoQuestion::initPromptQuestion(prompt);
        q->surveyID = survey._id;
        q->answered = true;
        q->addAnswersObject(*people[0]);
        questions.push_back(q);
        for (int p = 0; p < 3; ++p) {
            auto k = OrvoQuestion::initPersonQuestion(*people[p]);
            k->surveyID = survey._id;
            k->position = p + 1;
            k->answered = true;
            k->answerType = p == 2 ? AnswerTypeAll : AnswerTypePeople;
            k->addAnswersObject(*people[(p + 1) % 3]);
            questions.push_back(k);
        }
        ASSERT_TRUE(store.saveQuestions(questions));
        survey.completed = true;
        ASSERT_TRUE(store.saveSurvey(survey));
    }
}

std::int64_t countRows(const std::string& conninfo, const std::string& table) {
    pqxx::connection c(conninfo);
    pqxx::work tx(c);
    return tx.exec("SELECT count(*) FROM " + table)[0][0].as<std::int64_t>();
}

TEST(Fleet, TwentyDevicesThroughCollectorAndDatabaseRestartsLoseAndDuplicateNothing) {
    PostgresCluster pg;
    ASSERT_EQ(collect(pg.conninfo(), {"add-set", "--study", "Harbour", "Wave"}).status, 0);
    CollectorProcess server(pg.conninfo());

    std::vector<std::unique_ptr<TempDir>> folders;
    std::vector<std::unique_ptr<Database>> stores;
    std::vector<std::string> tokens;
    for (int d = 0; d < Devices; ++d) {
        folders.push_back(std::make_unique<TempDir>());
        stores.push_back(std::make_unique<Database>(folders.back()->path()));
    }
    // Each device's store fills on a thread of its own (every save is a commit to disk).
    std::vector<std::thread> fillers;
    for (int d = 0; d < Devices; ++d) {
        fillers.emplace_back([&, d] { fillDevice(*stores[d], d); });
    }
    for (auto& t : fillers) {
        t.join();
    }
    ASSERT_FALSE(::testing::Test::HasFailure());
    for (int d = 0; d < Devices; ++d) {
        const auto code = collect(pg.conninfo(), {"enrol", "--study", "Harbour"});
        ASSERT_EQ(code.status, 0) << code.err;
        StudyServerClient client(server.url());
        std::string token;
        const auto answer = client.enrol(code.out.substr(0, code.out.find('\n')),
                                         "device " + std::to_string(d), token);
        ASSERT_TRUE(answer.ok()) << answer.error;
        tokens.push_back(token);
    }

    std::vector<StudyUploader::Outcome> outcomes(Devices);
    std::vector<std::thread> devices;
    for (int d = 0; d < Devices; ++d) {
        devices.emplace_back([&, d] {
            StudyServerClient client(server.url());
            StudyUploader uploader(*stores[d], client, tokens[d]);
            outcomes[d] = uploader.sendAll({}, std::chrono::seconds(60));
        });
    }
    // Kill the collector and restart PostgreSQL while the uploads run.
    int restarts = 0;
    // Waits, within a bound, until the collector holds that many surveys.
    auto reach = [&](std::int64_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (countRows(pg.conninfo(), "survey") < count &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    reach(250);
    server.restart();
    ++restarts;
    reach(600);
    pg.restart();
    ++restarts;
    for (auto& t : devices) {
        t.join();
    }

    // An interrupted send resumes: whatever a device could not send goes out now.
    for (int d = 0; d < Devices; ++d) {
        StudyServerClient client(server.url());
        StudyUploader uploader(*stores[d], client, tokens[d]);
        const auto rest = uploader.sendAll();
        EXPECT_TRUE(rest.error.empty()) << rest.error;
        const auto left = uploader.pending();
        ASSERT_TRUE(left);
        EXPECT_TRUE(left->empty());
    }

    // Every survey once, as the device holds it.
    pqxx::connection c(pg.conninfo());
    pqxx::work tx(c);
    std::map<std::string, std::string> current;
    for (const auto& row : tx.exec("SELECT v.uuid::text, r.document FROM survey v JOIN "
                                   "survey_revision r ON r.uuid = v.uuid AND r.revision = "
                                   "v.current_revision")) {
        current[row[0].as<std::string>()] = row[1].as<std::string>();
    }
    const auto revisions = tx.exec("SELECT count(*) FROM survey_revision")[0][0].as<std::int64_t>();
    int lost = 0;
    int mismatched = 0;
    std::size_t expected = 0;
    for (int d = 0; d < Devices; ++d) {
        for (const auto& s : stores[d]->getSurveys()) {
            ++expected;
            auto doc = surveyDocumentFor(*stores[d], *s);
            ASSERT_TRUE(doc);
            auto it = current.find(doc->uuid);
            if (it == current.end()) {
                ++lost;
                continue;
            }
            // getSurveys leaves the set out; the document names it from the stored survey.
            const auto stored = parseSurveyDocument(it->second);
            ASSERT_TRUE(stored.document) << stored.error;
            doc->questionSet = "Wave";
            doc->questionSetVersion = "1";
            if (!(*stored.document == *doc)) {
                ++mismatched;
            }
        }
    }
    const auto duplicated =
        static_cast<std::int64_t>(revisions) - static_cast<std::int64_t>(current.size());
    std::cout << "collect: devices=" << Devices << " surveys=" << current.size() << " lost=" << lost
              << " duplicated=" << duplicated << " restarts=" << restarts << std::endl;
    EXPECT_EQ(expected, static_cast<std::size_t>(Devices * SurveysPerDevice));
    EXPECT_EQ(current.size(), expected);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(duplicated, 0);
    EXPECT_EQ(mismatched, 0);

    // The collector's network files are the devices' own: the same bytes as quillbay-admin
    // writes from their info.db files (given in the collector's order, by device id).
    TempDir exports;
    const auto fromServer =
        collect(pg.conninfo(), {"export", "--network", "--out", (exports / "server").string()});
    ASSERT_EQ(fromServer.status, 0) << fromServer.err;
    std::vector<std::pair<std::string, std::string>> byDevice;
    for (int d = 0; d < Devices; ++d) {
        byDevice.emplace_back(stores[d]->deviceID().value_or(""), folders[d]->path().string());
    }
    std::sort(byDevice.begin(), byDevice.end());
    std::vector<std::string> admin = {QUILLBAY_ADMIN, "export", "--network",
                                      "--completed",  "--out",  (exports / "devices").string()};
    for (const auto& [id, folder] : byDevice) {
        admin.insert(admin.end(), {"--data-dir", folder});
    }
    const auto fromDevices = runProcess(admin);
    ASSERT_EQ(fromDevices.status, 0) << fromDevices.err;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(exports / "devices")) {
        const auto name = entry.path().filename();
        SCOPED_TRACE(name.string());
        EXPECT_EQ(readFile(exports / "server" / name), readFile(entry.path()));
        ++files;
    }
    EXPECT_EQ(files, 6u + Devices * SurveysPerDevice); // five CSV files, the codebook, GraphML
}

} // namespace
} // namespace quillbay::test
