/*
 * Builds the document of a finished interview from the store and sends it to a study server over
 * libcurl. The uploader first lists the work: each completed survey is turned into a document,
 * serialized and hashed, and kept when the store holds no equal hash for its UUID. The kept
 * documents are then sent in turn, each recorded before the next goes out. Failed reads are found
 * by comparing the store's failure count before and after a group of reads. The uploader holds the
 * store and the client by reference, so both must outlive it.
 */
#include "upload/StudyUpload.h"

#include "controller/DataController.h"
#include "store/Database.h"
#include "support/Log.h"
#include "support/Text.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <thread>

namespace quillbay {

namespace {

std::string orEmpty(const OptionalText& t) {
    return t.value_or(std::string());
}

// Seconds since 1970 as decimal text, as ISO 8601 UTC; empty for absent or unreadable text.
std::string isoTime(const OptionalText& seconds) {
    if (!seconds || seconds->empty()) {
        return {};
    }
    std::time_t t = 0;
    try {
        // stoll throws for text without leading digits and for values beyond its range, and both
        // give an empty result. It ignores what follows the digits, so "12.5" counts as 12.
        t = static_cast<std::time_t>(std::stoll(*seconds));
    } catch (const std::exception&) {
        return {};
    }
    std::tm tm{};
    // The re-entrant form writes to the local struct, so calls on several threads do not share a
    // buffer. A text of "0" gives 1970-01-01T00:00:00Z.
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

// libcurl may call this several times for one answer, so the data is appended. Returning a count
// other than the one received would make libcurl abort the transfer.
std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

bool isLoopbackHostName(const std::string& host) {
    return host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

} // namespace

std::optional<SurveyDocument> surveyDocumentFor(Database& store, const OrvoSurvey& survey) {
    if (!survey.uuid || survey.uuid->empty()) {
        return std::nullopt;
    }
    // Taken before the first read. If the count differs at the end, a read in between failed and
    // the document is dropped, even though each step seemed to give a usable value.
    const auto failures = store.failureCount();
    SurveyDocument d;
    d.uuid = *survey.uuid;
    d.surveyID = orEmpty(survey._id);
    d.deviceID = store.deviceID().value_or("");
    d.surveyor = orEmpty(survey.surveyor);
    d.subjectID = orEmpty(survey.subjectQDRID);
    d.subjectName = orEmpty(survey.subjectName);
    d.created = isoTime(survey.created_at);
    // A completion time left on a survey that is not marked completed is not sent.
    d.completed = survey.completed ? isoTime(survey.completed_at) : std::string();
    if (auto set = store.getQuestionSetWithID(survey.question_setID)) {
        d.questionSet = orEmpty(set->surveyName);
        d.questionSetVersion = orEmpty(set->version);
    }
    for (const auto& h : store.getCustomPromptsForSurvey(survey)) {
        d.headings.push_back({orEmpty(h->_id), orEmpty(h->headingTitle), orEmpty(h->responsePrompt),
                              h->responseType, h->position});
    }
    // Fetched once for all people and looked up by person id below, so the loop needs no query per
    // person.
    const auto responses = store.getCustomResponsesForPeopleOfSurvey(survey);
    for (const auto& p : store.getPeopleForSurvey(survey)) {
        SurveyDocument::Person person;
        person.id = orEmpty(p->_id);
        person.position = p->position;
        person.first_name = orEmpty(p->first_name);
        person.last_name = orEmpty(p->last_name);
        person.nicknames = orEmpty(p->nicknames);
        person.age = orEmpty(p->age);
        person.gender = orEmpty(p->gender);
        person.ethnicity = orEmpty(p->ethnicity);
        person.relationship_type = orEmpty(p->relationship_type);
        person.relationship_length = orEmpty(p->relationship_length);
        person.tattoos = orEmpty(p->tattoos);
        if (auto it = responses.find(person.id); it != responses.end()) {
            for (const auto& [heading, response] : it->second) {
                // A response without text leaves no entry, while an empty text is kept as an empty
                // response.
                if (response && response->response) {
                    person.responses[heading] = *response->response;
                }
            }
        }
        d.people.push_back(std::move(person));
    }
    for (const auto& q : store.getQuestionsForSurvey(survey)) {
        SurveyDocument::Question question;
        question.id = orEmpty(q->_id);
        question.position = q->position;
        question.promptID = orEmpty(q->promptID);
        // Absent text reads as 0, so it and any other id that is not positive leave the field at
        // its default. Writing the number back also normalises the text: " 07" becomes "7".
        if (const auto about = text::intValue(q->personID); about > 0) {
            question.aboutPersonID = std::to_string(about);
        }
        question.prompt = orEmpty(q->prompt);
        question.answered = q->answered;
        // The document's reader refuses answer types outside 0 to 3, so a stored 7 is sent as 3.
        question.answerType = std::clamp<std::int32_t>(q->answerType, 0, 3);
        if (q->answers && !q->answers->empty()) {
            question.answers = q->answersArray();
        }
        d.questions.push_back(std::move(question));
    }
    if (store.failureCount() != failures) {
        return std::nullopt;
    }
    return d;
}

StudyServerClient::StudyServerClient(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {
    while (!baseUrl_.empty() && baseUrl_.back() == '/') {
        baseUrl_.pop_back();
    }
    // A function-local static is initialised once, even when several threads construct clients at
    // the same time, so the global start runs a single time for the process.
    static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)started;
    // This can give null; the constructor does not report it, and request answers with an error
    // instead.
    curl_ = curl_easy_init();
}

StudyServerClient::~StudyServerClient() {
    curl_easy_cleanup(static_cast<CURL*>(curl_));
}

std::string StudyServerClient::addressProblem(const std::string& baseUrl) {
    if (baseUrl.rfind("https://", 0) == 0 && baseUrl.size() > 8) {
        return {};
    }
    if (baseUrl.rfind("http://", 0) == 0) {
        std::string host = baseUrl.substr(7);
        host = host.substr(0, host.find('/'));
        if (host.size() && host.front() == '[') {
            // Without a closing bracket, find gives npos and adding 1 wraps to 0, so the host
            // becomes empty and is refused.
            host = host.substr(0, host.find(']') + 1);
        } else {
            host = host.substr(0, host.find(':'));
        }
        if (isLoopbackHostName(host)) {
            return {};
        }
        return "The study server must be reached over https (plain http only on this computer).";
    }
    return "The study server's address must start with https://.";
}

// Both public calls go through here. Failures come back in the answer and leave the status at 0,
// unless the server itself replied.
ServerAnswer StudyServerClient::request(const std::string& method, const std::string& path,
                                        const std::string& body, const std::string& token) {
    ServerAnswer answer;
    if (const std::string problem = addressProblem(baseUrl_); !problem.empty()) {
        answer.error = problem;
        return answer;
    }
    // Requests share this one handle, so a client must not be used by two threads at once.
    auto* curl = static_cast<CURL*>(curl_);
    if (!curl) {
        answer.error = "the network library could not start";
        return answer;
    }
    // Clears the options of the previous request, among them the pointer to its answer, which no
    // longer exists. Open connections are kept and can be used again.
    curl_easy_reset(curl);
    const std::string url = baseUrl_ + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    // libcurl keeps the pointer without copying, so the body must live until the transfer ends.
    // This option selects a POST, and the custom method set above replaces the word sent, which is
    // how a PUT carries a body.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
    // Keeps libcurl from using signals for its timeouts, which would not suit a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    // A redirect is not followed, so the token and the survey go just to the address that was
    // checked. A 3xx answer is neither ok nor transient and ends as an error.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    const std::string authorization = "Authorization: Bearer " + token;
    if (!token.empty()) {
        headers = curl_slist_append(headers, authorization.c_str());
    }
    // An empty value removes this header, so libcurl does not hold back a large body to wait for a
    // 100 Continue.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    const CURLcode code = curl_easy_perform(curl);
    // The list is used during the transfer and can be freed only after it.
    curl_slist_free_all(headers);
    if (code != CURLE_OK) {
        answer.error =
            std::string("The study server cannot be reached: ") + curl_easy_strerror(code) + ".";
        return answer;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    if (!answer.ok()) {
        // With exceptions turned off, a body that is not JSON gives a discarded value, which is
        // not an object, and the general message is used.
        const auto reply = nlohmann::json::parse(answer.body, nullptr, false);
        if (reply.is_object() && reply.contains("error") && reply["error"].is_string()) {
            answer.error = reply["error"].get<std::string>();
        } else {
            answer.error = "The study server answered " + std::to_string(answer.status) + ".";
        }
    }
    return answer;
}

ServerAnswer StudyServerClient::enrol(const std::string& code, const std::string& label,
                                      std::string& token, std::string* study) {
    const nlohmann::json body = {{"code", code}, {"label", label}};
    // The empty token leaves out the Authorization header, since the device has none yet. The
    // caller's token and study are written only when the reply holds them.
    ServerAnswer answer = request("POST", "/v1/enrol", body.dump(), {});
    if (answer.ok()) {
        const auto reply = nlohmann::json::parse(answer.body, nullptr, false);
        if (reply.is_object() && reply.contains("token") && reply["token"].is_string()) {
            token = reply["token"].get<std::string>();
            if (study && reply.contains("study") && reply["study"].is_string())
                *study = reply["study"].get<std::string>();
        } else {
            // The server said yes, but without a token the enrolment is of no use; resetting the
            // status makes ok() false.
            answer.status = 0;
            answer.error = "The study server's answer holds no device token.";
        }
    }
    return answer;
}

ServerAnswer StudyServerClient::putSurvey(const std::string& token, const std::string& uuid,
                                          const std::string& document) {
    return request("PUT", "/v1/surveys/" + uuid, document, token);
}

StudyUploader::StudyUploader(Database& store, StudyServerClient& client, std::string token)
    : store_(store), client_(client), token_(std::move(token)) {}

std::optional<std::vector<StudyUploader::Pending>> StudyUploader::pending() {
    // Covers the list of sent surveys, the survey list and the question sets; surveyDocumentFor
    // makes its own comparison for each survey.
    const auto failures = store_.failureCount();
    const auto sent = store_.getUploadedSurveys();
    const SurveyList surveys = DataController::withStoredQuestionSets(store_, store_.getSurveys());
    if (!sent || store_.failureCount() != failures) {
        return std::nullopt;
    }
    std::vector<Pending> out;
    for (const auto& s : surveys) {
        if (!s->completed) {
            continue;
        }
        const auto document = surveyDocumentFor(store_, *s);
        // A completed survey without a document ends the whole listing, so the caller does not
        // take a shortened list for a full one.
        if (!document) {
            return std::nullopt;
        }
        Pending p;
        p.surveyID = orEmpty(s->_id);
        p.uuid = document->uuid;
        p.document = serializeSurveyDocument(*document);
        // The hash covers the exact bytes sent. Any change to the serialized form, even in the
        // order of members, makes surveys that were already sent pending again.
        p.hash = sha256Hex(p.document);
        auto it = sent->find(p.uuid);
        if (it == sent->end() || it->second != p.hash) {
            out.push_back(std::move(p));
        }
    }
    return out;
}

StudyUploader::Outcome StudyUploader::sendAll(const Progress& progress,
                                              std::chrono::milliseconds retryFor,
                                              const std::atomic<bool>* cancel) {
    Outcome outcome;
    // The documents are built before the first is sent and stay in memory for the whole run, so a
    // survey edited meanwhile is picked up by a later call.
    const auto items = pending();
    if (!items) {
        outcome.error = "The surveys could not be read from this device's store.";
        return outcome;
    }
    outcome.pending = items->size();
    if (progress) {
        progress(0, items->size());
    }
    for (const auto& item : *items) {
        // The time allowed starts afresh for each survey, so one slow survey does not shorten the
        // retries of the next.
        const auto deadline = std::chrono::steady_clock::now() + retryFor;
        auto pause = std::chrono::milliseconds(100);
        ServerAnswer answer;
        for (;;) {
            // Looked at before each attempt but not during a pause or a request, so a stop can
            // take as long as the one in progress.
            if (cancel && cancel->load()) {
                outcome.error = "Sending was stopped.";
                return outcome;
            }
            answer = client_.putSurvey(token_, item.uuid, item.document);
            // Gives up when the next pause would pass the deadline. With retryFor at 1000 ms and
            // instant failures, attempts fall at 0, 100, 300 and 700 ms, and the next pause of 800
            // ms is not started. With 0 there is a single attempt.
            if (!answer.transient() || std::chrono::steady_clock::now() + pause > deadline) {
                break;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(2000));
        }
        if (!answer.ok()) {
            outcome.error = answer.error;
            log().warn("Survey {} was not sent to the study server: {}", item.surveyID,
                       answer.error);
            return outcome;
        }
        // Recorded only after the server took the document, with the hash of what was sent. If
        // recording fails the survey stays pending, so a later run sends it again under the same
        // UUID.
        if (!store_.markSurveyUploaded(item.uuid, item.hash)) {
            outcome.error = "The survey was sent, but this device could not record it.";
            return outcome;
        }
        ++outcome.sent;
        if (progress) {
            progress(outcome.sent, items->size());
        }
    }
    return outcome;
}

} // namespace quillbay
