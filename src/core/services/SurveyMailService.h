#pragma once

#include "model/OrvoSurvey.h"

#include <string>
#include <vector>

namespace quillbay {

class Database;

// A mail of surveys as the composer is filled with it: subject, plain-text body and the CSV
// files in order.
struct SurveyMail {
    struct Attachment {
        std::string data;
        std::string mimeType;
        std::string fileName;
    };
    std::string subject;
    std::string body;
    std::vector<Attachment> attachments;
    // False when a survey could not be read from the store: such a mail must not go out, as
    // its files would look complete while missing rows.
    bool complete = true;
};

// Builds the mails of the main menu from the store it is handed: one survey as "survey.csv",
// or every completed survey of a list as "1.csv", "2.csv", ... in list order. Surveys taken
// with a named question set get its stored identifier back first, so their files carry the
// set's heading columns. Texts are localized.
class SurveyMailService {
public:
    static constexpr const char* kCsvMimeType = "text/csv";

    explicit SurveyMailService(Database& store);

    SurveyMail mailForSurvey(const OrvoSurvey& survey);
    // Skips the surveys that are not completed; username names the surveyor in the body.
    SurveyMail mailForAllSurveys(const SurveyList& surveys, const std::string& username);

private:
    Database& store_;
};

} // namespace quillbay
