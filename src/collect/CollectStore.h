#pragma once

#include "upload/SurveyDocument.h"

#include <pqxx/pqxx>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillbay::collect {

// Bad input a request or a command carries: answered with a 4xx (or exit 1) and its reason.
struct Refused : std::runtime_error {
    int status;
    Refused(int status, const std::string& reason) : std::runtime_error(reason), status(status) {}
};

struct Device {
    std::int64_t id = 0;
    std::string study;
    std::string label;
    std::string enrolledAt;
    std::string lastUploadAt; // empty before the first upload
    std::string revokedAt;    // empty while the device may upload
    std::int64_t surveys = 0;
};

struct Enrolled {
    std::int64_t deviceID = 0;
    std::string study;
    std::string token; // shown once; the server keeps only its hash
};

struct UploadResult {
    enum class Outcome { Stored, Unchanged } outcome = Outcome::Stored;
    int revision = 0;
};

struct StudyStatus {
    struct SetCount {
        std::string name;
        std::int64_t surveys = 0;
    };
    std::string name;
    std::vector<Device> devices;
    std::vector<SetCount> questionSets; // every set the study takes, with its surveys
    std::int64_t surveys = 0;
    std::string lastUploadAt;
};

// The study server's data in PostgreSQL. Each call runs in a transaction of its own on this
// object's connection; a collector process keeps one store per worker thread. Nothing is kept
// between calls, so several collectors can serve one database.
class CollectStore {
public:
    explicit CollectStore(std::string conninfo);

    // Brings the schema up to date with the numbered scripts of the folder (1.sql, 2.sql, ...),
    // each once, under a lock so that collectors starting together do not race.
    void migrate(const std::filesystem::path& migrationsDir);

    // A one-time enrolment code for the study (made when new), valid for the given days.
    std::string createEnrolmentCode(const std::string& study, int validDays);
    void addQuestionSet(const std::string& study, const std::string& questionSet);
    // Spends an enrolment code on a new device.
    Enrolled enrol(const std::string& code, const std::string& label);
    std::vector<Device> devices(const std::optional<std::string>& study);
    // False when there is no such device.
    bool revoke(std::int64_t deviceID);

    // Stores a survey from the device the token belongs to (401 for a missing or unknown token, 403
    // for a revoked device): a new survey, a new revision of changed content, or nothing for
    // content already current. One statement, its own transaction.
    UploadResult upload(const std::string& token, const SurveyDocument& document);

    std::vector<StudyStatus> status();
    // The current revision of every survey (of one study, or all), in upload order.
    std::vector<std::string> currentDocuments(const std::optional<std::string>& study);

private:
    // Runs the work in a transaction (or, for one statement, a nontransaction), reconnecting
    // once or twice after a lost connection (a restarted server).
    template <typename Tx = pqxx::work, typename F> auto withTransaction(F&& work);
    static void prepare(pqxx::connection& connection);

    std::string conninfo_;
    std::unique_ptr<pqxx::connection> connection_;
};

// A random secret as text: n random bytes in lower-case hex.
std::string randomHex(std::size_t bytes);

} // namespace quillbay::collect
