/*
 * Builds the mails that carry survey data as CSV attachments, either for one survey or for all
 * completed ones. Both paths first pass the surveys through withStoredQuestionSets, then export
 * each through one SurveyExporter and fill in the localized texts. A survey that cannot be read
 * does not stop the mail: its attachment is left empty and the mail is marked incomplete, so
 * callers should look at that flag before sending.
 */
#include "services/SurveyMailService.h"

#include "controller/DataController.h"
#include "export/SurveyExporter.h"
#include "store/Database.h"
#include "support/Localize.h"

#include <initializer_list>
#include <string_view>

namespace quillbay {
namespace {

// The localized text with %1, %2, ... replaced by the values in one pass, so a value that
// itself holds "%2" stays as it is.
std::string fill(std::string_view key, std::initializer_list<std::string_view> values) {
    const std::string pattern = localized(key);
    std::string out;
    out.reserve(pattern.size() + 32);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const std::size_t n = std::size_t(pattern[i + 1] - '1');
            // A placeholder without a value stays as written: with one value, "%2" gives n = 1,
            // fails this test, and both characters are copied. "%1" gives n = 0 and is replaced,
            // with the extra step of i passing over its digit.
            if (n < values.size()) {
                out += *(values.begin() + n);
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

std::string textOf(const OptionalText& text) {
    return text.value_or(std::string());
}

// The survey's CSV file; marks the mail incomplete when the store could not be read.
std::string csvOf(SurveyExporter& exporter, const OrvoSurvey& survey, bool& complete) {
    auto file = exporter.checkedDataFileForSurvey(survey);
    if (!file) {
        // Only ever lowered here, so one unreadable survey marks the whole mail even when later
        // ones succeed.
        complete = false;
        return {};
    }
    return std::move(*file);
}

} // namespace

SurveyMailService::SurveyMailService(Database& store) : store_(store) {}

SurveyMail SurveyMailService::mailForSurvey(const OrvoSurvey& listed) {
    // The lookup works on lists, so the single survey is wrapped in one. The resolved list has to
    // stay alive as long as the reference taken from it.
    const SurveyList resolved =
        DataController::withStoredQuestionSets(store_, {std::make_shared<OrvoSurvey>(listed)});
    const OrvoSurvey& survey = *resolved.front();
    SurveyExporter exporter(store_);
    SurveyMail mail;
    mail.subject = fill(QUILLBAY_TRANSLATE_NOOP("Quillbay", "Quillbay survey CSV data for %1"),
                        {textOf(survey.subjectQDRID)});
    mail.body = fill(QUILLBAY_TRANSLATE_NOOP(
                         "Quillbay", "The attached file contains survey data for %1, taken on %2."),
                     {textOf(survey.subjectName), textOf(survey.created_at)});
    mail.attachments.push_back({csvOf(exporter, survey, mail.complete), kCsvMimeType,
                                localized(QUILLBAY_TRANSLATE_NOOP("Quillbay", "survey.csv"))});
    return mail;
}

SurveyMail SurveyMailService::mailForAllSurveys(const SurveyList& surveys,
                                                const std::string& username) {
    SurveyList completed;
    // Null entries and unfinished surveys are dropped before the lookup, so they cost no export
    // and use up no file number.
    for (const auto& survey : surveys)
        if (survey && survey->completed)
            completed.push_back(survey);
    completed = DataController::withStoredQuestionSets(store_, completed);
    SurveyExporter exporter(store_);
    SurveyMail mail;
    mail.subject = localized(QUILLBAY_TRANSLATE_NOOP("Quillbay", "Quillbay survey CSV data"));
    mail.body =
        fill(QUILLBAY_TRANSLATE_NOOP("Quillbay", "Attached are all completed surveys for %1."),
             {username});
    mail.attachments.reserve(completed.size());
    std::size_t n = 0;
    // Files are numbered by their place among the completed surveys: if the second of three is
    // unfinished, the other two become "1.csv" and "2.csv". With none completed, the mail has its
    // texts but no attachments.
    for (const auto& survey : completed)
        mail.attachments.push_back(
            {csvOf(exporter, *survey, mail.complete), kCsvMimeType, std::to_string(++n) + ".csv"});
    return mail;
}

} // namespace quillbay
