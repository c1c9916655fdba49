#pragma once

#include "model/OrvoSurvey.h"
#include "upload/SurveyDocument.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillbay {

class Database;

// The document of a stored survey, read through the store; none when any read failed or the
// survey has no UUID (a partial document is never sent).
std::optional<SurveyDocument> surveyDocumentFor(Database& store, const OrvoSurvey& survey);

// What a study server answered; status 0 when it could not be reached.
struct ServerAnswer {
    long status = 0;
    std::string body;
    std::string error; // the server's reason (its "error"), or why it could not be reached
    bool ok() const { return status >= 200 && status < 300; }
    // Worth trying again: unreachable, or the server's own trouble.
    bool transient() const { return status == 0 || status >= 500; }
};

// A blocking HTTP client of the study server (libcurl) for a worker thread: https, or http to
// a loopback address only.
class StudyServerClient {
public:
    explicit StudyServerClient(std::string baseUrl);
    ~StudyServerClient();
    StudyServerClient(const StudyServerClient&) = delete;
    StudyServerClient& operator=(const StudyServerClient&) = delete;

    // Spends an enrolment code; on success gives the device token and the study's name.
    ServerAnswer enrol(const std::string& code, const std::string& label, std::string& token,
                       std::string* study = nullptr);
    ServerAnswer putSurvey(const std::string& token, const std::string& uuid,
                           const std::string& document);

    // Empty when the address may be used; otherwise why not.
    static std::string addressProblem(const std::string& baseUrl);

private:
    ServerAnswer request(const std::string& method, const std::string& path,
                         const std::string& body, const std::string& token);
    std::string baseUrl_;
    void* curl_ = nullptr;
};

// Sends this device's completed surveys that the server has not taken yet, or that changed
// since, one by one; each survey the server takes is marked at once, so an interrupted send
// resumes with the next.
class StudyUploader {
public:
    struct Pending {
        std::string surveyID;
        std::string uuid;
        std::string document;
        std::string hash;
    };
    struct Outcome {
        std::size_t sent = 0;
        std::size_t pending = 0;
        std::string error; // empty when every pending survey was sent
    };
    using Progress = std::function<void(std::size_t done, std::size_t total)>;

    StudyUploader(Database& store, StudyServerClient& client, std::string token);

    // Completed surveys whose document differs from what was last sent; none when a read failed.
    std::optional<std::vector<Pending>> pending();

    // Sends every pending survey, retrying an unreachable or troubled server for up to
    // retryFor per survey; stops at the first refusal or when cancel is set.
    Outcome sendAll(const Progress& progress = {},
                    std::chrono::milliseconds retryFor = std::chrono::seconds(20),
                    const std::atomic<bool>* cancel = nullptr);

private:
    Database& store_;
    StudyServerClient& client_;
    std::string token_;
};

} // namespace quillbay
