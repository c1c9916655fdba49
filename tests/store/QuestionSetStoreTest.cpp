/*
 * Exercises how Database stores settings, passwords, question sets, prompts and headings, on an
 * info.db that the fixture makes fresh for each test. A set is saved first, and the id it gets
 * ties prompts, headings and surveys to it. Passwords go in through a setting or a set and are
 * then tried with checkPassword, where a name selects a set and no name selects the "pw" setting.
 * Where a test must see or plant raw rows, it opens its own Connection on the same file.
 */
#include "StoreFixture.h"

#include "support/Log.h"

using namespace quillbay;
using quillbay::test::StoreTest;

namespace {

std::string install(Database& store, const std::string& name, const std::string& version,
                    const std::string& pw) {
    // A failed save and an empty id both come back as "", so callers need only test empty(). The
    // set is local, so whatever the save writes into it is lost to the caller.
    OrvoQuestionSet set;
    set.surveyName = name;
    set.version = version;
    set.surveyPW = pw;
    return store.saveQuestionSet(set).value_or("");
}

} // namespace

TEST_F(StoreTest, SettingsAreTrimmedAndOneRowPerKey) {
    EXPECT_EQ(store->getSetting("questions_version"), std::nullopt);
    store->setSetting("questions_version", "  3\r\n");
    EXPECT_EQ(store->getSetting("questions_version"), "3");
    store->setSetting("questions_version", "4");
    EXPECT_EQ(store->getSetting("questions_version"), "4");
    // getSetting would hide a duplicate row, so the rows are counted in the table itself.
    Connection c(store->path());
    c.open();
    EXPECT_EQ(
        c.stringForQuery("SELECT count(*) FROM settings WHERE setting_key='questions_version'"),
        "1");
}

TEST_F(StoreTest, LegacyPasswordIsHashedTrimmedAndCheckedAsTyped) {
    EXPECT_FALSE(store->checkPassword("secret")); // no "pw" yet
    // Trimming comes before hashing: "secret \r" is hashed as "secret". The typed text is hashed
    // as it is, so "secret " does not match.
    store->setSetting("pw", "secret \r");
    auto stored = store->getSetting("pw");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->starts_with("$argon2id$v=19$"));
    EXPECT_TRUE(store->checkPassword("secret"));
    EXPECT_FALSE(store->checkPassword("secret ")); // typed text is not trimmed
    EXPECT_FALSE(store->checkPassword("Secret"));
}

TEST_F(StoreTest, ClearTextPasswordsInAnOldFileAreStillAccepted) {
    Connection c(store->path());
    ASSERT_TRUE(c.open());
    // Planted by SQL because the store's own calls would hash these values. The setting is trimmed
    // when compared, so ' legacy ' accepts "legacy". The set's password loses its line ends even
    // in the middle, so "open\r\nsesame" accepts "opensesame".
    ASSERT_TRUE(c.executeBatch("INSERT INTO settings VALUES ('pw', ' legacy ');"
                               "INSERT INTO question_set (surveyName, version, surveyPW) VALUES "
                               "('Old', 1, 'open\r\nsesame');"));
    c.close();
    EXPECT_TRUE(store->checkPassword("legacy"));
    EXPECT_FALSE(store->checkPassword(" legacy "));
    EXPECT_TRUE(store->checkPassword("opensesame", "Old"));
    EXPECT_FALSE(store->checkPassword("open", "Old"));
}

TEST_F(StoreTest, QuestionSetPasswordDropsLineEndsAndTheFileHoldsNoClearText) {
    const std::string canary = "Kestrel-4471-canary";
    ASSERT_FALSE(install(*store, "Wave A", "3", canary + "\r").empty());
    store->setSetting("pw", canary);
    EXPECT_TRUE(store->checkPassword(canary, "Wave A"));
    EXPECT_FALSE(store->checkPassword(canary + "\r", "Wave A"));
    EXPECT_FALSE(store->checkPassword(canary + " ", "Wave A"));
    // Both the set's password and the "pw" setting have been saved with the canary by now, so one
    // search of the raw file covers the two.
    EXPECT_EQ(quillbay::test::readFile(store->path()).find(canary), std::string::npos);

    // A value already in the stored form is written unchanged.
    auto latest = store->getLatestQuestionSetWithName("Wave A");
    ASSERT_TRUE(latest);
    OrvoQuestionSet copy = *latest;
    // Without an id the copy is saved as a new row. Its surveyPW is already a hash; hashing it
    // again would make the canary stop matching for version 4.
    copy._id.reset();
    copy.version = "4";
    ASSERT_FALSE(store->saveQuestionSet(copy).value_or("").empty());
    EXPECT_EQ(store->getLatestQuestionSetWithName("Wave A")->surveyPW, latest->surveyPW);
    EXPECT_TRUE(store->checkPassword(canary, "Wave A"));
}

TEST_F(StoreTest, LatestVersionWinsAndSetsAreListedWithoutRegardToCase) {
    const std::string alpha1 = install(*store, "Alpha", "1", "one");
    const std::string alpha2 = install(*store, "Alpha", "2", "two");
    install(*store, "beta", "1", "b");
    // Version 10 belongs to "ALPHA" alone. If names were matched without regard to case, it would
    // displace 9 as the latest "Alpha".
    install(*store, "ALPHA", "10", "caps");
    install(*store, "Alpha", "9", "nine-but-older-than-10?");

    auto sets = store->getQuestionSets();
    // Five installs under three exact names give three entries, one for each name with its latest
    // version.
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[2]->surveyName, "beta");
    // "Alpha" and "ALPHA" are kept apart and stand next to each other.
    std::vector<std::string> names = {*sets[0]->surveyName, *sets[1]->surveyName};
    // The order of the two spellings is left open, so they are sorted before comparing; "ALPHA"
    // comes first because 'L' precedes 'l' in ASCII.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", "Alpha"}));
    for (const auto& s : sets) {
        if (s->surveyName == "Alpha") {
            EXPECT_EQ(s->version, "9");
        }
        if (s->surveyName == "ALPHA") {
            EXPECT_EQ(s->version, "10");
        }
        // Listed sets carry neither id nor password. Code that needs them must look the set up by
        // name or id.
        EXPECT_FALSE(s->_id);
        EXPECT_FALSE(s->surveyPW);
    }

    auto latest = store->getLatestQuestionSetWithName("Alpha");
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->version, "9");
    EXPECT_TRUE(latest->surveyPW->starts_with("$argon2id$"));
    EXPECT_EQ(store->getQuestionSetVersionForQuestionSetName("Alpha"), "9");
    EXPECT_TRUE(store->checkPassword("nine-but-older-than-10?", "Alpha"));
    EXPECT_FALSE(store->checkPassword("two", "Alpha")); // only the latest version's password

    // Installing a newer version does not replace the older row, which stays reachable by its id.
    auto byId = store->getQuestionSetWithID(alpha1);
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->version, "1");
    EXPECT_EQ(byId->_id, alpha1);
    EXPECT_NE(alpha1, alpha2);
}

TEST_F(StoreTest, LookupsOfWhatIsNotStoredGiveNone) {
    LogCapture logs;
    EXPECT_FALSE(store->getLatestQuestionSetWithName("Nope"));
    EXPECT_FALSE(store->getQuestionSetWithID("42"));
    EXPECT_FALSE(store->getQuestionSetWithID(std::nullopt));
    EXPECT_EQ(store->getQuestionSetVersionForQuestionSetName("Nope"), std::nullopt);
    EXPECT_FALSE(store->checkPassword("x", "Nope"));
    // Several calls above use the unknown name, yet the message may appear only once, so the other
    // lookups must miss without logging it.
    EXPECT_EQ(logs.count("No question set found with that name"), 1u);
}

TEST_F(StoreTest, NamesWithSingleQuotesWorkThroughEveryLookup) {
    // The quotes would end an SQL string literal early, and the rest would run as a statement of
    // its own. Each lookup below has to treat the name purely as a value.
    const std::string name = "O'Brien's 'Wave'; DROP TABLE surveys; --";
    const std::string id = install(*store, name, "2", "pw'q");
    ASSERT_FALSE(id.empty());
    OrvoSurvey s;
    s.surveyor = "o'neil";
    s.question_setID = id;
    ASSERT_TRUE(store->saveSurvey(s));

    auto sets = store->getQuestionSets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0]->surveyName, name);
    EXPECT_EQ(store->getLatestQuestionSetWithName(name)->_id, id);
    EXPECT_EQ(store->getQuestionSetVersionForQuestionSetName(name), "2");
    EXPECT_TRUE(store->checkPassword("pw'q", name));
    auto surveys = store->getSurveysForQuestionSetName(name);
    ASSERT_EQ(surveys.size(), 1u);
    EXPECT_EQ(surveys[0]->surveyor, "o'neil");
    store->setSetting("it's", "a 'value'");
    EXPECT_EQ(store->getSetting("it's"), "a 'value'");
}

TEST_F(StoreTest, PromptsAndHeadingsBelongToTheirSet) {
    const std::string id = install(*store, "Alpha", "1", "pw");
    for (int i : {0, 1, 2}) {
        OrvoPrompt p;
        p.prompt = "Prompt " + std::to_string(i);
        p.position = i;
        p.question_setID = id;
        EXPECT_TRUE(store->savePrompt(p));
        EXPECT_TRUE(p._id);
    }
    // A prompt without question_setID goes to the legacy list, which getPrompts reads and the
    // set's prompts never enter.
    OrvoPrompt legacy;
    legacy.prompt = "Legacy\r";
    legacy.position = 0;
    ASSERT_TRUE(store->savePrompt(legacy));
    OrvoPrompt empty;
    empty.prompt = "";
    EXPECT_FALSE(store->savePrompt(empty));
    OrvoPrompt absent;
    EXPECT_FALSE(store->savePrompt(absent));

    OrvoQuestionSet set;
    set._id = id;
    auto prompts = store->getPromptsForQuestionSet(set);
    ASSERT_EQ(prompts.size(), 3u);
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(prompts[i]->position, i);
        EXPECT_EQ(prompts[i]->question_setID, id);
        EXPECT_FALSE(prompts[i]->_id);
    }
    ASSERT_EQ(store->getPrompts().size(), 1u);
    // Prompt text keeps its trailing "\r", unlike settings and set passwords.
    EXPECT_EQ(store->getPrompts()[0]->prompt, "Legacy\r");
    store->clearPrompts(); // the legacy list only
    EXPECT_TRUE(store->getPrompts().empty());
    EXPECT_EQ(store->getPromptsForQuestionSet(set).size(), 3u);

    EXPECT_FALSE(store->questionSetHasCustomHeadings(set));
    OrvoCustomHeading h;
    h.question_setID = id;
    h.headingTitle = "School";
    h.responsePrompt = "Which school?";
    h.responseType = ResponseTypeText;
    h.position = 4;
    auto hid = store->saveCustomHeading(h);
    ASSERT_TRUE(hid && !hid->empty());
    EXPECT_TRUE(store->questionSetHasCustomHeadings(set));
    // This survey is never saved: the headings are found through its question_setID alone, and a
    // survey without one gets an empty list.
    OrvoSurvey s;
    s.question_setID = id;
    auto headings = store->getCustomPromptsForSurvey(s);
    ASSERT_EQ(headings.size(), 1u);
    EXPECT_EQ(headings[0]->_id, *hid);
    EXPECT_EQ(headings[0]->headingTitle, "School");
    EXPECT_EQ(headings[0]->position, 4);
    OrvoSurvey legacySurvey;
    EXPECT_TRUE(store->getCustomPromptsForSurvey(legacySurvey).empty());
}
