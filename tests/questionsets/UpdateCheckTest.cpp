/*
 * Checks when a question set file is offered for installation, and what the user and the log are
 * told about it. Each decision case writes the installed versions straight into the database, runs
 * UpdateCheck::check on the lines of a file and compares the whole offer, including its refusal
 * text. A default UpdateOffer stands for nothing to offer. Separate tests cover the log lines and
 * the alert texts.
 */
#include "questionsets/UpdateCheck.h"

#include "store/StoreFixture.h"
#include "support/Log.h"

using namespace quillbay;
using Kind = UpdateOffer::Kind;

namespace {

// What is installed before the check, written straight into the file (clear-text passwords,
// so no hashing is needed for a decision).
struct Installed {
    std::string legacyVersion;                             // "questions_version"; empty for none
    // A name may occur more than once, as when several versions of a set are installed; the
    // highest one counts.
    std::vector<std::pair<std::string, std::string>> sets; // name, version
};

struct DecisionCase {
    // Used unchanged as the GoogleTest parameter name, so it must be unique and contain only
    // letters, digits or underscores.
    std::string label;
    Installed installed;
    std::vector<std::string> lines;
    UpdateOffer offer;
};

void PrintTo(const DecisionCase& c, std::ostream* os) {
    *os << c.label;
}

class UpdateDecisionTest : public test::StoreTest,
                           public ::testing::WithParamInterface<DecisionCase> {};

// The rows are inserted by SQL, so the decision is tested without going through the installer.
TEST_P(UpdateDecisionTest, OffersOnlyAStrictlyNewerVersion) {
    const auto& c = GetParam();
    Connection raw(store->path());
    ASSERT_TRUE(raw.open());
    if (!c.installed.legacyVersion.empty()) {
        // Gives no column names, so it relies on the settings table having exactly a key and a
        // value column, in that order.
        ASSERT_TRUE(raw.executeUpdate("INSERT INTO settings VALUES ('questions_version', ?)",
                                      {std::optional<std::string>(c.installed.legacyVersion)}));
    }
    for (const auto& [name, version] : c.installed.sets)
        ASSERT_TRUE(raw.executeUpdate(
            "INSERT INTO question_set (surveyName, version, surveyPW) VALUES (?, ?, 'x')",
            {std::optional<std::string>(name), std::optional<std::string>(version)}));
    // Closed before the check, so that the store reads the file with no other connection open.
    raw.close();
    EXPECT_EQ(UpdateCheck::check(c.lines, *store), c.offer);
}

UpdateOffer named(std::string name, std::int32_t version) {
    return {Kind::Named, std::move(name), version, ""};
}
// Spells out the full refusal with name and version put in as they stand. The text would differ
// for input with control characters, which is escaped in the real message.
UpdateOffer refused(std::string name, std::string version) {
    return {Kind::Refused, "", 0,
            "The question set \"" + name + "\" was not installed: its version \"" + version +
                "\" is not a plain decimal number."};
}
UpdateOffer legacy(std::int32_t version) {
    return {Kind::Legacy, "", version, ""};
}

// An offer needs a version greater than the installed one, and nothing installed counts as 0. So
// "Wave A,0" gives no offer on an empty store, and with 2 and 3 installed, 4 is offered because it
// exceeds 3. With 9 installed, 10 is offered, though as text "10" sorts before "9".
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateDecisionTest,
    ::testing::Values(
        DecisionCase{"NewName", {}, {"Wave A,1", "pw"}, named("Wave A", 1)},
        DecisionCase{"NewNameVersionZero", {}, {"Wave A,0", "pw"}, {}},
        // A version that is no plain number is never offered: the check says why.
        DecisionCase{"NewNameNoDigits", {}, {"Wave A,beta", "pw"}, refused("Wave A", "beta")},
        DecisionCase{"Newer",
                     {"", {{"Wave A", "2"}, {"Wave A", "3"}}},
                     {"Wave A,4", "pw"},
                     named("Wave A", 4)},
        DecisionCase{"Equal", {"", {{"Wave A", "3"}}}, {"Wave A,3\r", "pw\r", ""}, {}},
        DecisionCase{"Lower", {"", {{"Wave A", "3"}}}, {"Wave A,2", "pw"}, {}},
        // Versions compare as numbers, not as text.
        DecisionCase{
            "NumericNotText", {"", {{"Wave A", "9"}}}, {"Wave A,10", "pw"}, named("Wave A", 10)},
        DecisionCase{
            "OtherNameInstalled", {"", {{"Wave B", "5"}}}, {"Wave A,1", "pw"}, named("Wave A", 1)},
        DecisionCase{
            "NameIsCaseSensitive", {"", {{"wave a", "5"}}}, {"Wave A,1", "pw"}, named("Wave A", 1)},
        DecisionCase{"EmptyName", {}, {",2", "pw"}, named("", 2)},
        DecisionCase{
            "TwoCommas", {"", {{"Wave A", "3"}}}, {"Wave A,4,1", "pw"}, refused("Wave A", "4,1")},
        DecisionCase{"LegacyFirst", {}, {"1", "pw"}, legacy(1)},
        DecisionCase{"LegacyNewer", {"5", {}}, {"6\r", "pw\r", ""}, legacy(6)},
        DecisionCase{"LegacyEqual", {"5", {}}, {"5", "pw"}, {}},
        DecisionCase{"LegacyLower", {"5", {}}, {"4", "pw"}, {}},
        // A named set of the same version does not count for the legacy list, nor the reverse.
        DecisionCase{"LegacyIgnoresSets", {"", {{"7", "9"}}}, {"7", "pw"}, legacy(7)},
        DecisionCase{"SetIgnoresLegacy", {"9", {}}, {"Wave A,1", "pw"}, named("Wave A", 1)},
        DecisionCase{"OneLine", {}, {"Wave A,1"}, {}}, DecisionCase{"Empty", {}, {""}, {}}),
    [](const auto& info) { return info.param.label; });

class UpdateCheckLogTest : public test::StoreTest {};

} // namespace

TEST_F(UpdateCheckLogTest, CheckLogsTheVersionsAndNeverThePassword) {
    // A text that occurs nowhere else, so finding it in the log can only mean that the password
    // line was written there.
    const std::string canary = "Kestrel-4471-canary";
    {
        LogCapture log;
        // The offer is ignored, since only the log matters here. Each block has its own
        // LogCapture, which keeps the counts of one check out of the next.
        UpdateCheck::check({"Wave A,3", canary}, *store);
        EXPECT_EQ(log.count("Questions: Wave A (v3)"), 1u);
        EXPECT_EQ(log.count("Currently installed version: 0"), 1u);
        EXPECT_FALSE(log.contains(canary));
    }
    {
        // Stored before the capture starts, so that the exact comparison below sees only what the
        // check logs.
        store->setSetting("questions_version", "2");
        LogCapture log;
        UpdateCheck::check({"4", canary}, *store);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"current 2"});
    }
    {
        LogCapture log;
        UpdateCheck::check({"Wave A,3"}, *store); // one line: nothing to say
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(UpdateAlertTest, TextsOfEachOffer) {
    const UpdateOffer named{Kind::Named, "Wave A", 3, ""};
    EXPECT_EQ(UpdateCheck::alertTitle(named), "New Question Set");
    EXPECT_EQ(UpdateCheck::alertMessage(named),
              "There is a new question set available (Wave A v. 3). Would you like to install it?");
    const UpdateOffer legacy{Kind::Legacy, "", 12, ""};
    EXPECT_EQ(UpdateCheck::alertTitle(legacy), "New Question Set");
    EXPECT_EQ(UpdateCheck::alertMessage(legacy),
              "There is a new question set available (v. 12). Updating will replace your current "
              "question set. Do you want to update?");
    // A default offer has nothing to ask, so its message is empty.
    EXPECT_EQ(UpdateCheck::alertMessage(UpdateOffer{}), "");
    // The button titles are C strings; EXPECT_EQ would compare their addresses instead of their
    // text.
    EXPECT_STREQ(UpdateCheck::kNoButtonTitle, "NO");
    EXPECT_STREQ(UpdateCheck::kYesButtonTitle, "YES");
}
