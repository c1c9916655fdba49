#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The surveys of the network files as plain values: what the network export writer needs of a
// survey, its people and its questions, independent of where they are stored.
namespace quillbay::network {

// One person the subject named.
struct Alter {
    std::string id; // unique within its survey
    std::int32_t position = 0;
    std::string firstName, lastName, nicknames, age, gender, ethnicity, relationshipType,
        relationshipLength, tattoos;
    // One entry per heading of the survey (Survey::headings, same order); none where the
    // person has no response.
    std::vector<std::optional<std::string>> headings;

    // At least one of the nine text fields holds a character (what the interview calls a
    // valid person); the writer leaves everyone else out.
    bool isValid() const;
};

// How a question was answered.
enum class Answer { People, All, None, NotAvailable, Unanswered };

struct Question {
    std::string id; // unique within its survey
    std::int32_t position = 0;
    // The person a "Who does X know?" question asks about; none for a prompt's question.
    std::optional<std::string> aboutAlterID;
    std::string prompt;
    Answer answer = Answer::Unanswered;
    // The people chosen, in the order chosen (Answer::People only).
    std::vector<std::string> chosen;
};

struct Survey {
    std::string egoID;    // the survey's UUID: unique across devices
    std::string surveyID; // the identifier on its device
    std::string deviceID;
    std::string surveyor;
    std::string subjectID;
    std::string subjectName;
    std::string questionSet; // empty for the legacy prompt list
    std::string questionSetVersion;
    std::int64_t created = 0;              // seconds since 1970 UTC
    std::optional<std::int64_t> completed; // none while not completed (or never recorded)
    std::vector<std::string> headings;     // the titles of its set's custom headings, in order
    std::vector<Alter> alters;
    std::vector<Question> questions;
};

} // namespace quillbay::network
