// The network files, written by quillbay-admin as a process and read back with pandas and
// networkx (Debian's python3-pandas, python3-networkx) as analysts read them.
#include "store/Connection.h"
#include "store/Database.h"
#include "support/Paths.h"
#include "support/Text.h"
#include "support/Uuid.h"
#include "testsupport/GnupgTestHome.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sys/wait.h>

using namespace quillbay;
using quillbay::test::readFile;
using quillbay::test::TempDir;
using quillbay::test::writeFile;

namespace {

// Wraps s in single quotes for the POSIX shell, inside which only the quote itself is special. A
// quote closes the string, adds an escaped quote and opens it again: O'Neil becomes 'O'\''Neil'.
// An empty argument becomes '' and so is still passed.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Outcome {
    int code;
    std::string out, err;
};

// Runs a program with the arguments, its output captured in the scratch folder.
Outcome runProgram(const std::string& program, const std::vector<std::string>& args,
                   const TempDir& scratch) {
    std::string command = quoted(program);
    for (const auto& a : args)
        command += " " + quoted(a);
    command +=
        " >" + quoted((scratch / "out").string()) + " 2>" + quoted((scratch / "err").string());
    const int status = std::system(command.c_str());
    // Both files are read into strings here because the next run with the same scratch folder
    // overwrites them. A -1 from std::system, when no child could be started, also fails WIFEXITED
    // and gives code -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(scratch / "out"),
            readFile(scratch / "err")};
}

// Stores one person and returns it with the _id that addQuestion needs for a question about that
// person. The fields pair a member pointer with its value, so a caller names just the columns it
// sets. A failed save is reported with EXPECT because the ASSERT macros cannot be used in a
// function that returns a value.
OrvoPersonPtr addPerson(Database& store, const OrvoSurvey& survey, int position,
                        std::vector<std::pair<OptionalText OrvoPerson::*, std::string>> fields,
                        ResponseMap responses = {}) {
    auto p = OrvoPerson::initWithSurveyID(survey._id);
    p->position = position;
    for (auto& [field, value] : fields)
        (*p).*field = value;
    p->setCustomHeadingResponses(std::move(responses));
    EXPECT_TRUE(store.savePerson(*p));
    return p;
}

// Stores a "Who does X know?" question (about is a person) or a prompt's question.
void addQuestion(Database& store, const OrvoSurvey& survey, int position, const std::string& prompt,
                 AnswerType type, const std::string& answers, const OrvoPerson* about = nullptr) {
    OrvoQuestion q;
    q.prompt = prompt;
    q.surveyID = survey._id;
    q.position = position;
    q.answerType = type;
    q.answers = answers;
    // Only the people type with an empty list counts as not answered; the other types are answers
    // in themselves. So "Who do you call?" is stored as unanswered, and "Who lends you money?"
    // with type none as answered.
    q.answered = type != AnswerTypePeople || !answers.empty();
    if (about)
        q.personID = about->_id;
    EXPECT_TRUE(store.saveQuestion(q));
}

// Pairs values with headings by index, so values may be shorter than headings but must not be
// longer. An empty value makes no entry: {"", "East"} stores a response for School alone, and that
// person's Gender cell is then read as missing.
ResponseMap responses(const HeadingList& headings, const std::vector<std::string>& values) {
    ResponseMap map;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].empty())
            continue;
        auto r = std::make_shared<OrvoCustomHeadingResponse>();
        r->headingID = std::stoi(*headings[i]->_id);
        r->response = values[i];
        map[*headings[i]->_id] = r;
    }
    return map;
}

using P = OrvoPerson;

// Two devices. A: the set "Wave" v2 with the headings Gender and School; a completed survey
// of Q-101 with two "Ann B", a person renamed after the questions were made (asked about
// under both names), names with commas, quotes and a line break, a nickname "NA", an empty
// row, every answer type; and a survey not completed. B: the legacy prompt list, a completed
// survey of the same subject id. Identifiers in a fresh store: people 1-6 and questions 1-12
// on A.
class NetworkFilesTest : public ::testing::Test {
protected:
    // Fills both stores. The question set is saved before the headings that carry its id, the
    // survey before its people, and people before the questions that refer to them. Each Database
    // has a scope of its own, so it is destroyed before a test starts quillbay-admin on the
    // folder. A fatal failure here makes gtest skip the test body.
    void SetUp() override {
        {
            Database store(deviceA.path());
            OrvoQuestionSet wave;
            wave.surveyName = "Wave";
            wave.version = "2";
            wave.surveyPW = "secret";
            const auto setID = store.saveQuestionSet(wave);
            // Gender differs from the built-in gender column by case alone, so its exported column
            // is expected as Gender_2, while School keeps its title.
            for (auto [title, type] : {std::pair{"Gender", 3}, std::pair{"School", 0}}) {
                OrvoCustomHeading h;
                h.question_setID = setID;
                h.headingTitle = title;
                h.responsePrompt = "?";
                h.responseType = type;
                ASSERT_TRUE(store.saveCustomHeading(h));
            }
            a1 = std::make_shared<OrvoSurvey>();
            a1->surveyor = "maria";
            a1->subjectName = "Sam Subject";
            a1->subjectQDRID = "Q-101";
            a1->started = true;
            a1->question_setID = setID;
            ASSERT_TRUE(store.saveSurvey(*a1));
            const HeadingList headings = store.getCustomPromptsForSurvey(*a1);
            ASSERT_EQ(headings.size(), 2u);
            auto ann = addPerson(store, *a1, 0,
                                 {{&P::first_name, "Ann"},
                                  {&P::last_name, "Berg"},
                                  {&P::age, "17"},
                                  {&P::gender, "F"},
                                  {&P::ethnicity, "Asian"},
                                  {&P::relationship_type, "Friend"},
                                  {&P::relationship_length, "2 years"},
                                  {&P::tattoos, "no"}},
                                 responses(headings, {"female", "North, High"}));
            // Person 2 shares first name and initial with person 1, so the text "Who does Ann B
            // know?" cannot tell them apart and ties must be traced by personID.
            auto bell = addPerson(
                store, *a1, 1, {{&P::first_name, "Ann"}, {&P::last_name, "Bell"}, {&P::age, "18"}},
                responses(headings, {"", "East"}));
            auto carlos =
                addPerson(store, *a1, 2,
                          {{&P::first_name, "Carlos"}, {&P::last_name, "Dunn"}, {&P::age, "19"}});
            // Person 4 puts a comma, quotes, an apostrophe and a line break through the CSV and
            // GraphML output. By default pandas takes the nickname NA for a missing value, so the
            // expectations read that cell with keep_default_na off.
            auto dee = addPerson(store, *a1, 3,
                                 {{&P::first_name, "Dee, \"DJ\""},
                                  {&P::last_name, "O'Neil\nSmith"},
                                  {&P::nicknames, "NA"},
                                  {&P::age, "20"}});
            // Person 5 has no content and is expected in no output, although the answer lists
            // below name it.
            auto empty = addPerson(store, *a1, 4, {});
            // The \x07 is a control character that XML 1.0 cannot hold; the graph is expected to
            // carry U+FFFD in its place.
            auto eve =
                addPerson(store, *a1, 5,
                          {{&P::first_name, "Eve"}, {&P::age, "21"}, {&P::tattoos, "star\x07"}},
                          responses(headings, {"f", ""}));
            // The answer lists below and the expected tables name people by number, so the
            // numbering is checked first.
            ASSERT_EQ(eve->_id, "6");
            addQuestion(store, *a1, 0, "Who do you trust?", AnswerTypePeople, "1,4,5");
            // Of the six numbers the empty row 5 drops out, which leaves five ego ties. In the
            // same way "1,4,5" above gives two.
            addQuestion(store, *a1, 1, "Who, do you \"see\"?", AnswerTypeAll, "1,2,3,4,5,6");
            addQuestion(store, *a1, 2, "Who lends you money?", AnswerTypeNone, "");
            addQuestion(store, *a1, 3, "Who do you avoid?", AnswerTypeNotAvailable, "");
            addQuestion(store, *a1, 4, "Who do you call?", AnswerTypePeople, "");
            // Person 1 is in the list about person 1. The tie to oneself is dropped, so "2,1,3"
            // gives 1 to 2 and 1 to 3.
            addQuestion(store, *a1, 5, "Who does Ann B know?", AnswerTypePeople, "2,1,3",
                        ann.get());
            // Of the six numbers, 2 itself and the empty row 5 drop out, leaving ties to 1, 3, 4
            // and 6.
            addQuestion(store, *a1, 6, "Who does Ann B know?", AnswerTypeAll, "1,2,3,4,5,6",
                        bell.get());
            // Uses the earlier name of person 3, who thus has two questions, this one and the
            // last. Both name person 4, which makes two rows in aaties.csv but a single edge in
            // the graph.
            addQuestion(store, *a1, 7, "Who does Carl D know?", AnswerTypePeople, "4",
                        carlos.get());
            addQuestion(store, *a1, 8, "Who does Dee, \"DJ\" O know?", AnswerTypeNone, "",
                        dee.get());
            addQuestion(store, *a1, 9, "Who does Eve know?", AnswerTypeNotAvailable, "", eve.get());
            // A question about the empty row is left out whole, so questionID 11 has no row and no
            // tie to person 1 comes from it.
            addQuestion(store, *a1, 10, "Who does No Name know?", AnswerTypePeople, "1",
                        empty.get());
            // Person 4 is named twice and counted once, so this question gives two ties, 3 to 4
            // and 3 to 6.
            addQuestion(store, *a1, 11, "Who does Carlos D know?", AnswerTypePeople, "4,6,4",
                        carlos.get());
            a1->completed = true;
            ASSERT_TRUE(store.saveSurvey(*a1));

            auto a2 = std::make_shared<OrvoSurvey>();
            a2->surveyor = "maria";
            a2->subjectQDRID = "Q-102";
            a2->question_setID = setID;
            ASSERT_TRUE(store.saveSurvey(*a2));
            addPerson(store, *a2, 0, {{&P::first_name, "Zed"}});
        }
        {
            Database store(deviceB.path());
            // This store numbers its survey, people and questions from 1 again, so after a merge
            // an alterID or questionID identifies a row only together with egoID. No question set
            // is given, which egos.csv shows as a missing questionSet.
            b1 = std::make_shared<OrvoSurvey>();
            b1->surveyor = "li";
            b1->subjectName = "Sam Subject";
            b1->subjectQDRID = "Q-101";
            b1->completed = true;
            ASSERT_TRUE(store.saveSurvey(*b1));
            auto xu = addPerson(store, *b1, 0, {{&P::first_name, "Xu"}, {&P::age, "30"}});
            auto yan = addPerson(store, *b1, 1, {{&P::first_name, "Yan"}, {&P::age, "31"}});
            addQuestion(store, *b1, 0, "Who do you trust?", AnswerTypePeople, "1");
            addQuestion(store, *b1, 1, "Who does Xu know?", AnswerTypePeople, "2", xu.get());
            addQuestion(store, *b1, 2, "Who does Yan know?", AnswerTypePeople, "", yan.get());
        }
    }

    // Puts the subcommand in front of the arguments. Console output is captured in scratch, not in
    // out, so a test that walks out meets export files alone.
    Outcome admin(std::vector<std::string> args) {
        args.insert(args.begin(), "export");
        return runProgram(QUILLBAY_ADMIN, args, scratch);
    }

    // Runs the pandas/networkx check of the files in out with the expectations (JSON, with
    // @A1@ and @B1@ standing for the two surveys' egoIDs).
    void expectAnalysisToolsRead(const std::filesystem::path& folder, std::string expectations) {
        // The UUIDs are not known when the expectations are written, so marks stand in for them
        // until here. A mark occurs many times, hence replaceAll.
        expectations = text::replaceAll(expectations, "@A1@", *a1->uuid);
        expectations = text::replaceAll(expectations, "@B1@", *b1->uuid);
        writeFile(scratch / "expectations.json", expectations);
        const auto r = runProgram(QUILLBAY_SYSTEM_PYTHON,
                                  {QUILLBAY_SOURCE "/tests/export/check_network_files.py",
                                   folder.string(), (scratch / "expectations.json").string()},
                                  scratch);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
    }

    TempDir deviceA, deviceB, out, scratch;
    OrvoSurveyPtr a1, b1;
};

// JSON text, spliced into the expectations between two raw strings: 12 built-in columns, then one
// for each heading of the question set.
const char* kAltersColumns =
    R"("egoID", "alterID", "position", "firstName", "lastName", "nicknames", "age", "gender",
       "ethnicity", "relationshipType", "relationshipLength", "tattoos", "Gender_2", "School")";

} // namespace

// The expected totals follow from SetUp, A first and then B. alters.csv has 5 + 2 rows and
// questions.csv 11 + 3. ego_alter_ties.csv has 2 + 5 from A and 1 from B; aaties.csv has 2 + 4 + 1
// + 2 from A and 1 from B.
TEST_F(NetworkFilesTest, TwoDevicesMergedReadByPandasAndNetworkxAsComputedByHand) {
    const auto r = admin({"--network", "--completed", "--data-dir", deviceA.path().string(),
                          "--data-dir", deviceB.path().string(), "--out", out.path().string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("network-" + *a1->uuid + ".graphml"), std::string::npos) << r.out;
    for (auto name : {"egos.csv", "alters.csv", "questions.csv", "ego_alter_ties.csv", "aaties.csv",
                      "codebook.md"})
        EXPECT_TRUE(std::filesystem::exists(out / name)) << name;
    // RFC 4180: CR LF after each record, quoted fields keep their commas, quotes and breaks.
    const std::string alters = readFile(out / "alters.csv");
    // Looks at the raw bytes because pandas would undo the quoting: inner quotes are doubled, the
    // line break in the name stays a bare LF, and NA and 20 stand without quotes.
    EXPECT_NE(alters.find(",\"Dee, \"\"DJ\"\"\",\"O'Neil\nSmith\",NA,20,"), std::string::npos)
        << alters;
    EXPECT_EQ(alters.find("Zed"), std::string::npos); // not completed

    // In the graph for A, nine tie rows become 8 edges, since 3 to 4 occurs under two questions.
    // Density is 8 / (5 * 4) = 0.4, as edges have a direction. Degree counts both ends: person 1
    // has 2 out and 1 in, person 2 has 4 out and 1 in, and all five add up to 16. A prompt
    // answered "none" gives false on a node, while one not available or unanswered leaves no
    // attribute.
    expectAnalysisToolsRead(out.path(), std::string(R"({
  "csv": [
    {"file": "egos.csv", "shape": [2, 11],
     "columns": ["egoID", "surveyID", "deviceID", "surveyor", "subjectID", "subjectName",
                 "questionSet", "questionSetVersion", "created", "completed", "alters"],
     "dtypes": {"surveyID": "int64", "alters": "int64", "egoID": "object"},
     "unique": ["egoID", "deviceID"],
     "cells": [
       {"where": {"egoID": "@A1@"}, "column": "alters", "equals": 5},
       {"where": {"egoID": "@A1@"}, "column": "questionSet", "equals": "Wave"},
       {"where": {"egoID": "@A1@"}, "column": "subjectName", "equals": "Sam Subject"},
       {"where": {"egoID": "@B1@"}, "column": "alters", "equals": 2},
       {"where": {"egoID": "@B1@"}, "column": "questionSet", "equals": null},
       {"where": {"egoID": "@B1@"}, "column": "surveyor", "equals": "li"}],
     "counts": [{"where": {"subjectID": "Q-101"}, "rows": 2}]},
    {"file": "alters.csv", "shape": [7, 14], "columns": [)") +
                                            kAltersColumns + R"(],
     "dtypes": {"alterID": "int64", "position": "int64", "age": "int64"},
     "cells": [
       {"where": {"egoID": "@A1@", "alterID": 4}, "column": "firstName", "equals": "Dee, \"DJ\""},
       {"where": {"egoID": "@A1@", "alterID": 4}, "column": "lastName", "equals": "O'Neil\nSmith"},
       {"where": {"egoID": "@A1@", "alterID": 1}, "column": "Gender_2", "equals": "female"},
       {"where": {"egoID": "@A1@", "alterID": 1}, "column": "gender", "equals": "F"},
       {"where": {"egoID": "@A1@", "alterID": 1}, "column": "School", "equals": "North, High"},
       {"where": {"egoID": "@A1@", "alterID": 1}, "column": "relationshipLength", "equals": "2 years"},
       {"where": {"egoID": "@A1@", "alterID": 2}, "column": "Gender_2", "equals": null},
       {"where": {"egoID": "@B1@", "alterID": 2}, "column": "firstName", "equals": "Yan"}],
     "counts": [{"where": {"egoID": "@A1@", "firstName": "Ann"}, "rows": 2},
                {"where": {"egoID": "@A1@", "alterID": 5}, "rows": 0}]},
    {"file": "alters.csv", "options": {"keep_default_na": false},
     "cells": [{"where": {"egoID": "@A1@", "alterID": 4}, "column": "nicknames", "equals": "NA"}]},
    {"file": "questions.csv", "shape": [14, 7],
     "columns": ["egoID", "questionID", "position", "kind", "aboutAlterID", "prompt", "answer"],
     "dtypes": {"questionID": "int64", "position": "int64"},
     "cells": [
       {"where": {"egoID": "@A1@", "questionID": 2}, "column": "prompt", "equals": "Who, do you \"see\"?"},
       {"where": {"egoID": "@A1@", "questionID": 2}, "column": "answer", "equals": "all"},
       {"where": {"egoID": "@A1@", "questionID": 1}, "column": "kind", "equals": "prompt"},
       {"where": {"egoID": "@A1@", "questionID": 12}, "column": "aboutAlterID", "equals": 3.0},
       {"where": {"egoID": "@A1@", "questionID": 12}, "column": "kind", "equals": "alter"}],
     "counts": [
       {"where": {"answer": "people"}, "rows": 6}, {"where": {"answer": "all"}, "rows": 2},
       {"where": {"answer": "none"}, "rows": 2}, {"where": {"answer": "not_available"}, "rows": 2},
       {"where": {"answer": "unanswered"}, "rows": 2},
       {"where": {"egoID": "@A1@", "questionID": 11}, "rows": 0}]},
    {"file": "ego_alter_ties.csv", "shape": [8, 3], "columns": ["egoID", "questionID", "alterID"],
     "dtypes": {"alterID": "int64"},
     "counts": [{"where": {"egoID": "@A1@", "questionID": 1}, "rows": 2},
                {"where": {"egoID": "@A1@", "questionID": 2}, "rows": 5},
                {"where": {"egoID": "@A1@", "alterID": 5}, "rows": 0}]},
    {"file": "aaties.csv", "shape": [10, 4], "columns": ["egoID", "Source", "Target", "questionID"],
     "dtypes": {"Source": "int64", "Target": "int64", "questionID": "int64"},
     "counts": [{"where": {"egoID": "@A1@", "Source": 1}, "rows": 2},
                {"where": {"egoID": "@A1@", "Source": 2}, "rows": 4},
                {"where": {"egoID": "@A1@", "Source": 3, "questionID": 8}, "rows": 1},
                {"where": {"egoID": "@A1@", "Source": 3, "questionID": 12}, "rows": 2},
                {"where": {"egoID": "@A1@", "Source": 1, "Target": 1}, "rows": 0},
                {"where": {"egoID": "@A1@", "Source": 2, "Target": 2}, "rows": 0}]}
  ],
  "graphs": {
    "@A1@": {"nodes": 5, "edges": 8, "density": 0.4,
             "degrees": {"1": 3, "2": 5, "3": 4, "4": 2, "6": 2},
             "graph": {"subjectID": "Q-101", "questionSet": "Wave", "egoID": "@A1@"},
             "node": {"4": {"firstName": "Dee, \"DJ\"", "lastName": "O'Neil\nSmith", "age": "20"},
                      "1": {"Gender_2": "female", "position": 0, "prompt_1": true, "prompt_2": true,
                            "prompt_3": false},
                      "2": {"prompt_1": false},
                      "6": {"tattoos": "star\ufffd"}},
             "absent": {"1": ["prompt_4", "prompt_5", "nicknames"]}},
    "@B1@": {"nodes": 2, "edges": 1, "density": 0.5, "degrees": {"1": 1, "2": 1},
             "graph": {"surveyor": "li"}, "node": {"1": {"prompt_1": true}, "2": {"prompt_1": false}}}
  }
})");
}

// The survey is chosen by UUID, which works across several devices; a survey number is refused
// there.
TEST_F(NetworkFilesTest, WithoutNamesNoFileNamesAPersonOrTheSubject) {
    const auto r = admin({"--network", "--no-names", "--survey", *a1->uuid, "--data-dir",
                          deviceA.path().string(), "--data-dir", deviceB.path().string(), "--out",
                          out.path().string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // Walks every file, so an added kind of output is covered too. Carl also matches Carlos, and
    // names must be gone from the question texts as well as from the name columns.
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
        const std::string content = readFile(entry.path());
        for (auto name : {"Ann", "Berg", "Bell", "Carl", "Dunn", "Dee", "Neil", "Sam"})
            EXPECT_EQ(content.find(name), std::string::npos)
                << name << " in " << entry.path().filename();
    }
    // egos.csv loses subjectName, from 11 columns to 10, and alters.csv loses firstName, lastName
    // and nicknames, from 14 to 11. The rows are those of A alone: 11 questions and 9 ties. A
    // prompt that names nobody keeps its text.
    expectAnalysisToolsRead(out.path(), R"({
  "csv": [
    {"file": "egos.csv", "shape": [1, 10]},
    {"file": "alters.csv", "shape": [5, 11],
     "columns": ["egoID", "alterID", "position", "age", "gender", "ethnicity", "relationshipType",
                 "relationshipLength", "tattoos", "Gender_2", "School"]},
    {"file": "questions.csv", "shape": [11, 7],
     "counts": [{"where": {"kind": "prompt", "prompt": "Who do you trust?"}, "rows": 1}]},
    {"file": "aaties.csv", "shape": [9, 4]}
  ],
  "graphs": {"@A1@": {"nodes": 5, "edges": 8, "absent": {"1": ["firstName", "lastName"]}}}
})");
}

TEST_F(NetworkFilesTest, TheSameDeviceTwiceExportsEachSurveyOnceAndSaysSo) {
    // On the second reading the survey's UUID has been exported already. That is a message on
    // stderr and not a failure, so the exit code stays 0.
    const auto r = admin({"--network", "--completed", "--data-dir", deviceB.path().string(),
                          "--data-dir", deviceB.path().string(), "--out", out.path().string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("exported already; left out"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("(1 survey)"), std::string::npos) << r.out;
    expectAnalysisToolsRead(out.path(), R"({"csv": [{"file": "egos.csv", "shape": [1, 11]},
                                                    {"file": "alters.csv", "shape": [2, 12]}]})");
}

TEST_F(NetworkFilesTest, EncryptedToTheStudyKeyOnlyEncryptedFilesAreWritten) {
    test::GnupgTestHome study;
    const std::string fpr = study.makeKey("Example Study <study@example.org>");
    writeFile(scratch / "study.asc", study.exportPublic(fpr));
    const std::vector<std::string> devices{"--data-dir", deviceA.path().string(), "--data-dir",
                                           deviceB.path().string()};
    auto args = [&](const std::filesystem::path& folder) {
        std::vector<std::string> a{"--network", "--completed"};
        a.insert(a.end(), devices.begin(), devices.end());
        a.insert(a.end(), {"--out", folder.string()});
        return a;
    };
    const auto clear = admin(args(out / "clear"));
    ASSERT_EQ(clear.code, 0) << clear.err;
    auto encryptedArgs = args(out / "encrypted");
    encryptedArgs.insert(encryptedArgs.end(), {"--encrypt-to", (scratch / "study.asc").string()});
    const auto r = admin(encryptedArgs);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("network-" + *a1->uuid + ".graphml.gpg\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("egos.csv.gpg,"), std::string::npos) << r.out;

    // Every file written is encrypted, nothing else is left, and each decrypts to the file
    // the clear export wrote.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out / "encrypted")) {
        SCOPED_TRACE(entry.path().filename().string());
        ASSERT_EQ(entry.path().extension(), ".gpg");
        const std::string encrypted = readFile(entry.path());
        EXPECT_EQ(encrypted.find("Sam Subject"), std::string::npos);
        const auto decrypted = study.decrypt(encrypted);
        ASSERT_EQ(decrypted.status, 0) << decrypted.err;
        // stem() drops only the last extension, so egos.csv.gpg is compared with clear/egos.csv.
        // The match also requires two exports of the same data to be identical byte for byte.
        EXPECT_EQ(decrypted.out, readFile(out / "clear" / entry.path().stem()));
        ++files;
    }
    // The loop above would pass with a file missing from the encrypted folder, so the counts are
    // compared as well.
    std::size_t clearFiles = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(out / "clear"))
        ++clearFiles;
    EXPECT_EQ(files, clearFiles);
    EXPECT_EQ(files, 5u + 1u + 2u); // the CSV files, the codebook, one graph per survey
}

TEST_F(NetworkFilesTest, WrongCommandLinesFailWithAClearMessageAndWriteNothing) {
    const std::string a = deviceA.path().string(), b = deviceB.path().string();
    const std::string o = (out / "files").string();
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    // Exit code 2 marks options that do not go together; 1 marks a command whose key, survey,
    // question set or database is not there. In the last case the first folder is good and the
    // second missing, and still nothing may be written.
    const std::vector<Case> cases = {
        {{"--network", "--survey", "1", "--data-dir", a, "--data-dir", b, "--out", o},
         2,
         "a survey number belongs to one device"},
        {{"--completed", "--data-dir", a, "--data-dir", b, "--out", o},
         2,
         "merged only with --network"},
        {{"--no-names", "--completed", "--data-dir", a, "--out", o}, 2, "--no-names"},
        {{"--network", "--completed", "--data-dir", a, "--encrypt-to", (out / "key.asc").string(),
          "--out", o},
         1,
         "cannot encrypt to " + (out / "key.asc").string()},
        {{"--network", "--survey", "9", "--data-dir", a, "--out", o}, 1, "no survey 9"},
        {{"--network", "--completed", "--question-set", "Nope", "--data-dir", a, "--out", o},
         1,
         "no question set named 'Nope'"},
        {{"--network", "--completed", "--data-dir", a, "--data-dir", (out / "none").string(),
          "--out", o},
         1,
         "no database at"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto r = admin(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The folder itself must be absent, not just empty, which is why o names one below out.
        EXPECT_FALSE(std::filesystem::exists(out / "files"));
    }
}

// A database of the schema before surveys had an identity, holding completed surveys: after
// the migration every survey has a UUID of its own, and every one exports.
TEST(NetworkExportMigration, SurveysStoredBeforeIdentityExport) {
    TempDir data, scripts, out, scratch;
    // With just these two scripts, opening the Database stops at schema version 2. Its scope ends
    // before the raw connection opens the same file.
    for (auto name : {"1.sql", "2.sql"})
        std::filesystem::copy_file(migrationsDir() / name, scripts / name);
    { Database old(data.path(), Database::Options{scripts.path(), {}}); }
    {
        Connection c(data / "info.db");
        ASSERT_TRUE(c.open());
        ASSERT_EQ(
            c.stringForQuery("SELECT setting_value FROM settings WHERE setting_key='version'"),
            "2");
        // The three surveys are equal in every column given here, so a UUID derived from their
        // content would collide and fail the count at the end.
        for (int s = 1; s <= 3; ++s) {
            ASSERT_TRUE(c.executeUpdate("INSERT INTO surveys (surveyor, subjectName, subjectQDRID, "
                                        "completed, started, created_at) VALUES "
                                        "('ann', 'Sam', 'Q-7', 1, 1, 1700000000)"));
            // Must be read before the people are inserted, as each insert changes the last row id.
            const std::int32_t survey = static_cast<std::int32_t>(c.lastInsertRowId());
            for (auto name : {"Ana", "Bo"})
                ASSERT_TRUE(c.executeUpdate(
                    "INSERT INTO people (first_name, last_name, age, gender, relationship_length, "
                    "relationship_type, surveyID, ethnicity, tattoos, nicknames, position) VALUES "
                    "(?, '', '', '', '', '', ?, '', '', '', 0)",
                    {std::string(name), survey}));
            // After the inner loop the last row is Bo, and Ana is the one before. In the first
            // survey Ana is 1 and Bo 2, so the answer is "1" and makes one tie from Bo to Ana.
            const std::int32_t bo = static_cast<std::int32_t>(c.lastInsertRowId());
            ASSERT_TRUE(c.executeUpdate(
                "INSERT INTO questions (prompt, promptID, personID, surveyID, answers, position, "
                "answered, answerType) VALUES ('Who does Bo know?', 0, ?, ?, ?, 0, 1, 0)",
                {bo, survey, std::to_string(bo - 1)}));
        }
    }
    // The database is still at version 2 when the program starts, so the program itself must
    // migrate it before exporting.
    const auto r = runProgram(QUILLBAY_ADMIN,
                              {"export", "--network", "--completed", "--data-dir",
                               data.path().string(), "--out", out.path().string()},
                              scratch);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto egos = text::split(readFile(out / "egos.csv"), '\n');
    std::set<std::string> ids;
    // Starts at 1 to pass the header. The last record ends in a line break too, so split leaves a
    // final empty piece, skipped below.
    for (std::size_t i = 1; i < egos.size(); ++i) {
        if (egos[i].empty())
            continue;
        // egoID is the first column and a UUID holds no comma, so the text up to the first comma
        // is the id without any CSV parsing.
        const std::string id = egos[i].substr(0, egos[i].find(','));
        EXPECT_TRUE(uuid::isValid(id)) << egos[i];
        EXPECT_TRUE(std::filesystem::exists(out / ("network-" + id + ".graphml")));
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 3u);
    // The header, one tie for each survey and the empty piece after the last line break make five.
    EXPECT_EQ(text::split(readFile(out / "aaties.csv"), '\n').size(), 1u + 3u + 1u);
}
