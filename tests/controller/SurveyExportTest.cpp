/*
 * Checks the text file exported for a survey, from its exact bytes to its behaviour when the store
 * fails. The file has a line for the subject, a header, the three summary rows All, None and NA,
 * and then a row for each person, with columns for headings and questions after the fixed ones.
 * The export reads its rows from a store and leaves the controller's current lists alone. The
 * checked variant gives no file if a read fails, and SurveyExporter can work on a Database or on a
 * SurveyReads, with equal results expected from both.
 */
#include "ControllerFixture.h"

#include "export/SurveyExporter.h"
#include "store/SurveyReads.h"
#include "support/Text.h"
#include "testsupport/ExampleSurvey.h"
#include "testsupport/FaultVfs.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace quillbay;
using quillbay::test::ControllerTest;

namespace {

// Splits at line feeds. Because the file ends with one, "a\nb\n" gives "a", "b" and an empty
// piece, and that last piece is dropped so that the size is the number of lines.
std::vector<std::string> lines(const std::string& file) {
    EXPECT_FALSE(file.empty());
    EXPECT_EQ(file.back(), '\n');
    auto pieces = text::split(file, '\n');
    pieces.pop_back(); // after the last line feed
    return pieces;
}

std::size_t commas(const std::string& line) {
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), ','));
}

} // namespace

TEST_F(ControllerTest, ExportGivesTheWorkedExampleAndLeavesTheSharedListsAlone) {
    auto survey = test::storeExampleSurvey(store());
    // A different survey is current, with one person and one question in memory. An export that
    // used the shared lists would show up in their pointers or sizes, or in the file itself.
    auto current = storedSurvey("current");
    dc().setSurvey(current);
    auto people = dc().people();
    auto questions = dc().questions();
    people->push_back(person(*current, "Zoe", "Young"));
    questions->push_back(std::make_shared<OrvoQuestion>());

    EXPECT_EQ(DataController::dataFileForSurvey(*survey),
              test::readFile(test::fixture("survey_export_example.csv")));
    EXPECT_EQ(dc().survey(), current);
    EXPECT_EQ(dc().people(), people);
    EXPECT_EQ(people->size(), 1u);
    EXPECT_EQ(dc().questions(), questions);
    EXPECT_EQ(questions->size(), 1u);
}

// With no headings, questions or people, what remains is the subject, the header and the three
// summary rows. From the header on, each line has six commas, since every cell is followed by one.
TEST_F(ControllerTest, ExportOfAnEmptySurveyHasFiveLines) {
    auto survey = storedSurvey("S-9");
    EXPECT_EQ(DataController::dataFileForSurvey(*survey),
              "S-9\n,First,Last,Nicknames,Age,Gender,\nAll,,,,,,\nNone,,,,,,\nNA,,,,,,\n");
}

TEST_F(ControllerTest, ExportRemovesCommasAndNeverBreaksACell) {
    OrvoQuestionSet set;
    set.surveyName = "Commas";
    set.version = "1";
    set.surveyPW = "pw";
    auto setID = store().saveQuestionSet(set);
    OrvoCustomHeading heading;
    heading.question_setID = setID;
    // The title comes out as "School": the comma is dropped without a space in its place, and the
    // blanks and line break around it go too. A first name is treated differently, as " Bo " keeps
    // its blanks.
    heading.headingTitle = " Sch,ool \r\n";
    heading.responsePrompt = "Which school?";
    auto headingID = store().saveCustomHeading(heading).value();
    auto survey = storedSurvey("S-5\r\n", setID);

    // Saving the person also saves the response in its map and gives the person an _id, which the
    // later row for Bo needs.
    auto respond = [&](OrvoPerson& p, const char* text) {
        auto r = std::make_shared<OrvoCustomHeadingResponse>();
        r->headingID = std::stoi(headingID);
        r->response = text;
        p.customHeadingResponses()[headingID] = r;
        ASSERT_TRUE(store().savePerson(p));
    };
    auto bo = person(*survey, " Bo ", "Lee", false);
    bo->nicknames = "Bo, Bobby";
    bo->gender = "M\nF";
    respond(*bo, "first answer");
    auto cy = person(*survey, "Cy", "Ng", false);
    respond(*cy, "North, High\r\nSchool");
    // A later row for the same heading replaces the earlier one, as the person's map reads it.
    OrvoCustomHeadingResponse later;
    later.peopleID = std::stoi(*bo->_id);
    later.headingID = std::stoi(headingID);
    later.response = "East, Side";
    ASSERT_TRUE(store().saveHeadingResponse(later));

    for (auto [text, position] :
         {std::pair{"Who, if anyone, helps you?\r\n", 0}, {"Who\r\nis near?", 1}}) {
        OrvoQuestion q;
        q.prompt = text;
        q.surveyID = survey->_id;
        q.position = position;
        ASSERT_TRUE(store().saveQuestion(q));
    }

    const auto file = DataController::dataFileForSurvey(*survey);
    const auto all = lines(file);
    ASSERT_EQ(all.size(), 7u) << file;
    // The carriage return and the line feed each become a space, hence the two at the end. The
    // subject therefore stays on one line whatever it contains.
    EXPECT_EQ(all[0], "S-5  ");
    EXPECT_EQ(all[1],
              ",First,Last,Nicknames,Age,Gender,School,Who if anyone helps you?,Who  is near?,");
    EXPECT_EQ(all[5], "1, Bo ,Lee,Bo Bobby,,M F,East Side,0,0,");
    EXPECT_EQ(all[6], "2,Cy,Ng,,,,North High  School,0,0,");
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_EQ(commas(all[i]), 6u + 1u + 2u) << i;
}

// People are numbered by their place in this survey, not by _id: the empty person is 1 and Ann is
// 2. A summary row has a 1 where the question was answered with that choice, so the "Chosen"
// column is 0 in all three.
TEST_F(ControllerTest, ExportMarksSummaryRowsAndNumbersPeopleByPlace) {
    auto survey = storedSurvey("S-2");
    auto empty = OrvoPerson::initWithSurveyID(survey->_id); // all text empty, still a row
    ASSERT_TRUE(store().savePerson(*empty));
    person(*storedSurvey("other"), "Not", "Here");
    auto ann = person(*survey, "Ann", "Berg");
    struct Column {
        const char* prompt;
        std::int32_t type;
        bool chooseAnn;
    };
    // Ann is chosen in the "Unknown" column as well, to show that the answer type wins: her cell
    // there is -99, while in "Chosen" it is 1.
    const Column columns[] = {{"Everyone", AnswerTypeAll, false},
                              {"Nobody", AnswerTypeNone, false},
                              {"Unknown", AnswerTypeNotAvailable, true},
                              {"Chosen", AnswerTypePeople, true}};
    std::int32_t position = 0;
    for (const auto& s : columns) {
        OrvoQuestion q;
        q.prompt = s.prompt;
        q.surveyID = survey->_id;
        // Counting up keeps the columns in the order of the table above, as the export places
        // questions by position.
        q.position = position++;
        q.answerType = s.type;
        if (s.chooseAnn)
            q.addAnswersObject(*ann);
        ASSERT_TRUE(store().saveQuestion(q));
    }
    EXPECT_EQ(DataController::dataFileForSurvey(*survey),
              "S-2\n"
              ",First,Last,Nicknames,Age,Gender,Everyone,Nobody,Unknown,Chosen,\n"
              "All,,,,,,1,0,0,0,\n"
              "None,,,,,,0,1,0,0,\n"
              "NA,,,,,,0,0,1,0,\n"
              "1,,,,,,1,0,-99,0,\n"
              "2,Ann,Berg,,,,1,0,-99,1,\n");
}

TEST_F(ControllerTest, ExportWritesEmptyTextForAbsentValues) {
    auto setID = storedQuestionSet("Alpha", {});
    OrvoCustomHeading heading;
    heading.question_setID = setID;
    heading.headingTitle = "Club";
    heading.responsePrompt = "Which club?";
    ASSERT_TRUE(store().saveCustomHeading(heading));
    auto survey = storedSurvey("x", setID);
    person(*survey, "Ann", "Berg"); // never answered the heading
    // Cleared on the object and not saved, so the empty first line shows that the subject comes
    // from the survey passed in and not from its stored row.
    survey->subjectQDRID.reset();
    EXPECT_EQ(DataController::dataFileForSurvey(*survey),
              "\n,First,Last,Nicknames,Age,Gender,Club,\nAll,,,,,,,\nNone,,,,,,,\nNA,,,,,,,\n"
              "1,Ann,Berg,,,,,\n");
}

TEST_F(ControllerTest, ExportReadsTheGivenFolderWithAStoreOfItsOwn) {
    // The shared store holds one survey; another folder holds the example under the same _id.
    auto shared = storedSurvey("shared");
    person(*shared, "Zoe", "Young");
    test::TempDir other;
    OrvoSurveyPtr example;
    {
        // Lives just long enough to store the example, so it is closed before the export opens the
        // folder with its own store.
        Database otherStore(other.path());
        example = test::storeExampleSurvey(otherStore);
    }
    // The test depends on this: because both surveys have the same _id, reading the wrong folder
    // would find Zoe and give a wrong file rather than an empty one.
    ASSERT_EQ(example->_id, shared->_id);
    EXPECT_EQ(DataController::dataFileForSurvey(*example, other.path()),
              test::readFile(test::fixture("survey_export_example.csv")));
}

// A store that cannot be read gives no file to send, rather than one that looks complete.
TEST_F(ControllerTest, CheckedExportGivesNoFileWhenTheStoreCannotBeRead) {
    auto survey = test::storeExampleSurvey(store());
    const std::string expected = test::readFile(test::fixture("survey_export_example.csv"));
    // Taken before the options change, to show that the checked and the plain export agree as long
    // as reading works.
    ASSERT_EQ(DataController::checkedDataFileForSurvey(*survey), expected);

    Database::Options faulty;
    faulty.connection.busyTimeout = std::chrono::milliseconds(100);
    faulty.connection.vfs = test::FaultVfs::name();
    // Applies to stores the export opens from now on. The fault itself is active only inside the
    // block below, so the last check runs with the same options but without read errors.
    DataController::setStoreOptions(faulty);
    {
        test::ScopedFault fault({test::Fault::ReadError, 0, true});
        EXPECT_EQ(DataController::checkedDataFileForSurvey(*survey), std::nullopt);
        // The unchecked export still returns text here, which looks like a file but lacks rows.
        // That is the reason callers who send the file need the checked one.
        EXPECT_NE(DataController::dataFileForSurvey(*survey), expected); // rows are missing
    }
    EXPECT_EQ(DataController::checkedDataFileForSurvey(*survey), expected);
}

// Surveys read one after another through SurveyReads (statements prepared once) give the same
// files as the store's own reads, headings, the legacy list and a survey without rows included.
// A read that fails gives no file, and the next one reads again; between surveys a writer
// waits for the reads' lock no longer than SurveyReads::kHeldFor.
TEST_F(ControllerTest, PreparedReadsGiveTheSameFilesAsTheStoresOwnReads) {
    const std::vector<OrvoSurveyPtr> surveys = {test::storeExampleSurvey(store(), "S-A"),
                                                test::storeExampleSurvey(store(), "S-B", false),
                                                storedSurvey("legacy"), storedSurvey("empty")};
    person(*surveys[2], "Ann", "Berg");
    const std::string example = DataController::dataFileForSurvey(*surveys[0]);
    ASSERT_NE(example.find("S-A\n,First,Last,Nicknames,Age,Gender,School,Who do you trust?,"),
              std::string::npos);
    SurveyExporter own(store());
    {
        SurveyReads reads(store());
        SurveyExporter prepared(reads);
        // The second round runs the same prepared statements again after other surveys have used
        // them, so values left over from an earlier survey would show as a difference.
        for (int round = 0; round < 2; ++round)
            for (const auto& s : surveys)
                EXPECT_EQ(prepared.checkedDataFileForSurvey(*s), own.checkedDataFileForSurvey(*s))
                    << *s->subjectQDRID << " in round " << round;

        // Uses up the holding time, so the next export is the one after which the lock has to be
        // free. The reads object is still alive when the writer comes.
        std::this_thread::sleep_for(SurveyReads::kHeldFor);
        ASSERT_EQ(prepared.checkedDataFileForSurvey(*surveys[0]), example);
        Connection::Options noWait;
        // With no waiting time, the writer fails at once if the lock is still held, instead of
        // hiding that by waiting for it.
        noWait.busyTimeout = std::chrono::milliseconds(0);
        Connection writer(store().path(), noWait);
        ASSERT_TRUE(writer.open());
        EXPECT_TRUE(writer.executeUpdate("UPDATE surveys SET surveyor = 'ana'"));
    }
    {
        Database::Options faulty;
        faulty.connection.vfs = test::FaultVfs::name();
        Database faultyStore(dir.path(), faulty);
        SurveyReads reads(faultyStore);
        SurveyExporter failing(reads);
        {
            test::ScopedFault fault({test::Fault::ReadError, 0, true});
            EXPECT_EQ(failing.checkedDataFileForSurvey(*surveys[0]), std::nullopt);
            // Makes sure the missing file was caused by an injected error and not by something
            // else that went wrong.
            EXPECT_GT(test::FaultVfs::injected(), 0);
        }
        // The same reads object is used again, so a failure must not leave it unusable for the
        // surveys that follow.
        EXPECT_EQ(failing.checkedDataFileForSurvey(*surveys[0]), example);
    }

    // A table missing (a salvaged copy) fails only the surveys whose files need it.
    const std::string legacy = DataController::dataFileForSurvey(*surveys[2]);
    // Both files are made while the table still exists, as the measure for the exports after it is
    // dropped.
    const std::string empty = DataController::dataFileForSurvey(*surveys[3]);
    Connection raw(store().path());
    ASSERT_TRUE(raw.open());
    ASSERT_TRUE(raw.executeUpdate("DROP TABLE peopleResponseHeadings"));
    SurveyReads reads(store());
    SurveyExporter partial(reads);
    // This survey has a person but no question set, so its file has no headings and does not need
    // the dropped table. The example does have a heading with responses, so it gives no file, and
    // the failure must not carry over to the survey read after it.
    EXPECT_EQ(partial.checkedDataFileForSurvey(*surveys[2]), legacy);
    EXPECT_EQ(partial.checkedDataFileForSurvey(*surveys[0]), std::nullopt);
    EXPECT_EQ(partial.checkedDataFileForSurvey(*surveys[3]), empty);
}
