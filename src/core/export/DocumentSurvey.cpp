/*
 * Converts a survey document uploaded by a device into the plain Survey value that the network
 * export writer takes. surveyFromDocument copies the header fields, then goes through the people
 * and the questions, dropping entries without an id, while two helpers translate times and answer
 * codes. No state is kept between calls.
 */
#include "export/DocumentSurvey.h"

#include <ctime>

namespace quillbay::network {

namespace {

// ISO 8601 UTC ("2026-12-01T10:00:00Z") as seconds since 1970; none for anything else.
std::optional<std::int64_t> secondsOf(const std::string& iso) {
    std::tm tm{};
    // strptime returns null when the text stops matching and otherwise points behind what it read,
    // so the second test refuses trailing text: "2026-12-01T10:00:00Z x" gives no time.
    const char* end = strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
    if (!end || *end != '\0') {
        return std::nullopt;
    }
    // timegm takes the fields as UTC; mktime would apply the machine's own time zone and shift the
    // result.
    return static_cast<std::int64_t>(timegm(&tm));
}

// Types 1, 2 and 3 decide by themselves, even when the document lists answers as well; for every
// other value the list decides.
Answer answerOf(const SurveyDocument::Question& q) {
    switch (q.answerType) {
    case 1:
        return Answer::All;
    case 2:
        return Answer::None;
    case 3:
        return Answer::NotAvailable;
    default:
        return q.answers.empty() ? Answer::Unanswered : Answer::People;
    }
}

} // namespace

Survey surveyFromDocument(const SurveyDocument& d) {
    Survey out;
    out.egoID = d.uuid;
    out.surveyID = d.surveyID;
    out.deviceID = d.deviceID;
    out.surveyor = d.surveyor;
    out.subjectID = d.subjectID;
    out.subjectName = d.subjectName;
    out.questionSet = d.questionSet;
    out.questionSetVersion = d.questionSetVersion;
    // A creation time that cannot be read becomes 0, which the writer prints as
    // 1970-01-01T00:00:00Z, whereas an unreadable completion time counts as not completed.
    out.created = secondsOf(d.created).value_or(0);
    out.completed = secondsOf(d.completed);
    for (const auto& h : d.headings) {
        out.headings.push_back(h.title);
    }
    for (const auto& p : d.people) {
        if (p.id.empty()) {
            continue;
        }
        Alter a;
        a.id = p.id;
        a.position = p.position;
        a.firstName = p.first_name;
        a.lastName = p.last_name;
        a.nicknames = p.nicknames;
        a.age = p.age;
        a.gender = p.gender;
        a.ethnicity = p.ethnicity;
        a.relationshipType = p.relationship_type;
        a.relationshipLength = p.relationship_length;
        a.tattoos = p.tattoos;
        // An entry is added for a missing response too, because the writer pairs a person's
        // entries with the survey's titles by index.
        for (const auto& h : d.headings) {
            auto r = p.responses.find(h.id);
            a.headings.push_back(r == p.responses.end() ? std::nullopt
                                                        : std::optional<std::string>(r->second));
        }
        out.alters.push_back(std::move(a));
    }
    for (const auto& q : d.questions) {
        if (q.id.empty()) {
            continue;
        }
        Question n;
        n.id = q.id;
        n.position = q.position;
        if (!q.aboutPersonID.empty()) {
            n.aboutAlterID = q.aboutPersonID;
        }
        n.prompt = q.prompt;
        n.answer = answerOf(q);
        if (n.answer == Answer::People) {
            for (const auto& id : q.answers) {
                if (!id.empty()) {
                    n.chosen.push_back(id);
                }
            }
        }
        out.questions.push_back(std::move(n));
    }
    return out;
}

} // namespace quillbay::network
