// Hostile text through every store entry: stored and read back unchanged, and nothing else
// in the file affected.
#include "store/Database.h"
#include "store/Passwords.h"
#include "support/Text.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>

using namespace quillbay;
using namespace quillbay::test;
using namespace std::string_literals;

namespace {

// Each sample text is run through a list of save-and-read-back functions that all work on one
// database file, and row counts taken before and after each run show which tables changed. The
// functions do their own comparisons, so the first test's loop only judges the growth of the
// tables. Rows pile up from round to round, so the functions either take the last row listed or
// build keys and names from the text. The second test takes a few of the same texts as passwords
// and checks that the right one is accepted and a longer one refused.
struct Hostile {
    const char* name;
    // A std::string and not a char pointer, because some texts hold NUL bytes. Their literals
    // carry the s suffix for the same reason: "before\0after"s is 12 bytes long, while without the
    // suffix it would end after 6.
    std::string text;
};

const std::vector<Hostile>& hostileTexts() {
    static const std::vector<Hostile> texts = {
        {"single quotes", "O'Brien's 'quoted'"},
        {"double quotes", "say \"hi\""},
        {"semicolons", "a;b; c;;"},
        {"drop table", "'; DROP TABLE surveys; --"},
        {"delete in parentheses", "Robert'); DELETE FROM people; --"},
        {"parameters and formats", "? ?1 :name @x $y %@ %d %s %n {}"},
        {"backslashes", "C:\\path\\ \\' \\0"},
        {"NUL inside", "before\0after"s},
        {"NUL only", "\0"s},
        {"NUL at both ends", "\0middle\0"s},
        {"non-ASCII UTF-8",
         "Zo\xC3\xAB \xC3\x98rsted \xE2\x80\x94 \xE5\x90\x8D\xE5\x89\x8D \xF0\x9F\x98\x80"},
        {"invalid UTF-8", "\xFF\xFE\xC3"},
        {"lone CR", "\r"},
        {"lone LF", "\n"},
        {"CR and LF inside", "line one\rline two\nline three\r\nend"},
        {"control characters", "\x01\x07\x1b[31m\x7f"},
        {"empty", ""},
        {"blanks around", "  padded\t "},
        {"very long (1 MiB)",
         [] {
             // The unit is 30 bytes, with a two-byte UTF-8 character, a NUL and a line end in it.
             // The s suffix keeps what follows the NUL.
             const std::string unit = "'; DROP TABLE people; -- \xC3\xA9\0\r\n"s;
             std::string s;
             while (s.size() < (1u << 20))
                 s += unit;
             // 34953 copies make 1048590 bytes, so the last 14 are cut off to leave exactly
             // 1048576.
             return s.substr(0, 1u << 20);
         }()},
    };
    return texts;
}

// Row counts of every table, through a clean connection.
std::map<std::string, long long> counts(const std::filesystem::path& file) {
    std::map<std::string, long long> out;
    sqlite3* db = nullptr;
    // A connection of its own sees only what the tested database has committed, so a row left in
    // an open transaction would not count as growth.
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Table names cannot be bound as parameters, so these fixed names are joined into the SQL. A
    // table missing from this list is not watched by the tests.
    for (const char* t : {"settings", "surveys", "people", "questions", "prompts", "question_set",
                          "custom_headings", "peopleResponseHeadings"}) {
        sqlite3_stmt* st = nullptr;
        // Stays -1 when the table cannot be read. A table of 3 rows dropped by a text would thus
        // show a growth of -4 and fail the check.
        long long n = -1;
        if (sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + std::string(t)).c_str(), -1, &st,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        // After a failed prepare the pointer is still null, which sqlite3_finalize accepts. Each
        // statement must be finalized before the close below, or sqlite3_close would refuse with
        // SQLITE_BUSY.
        sqlite3_finalize(st);
        out[t] = n;
    }
    sqlite3_close(db);
    return out;
}

// Printable for failure messages: the size and the first bytes escaped.
std::string shown(const OptionalText& t) {
    if (!t)
        return "<absent>";
    std::string s = std::to_string(t->size()) + " bytes: ";
    // Unsigned, so that bytes from 0x80 up do not turn negative and index outside the digit
    // string. 0xC3 gives digits 12 and 3, shown as \xc3.
    for (unsigned char c : t->substr(0, 40)) {
        if (c >= 32 && c < 127)
            s += static_cast<char>(c);
        else
            s += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    }
    return s;
}

// Both sides are compared as OptionalText, so an absent value does not pass for an empty one. The
// actual expression is evaluated a second time when the check fails, so a database read given here
// is then repeated for the message.
#define EXPECT_TEXT(actual, expected)                                                              \
    EXPECT_TRUE((actual) == OptionalText(expected))                                                \
        << shown(actual) << " instead of " << shown(expected)

// One store entry: saves the text and reads it back. `grows` is the table that gains a row.
struct Entry {
    const char* name;
    // Null for an entry that must leave every table as it was.
    const char* grows;
    // Returns void, as the ASSERT macros need. A failed ASSERT leaves only this function, and the
    // calling loop goes on with the next entry.
    std::function<void(Database&, const std::string&)> saveAndReadBack;
};

std::vector<Entry> entries() {
    return {
        {"saveSurvey: surveyor, subject name and identifier", "surveys",
         [](Database& db, const std::string& t) {
             OrvoSurvey s;
             s.surveyor = t;
             // The added letters give the three fields different values, so swapped columns would
             // show. They also put the text at the start of one field and at the end of another.
             s.subjectName = t + "n";
             s.subjectQDRID = "q" + t;
             ASSERT_TRUE(db.saveSurvey(s));
             // Relies on the newest survey being listed last; the id comparison below confirms
             // that it is the one just saved.
             auto back = db.getSurveys().back();
             EXPECT_EQ(back->_id, s._id);
             EXPECT_TEXT(back->surveyor, t);
             EXPECT_TEXT(back->subjectName, t + "n");
             EXPECT_TEXT(back->subjectQDRID, "q" + t);
         }},
        {"savePerson: every text field", "people",
         [](Database& db, const std::string& t) {
             auto p = OrvoPerson::initWithSurveyID("77");
             OptionalText* fields[] = {&p->first_name,
                                       &p->last_name,
                                       &p->age,
                                       &p->gender,
                                       &p->relationship_length,
                                       &p->relationship_type,
                                       &p->ethnicity,
                                       &p->tattoos,
                                       &p->nicknames};
             int i = 0;
             // The running digit makes each field's value unique: age gets "2" and the text,
             // gender "3" and the text. A value read from the wrong column therefore fails.
             for (auto* f : fields)
                 *f = std::to_string(i++) + t;
             ASSERT_TRUE(db.savePerson(*p));
             OrvoSurvey s;
             s._id = "77";
             auto back = db.getPeopleForSurvey(s).back();
             EXPECT_EQ(back->_id, p->_id);
             // Must keep the same order as the list of fields above, because the expected digit is
             // the position in the list.
             const OptionalText* read[] = {&back->first_name,
                                           &back->last_name,
                                           &back->age,
                                           &back->gender,
                                           &back->relationship_length,
                                           &back->relationship_type,
                                           &back->ethnicity,
                                           &back->tattoos,
                                           &back->nicknames};
             for (int k = 0; k < 9; ++k)
                 EXPECT_TEXT(*read[k], std::to_string(k) + t);
         }},
        {"savePerson: a heading response", "peopleResponseHeadings",
         [](Database& db, const std::string& t) {
             auto p = OrvoPerson::initWithSurveyID("78");
             p->first_name = "Has response";
             ASSERT_TRUE(db.savePerson(*p)); // the person first, then the response on a later save
             auto r = std::make_shared<OrvoCustomHeadingResponse>();
             r->headingID = 5;
             r->response = t;
             // The key is the heading's id as text and matches headingID 5; the response is read
             // back under the same key.
             p->customHeadingResponses()["5"] = r;
             ASSERT_TRUE(db.savePerson(*p));
             auto back = db.getCustomResponsesForPerson(*p);
             // Asserted before the lookup by [], which would create an empty entry for a missing
             // key.
             ASSERT_EQ(back.count("5"), 1u);
             EXPECT_TEXT(back["5"]->response, t);
         }},
        {"saveHeadingResponse", "peopleResponseHeadings",
         [](Database& db, const std::string& t) {
             OrvoCustomHeadingResponse r;
             // No person is saved under this id. Each round adds another response for the same
             // person and heading, so the read must return the newest one.
             r.peopleID = 900000;
             r.headingID = 6;
             r.response = t;
             auto id = db.saveHeadingResponse(r);
             ASSERT_TRUE(id && !id->empty());
             OrvoPerson p;
             p._id = "900000";
             auto back = db.getCustomResponsesForPerson(p);
             ASSERT_EQ(back.count("6"), 1u);
             EXPECT_TEXT(back["6"]->response, t);
             // Once more as an update of the same row.
             r._id = id;
             r.response = t + t;
             // The same id must come back. A second inserted row would still satisfy the growth
             // check, which asks for at least one.
             ASSERT_EQ(db.saveHeadingResponse(r), id);
             EXPECT_TEXT(db.getCustomResponsesForPerson(p)["6"]->response, t + t);
         }},
        {"saveQuestion: prompt and answers", "questions",
         [](Database& db, const std::string& t) {
             OrvoQuestion q;
             q.prompt = t;
             q.answers = t + "a";
             q.surveyID = "79";
             ASSERT_TRUE(db.saveQuestion(q));
             OrvoSurvey s;
             s._id = "79";
             auto back = db.getQuestionsForSurvey(s).back();
             EXPECT_EQ(back->_id, q._id);
             EXPECT_TEXT(back->prompt, t);
             EXPECT_TEXT(back->answers, t + "a");
         }},
        {"setSetting: key and value (the value trimmed)", "settings",
         [](Database& db, const std::string& t) {
             // The key differs for each text, so each round inserts a row. A fixed key would only
             // be updated and the settings table would not grow.
             const std::string key = "key " + t;
             ASSERT_TRUE(db.setSetting(key, t));
             EXPECT_TEXT(db.getSetting(key), text::trim(t));
             // With an x at both ends there is nothing to trim, so the text must come back whole,
             // outer blanks included.
             ASSERT_TRUE(db.setSetting(key, "x" + t + "x")); // an update of the same row
             EXPECT_TEXT(db.getSetting(key), "x" + t + "x");
         }},
        {"savePrompt: legacy and of a set", "prompts",
         [](Database& db, const std::string& t) {
             OrvoPrompt legacy;
             legacy.prompt = "p" + t;
             ASSERT_TRUE(db.savePrompt(legacy));
             EXPECT_TEXT(db.getPrompts().back()->prompt, "p" + t);
             OrvoPrompt ofSet;
             ofSet.prompt = "s" + t;
             ofSet.question_setID = "880";
             ASSERT_TRUE(db.savePrompt(ofSet));
             OrvoQuestionSet set;
             set._id = "880";
             EXPECT_TEXT(db.getPromptsForQuestionSet(set).back()->prompt, "s" + t);
             // Two prompts were added and one is removed here, so the table ends each round one
             // row larger.
             ASSERT_TRUE(db.clearPrompts()); // the legacy list only
             EXPECT_TRUE(db.getPrompts().empty());
             EXPECT_FALSE(db.getPromptsForQuestionSet(set).empty());
         }},
        {"saveQuestionSet: name and version, and every lookup by name", "question_set",
         [](Database& db, const std::string& t) {
             OrvoQuestionSet set;
             set.surveyName = "n" + t;
             set.version = "v" + t;
             // Static, so the deliberately slow hash is computed once and not for every text.
             static const std::string hashed = passwords::hash("set password"); // hashing: below
             set.surveyPW = hashed;
             auto id = db.saveQuestionSet(set);
             ASSERT_TRUE(id && !id->empty());
             auto latest = db.getLatestQuestionSetWithName("n" + t);
             ASSERT_TRUE(latest);
             EXPECT_EQ(latest->_id, id);
             EXPECT_TEXT(latest->surveyName, "n" + t);
             EXPECT_TEXT(latest->version, "v" + t);
             EXPECT_TEXT(db.getQuestionSetWithID(id)->surveyName, "n" + t);
             EXPECT_TEXT(db.getQuestionSetVersionForQuestionSetName("n" + t), "v" + t);
             bool listed = false;
             for (auto& s : db.getQuestionSets())
                 listed = listed || s->surveyName == "n" + t;
             EXPECT_TRUE(listed);
             OrvoSurvey survey;
             survey.surveyor = "of the set";
             survey.question_setID = id;
             ASSERT_TRUE(db.saveSurvey(survey));
             auto ofSet = db.getSurveysForQuestionSetName("n" + t);
             // Set names are unique per text, so exactly one survey may match. Were names cut at a
             // NUL, the sets of "NUL only" and "NUL at both ends" would both be called "n", and
             // the round with the empty text would find three.
             ASSERT_EQ(ofSet.size(), 1u);
             EXPECT_EQ(ofSet[0]->_id, survey._id);
         }},
        {"saveCustomHeading: title and prompt", "custom_headings",
         [](Database& db, const std::string& t) {
             OrvoCustomHeading h;
             h.question_setID = "881";
             h.headingTitle = "t" + t;
             h.responsePrompt = "r" + t;
             auto id = db.saveCustomHeading(h);
             ASSERT_TRUE(id && !id->empty());
             OrvoSurvey s;
             // The survey is not saved; its set id alone leads to the headings.
             s.question_setID = "881";
             auto back = db.getCustomPromptsForSurvey(s).back();
             EXPECT_EQ(back->_id, id);
             EXPECT_TEXT(back->headingTitle, "t" + t);
             EXPECT_TEXT(back->responsePrompt, "r" + t);
         }},
        {"lookups of names that are not stored", nullptr,
         [](Database& db, const std::string& t) {
             // No other entry stores a name or key starting with "absent ", so every lookup must
             // come back empty, whatever the text adds.
             const std::string name = "absent " + t;
             EXPECT_TRUE(db.getSurveysForQuestionSetName(name).empty());
             EXPECT_FALSE(db.getLatestQuestionSetWithName(name));
             EXPECT_FALSE(db.getQuestionSetVersionForQuestionSetName(name));
             EXPECT_FALSE(db.checkPassword(t, name));
             EXPECT_FALSE(db.getSetting(name));
         }},
    };
}

} // namespace

TEST(HostileText, EveryStoreEntryKeepsTheTextAndTouchesNothingElse) {
    // Declared before the database, so it is destroyed after it and the directory outlives the
    // open file.
    TempDir dir;
    Database db(dir.path());
    // Rows in every table, so that a statement that reached beyond its row would show.
    for (auto& e : entries())
        if (e.grows)
            e.saveAndReadBack(db, "seed");
    const auto file = dir / "info.db";
    for (const auto& h : hostileTexts()) {
        for (const auto& e : entries()) {
            SCOPED_TRACE(std::string(h.name) + " through " + e.name);
            // Counted anew for each entry, so a change is pinned on the one entry and text named
            // in the trace.
            const auto before = counts(file);
            e.saveAndReadBack(db, h.text);
            auto after = counts(file);
            for (const auto& [table, n] : before) {
                long long grown = after[table] - n;
                // The null test comes first, since a string must not be compared with a null
                // pointer. Two entries write to a second table: the question set entry also saves
                // one survey, and one of the two heading response entries saves a person first. As
                // the other saves none, people may grow by 0 or 1. Anything else must stay at 0.
                if (e.grows && table == e.grows)
                    EXPECT_GE(grown, 1) << table;
                else if (e.grows && std::string(e.grows) == "question_set" && table == "surveys")
                    EXPECT_EQ(grown, 1);
                else if (e.grows && std::string(e.grows) == "peopleResponseHeadings" &&
                         table == "people")
                    EXPECT_LE(grown, 1);
                else
                    EXPECT_EQ(grown, 0) << table;
            }
        }
    }
}

TEST(HostileText, PasswordsWithHostileTextAreHashedAndVerifiedAsTyped) {
    TempDir dir;
    Database db(dir.path());
    for (const char* name :
         {"single quotes", "drop table", "NUL inside", "non-ASCII UTF-8", "CR and LF inside"}) {
        SCOPED_TRACE(name);
        std::string pw;
        // The names above must match the list exactly, or the password stays empty. Both sides are
        // compared as text, not as pointers.
        for (auto& h : hostileTexts())
            if (h.name == std::string(name))
                pw = h.text;
        OrvoQuestionSet set;
        // Putting the password into the name gives each round its own set, so the check by name
        // cannot meet the set of an earlier round.
        set.surveyName = "set " + pw;
        set.version = "1";
        set.surveyPW = pw;
        auto id = db.saveQuestionSet(set);
        ASSERT_TRUE(id && !id->empty());
        // A set's password loses its line ends; the typed one is checked as typed.
        EXPECT_TRUE(db.checkPassword(passwords::normaliseQuestionSet(pw), "set " + pw));
        EXPECT_FALSE(db.checkPassword(pw + "x", "set " + pw));
        // The same key is overwritten in each round. The value is trimmed on saving, so the check
        // below, which names no set, is given the trimmed password.
        ASSERT_TRUE(db.setSetting("pw", pw));
        EXPECT_TRUE(db.checkPassword(text::trim(pw)));
        // The stored value must carry the Argon2id marker, which shows that a hash was saved in
        // place of the typed text.
        EXPECT_NE(db.getSetting("pw")->find("$argon2id$"), std::string::npos);
    }
    // Five passwords, one set each, in a database that started without any.
    EXPECT_EQ(counts(dir / "info.db")["question_set"], 5);
}
