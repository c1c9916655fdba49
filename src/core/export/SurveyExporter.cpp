// The CSV file of one survey: the subject's identifier, a header, the All/None/NA summary
// rows and one row per person. Cells are not quoted: commas are removed from free text, and
// line breaks inside a cell become spaces so a row always stays one line.
#include "export/SurveyExporter.h"

#include "controller/DataController.h"
#include "support/Log.h"
#include "support/Text.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>

namespace quillbay {
namespace {

// Appends text without its commas, each CR and LF turned into a space.
void appendClean(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == ',')
            continue;
        out.push_back(c == '\r' || c == '\n' ? ' ' : c);
    }
}

void appendCell(std::string& out, const OptionalText& text) {
    if (text)
        appendClean(out, *text);
    out.push_back(',');
}

// A header cell: commas removed, then white space and line breaks trimmed from both ends.
void appendHeaderCell(std::string& out, const OptionalText& text) {
    if (text)
        appendClean(out, text::trim(text::removeAll(*text, ',')));
    out.push_back(',');
}

// What one question gives every person, or whether it depends on the answers list.
enum class Column : char { All, None, NotAvailable, People };

Column columnOf(const OrvoQuestion& q) {
    switch (q.answerType) {
    case AnswerTypeAll:
        return Column::All;
    case AnswerTypeNone:
        return Column::None;
    case AnswerTypeNotAvailable:
        return Column::NotAvailable;
    default:
        return Column::People;
    }
}

} // namespace

SurveyExporter::SurveyExporter(Database& store) : store_(&store) {}
SurveyExporter::SurveyExporter(SurveyReads& reads) : reads_(&reads) {}

std::string SurveyExporter::dataFileForSurvey(const OrvoSurvey& survey) {
    return exportSurvey(survey, nullptr);
}

std::optional<std::string> SurveyExporter::checkedDataFileForSurvey(const OrvoSurvey& survey) {
    bool readFailed = false;
    std::string file = exportSurvey(survey, &readFailed);
    if (readFailed) {
        log().error("Survey {} could not be read for its CSV file", survey._id.value_or("(new)"));
        return std::nullopt;
    }
    return file;
}

SurveyRows SurveyExporter::readRows(const OrvoSurvey& survey) {
    if (reads_)
        return reads_->read(survey);
    SurveyRows rows;
    const auto failuresBefore = store_->failureCount();
    rows.questions = store_->getQuestionsForSurvey(survey);
    rows.people = store_->getPeopleForSurvey(survey);
    rows.headings = store_->getCustomPromptsForSurvey(survey);
    if (!rows.headings.empty())
        rows.responses = store_->getCustomResponsesForPeopleOfSurvey(survey);
    rows.readFailed = store_->failureCount() != failuresBefore;
    return rows;
}

std::string SurveyExporter::exportSurvey(const OrvoSurvey& survey, bool* readFailed) {
    SurveyRows rows = readRows(survey);
    QuestionList& questions = rows.questions;
    PersonList& people = rows.people;
    const HeadingList& headings = rows.headings;
    auto& responses = rows.responses;
    if (readFailed)
        *readFailed = rows.readFailed;
    // The people are this export's own records: their responses come from the same store.
    for (auto& person : people) {
        auto it = person->_id ? responses.find(*person->_id) : responses.end();
        person->setCustomHeadingResponses(it != responses.end() ? std::move(it->second)
                                                                : ResponseMap{});
    }

    std::stable_sort(questions.begin(), questions.end(),
                     [](const OrvoQuestionPtr& a, const OrvoQuestionPtr& b) {
                         return a->position < b->position;
                     });

    const std::size_t P = people.size(), Q = questions.size(), H = headings.size();

    // Which people each question selected, as answerForQuestion decides it, computed once
    // per question instead of splitting the answers list once per cell.
    std::unordered_map<std::string, std::size_t> indexOfPerson;
    indexOfPerson.reserve(P);
    for (std::size_t i = 0; i < P; ++i)
        if (people[i]->_id)
            indexOfPerson.emplace(*people[i]->_id, i);
    std::vector<Column> columns(Q);
    std::vector<char> selected(P * Q, 0); // [person * Q + question]
    for (std::size_t q = 0; q < Q; ++q) {
        columns[q] = columnOf(*questions[q]);
        if (columns[q] != Column::People)
            continue;
        for (const auto& piece : questions[q]->answersArray()) {
            auto it = indexOfPerson.find(piece);
            if (it != indexOfPerson.end())
                selected[it->second * Q + q] = 1;
        }
    }

    std::string out;
    out.reserve(256 + (Q + 3) * 64 + (P + 3) * (7 + H * 16 + Q * 3));

    if (survey.subjectQDRID)
        for (char c : *survey.subjectQDRID)
            out.push_back(c == '\r' || c == '\n' ? ' ' : c);
    out.push_back('\n');

    out += ",First,Last,Nicknames,Age,Gender,";
    for (const auto& h : headings)
        appendHeaderCell(out, h->headingTitle);
    for (const auto& q : questions)
        appendHeaderCell(out, q->prompt);
    out.push_back('\n');

    const std::pair<const char*, Column> summaries[] = {
        {"All", Column::All}, {"None", Column::None}, {"NA", Column::NotAvailable}};
    for (const auto& [label, marked] : summaries) {
        out += label;
        out += ",,,,,,";
        out.append(H, ',');
        for (std::size_t q = 0; q < Q; ++q)
            out += columns[q] == marked ? "1," : "0,";
        out.push_back('\n');
    }

    for (std::size_t i = 0; i < P; ++i) {
        OrvoPerson& person = *people[i];
        out += std::to_string(i + 1);
        out.push_back(',');
        appendCell(out, person.first_name);
        appendCell(out, person.last_name);
        appendCell(out, person.nicknames);
        appendCell(out, person.age);
        appendCell(out, person.gender);
        // A heading never answered for this person writes an empty cell.
        for (const auto& h : headings)
            appendCell(out, DataController::answerForCustomHeading(*h, person));
        const char* row = selected.data() + i * Q;
        for (std::size_t q = 0; q < Q; ++q) {
            switch (columns[q]) {
            case Column::All:
                out += "1,";
                break;
            case Column::None:
                out += "0,";
                break;
            case Column::NotAvailable:
                out += "-99,";
                break;
            case Column::People:
                out += row[q] ? "1," : "0,";
                break;
            }
        }
        out.push_back('\n');
    }
    return out;
}

} // namespace quillbay
