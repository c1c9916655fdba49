#include "upload/SurveyDocument.h"

#include "support/Uuid.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace quillbay {

namespace {

using nlohmann::json;

constexpr const char* FormatName = "quillbay-survey/1";
constexpr std::size_t MaxText = 64 * 1024;
constexpr std::size_t MaxPeople = 10'000;
constexpr std::size_t MaxQuestions = 200'000;
constexpr std::size_t MaxHeadings = 1'000;

// Reading errors carry the path of the offending member.
struct Invalid : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const json& member(const json& object, const char* name, const std::string& where) {
    if (!object.is_object()) {
        throw Invalid(where + " is not an object");
    }
    auto it = object.find(name);
    if (it == object.end()) {
        throw Invalid(where + "." + name + " is missing");
    }
    return *it;
}

std::string text(const json& object, const char* name, const std::string& where) {
    const json& value = member(object, name, where);
    if (!value.is_string()) {
        throw Invalid(where + "." + name + " is not a string");
    }
    const auto& s = value.get_ref<const std::string&>();
    if (s.size() > MaxText) {
        throw Invalid(where + "." + name + " is too long");
    }
    return s;
}

std::int32_t integer(const json& object, const char* name, const std::string& where) {
    const json& value = member(object, name, where);
    if (!value.is_number_integer()) {
        throw Invalid(where + "." + name + " is not an integer");
    }
    const auto n = value.get<std::int64_t>();
    if (n < INT32_MIN || n > INT32_MAX) {
        throw Invalid(where + "." + name + " is out of range");
    }
    return static_cast<std::int32_t>(n);
}

const json& array(const json& object, const char* name, const std::string& where,
                  std::size_t limit) {
    const json& value = member(object, name, where);
    if (!value.is_array()) {
        throw Invalid(where + "." + name + " is not an array");
    }
    if (value.size() > limit) {
        throw Invalid(where + "." + name + " has too many entries");
    }
    return value;
}

SurveyDocument read(const json& root) {
    if (!root.is_object()) {
        throw Invalid("the document is not a JSON object");
    }
    if (text(root, "format", "document") != FormatName) {
        throw Invalid(std::string("document.format is not \"") + FormatName + "\"");
    }
    SurveyDocument d;
    const json& s = member(root, "survey", "document");
    const std::string w = "survey";
    d.uuid = text(s, "uuid", w);
    if (!isCanonicalUuid(d.uuid)) {
        throw Invalid("survey.uuid is not a UUID");
    }
    d.surveyID = text(s, "surveyID", w);
    d.deviceID = text(s, "deviceID", w);
    d.surveyor = text(s, "surveyor", w);
    d.subjectID = text(s, "subjectID", w);
    d.subjectName = text(s, "subjectName", w);
    d.questionSet = text(s, "questionSet", w);
    d.questionSetVersion = text(s, "questionSetVersion", w);
    d.created = text(s, "created", w);
    d.completed = text(s, "completed", w);

    const json& headings = array(root, "headings", "document", MaxHeadings);
    for (std::size_t i = 0; i < headings.size(); ++i) {
        const std::string hw = "headings[" + std::to_string(i) + "]";
        SurveyDocument::Heading h;
        h.id = text(headings[i], "id", hw);
        h.title = text(headings[i], "title", hw);
        h.prompt = text(headings[i], "prompt", hw);
        h.type = integer(headings[i], "type", hw);
        h.position = integer(headings[i], "position", hw);
        d.headings.push_back(std::move(h));
    }

    const json& people = array(root, "people", "document", MaxPeople);
    for (std::size_t i = 0; i < people.size(); ++i) {
        const std::string pw = "people[" + std::to_string(i) + "]";
        const json& p = people[i];
        SurveyDocument::Person person;
        person.id = text(p, "id", pw);
        person.position = integer(p, "position", pw);
        person.first_name = text(p, "first_name", pw);
        person.last_name = text(p, "last_name", pw);
        person.nicknames = text(p, "nicknames", pw);
        person.age = text(p, "age", pw);
        person.gender = text(p, "gender", pw);
        person.ethnicity = text(p, "ethnicity", pw);
        person.relationship_type = text(p, "relationship_type", pw);
        person.relationship_length = text(p, "relationship_length", pw);
        person.tattoos = text(p, "tattoos", pw);
        const json& responses = member(p, "responses", pw);
        if (!responses.is_object() || responses.size() > MaxHeadings) {
            throw Invalid(pw + ".responses is not an object of heading responses");
        }
        for (const auto& [heading, value] : responses.items()) {
            if (!value.is_string() || value.get_ref<const std::string&>().size() > MaxText) {
                throw Invalid(pw + ".responses." + heading + " is not a string");
            }
            person.responses.emplace(heading, value.get<std::string>());
        }
        d.people.push_back(std::move(person));
    }

    const json& questions = array(root, "questions", "document", MaxQuestions);
    for (std::size_t i = 0; i < questions.size(); ++i) {
        const std::string qw = "questions[" + std::to_string(i) + "]";
        const json& q = questions[i];
        SurveyDocument::Question question;
        question.id = text(q, "id", qw);
        question.position = integer(q, "position", qw);
        question.promptID = text(q, "promptID", qw);
        question.aboutPersonID = text(q, "aboutPersonID", qw);
        question.prompt = text(q, "prompt", qw);
        const json& answered = member(q, "answered", qw);
        if (!answered.is_boolean()) {
            throw Invalid(qw + ".answered is not a boolean");
        }
        question.answered = answered.get<bool>();
        question.answerType = integer(q, "answerType", qw);
        if (question.answerType < 0 || question.answerType > 3) {
            throw Invalid(qw + ".answerType is not 0, 1, 2 or 3");
        }
        const json& answers = array(q, "answers", qw, MaxPeople);
        for (const json& a : answers) {
            if (!a.is_string() || a.get_ref<const std::string&>().size() > MaxText) {
                throw Invalid(qw + ".answers holds something other than person ids");
            }
            question.answers.push_back(a.get<std::string>());
        }
        d.questions.push_back(std::move(question));
    }
    return d;
}

} // namespace

std::string serializeSurveyDocument(const SurveyDocument& d) {
    json root;
    root["format"] = FormatName;
    root["survey"] = {{"uuid", d.uuid},
                      {"surveyID", d.surveyID},
                      {"deviceID", d.deviceID},
                      {"surveyor", d.surveyor},
                      {"subjectID", d.subjectID},
                      {"subjectName", d.subjectName},
                      {"questionSet", d.questionSet},
                      {"questionSetVersion", d.questionSetVersion},
                      {"created", d.created},
                      {"completed", d.completed}};
    json headings = json::array();
    for (const auto& h : d.headings) {
        headings.push_back({{"id", h.id},
                            {"title", h.title},
                            {"prompt", h.prompt},
                            {"type", h.type},
                            {"position", h.position}});
    }
    root["headings"] = std::move(headings);
    json people = json::array();
    for (const auto& p : d.people) {
        json responses = json::object();
        for (const auto& [heading, value] : p.responses) {
            responses[heading] = value;
        }
        people.push_back({{"id", p.id},
                          {"position", p.position},
                          {"first_name", p.first_name},
                          {"last_name", p.last_name},
                          {"nicknames", p.nicknames},
                          {"age", p.age},
                          {"gender", p.gender},
                          {"ethnicity", p.ethnicity},
                          {"relationship_type", p.relationship_type},
                          {"relationship_length", p.relationship_length},
                          {"tattoos", p.tattoos},
                          {"responses", std::move(responses)}});
    }
    root["people"] = std::move(people);
    json questions = json::array();
    for (const auto& q : d.questions) {
        questions.push_back({{"id", q.id},
                             {"position", q.position},
                             {"promptID", q.promptID},
                             {"aboutPersonID", q.aboutPersonID},
                             {"prompt", q.prompt},
                             {"answered", q.answered},
                             {"answerType", q.answerType},
                             {"answers", q.answers}});
    }
    root["questions"] = std::move(questions);
    // Object keys are kept sorted by nlohmann::json, so the text is canonical. Text that is not
    // UTF-8 (a store can hold any bytes) is replaced rather than refused.
    return root.dump(-1, ' ', false, json::error_handler_t::replace);
}

SurveyDocumentParse parseSurveyDocument(std::string_view bytes) {
    SurveyDocumentParse result;
    if (bytes.size() > MaxSurveyDocumentBytes) {
        result.error = "the document is larger than 8 MiB";
        return result;
    }
    try {
        const json root = json::parse(bytes.begin(), bytes.end());
        result.document = read(root);
    } catch (const Invalid& e) {
        result.error = e.what();
    } catch (const json::exception& e) {
        result.error = std::string("the document is not valid JSON in UTF-8: ") + e.what();
    } catch (const std::exception& e) {
        result.error = std::string("the document cannot be read: ") + e.what();
    }
    return result;
}

bool isCanonicalUuid(std::string_view text) {
    return uuid::isValid(text) &&
           std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'F'; });
}

std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * sizeof digest);
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

} // namespace quillbay
