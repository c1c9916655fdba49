/*
 * Installs question set files into a store and compares both the returned result and what the
 * store then holds with literal expectations. Lines read from a fixture, or written in the test,
 * go to QuestionSetInstaller::install, and UpdateCheck::check is asked about the same lines before
 * or after it. Helpers read prompts and headings back as plain pairs and tuples, so that whole
 * lists compare with ==. Row counts and column types are read over a second connection to the same
 * database file. The order of check and install matters: a version that is already installed is no
 * longer offered.
 */
#include "questionsets/QuestionSetInstaller.h"
#include "questionsets/UpdateCheck.h"

#include "store/StoreFixture.h"
#include "support/Log.h"
#include "support/Paths.h"
#include "support/Text.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <tuple>

using namespace quillbay;
using Status = QuestionSetInstallResult::Status;

namespace {

// Test names and printed parameters from the fixture file name.
std::string caseName(const std::string& fixture) {
    // GoogleTest accepts only letters, digits and underscores in parameter names, so
    // "named-example.txt" becomes "named_example". A name without a dot is used whole, because
    // find then gives npos.
    std::string name;
    for (char c : fixture.substr(0, fixture.find('.')))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// Uses EXPECT because an ASSERT cannot stand in a function that returns a value. After a failed
// read the caller goes on with whatever lines came back, and the failure names the fixture.
std::vector<std::string> fixtureLines(const std::string& name) {
    auto lines = QuestionSetFile::readFile(test::fixture("questionsets/" + name));
    EXPECT_EQ(lines.error, QuestionSetFileError::None) << name;
    return lines.lines;
}

using StoredPrompt = std::pair<std::int32_t, std::string>; // position, text
using StoredHeading = std::tuple<std::int32_t, std::string, std::string, std::int32_t>;

// With an identifier this reads the prompts of that named set, without one the legacy list. The
// order is the one the store returns, so comparing the result also checks the order.
std::vector<StoredPrompt> promptsOf(Database& store, const OptionalText& setID) {
    PromptList prompts;
    if (setID) {
        OrvoQuestionSet set;
        // The set is only a carrier for its identifier; its other fields stay at their defaults.
        set._id = setID;
        prompts = store.getPromptsForQuestionSet(set);
    } else {
        prompts = store.getPrompts();
    }
    // A null prompt becomes "<absent>", so that it cannot pass for a stored empty text.
    std::vector<StoredPrompt> out;
    for (const auto& p : prompts)
        out.emplace_back(p->position, p->prompt.value_or("<absent>"));
    return out;
}

// The store looks headings up through a survey, so an unsaved survey carrying only the set's
// identifier stands in for one. Null titles and prompts are marked as in promptsOf.
std::vector<StoredHeading> headingsOf(Database& store, const OptionalText& setID) {
    OrvoSurvey survey;
    survey.question_setID = setID;
    std::vector<StoredHeading> out;
    for (const auto& h : store.getCustomPromptsForSurvey(survey))
        out.emplace_back(h->position, h->headingTitle.value_or("<absent>"),
                         h->responsePrompt.value_or("<absent>"), h->responseType);
    return out;
}

// Counts the rows of the whole table, whichever set they belong to, which the queries by set
// cannot show. The table name is joined into the SQL because a name cannot be a bound parameter,
// so pass only fixed table names.
std::size_t rowCount(Database& store, const std::string& table) {
    Connection raw(store.path());
    raw.open();
    return static_cast<std::size_t>(
        text::intValue(raw.stringForQuery("SELECT count(*) FROM " + table)));
}

// One fixture and what its install must give. The sizes of prompts and headings double as the
// expected stored counts, so these have no fields of their own.
struct NamedCase {
    std::string fixture;
    std::string setName;
    std::string versionText;
    std::int32_t version;
    std::vector<StoredPrompt> prompts;
    std::vector<StoredHeading> headings;
    int promptsRefused;
    int linesSkipped;
    std::size_t headingLogLines;    // "Custom heading on line ..." for incomplete headings
    std::string typedPassword = ""; // when given: accepted at login, as typed
};

// GoogleTest finds this by argument-dependent lookup and prints the fixture name for a failed case
// instead of the bytes of the struct.
void PrintTo(const NamedCase& c, std::ostream* os) {
    *os << c.fixture;
}

// Takes WithParamInterface rather than TestWithParam, because StoreTest already brings in
// ::testing::Test and a second copy of that base would be ambiguous.
class NamedInstallTest : public test::StoreTest, public ::testing::WithParamInterface<NamedCase> {};

TEST_P(NamedInstallTest, StoresTheSetWithItsPromptsAndHeadingsAtTheirPositions) {
    const auto& c = GetParam();
    const auto lines = fixtureLines(c.fixture);
    // Starts before the install, so that the messages about incomplete headings are caught.
    LogCapture log;
    const auto result = QuestionSetInstaller(*store).install(lines);

    // Stops here on failure, since the checks below look for rows that only a finished install
    // leaves.
    ASSERT_EQ(result.status, Status::Installed);
    EXPECT_EQ(result.form, QuestionSetForm::Named);
    EXPECT_EQ(result.setName, c.setName);
    EXPECT_EQ(result.versionText, c.versionText);
    EXPECT_EQ(result.version, c.version);
    // No set of this name is stored before the install, so the previous version is 0. The versions
    // in the table are all at least 1 and therefore newer.
    EXPECT_EQ(result.previousVersion, 0);
    EXPECT_TRUE(result.newer);
    EXPECT_EQ(result.promptsStored, static_cast<int>(c.prompts.size()));
    EXPECT_EQ(result.headingsStored, static_cast<int>(c.headings.size()));
    EXPECT_EQ(result.promptsRefused, c.promptsRefused);
    EXPECT_EQ(result.headingsRefused, 0);
    EXPECT_EQ(result.linesSkipped, c.linesSkipped);

    // Finds the set by name and then compares identifiers, which ties the returned questionSetID
    // to the row that was written.
    auto set = store->getLatestQuestionSetWithName(c.setName);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->_id, result.questionSetID);
    // Compared as a number, because the version text of a file may carry a CR: "3\r" has to read
    // as 3.
    EXPECT_EQ(text::intValue(set->version), c.version);
    EXPECT_EQ(promptsOf(*store, set->_id), c.prompts);
    EXPECT_EQ(headingsOf(*store, set->_id), c.headings);
    EXPECT_TRUE(store->getPrompts().empty()); // nothing reaches the legacy list

    auto listed = store->getQuestionSets();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->surveyName, c.setName);

    auto logLines = log.lines();
    // count_if returns a signed count, hence the cast of the expected size.
    EXPECT_EQ(
        std::count_if(logLines.begin(), logLines.end(),
                      [](const std::string& l) { return l.starts_with("Custom heading on line"); }),
        static_cast<std::ptrdiff_t>(c.headingLogLines));

    // The same file is not offered again once it is installed.
    EXPECT_FALSE(UpdateCheck::check(lines, *store));

    if (!c.typedPassword.empty()) {
        EXPECT_TRUE(store->checkPassword(c.typedPassword, c.setName));
    }
}

// Takes a ResponseType so that the table can use the named constants; the tuple holds it as the
// integer that headingsOf reads back.
StoredHeading heading(std::int32_t pos, std::string title, std::string prompt, ResponseType type) {
    return {pos, std::move(title), std::move(prompt), type};
}

// The numbers after the headings are promptsRefused, linesSkipped and headingLogLines. Prompts and
// headings share one numbering, and a line that stores nothing still uses up its position: in
// blank-lines.txt two stored, two refused and one skipped line account for positions 0 to 4. In
// heading-incomplete.txt four lines are skipped but three messages are expected, so the two counts
// are not interchangeable.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, NamedInstallTest,
    ::testing::Values(
        NamedCase{"named-example.txt",
                  "Wave A",
                  "3",
                  3,
                  {{0, "Who do you talk to most?"}, {3, "Who do you spend weekends with?"}},
                  {heading(2, "Nickname", "What do you call this person?", ResponseTypeText)},
                  0,
                  2,
                  0},
        // Version "3\r" is passed to the store as it stands and reads as 3; the type word
        // keeps its CR and gives Other.
        NamedCase{"crlf-named.txt",
                  "Wave A",
                  "3\r",
                  3,
                  {{0, "Who do you talk to most?"}},
                  {heading(1, "Nickname", "What do you call this person?", ResponseTypeOther)},
                  0,
                  1,
                  0,
                  "secret"}, // the password line's CR is dropped when it is stored
        // The blank and the tab line leave positions 2 and 3 free, the empty line position 1.
        NamedCase{"blank-lines.txt", "Wave A", "1", 1, {{0, "First"}, {4, "Second"}}, {}, 2, 1, 0},
        NamedCase{
            "heading-incomplete.txt", "Wave A", "1", 1, {{3, "Still installed"}}, {}, 0, 4, 3},
        NamedCase{"two-lines.txt", "Wave A", "1", 1, {}, {}, 0, 0, 0},
        NamedCase{"header-leading-comma.txt",
                  "",
                  "2",
                  2,
                  {{0, "Who do you talk to most?"}},
                  {},
                  0,
                  1,
                  0}),
    [](const auto& info) { return caseName(info.param.fixture); });

class InstallerTest : public test::StoreTest {};

// Versions and passwords: a named set needs a plain decimal version and every file a password
// line that is not blank; a refused file stores nothing, and the update check says why instead
// of offering it.
struct HeaderCase {
    std::string header;
    std::string password;
    bool accepted;
    // Compared as a suffix, because the refusal begins with the name of the set, which differs
    // between named and legacy files.
    std::string why; // the refusal's end
};

TEST_F(InstallerTest, VersionsAndPasswordsAreAcceptedOrRefusedWithAReason) {
    const std::string notPlain = "is not a plain decimal number.";
    const std::string noPassword = "was not installed: its password line is empty.";
    // The version is what follows the first comma, so "Wave,4,7" has the version "4,7" and is
    // refused. A leading space, a trailing CR and leading zeros are accepted, signs are not. The
    // upper limit is that of a 32-bit signed integer: 2147483647 passes and 2147483648 does not. A
    // header without a comma, such as "4", is a legacy file.
    const std::vector<HeaderCase> cases = {
        {"Wave,3", "pw", true, ""},
        {"Wave, 4", "pw", true, ""},
        {"Wave,5\r", "pw", true, ""},
        {"Wave,007", "pw", true, ""},
        {"Wave,2147483647", "pw", true, ""},
        {"Wave,1e400", "pw", false, notPlain},
        {"Wave,0x10", "pw", false, notPlain},
        {"Wave,NaN", "pw", false, notPlain},
        {"Wave,5 beta", "pw", false, notPlain},
        {"Wave,1.2.0", "pw", false, notPlain},
        {"Wave,3 (beta)", "pw", false, notPlain},
        {"Wave,", "pw", false, notPlain},
        {"Wave,-1", "pw", false, notPlain},
        {"Wave,+3", "pw", false, notPlain},
        {"Wave,4,7", "pw", false, notPlain},
        {"Wave,2147483648", "pw", false, notPlain},
        {"Wave,Inf", "pw", false, notPlain},
        {"Wave,9", "", false, noPassword},
        {"Wave,9", "\r", false, noPassword},
        {"Wave,9", " \t ", false, noPassword},
        {"4", "", false, noPassword},
        {"4", "pw", true, ""},
    };
    for (const auto& c : cases) {
        // Some headers and passwords hold a CR or a tab, which would garble the trace if printed
        // raw.
        SCOPED_TRACE(text::escapeControls(c.header + " / " + c.password));
        // Each case gets its own folder and database, so the row counts below start from zero. The
        // folder is declared first and is therefore removed only after the database object is
        // gone.
        test::TempDir dir;
        Database fresh(dir.path());
        const std::vector<std::string> lines = {c.header, c.password, "Who do you talk to most?"};
        // Asked before the install, so that the offer is judged against an empty store.
        const UpdateOffer offer = UpdateCheck::check(lines, fresh);
        // Created after the check, so that the single refusal counted below comes from the
        // installer.
        LogCapture log;
        const auto result = QuestionSetInstaller(fresh).install(lines);
        if (c.accepted) {
            EXPECT_EQ(result.status, Status::Installed);
            EXPECT_TRUE(result.refusal.empty());
            EXPECT_NE(offer.kind, UpdateOffer::Kind::Refused);
            // A legacy file adds no question_set row, so the type query would have nothing to
            // read.
            if (result.form == QuestionSetForm::Named) {
                // Stored as a number: it sorts and compares as one.
                Connection raw(fresh.path());
                raw.open();
                EXPECT_EQ(raw.stringForQuery("SELECT typeof(version) FROM question_set"),
                          "integer");
                EXPECT_EQ(rowCount(fresh, "prompts"), 1u);
            }
            continue;
        }
        EXPECT_EQ(result.status, Status::Refused);
        // On a mismatch the full refusal is printed, since the suffix alone would not show which
        // set it names.
        EXPECT_TRUE(result.refusal.ends_with(c.why)) << result.refusal;
        EXPECT_EQ(log.count(result.refusal), 1u);
        EXPECT_EQ(rowCount(fresh, "question_set"), 0u);
        EXPECT_EQ(rowCount(fresh, "prompts"), 0u);
        // A refused file must leave no setting behind either; this matters for the legacy header
        // "4" with an empty password line.
        EXPECT_EQ(fresh.getSetting("pw"), std::nullopt);
        EXPECT_EQ(offer.kind, UpdateOffer::Kind::Refused);
        // The check and the installer must give the same text, so that the user reads one reason
        // wherever the file is turned down.
        EXPECT_EQ(offer.refusal, result.refusal);
    }
}

// The header splits at its comma into a name with a CR and an escape sequence and a version with
// another one. Each part is escaped on its own: the CR becomes \r and the escape character \x1b,
// both as visible text. Printed raw, they would change how a terminal shows the message.
TEST_F(InstallerTest, TheRefusalQuotesTheHeaderWithItsControlsEscaped) {
    const auto result = QuestionSetInstaller(*store).install(
        {"Evil\r\x1b[31m,1\x1b[0m", "pw", "Who do you talk to most?"});
    EXPECT_EQ(result.refusal, "The question set \"Evil\\r\\x1b[31m\" was not installed: its "
                              "version \"1\\x1b[0m\" is not a plain decimal number.");
}

TEST_F(InstallerTest, LegacyReplacesOnlyTheLegacyListAndItsSettings) {
    // A named set with a prompt, written directly (no hashing needed here).
    Connection raw(store->path());
    ASSERT_TRUE(raw.open());
    // A prompt row without question_setID belongs to the legacy list, so 'Old legacy' has to go,
    // while 'Kept' belongs to set 7 and has to stay.
    ASSERT_TRUE(raw.executeBatch(
        "INSERT INTO question_set (_id, surveyName, version, surveyPW) VALUES (7, 'Wave A', 1, "
        "'x');"
        "INSERT INTO prompts (prompt, position, question_setID) VALUES ('Kept', 0, 7);"
        "INSERT INTO prompts (prompt, position) VALUES ('Old legacy', 0);"));
    // Closed before the installer writes, so that this connection cannot hold a lock on the file.
    raw.close();

    QuestionSetInstaller installer(*store);
    auto first = installer.install(fixtureLines("crlf-legacy.txt"));
    ASSERT_EQ(first.status, Status::Installed);
    EXPECT_EQ(first.form, QuestionSetForm::Legacy);
    EXPECT_EQ(first.version, 5);
    EXPECT_TRUE(first.newer);
    EXPECT_EQ(first.promptsStored, 2);
    EXPECT_EQ(first.promptsRefused, 1); // the empty last line reaches the store, which refuses it
    // Legacy prompts keep their CR and their "#".
    EXPECT_EQ(promptsOf(*store, std::nullopt),
              (std::vector<StoredPrompt>{{0, "Who do you talk to most?\r"},
                                         {1, "#Who lends you money?\r"}}));
    EXPECT_EQ(store->getSetting("questions_version"), "5");
    EXPECT_TRUE(store->checkPassword("secret")); // the CR is dropped when it is stored
    EXPECT_FALSE(store->checkPassword("secret\r"));
    // Version 5 is now installed and 5 is not greater than 5, so the offer converts to false.
    EXPECT_FALSE(UpdateCheck::check(fixtureLines("crlf-legacy.txt"), *store));

    // An older legacy file still installs when asked to, and replaces the list.
    auto second = installer.install(fixtureLines("legacy-hash.txt"));
    ASSERT_EQ(second.status, Status::Installed);
    EXPECT_EQ(second.previousVersion, 5);
    EXPECT_FALSE(second.newer);
    // Position 1 stays free, and neither prompt of the first list is left there. The old rows are
    // thus deleted, not just overwritten position by position.
    EXPECT_EQ(promptsOf(*store, std::nullopt),
              (std::vector<StoredPrompt>{{0, "#Not a heading"}, {2, "Second"}}));
    EXPECT_EQ(store->getSetting("questions_version"), "2");
    // The new password replaces the old one instead of being accepted beside it.
    EXPECT_TRUE(store->checkPassword("pw"));
    EXPECT_FALSE(store->checkPassword("secret"));
    // The named set still has its prompt after two legacy installs.
    EXPECT_EQ(promptsOf(*store, "7"), (std::vector<StoredPrompt>{{0, "Kept"}}));
}

TEST_F(InstallerTest, ASetWithoutIdentifierStoresNothingFurther) {
    Connection raw(store->path());
    ASSERT_TRUE(raw.open());
    // Dropping this one table makes saving the set fail, while the prompts and custom_headings
    // tables remain and can be counted afterwards.
    ASSERT_TRUE(raw.executeBatch("DROP TABLE question_set;"));
    raw.close();

    LogCapture log;
    auto result = QuestionSetInstaller(*store).install(fixtureLines("named-example.txt"));
    EXPECT_EQ(result.status, Status::SaveFailed);
    EXPECT_FALSE(result.questionSetID);
    EXPECT_EQ(log.count("Error saving question set"), 1u);
    EXPECT_FALSE(log.contains("pw-example"));
    // Prompts and headings refer to their set by identifier. Written without one, the prompts
    // would land in the legacy list.
    EXPECT_EQ(rowCount(*store, "prompts"), 0u);
    EXPECT_EQ(rowCount(*store, "custom_headings"), 0u);
}

// A file needs at least a header and a password line. The three inputs stop after a named header,
// a legacy header and an empty header.
TEST_F(InstallerTest, TooFewLinesStoreNothing) {
    for (const std::vector<std::string>& lines :
         {std::vector<std::string>{"Wave A,1"}, std::vector<std::string>{"1"},
          std::vector<std::string>{""}}) {
        auto result = QuestionSetInstaller(*store).install(lines);
        EXPECT_EQ(result.status, Status::TooFewLines);
        EXPECT_FALSE(result.installed());
    }
    // The three attempts share one store, so checking once after the loop covers them together.
    EXPECT_EQ(rowCount(*store, "question_set"), 0u);
    EXPECT_EQ(rowCount(*store, "prompts"), 0u);
    EXPECT_EQ(store->getSetting("pw"), std::nullopt);
    EXPECT_EQ(store->getSetting("questions_version"), std::nullopt);
}

TEST_F(InstallerTest, ReinstallingAVersionAddsARowAndSaysItIsNotNewer) {
    QuestionSetInstaller installer(*store);
    const auto lines = fixtureLines("two-lines.txt");
    // The first install finds nothing stored and counts as newer; the second finds version 1 and,
    // being equal, does not.
    ASSERT_TRUE(installer.install(lines).newer);
    auto again = installer.install(lines);
    ASSERT_EQ(again.status, Status::Installed);
    EXPECT_EQ(again.previousVersion, 1);
    EXPECT_FALSE(again.newer);
    // The table was empty, so the first install got identifier 1. The second must return the
    // identifier of its own new row.
    EXPECT_NE(again.questionSetID, store->getQuestionSetWithID("1")->_id);
    EXPECT_EQ(rowCount(*store, "question_set"), 2u);
}

// The sample question sets the application ships, as staged beside the test executables.
struct SampleCase {
    std::string file;
    std::string setName;
    std::string password;
    int prompts;
    // A set, whose size is also the expected number of headings: a sample file must hold exactly
    // one heading for each type listed.
    std::set<std::int32_t> responseTypes;
};

void PrintTo(const SampleCase& c, std::ostream* os) {
    *os << c.file;
}

class SampleSetTest : public test::StoreTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SampleSetTest, InstallsAndItsDocumentedPasswordLogsIn) {
    const auto& c = GetParam();
    auto lines = QuestionSetFile::readFile(resourceDir() / "questionsets" / c.file);
    ASSERT_TRUE(lines) << QuestionSetFile::describe(lines.error);
    // Has to come before the install, because afterwards version 1 would no longer be newer. The
    // whole offer is compared, including the empty refusal.
    EXPECT_EQ(UpdateCheck::check(lines.lines, *store),
              (UpdateOffer{UpdateOffer::Kind::Named, c.setName, 1, ""}));

    LogCapture log;
    auto result = QuestionSetInstaller(*store).install(lines.lines);
    ASSERT_EQ(result.status, Status::Installed);
    EXPECT_EQ(result.setName, c.setName);
    EXPECT_EQ(result.version, 1);
    EXPECT_EQ(result.promptsStored, c.prompts);
    EXPECT_EQ(result.promptsRefused, 0);
    EXPECT_EQ(result.headingsStored, static_cast<int>(c.responseTypes.size()));

    std::set<std::int32_t> types;
    for (const auto& h : headingsOf(*store, result.questionSetID))
        types.insert(std::get<3>(h));
    // Together with the heading count above, this shows that no type is missing and none occurs
    // twice.
    EXPECT_EQ(types, c.responseTypes);

    EXPECT_TRUE(store->checkPassword(c.password, c.setName));
    // A longer password and an empty one must fail, which rules out a comparison by prefix or one
    // that lets blanks through.
    EXPECT_FALSE(store->checkPassword(c.password + "x", c.setName));
    EXPECT_FALSE(store->checkPassword("", c.setName));
    EXPECT_FALSE(log.contains(c.password));
    // Searches the raw bytes of the database file, so clear text would be found in whatever table
    // or column it was written.
    EXPECT_EQ(test::readFile(store->path()).find(c.password), std::string::npos);
}

// The sample without headings expects an empty type set, which also sets its expected heading
// count to 0.
INSTANTIATE_TEST_SUITE_P(
    Shipped, SampleSetTest,
    ::testing::Values(SampleCase{"sample-wave.txt", "Sample Wave", "harbour-lantern-42", 7, {}},
                      SampleCase{"sample-wave-headings.txt",
                                 "Sample Wave with Headings",
                                 "maple-compass-17",
                                 5,
                                 {ResponseTypeText, ResponseTypeDateTime, ResponseTypeRace,
                                  ResponseTypeGender, ResponseTypeRelationship,
                                  ResponseTypeOther}}),
    [](const auto& info) { return caseName(info.param.file); });

} // namespace
