/*
 * These tests pin how a question set text becomes lines, a header and positioned body entries.
 * Fixture files go through readFile, whose result reports an error or holds lines, and those lines
 * go to parse, which gives back an optional file. The refusal tests stop at the first step, while
 * the header and body tests share parseFixture to get past both. Small in-memory texts cover
 * splitting, the ASCII check and version numbers. Each table row is one parameter, so a new case
 * needs only a new row, plus a fixture where the table names one.
 */
#include "questionsets/QuestionSetFile.h"

#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace quillbay;
using Kind = QuestionSetEntry::Kind;

namespace {

// Test names and printed parameters from the fixture file name.
inline std::string caseName(const std::string& fixture) {
    // GoogleTest accepts only letters, digits and underscores here, and names must be unique
    // within a suite. "one-line.txt" becomes "one_line"; two fixtures that differ only after the
    // first dot would collide.
    std::string name;
    // Without a dot, find gives npos and substr keeps the whole name.
    for (char c : fixture.substr(0, fixture.find('.')))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name.empty() ? "folder" : name;
}

// Throws when parse gives nothing, which ends the calling test as a failure before the empty
// optional is dereferenced. The file is returned by value, so it outlives the local lines.
QuestionSetFile parseFixture(const std::string& name) {
    auto lines = QuestionSetFile::readFile(test::fixture("questionsets/" + name));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // non-void function. A read failure is thus recorded with its reason before parse runs.
    EXPECT_TRUE(lines) << name << ": " << QuestionSetFile::describe(lines.error);
    auto file = QuestionSetFile::parse(lines.lines);
    if (!file)
        throw std::runtime_error(name + " did not parse");
    return *file;
}

} // namespace

// ---- Lines and the files that are not taken

TEST(QuestionSetLinesTest, SplitsAtLineFeedsOnlyAndKeepsCarriageReturns) {
    // The closing line feed yields a last, empty line, and the lone carriage return inside "b\rc"
    // does not split.
    EXPECT_EQ(QuestionSetFile::splitLines("a\r\nb\rc\n"),
              (std::vector<std::string>{"a\r", "b\rc", ""}));
    EXPECT_EQ(QuestionSetFile::splitLines(""), (std::vector<std::string>{""}));
}

struct RefusedCase {
    std::string fixture;
    QuestionSetFileError error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusedCase. Without it, failures would show the struct as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.fixture;
}

class RefusedFileTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFileTest, IsNotTakenAndSaysWhy) {
    const auto& c = GetParam();
    auto lines = QuestionSetFile::readFile(test::fixture("questionsets/" + c.fixture));
    EXPECT_FALSE(lines);
    EXPECT_EQ(lines.error, c.error);
    EXPECT_FALSE(QuestionSetFile::describe(c.error).empty());
    // Only for this error are the lines handed on, to check that parse itself also refuses a text
    // that is too short.
    if (c.error == QuestionSetFileError::TooFewLines) {
        EXPECT_FALSE(QuestionSetFile::parse(lines.lines));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFileTest,
    ::testing::Values(RefusedCase{"one-line.txt", QuestionSetFileError::TooFewLines},
                      RefusedCase{"empty.txt", QuestionSetFileError::TooFewLines},
                      RefusedCase{"non-ascii.txt", QuestionSetFileError::NotAscii},
                      RefusedCase{"no-such-file.txt", QuestionSetFileError::Unreadable},
                      RefusedCase{"", QuestionSetFileError::Unreadable}), // the folder itself
    [](const auto& info) { return caseName(info.param.fixture); });

TEST(QuestionSetLinesTest, AByteAboveAsciiAnywhereRefusesTheText) {
    EXPECT_EQ(QuestionSetFile::linesOfText("Wave,1\npw\nok\x80").error,
              QuestionSetFileError::NotAscii);
    EXPECT_EQ(QuestionSetFile::linesOfText("Wave,1\n\xff").error, QuestionSetFileError::NotAscii);
    // The explicit length of 11 keeps the NUL and the "x" after it; a plain literal would end at
    // the NUL. A NUL counts as ASCII, so the text is taken.
    EXPECT_TRUE(QuestionSetFile::linesOfText(std::string("Wave,1\npw\0x", 11)));
}

// ---- Header

struct HeaderCase {
    std::string fixture;
    QuestionSetForm form;
    std::string setName;
    // Kept beside the number because the raw text survives parsing: "4,7" stays whole while its
    // version reads as 4.
    std::string versionText;
    std::int32_t version;
    std::string password;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.fixture;
}

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, ReadsFormNameVersionAndPassword) {
    const auto& c = GetParam();
    auto file = parseFixture(c.fixture);
    EXPECT_EQ(file.form(), c.form);
    EXPECT_EQ(file.setName(), c.setName);
    EXPECT_EQ(file.versionText(), c.versionText);
    EXPECT_EQ(file.version(), c.version);
    EXPECT_EQ(file.password(), c.password);
}

// The set name ends at the first comma, so a leading comma gives an empty name. Carriage returns
// stay in the version text and the password, yet "3\r" still reads as 3.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, HeaderTest,
    ::testing::Values(
        HeaderCase{"named-example.txt", QuestionSetForm::Named, "Wave A", "3", 3, "pw-example"},
        HeaderCase{"header-leading-comma.txt", QuestionSetForm::Named, "", "2", 2, "pw"},
        HeaderCase{"header-two-commas.txt", QuestionSetForm::Named, "Wave A", "4,7", 4, "pw"},
        HeaderCase{"crlf-named.txt", QuestionSetForm::Named, "Wave A", "3\r", 3, "secret\r"},
        HeaderCase{"crlf-legacy.txt", QuestionSetForm::Legacy, "", "5\r", 5, "secret\r"},
        HeaderCase{"two-lines.txt", QuestionSetForm::Named, "Wave A", "1", 1, "pw"}),
    [](const auto& info) { return caseName(info.param.fixture); });

struct VersionCase {
    std::string text;
    std::int32_t version;
};

// PrintToString quotes and escapes the text, which keeps tabs, "\v" and the empty string visible
// in reports.
void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.text);
}

class VersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTest, ReadsLikeIntValue) {
    // The same text is tried after a name and comma, then as the entire first line. Both must give
    // the same number, so a row's text must not contain a comma.
    auto file = QuestionSetFile::parse({"Wave," + GetParam().text, "pw"});
    ASSERT_TRUE(file);
    EXPECT_EQ(file->version(), GetParam().version);
    auto legacy = QuestionSetFile::parse({GetParam().text, "pw"});
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->version(), GetParam().version);
}

// Reading skips blanks, takes one sign, then digits up to the first other character: " \t+42x"
// gives 42. "- 3" gives 0 because no digit follows the sign directly. Values out of range clamp to
// the 32-bit limits. Rows are named by index since their texts are not valid test names.
INSTANTIATE_TEST_SUITE_P(
    Texts, VersionTest,
    ::testing::Values(VersionCase{" \t+42x", 42}, VersionCase{"-7", -7}, VersionCase{"3\r", 3},
                      VersionCase{"", 0}, VersionCase{"v3", 0}, VersionCase{"- 3", 0},
                      VersionCase{"\v3", 0}, // only blanks and tabs are skipped
                      VersionCase{"2147483647", 2147483647},
                      VersionCase{"99999999999999999999", 2147483647},
                      VersionCase{"-2147483648", -2147483647 - 1},
                      VersionCase{"-99999999999", -2147483647 - 1}),
    [](const auto& info) { return "text" + std::to_string(info.index); });

// ---- Body

struct EntryExpectation {
    Kind kind;
    std::int32_t position;
    std::string prompt;         // Prompt
    std::string headingTitle;   // Heading
    std::string responsePrompt; // Heading
    // Compared for headings only, so the other kinds can leave the default.
    ResponseType type = ResponseTypeOther;
};

EntryExpectation prompt(std::int32_t position, std::string text) {
    return {Kind::Prompt, position, std::move(text), "", ""};
}
EntryExpectation heading(std::int32_t position, std::string title, std::string responsePrompt,
                         ResponseType type) {
    return {Kind::Heading, position, "", std::move(title), std::move(responsePrompt), type};
}
// For entries without compared text: only kind, position and line number are checked.
EntryExpectation skipped(Kind kind, std::int32_t position) {
    return {kind, position, "", "", ""};
}

struct BodyCase {
    std::string fixture;
    std::vector<EntryExpectation> entries;
};

void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.fixture;
}

class BodyTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(BodyTest, ReadsEveryLineAtItsPosition) {
    const auto& c = GetParam();
    auto file = parseFixture(c.fixture);
    // ASSERT, because the loop indexes both lists by the expected count and would run past a
    // shorter result.
    ASSERT_EQ(file.entries().size(), c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        const auto& got = file.entries()[i];
        const auto& want = c.entries[i];
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.position, want.position);
        EXPECT_EQ(got.lineNumber, static_cast<std::size_t>(want.position) + 3);
        if (want.kind == Kind::Prompt) {
            EXPECT_EQ(got.prompt, want.prompt);
        }
        if (want.kind == Kind::Heading) {
            EXPECT_EQ(got.headingTitle, want.headingTitle);
            EXPECT_EQ(got.responsePrompt, want.responsePrompt);
            EXPECT_EQ(got.responseType, want.type);
        }
    }
}

// A text ending in a line feed has one more, empty line: an EmptyLine entry in the named form, an
// empty prompt in the legacy one. Incomplete headings at 0 to 2 leave the prompt after them at 3.
// The kind is chosen before trimming, so a "#" behind a space starts a prompt.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, BodyTest,
    ::testing::Values(
        BodyCase{"named-example.txt",
                 {prompt(0, "Who do you talk to most?"), skipped(Kind::EmptyLine, 1),
                  heading(2, "Nickname", "What do you call this person?", ResponseTypeText),
                  prompt(3, "Who do you spend weekends with?"), skipped(Kind::EmptyLine, 4)}},
        // Prompts and heading texts lose the CR by trimming; the type word keeps it.
        BodyCase{"crlf-named.txt",
                 {prompt(0, "Who do you talk to most?"),
                  heading(1, "Nickname", "What do you call this person?", ResponseTypeOther),
                  skipped(Kind::EmptyLine, 2)}},
        // The legacy form keeps every line whole, CR and "#" included.
        BodyCase{"crlf-legacy.txt",
                 {prompt(0, "Who do you talk to most?\r"), prompt(1, "#Who lends you money?\r"),
                  prompt(2, "")}},
        BodyCase{"legacy-hash.txt",
                 {prompt(0, "#Not a heading"), prompt(1, ""), prompt(2, "Second"), prompt(3, "")}},
        BodyCase{"hash-after-space.txt",
                 {prompt(0, "#Nickname:What do you call this person?:text"),
                  skipped(Kind::EmptyLine, 1)}},
        // A blank line is not empty: it trims to an empty prompt, which the store refuses.
        BodyCase{"blank-lines.txt",
                 {prompt(0, "First"), skipped(Kind::EmptyLine, 1), prompt(2, ""), prompt(3, ""),
                  prompt(4, "Second")}},
        BodyCase{
            "heading-types.txt",
            {heading(0, "A", "a", ResponseTypeText), heading(1, "B", "b", ResponseTypeDateTime),
             heading(2, "C", "c", ResponseTypeDateTime), heading(3, "D", "d", ResponseTypeRace),
             heading(4, "E", "e", ResponseTypeGender), heading(5, "F", "f", ResponseTypeGender),
             heading(6, "G", "g", ResponseTypeRelationship),
             heading(7, "H", "h", ResponseTypeOther),  // unlisted word
             heading(8, "I", "i", ResponseTypeOther),  // " text"
             heading(9, "J", "j", ResponseTypeOther),  // "text "
             heading(10, "K", "k", ResponseTypeOther), // empty word
             heading(11, "L", "l", ResponseTypeText),  // a fourth part is ignored
             skipped(Kind::EmptyLine, 12)}},
        BodyCase{"heading-incomplete.txt",
                 {skipped(Kind::IncompleteHeading, 0), skipped(Kind::IncompleteHeading, 1),
                  skipped(Kind::IncompleteHeading, 2), prompt(3, "Still installed"),
                  skipped(Kind::EmptyLine, 4)}},
        BodyCase{"two-lines.txt", {}}),
    [](const auto& info) { return caseName(info.param.fixture); });
