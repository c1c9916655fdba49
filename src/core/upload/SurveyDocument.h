#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbay {

// One survey as it travels from a device to the study server: its identity, who took it and
// with which question set, the people with every field and heading response, and the questions
// with their answers. Absent text travels as empty text.
struct SurveyDocument {
    struct Heading {
        std::string id;
        std::string title;
        std::string prompt;
        std::int32_t type = 0;
        std::int32_t position = 0;
        bool operator==(const Heading&) const = default;
    };
    struct Person {
        std::string id;
        std::int32_t position = 0;
        std::string first_name;
        std::string last_name;
        std::string nicknames;
        std::string age;
        std::string gender;
        std::string ethnicity;
        std::string relationship_type;
        std::string relationship_length;
        std::string tattoos;
        std::map<std::string, std::string> responses; // heading id -> response
        bool operator==(const Person&) const = default;
    };
    struct Question {
        std::string id;
        std::int32_t position = 0;
        std::string promptID;      // empty for a "Who does X know?" question
        std::string aboutPersonID; // the X of "Who does X know?"; empty for a prompt
        std::string prompt;
        bool answered = false;
        std::int32_t answerType = 0;
        std::vector<std::string> answers; // chosen people's ids
        bool operator==(const Question&) const = default;
    };

    std::string uuid;
    std::string surveyID; // the device's local identifier
    std::string deviceID;
    std::string surveyor;
    std::string subjectID;
    std::string subjectName;
    std::string questionSet;
    std::string questionSetVersion;
    std::string created;   // ISO 8601 UTC
    std::string completed; // ISO 8601 UTC; empty when not completed
    std::vector<Heading> headings;
    std::vector<Person> people;
    std::vector<Question> questions;

    bool operator==(const SurveyDocument&) const = default;
};

// The largest document a server takes and a device sends.
constexpr std::size_t MaxSurveyDocumentBytes = 8 * 1024 * 1024;

// The canonical JSON text of a document: the same document always gives the same bytes, so
// its hash tells whether content changed.
std::string serializeSurveyDocument(const SurveyDocument& document);

struct SurveyDocumentParse {
    std::optional<SurveyDocument> document;
    std::string error; // why the bytes are not a document, for a 4xx answer
};

// Reads a document from outside bytes: strict about types, UTF-8, sizes and the survey's UUID;
// never throws.
SurveyDocumentParse parseSurveyDocument(std::string_view bytes);

// True for the canonical lower-case 8-4-4-4-12 form of a UUID.
bool isCanonicalUuid(std::string_view text);

// SHA-256 of the bytes as 64 lower-case hex digits.
std::string sha256Hex(std::string_view bytes);

} // namespace quillbay
