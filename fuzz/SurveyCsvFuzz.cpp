// Fuzzes the survey CSV: the input gives a survey's identifier, custom headings, people with
// their fields and heading responses, and questions with their prompts, positions, answer
// types and answers lists, all texts taken from the input as raw bytes (every kind of
// character). They are saved through the store as the screens save them, beside another
// survey of the same set, and exported. Besides the sanitizers' findings, it stops when the
// file breaks its shape (one line per row, 6 + H + Q cells on every line from the second on,
// each followed by ",") or a cell is not what was stored.
#include "FuzzStore.h"
#include "controller/DataController.h"
#include "store/Database.h"
#include "support/Log.h"
#include "support/Text.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace quillbay;
using fuzz::require;

namespace {

// The input read front to back; past its end every byte is 0 and every text empty.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}

    std::uint8_t byte() {
        if (n_ == 0)
            return 0;
        --n_;
        return *p_++;
    }
    // A text of up to 47 raw bytes.
    std::string text() {
        const std::size_t length = std::min<std::size_t>(byte() % 48, n_);
        std::string out(reinterpret_cast<const char*>(p_), length);
        p_ += length;
        n_ -= length;
        return out;
    }

private:
    const std::uint8_t* p_;
    std::size_t n_;
};

// The store under test, in memory (FuzzStore.h), emptied before each input. The controller's
// store options make the export's own store object open the same memory database.
struct Scratch {
    std::filesystem::path dir = "/quillbay-fuzz-csv-" + std::to_string(getpid());
    Connection keeper{dir / "info.db", fuzz::memoryDatabase()};
    std::unique_ptr<Database> store;

    Scratch() {
        fuzz::configureSqlite();
        require(keeper.open(), "memory database");
        Database::Options options;
        options.connection = fuzz::memoryDatabase();
        DataController::setStoreOptions(options);
        store = std::make_unique<Database>(dir, options);
        require(keeper.tableExists("peopleResponseHeadings"), "migrated store");
        // One question set for every input: saving one hashes its password, which is slow on
        // purpose and not what is fuzzed here.
        OrvoQuestionSet set;
        set.surveyName = "Fuzz";
        set.version = "1";
        set.surveyPW = "pw";
        const auto id = store->saveQuestionSet(set);
        require(id && !id->empty(), "set saved");
        setID = *id;
    }
    std::string setID;

    Database& reset() {
        require(
            keeper.executeBatch("DELETE FROM surveys; DELETE FROM people; DELETE FROM questions;"
                                "DELETE FROM custom_headings;"
                                "DELETE FROM peopleResponseHeadings;"),
            "reset store");
        return *store;
    }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

// A free-text cell as written: commas removed, CR and LF turned into spaces.
std::string cleaned(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ',')
            out.push_back(c == '\r' || c == '\n' ? ' ' : c);
    return out;
}

// The subject's identifier as line 1 holds it: CR and LF turned into spaces, commas kept.
std::string oneLine(std::string s) {
    std::replace(s.begin(), s.end(), '\r', ' ');
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

std::vector<std::string> splitAll(std::string_view s, char at) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == at) {
            out.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

struct Heading {
    std::string title;
    std::string id;
};

struct Person {
    OrvoPersonPtr record;
    std::vector<std::optional<std::string>> responses; // per heading
};

std::shared_ptr<OrvoCustomHeadingResponse> response(const std::string& heading, std::string text) {
    auto r = std::make_shared<OrvoCustomHeadingResponse>();
    r->headingID = text::intValue(heading);
    r->response = std::move(text);
    return r;
}

// Another survey of the same set with a person, a response and a question, none of which
// belongs in the exported file.
void storeOtherSurvey(Database& store, const std::string& setID,
                      const std::vector<Heading>& headings) {
    OrvoSurvey other;
    other.surveyor = "other";
    other.subjectQDRID = "OTHER";
    other.question_setID = setID;
    require(store.saveSurvey(other), "other survey saved");
    auto p = OrvoPerson::initWithSurveyID(other._id);
    p->first_name = "Other";
    if (!headings.empty())
        p->setCustomHeadingResponses({{headings[0].id, response(headings[0].id, "x")}});
    require(store.savePerson(*p), "other person saved");
    OrvoQuestion q;
    q.prompt = "Other question";
    q.surveyID = other._id;
    q.answers = *p->_id;
    require(store.saveQuestion(q), "other question saved");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log().set_level(spdlog::level::off);
    scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    Database& store = scratch().reset();
    const std::size_t P = in.byte() % 9, H = in.byte() % 6, Q = in.byte() % 9;

    const std::string setID = scratch().setID;

    std::vector<Heading> headings;
    for (std::size_t h = 0; h < H; ++h) {
        OrvoCustomHeading heading;
        heading.question_setID = setID;
        heading.headingTitle = in.text();
        heading.responsePrompt = in.text();
        heading.responseType = in.byte() % 6;
        heading.position = static_cast<std::int32_t>(h);
        const auto id = store.saveCustomHeading(heading);
        require(id && !id->empty(), "heading saved");
        headings.push_back({*heading.headingTitle, *id});
    }

    OrvoSurvey survey;
    survey.surveyor = "fuzz";
    survey.question_setID = setID;
    require(store.saveSurvey(survey), "survey saved");
    survey.subjectName = in.text();
    survey.subjectQDRID = in.text();
    survey.started = true;
    require(store.saveSurvey(survey), "survey updated");

    std::vector<Person> people;
    for (std::size_t i = 0; i < P; ++i) {
        Person person{OrvoPerson::initWithSurveyID(survey._id), {}};
        OrvoPerson& p = *person.record;
        for (auto* field : {&p.first_name, &p.last_name, &p.nicknames, &p.age, &p.gender,
                            &p.relationship_type, &p.ethnicity})
            *field = in.text();
        p.position = static_cast<std::int32_t>(i);
        ResponseMap responses;
        for (const auto& h : headings) {
            if (in.byte() & 1) {
                person.responses.push_back(in.text());
                responses[h.id] = response(h.id, *person.responses.back());
            } else {
                person.responses.push_back(std::nullopt);
            }
        }
        p.setCustomHeadingResponses(std::move(responses));
        require(store.savePerson(p), "person saved");
        people.push_back(std::move(person));
    }

    QuestionList questions;
    for (std::size_t q = 0; q < Q; ++q) {
        auto question = std::make_shared<OrvoQuestion>();
        question->prompt = in.text();
        question->surveyID = survey._id;
        // Distinct positions in an order the input chooses, negative ones included.
        question->position =
            static_cast<std::int8_t>(in.byte()) * 16 + static_cast<std::int32_t>(q);
        question->answerType = in.byte() % 5; // 4: a type without a meaning of its own
        std::vector<std::string> pieces;
        const std::uint8_t chosen = in.byte();
        for (std::size_t i = 0; i < P; ++i)
            if (chosen & (1u << i))
                pieces.push_back(*people[i].record->_id);
        if (in.byte() & 1)
            pieces.push_back(in.text()); // a piece of any text
        question->answers = text::join(pieces, ",");
        question->answered = !pieces.empty();
        questions.push_back(std::move(question));
    }
    require(store.saveQuestions(questions), "questions saved");
    storeOtherSurvey(store, setID, headings);

    const std::string file = DataController::dataFileForSurvey(survey, scratch().dir);

    // The shape: one line per row, every line from the second on with 6 + H + Q cells.
    require(!file.empty() && file.back() == '\n', "last line ended");
    require(file.find('\r') == std::string::npos, "no carriage return");
    auto lines = splitAll(file, '\n');
    lines.pop_back();
    require(lines.size() == 5 + P, "one line per row");
    for (std::size_t l = 1; l < lines.size(); ++l) {
        require(!lines[l].empty() && lines[l].back() == ',', "every cell followed by a comma");
        require(splitAll(lines[l], ',').size() == 6 + H + Q + 1, "6 + H + Q cells");
    }

    // The cells.
    require(lines[0] == oneLine(*survey.subjectQDRID), "subject identifier line");
    std::vector<OrvoQuestionPtr> sorted = questions;
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a->position < b->position; });
    const auto header = splitAll(lines[1], ',');
    require(lines[1].rfind(",First,Last,Nicknames,Age,Gender,", 0) == 0, "header start");
    for (std::size_t h = 0; h < H; ++h)
        require(header[6 + h] == cleaned(text::trim(text::removeAll(headings[h].title, ','))),
                "heading title cell");
    for (std::size_t q = 0; q < Q; ++q)
        require(header[6 + H + q] == cleaned(text::trim(text::removeAll(*sorted[q]->prompt, ','))),
                "prompt cell");
    const char* labels[] = {"All", "None", "NA"};
    for (int r = 0; r < 3; ++r) {
        const auto cells = splitAll(lines[2 + r], ',');
        require(cells[0] == labels[r], "summary label");
        for (std::size_t q = 0; q < Q; ++q)
            require(cells[6 + H + q] == (sorted[q]->answerType == r + 1 ? "1" : "0"),
                    "summary cell");
    }
    for (std::size_t i = 0; i < P; ++i) {
        const auto cells = splitAll(lines[5 + i], ',');
        const OrvoPerson& p = *people[i].record;
        require(cells[0] == std::to_string(i + 1), "person number");
        const OptionalText* fields[] = {&p.first_name, &p.last_name, &p.nicknames, &p.age,
                                        &p.gender};
        for (int f = 0; f < 5; ++f)
            require(cells[1 + f] == cleaned(**fields[f]), "person field cell");
        for (std::size_t h = 0; h < H; ++h)
            require(cells[6 + h] == cleaned(people[i].responses[h].value_or("")), "response cell");
        for (std::size_t q = 0; q < Q; ++q) {
            const OrvoQuestion& question = *sorted[q];
            const auto pieces = splitAll(*question.answers, ',');
            const bool selected = std::find(pieces.begin(), pieces.end(), *p._id) != pieces.end();
            const char* expected = question.answerType == AnswerTypeAll            ? "1"
                                   : question.answerType == AnswerTypeNone         ? "0"
                                   : question.answerType == AnswerTypeNotAvailable ? "-99"
                                   : selected                                      ? "1"
                                                                                   : "0";
            require(cells[6 + H + q] == expected, "answer cell");
        }
    }
    return 0;
}
