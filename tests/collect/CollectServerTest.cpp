// The real collector over a real PostgreSQL: enrolment, uploads and their revisions, the
// coordinator's views, and hostile requests.
#include "CollectFixture.h"

#include "testsupport/TestSupport.h"
#include "upload/StudyUpload.h"
#include "upload/SurveyDocument.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace quillbay::test {
namespace {

using nlohmann::json;

// A small document whose parts refer to each other: the answer "7" is the id of the person, and
// the response key "1" and the question's promptID are the id of the heading. The set defaults to
// "Wave", the one SetUp() adds to the study; another name gives an upload for a set the study
// lacks.
SurveyDocument sampleDocument(const std::string& uuid, const std::string& set = "Wave") {
    SurveyDocument d;
    d.uuid = uuid;
    d.surveyID = "3";
    d.deviceID = "device-a";
    d.surveyor = "sam";
    d.subjectID = "Q-101";
    d.subjectName = "Ann";
    d.questionSet = set;
    d.questionSetVersion = "2";
    d.created = "2026-12-01T10:00:00Z";
    d.completed = "2026-12-01T10:30:00Z";
    d.headings.push_back({"1", "Hair", "Hair colour?", 0, 0});
    SurveyDocument::Person p;
    p.id = "7";
    p.first_name = "Bo";
    p.responses["1"] = "red";
    d.people.push_back(p);
    SurveyDocument::Question q;
    q.id = "11";
    q.promptID = "1";
    q.prompt = "Who do you talk to?";
    q.answered = true;
    q.answers = {"7"};
    d.questions.push_back(q);
    return d;
}

// Gives each test its own cluster, collector and enrolled device, as GoogleTest builds a new
// fixture every time. Tests can therefore count on one study, on device numbers from 1 and on an
// empty store.
class CollectServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The study and its set have to exist before a device can be enrolled in it, and enrolment
        // needs the running server, hence the order of these steps.
        ASSERT_EQ(collect(pg.conninfo(), {"add-set", "--study", "Harbour", "Wave"}).status, 0);
        server = std::make_unique<CollectorProcess>(pg.conninfo());
        token = enrolDevice("tablet 1");
    }

    // Goes the whole way of a new device: the command line issues a code, the first line of its
    // output, and the server trades the code for the token that put() sends along.
    std::string enrolDevice(const std::string& label) {
        const auto code = collect(pg.conninfo(), {"enrol", "--study", "Harbour"});
        EXPECT_EQ(code.status, 0) << code.err;
        std::string typed = code.out.substr(0, code.out.find('\n'));
        auto res = client().Post("/v1/enrol", json{{"code", typed}, {"label", label}}.dump(),
                                 "application/json");
        EXPECT_TRUE(res);
        EXPECT_EQ(res->status, 201) << res->body;
        return json::parse(res->body).at("token").get<std::string>();
    }

    // Made anew for each request, so it takes the port from the current server and no connection
    // is carried from one request to the next.
    httplib::Client client() { return httplib::Client("127.0.0.1", server->port()); }

    httplib::Result put(const std::string& uuid, const std::string& body,
                        const std::string& withToken,
                        const std::string& type = "application/json") {
        httplib::Headers headers;
        // An empty token sends no Authorization header at all, which is a different case from a
        // header with a wrong token.
        if (!withToken.empty()) {
            headers.emplace("Authorization", "Bearer " + withToken);
        }
        return client().Put("/v1/surveys/" + uuid, headers, body, type.c_str());
    }

    json status() { return json::parse(client().Get("/v1/status")->body); }
    // The first study is the only one, Harbour. The number counts surveys, not their revisions.
    std::int64_t storedSurveys() { return status()["studies"][0]["surveys"].get<std::int64_t>(); }

    // Declared before the server because members are destroyed in reverse order: the collector is
    // gone before its database is stopped.
    PostgresCluster pg;
    std::unique_ptr<CollectorProcess> server;
    std::string token;
    const std::string uuid = "0d9c5a52-8e1f-4b43-9a57-1f3c1b2e9a10";
};

TEST_F(CollectServerTest, UploadsAreIdempotentAndChangesAddRevisions) {
    SurveyDocument doc = sampleDocument(uuid);
    auto first = put(uuid, serializeSurveyDocument(doc), token);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200) << first->body;
    EXPECT_EQ(json::parse(first->body), (json{{"status", "stored"}, {"revision", 1}}));

    // The same content, even with other white space, changes nothing.
    const auto again = put(uuid, json::parse(serializeSurveyDocument(doc)).dump(2), token);
    // Indented by two spaces, the body differs in its bytes but not in its values, so the
    // comparison has to be made on the content. The revision stays at 1.
    EXPECT_EQ(json::parse(again->body), (json{{"status", "unchanged"}, {"revision", 1}}));

    // One changed name under the same uuid is enough for a new revision.
    doc.people[0].first_name = "Bob";
    const auto changed = put(uuid, serializeSurveyDocument(doc), token);
    EXPECT_EQ(json::parse(changed->body), (json{{"status", "stored"}, {"revision", 2}}));

    const json st = status()["studies"][0];
    EXPECT_EQ(st["study"], "Harbour");
    // Three uploads and two revisions still make one survey.
    EXPECT_EQ(st["surveys"], 1);
    EXPECT_EQ(st["devices"][0]["label"], "tablet 1");
    EXPECT_EQ(st["devices"][0]["surveys"], 1);
    EXPECT_EQ(st["questionSets"][0], (json{{"name", "Wave"}, {"surveys", 1}}));

    const auto listed = collect(pg.conninfo(), {"devices"});
    EXPECT_EQ(listed.status, 0);
    // The tabs on both sides make this match whole columns, not a part of a longer label.
    EXPECT_NE(listed.out.find("\tHarbour\ttablet 1\t"), std::string::npos) << listed.out;
}

TEST_F(CollectServerTest, EnrolmentCodesServeOneDeviceAndRevokedDevicesAreRefused) {
    const auto code = collect(pg.conninfo(), {"enrol", "--study", "Harbour"});
    const std::string typed = code.out.substr(0, code.out.find('\n'));
    // No label is sent here, and the enrolment still succeeds.
    auto once = client().Post("/v1/enrol", json{{"code", typed}}.dump(), "application/json");
    EXPECT_EQ(once->status, 201);
    auto twice = client().Post("/v1/enrol", json{{"code", typed}}.dump(), "application/json");
    EXPECT_EQ(twice->status, 403);
    EXPECT_NE(twice->body.find("unknown, used or expired"), std::string::npos);

    // Device 1 is the one SetUp() enrolled, the first in a new cluster, so its token must be
    // refused from now on.
    ASSERT_EQ(collect(pg.conninfo(), {"revoke", "1"}).status, 0);
    const auto refused = put(uuid, serializeSurveyDocument(sampleDocument(uuid)), token);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(storedSurveys(), 0);
    // A number that no device has is an error to the command, not a silent success.
    EXPECT_EQ(collect(pg.conninfo(), {"revoke", "999"}).status, 1);
}

TEST_F(CollectServerTest, HostileRequestsAreRefusedWithTheirReasonAndStoreNothing) {
    // A second device stores a survey of its own, so that one case below can try to overwrite it
    // with the token of the first.
    const std::string other = enrolDevice("tablet 2");
    const std::string otherUuid = "5b1d2c3e-0000-4000-8000-00000000abcd";
    ASSERT_EQ(put(otherUuid, serializeSurveyDocument(sampleDocument(otherUuid)), other)->status,
              200);
    const std::string good = serializeSurveyDocument(sampleDocument(uuid));
    std::string badUtf8 = good;
    // Five bytes replace five: quote, A, two bytes, quote. The values 0xFF and 0xFE occur nowhere
    // in UTF-8, while the JSON around them stays well formed, so the encoding alone is at fault.
    badUtf8.replace(badUtf8.find("\"Ann\""), 5, "\"A\xff\xfe\"");
    // 104,857,600 spaces: the answer 413 has to come from the size, before the content matters.
    const std::string huge(100 * 1024 * 1024, ' ');

    // One request and the status it must get. The path is only the part after /v1/surveys/.
    struct Case {
        const char* name;
        std::string path;
        std::string body;
        std::string token;
        std::string type;
        int status;
    };
    // Each case spoils one thing in an upload that would otherwise be accepted, so the status
    // points to the check that refused it. The address that is no uuid is percent-encoded and
    // reads 1'; DROP TABLE survey;-- when decoded.
    const std::vector<Case> cases = {
        {"no token", uuid, good, "", "application/json", 401},
        {"unknown token", uuid, good, "qbd_0000", "application/json", 401},
        {"wrong content type", uuid, good, token, "text/plain", 415},
        {"truncated body", uuid, good.substr(0, good.size() / 2), token, "application/json", 400},
        {"100 MB body", uuid, huge, token, "application/json", 413},
        {"invalid UTF-8", uuid, badUtf8, token, "application/json", 400},
        {"not a uuid", "1%27%3B%20DROP%20TABLE%20survey%3B--", good, token, "application/json",
         400},
        {"uuid of the address differs", "9b1d2c3e-0000-4000-8000-000000000001", good, token,
         "application/json", 400},
        {"another device's survey", otherUuid, serializeSurveyDocument(sampleDocument(otherUuid)),
         token, "application/json", 409},
        {"unknown question set", uuid, serializeSurveyDocument(sampleDocument(uuid, "Other")),
         token, "application/json", 422},
        {"not an object", uuid, "[1,2,3]", token, "application/json", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto res = put(c.path, c.body, c.token, c.type);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << res->body;
        // Every refusal but the one for size must give its reason as JSON. Parsing without
        // exceptions turns any other body into a discarded value, which contains no "error", so
        // the check fails instead of throwing.
        if (res->status != 413) {
            EXPECT_TRUE(json::parse(res->body, nullptr, false).contains("error")) << res->body;
        }
    }
    EXPECT_EQ(storedSurveys(), 1); // only the other device's own upload
}

TEST_F(CollectServerTest, TextThatLooksLikeSqlIsStoredAsTextAndThePageEscapesIt) {
    SurveyDocument doc = sampleDocument(uuid);
    const std::string sql = "x'); DROP TABLE survey; --";
    // The same text goes into several fields, each of which has to reach the database as a value.
    // Had it been run as SQL, the table counted below would be gone.
    doc.surveyor = doc.subjectID = doc.subjectName = doc.people[0].first_name = sql;
    doc.people[0].responses["1"] = sql;
    doc.questions[0].prompt = sql;
    ASSERT_EQ(put(uuid, serializeSurveyDocument(doc), token)->status, 200);
    EXPECT_EQ(storedSurveys(), 1);

    const std::string label = "<script>alert(1)</script>";
    enrolDevice(label);
    const auto page = client().Get("/");
    ASSERT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // Both checks are needed: the first alone would also pass on a page that left the label out.
    EXPECT_EQ(page->body.find(label), std::string::npos);
    EXPECT_NE(page->body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
}

TEST(CollectServeTest, ServesTlsWithTheGivenCertificateAndDevicesCheckIt) {
    PostgresCluster pg;
    TempDir keys;
    // A self-signed certificate for the address itself. The subjectAltName names the IP, which is
    // what a client compares with the host it connects to.
    const auto made =
        runProcess({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                    (keys / "key.pem").string(), "-out", (keys / "cert.pem").string()});
    ASSERT_EQ(made.status, 0) << made.err;
    CollectorProcess server(pg.conninfo(), {"--cert", (keys / "cert.pem").string(), "--key",
                                            (keys / "key.pem").string()});
    httplib::SSLClient trusting("127.0.0.1", server.port());
    // As the certificate is self-signed, it serves as its own authority: this client can verify
    // the server with it and gets its answer.
    trusting.set_ca_cert_path((keys / "cert.pem").c_str());
    trusting.enable_server_certificate_verification(true);
    const auto res = trusting.Get("/v1/status");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    // A device does not take a certificate it cannot verify.
    StudyServerClient device("https://127.0.0.1:" + std::to_string(server.port()));
    std::string token;
    const auto answer = device.enrol("AAAA-BBBB-CCCC-DDDD", "tablet", token);
    // Status 0 stands for no HTTP answer at all. The code was never issued, but a server that had
    // received it would have answered with a status, so the connection failed before that.
    EXPECT_EQ(answer.status, 0);
    EXPECT_NE(answer.error.find("cannot be reached"), std::string::npos) << answer.error;
}

TEST(CollectServeTest, PlainHttpIsRefusedAwayFromLoopback) {
    PostgresCluster pg;
    const auto r =
        collect(pg.conninfo(), {"serve", "--listen", "0.0.0.0:" + std::to_string(freePort())});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("plain HTTP is served only on a loopback address"), std::string::npos)
        << r.err;
}

} // namespace
} // namespace quillbay::test
