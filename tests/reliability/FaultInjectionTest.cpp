// Storage faults under every store operation family: each reports failure (never success
// when nothing was stored, as a clean connection reads it back), and the next save after the
// fault clears succeeds. Each test prints one table row per operation.
#include "controller/DataController.h"
#include "store/Database.h"
#include "store/Passwords.h"
#include "testsupport/FaultVfs.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace quillbay;
using namespace quillbay::test;
namespace fs = std::filesystem;

namespace {

// ---- Reading back through a clean connection (the default VFS) ----

struct CleanConnection {
    // The open result isn't checked: after a failed open the handle gives errors, so value()
    // returns "<error>" and dump() writes an error line instead of passing for good data. The
    // struct owns the handle and closes it once, so hand it on by reference; a copy would close
    // the same handle twice.
    sqlite3* db = nullptr;
    explicit CleanConnection(const fs::path& path) {
        // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. Write
        // access is needed because SQLite must be able to roll back a journal that an interrupted
        // save left behind before it can read the file.
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~CleanConnection() { sqlite3_close(db); }

    // The first column of the first row, "<none>" without one, "<error>" when it fails.
    std::string value(const std::string& sql) const {
        // Builds its answer in a string so that the statement can be finalized on one path; an
        // open statement would make sqlite3_close() refuse to close the connection.
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return "<error>";
        std::string out = "<none>";
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        else if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            out = "<error>";
        sqlite3_finalize(st);
        return out;
    }
};

// Every row of every table, as text.
std::string dump(const fs::path& path) {
    // Two dumps are compared as plain strings to prove that a failed save changed no row in the
    // listed tables. A new table must be added to the list, or changes to it go unnoticed.
    CleanConnection c(path);
    std::string out;
    for (const char* table : {"settings", "surveys", "people", "questions", "prompts",
                              "question_set", "custom_headings", "peopleResponseHeadings"}) {
        out += std::string("[") + table + "]\n";
        // The lambda captures nothing so that it converts to the C callback sqlite3_exec() takes;
        // the output string travels through the void pointer instead. A row of 1, NULL and x
        // becomes "1|<null>|x|".
        auto row = [](void* text, int n, char** values, char**) {
            auto* s = static_cast<std::string*>(text);
            for (int i = 0; i < n; ++i)
                *s += (values[i] ? values[i] : "<null>") + std::string("|");
            *s += "\n";
            // Any other return value would make sqlite3_exec() stop and report an abort.
            return 0;
        };
        // SQL promises no row order without this, and two dumps of the same data could then
        // differ.
        std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY rowid";
        if (sqlite3_exec(c.db, sql.c_str(), row, &out, nullptr) != SQLITE_OK)
            out += "<error>\n";
    }
    return out;
}

// ---- The data every operation works on ----

const std::string& hashedSetPassword() {
    // Hashed once per process, so the question sets made here and in the cases share one string.
    // The plain text is what the checkPassword cases pass in.
    static const std::string h = passwords::hash("secret");
    return h;
}
const std::string& hashedLegacyPassword() {
    static const std::string h = passwords::hash("legacy");
    return h;
}

std::shared_ptr<OrvoCustomHeadingResponse> response(std::int32_t heading, const std::string& text,
                                                    OptionalText id = std::nullopt) {
    // Without an id the response is a new one; the field edit case passes ids to address responses
    // already stored.
    auto r = std::make_shared<OrvoCustomHeadingResponse>();
    r->headingID = heading;
    r->response = text;
    r->_id = std::move(id);
    return r;
}

// Three sets, three surveys (survey 1 with enough people and questions to span several
// pages, survey 3 in progress with four questions), prompts, headings, responses, settings.
void makeDataset(Database& store) {
    // The cases address rows by id, so the order of saving matters: Alpha 1, Alpha 2 and Beta
    // become sets 1, 2 and 3. Adding a set in between would shift the ids that the cases spell out
    // as text.
    auto set = [&](const char* name, const char* version) {
        OrvoQuestionSet s;
        s.surveyName = name;
        s.version = version;
        s.surveyPW = hashedSetPassword();
        return store.saveQuestionSet(s);
    };
    set("Alpha", "1");
    set("Alpha", "2");
    set("Beta", "1");
    // These three belong to set 2 and the two legacy prompts below to no set. The clearPrompts
    // case depends on both numbers: of five prompts it expects three to remain.
    for (int i = 0; i < 3; ++i) {
        OrvoPrompt p;
        p.prompt = "Prompt " + std::to_string(i);
        p.position = i;
        p.question_setID = "2";
        store.savePrompt(p);
    }
    for (int i = 0; i < 2; ++i) {
        OrvoPrompt p;
        p.prompt = "Legacy prompt " + std::to_string(i);
        p.position = i;
        store.savePrompt(p);
    }
    // Headings 1 and 2 of this loop are the ones the responses refer to by number.
    for (int i = 0; i < 2; ++i) {
        OrvoCustomHeading h;
        h.question_setID = "2";
        h.headingTitle = "Heading " + std::to_string(i);
        h.responsePrompt = "Prompt of heading " + std::to_string(i);
        h.position = i;
        store.saveCustomHeading(h);
    }
    store.setSetting("questions_version", "4");
    store.setSetting("pw", hashedLegacyPassword());

    for (int i = 1; i <= 3; ++i) {
        OrvoSurvey s;
        s.surveyor = "Surveyor " + std::to_string(i);
        // Survey 2 stays without a question set, so the data holds both kinds of survey.
        if (i != 2)
            s.question_setID = "2";
        // The first save creates the row, the second updates the same object with its subject, so
        // six saves leave three surveys.
        store.saveSurvey(s);
        s.subjectName = "Subject " + std::to_string(i);
        s.subjectQDRID = "QDR" + std::to_string(i);
        s.started = true;
        store.saveSurvey(s);
    }
    PersonList people;
    // The padding makes the table large: 60 names of 159 or 160 characters come to 9,590 bytes,
    // more than two pages of 4,096 bytes. A read that fails partway can then have some people
    // already in hand, which is the case where a short list could pass for a full one.
    for (int i = 0; i < 60; ++i) {
        auto p = OrvoPerson::initWithSurveyID("1");
        p->first_name = "Person " + std::to_string(i) + " " + std::string(150, 'n');
        p->position = i;
        // Just the first person has responses, keyed by heading id. The cases that edit or read
        // responses therefore use person 1, and the one that adds a single response uses person 2.
        if (i == 0)
            p->setCustomHeadingResponses({{"1", response(1, "one")}, {"2", response(2, "two")}});
        store.savePerson(*p);
        // Kept because the questions about people further down build their text from these same
        // objects.
        people.push_back(p);
    }
    auto question = [&](const std::string& survey, const std::string& prompt, int position) {
        OrvoQuestion q;
        q.prompt = prompt;
        q.surveyID = survey;
        q.position = position;
        store.saveQuestion(q);
    };
    // Survey 1 gets 63 questions: positions 0 to 2 from the prompts, then 3 to 62 with one for
    // each person.
    for (int i = 0; i < 3; ++i)
        question("1", "Prompt " + std::to_string(i), i);
    for (int i = 0; i < 60; ++i)
        question("1", OrvoQuestion::personQuestionText(*people[i]), 3 + i);
    // Four questions over three prompts, so "Prompt 0" comes twice. The finishing case counts
    // these four, and the batch case expects ten after adding six.
    for (int i = 0; i < 4; ++i)
        question("3", "Prompt " + std::to_string(i % 3), i);
}

// The dataset in a file made once per process; each run starts from a copy.
const fs::path& datasetFile() {
    // Declared before the file path so that the folder exists when the path's initializer runs.
    // Being static, it lasts until the process ends, and the copies can be taken from it
    // throughout.
    static TempDir dir;
    static const fs::path file = [] {
        {
            // The inner block closes the store before the rename, so the file is complete and no
            // connection still refers to it under its old name.
            Database store(dir.path());
            makeDataset(store);
        }
        fs::rename(dir / "info.db", dir / "dataset.db");
        return dir / "dataset.db";
    }();
    return file;
}

// ---- The operations ----

struct StoreCase {
    // A case sets either write with stored, or read with empty. runCase() looks at which function
    // is present to choose between the two ways of judging the result.
    std::string name;
    // Writes: makes the records (reading the store before any fault) and returns the call that
    // saves them; true when it reported success. The call may be made again after a failure.
    std::function<std::function<bool(Database&)>(Database&)> write;
    // The write's whole change, read back through a clean connection.
    std::function<bool(const CleanConnection&)> stored;
    bool partial = false; // several statements: a failure may keep the earlier ones
    // Reads: the result as text; `empty` is what a failed read gives. A failed read must be
    // told apart from no rows: through the store's failureCount(), or by the result itself
    // (`reportsItself`: `empty` is then a result that says "failed").
    std::function<std::string(Database&)> read;
    std::string empty;
    bool reportsItself = false;
};

// The controller's store options (and with them its shared store) for a scope, on a folder.
class ScopedControllerStore {
public:
    // Used inside the read cases whose work goes through the controller. Its stores are other
    // objects than the one runCase() opened, so they need the fault-injecting options as well, or
    // the fault would miss them.
    ScopedControllerStore(const fs::path& folder, const Database::Options& options) {
        DataController::setStoreOptions(options);
        DataController::setDataFolder(folder);
    }
    // Returns to the default options so that later users of the controller don't go through the
    // fault VFS. The data folder stays as it was set; the next scope sets its own.
    ~ScopedControllerStore() { DataController::setStoreOptions({}); }
};

// Joins ids and texts in list order, so a missing, extra or reordered question changes the string
// that runCase() compares.
std::string questionTexts(const QuestionList& list) {
    std::string s;
    for (auto& q : list)
        s += q->_id.value_or("new") + ":" + q->prompt.value_or("") + ",";
    return s;
}

// Needs surveys that came from the store, since the id is read without a check.
std::string ids(const SurveyList& list) {
    std::string s;
    for (auto& x : list)
        s += *x->_id + ":" + x->subjectName.value_or("") + ",";
    return s;
}

// Every store of a run opens info.db through the fault-injecting VFS.
Database::Options faultOptions() {
    Database::Options options;
    options.connection.vfs = FaultVfs::name();
    // Short, because in the runs with a lock held elsewhere every wait lasts the full timeout
    // before the operation gives up.
    options.connection.busyTimeout = std::chrono::milliseconds(50);
    return options;
}

// Builds the list afresh on each call. The ids and counts in the cases come from makeDataset(), so
// the two have to be changed together.
std::vector<StoreCase> storeCases() {
    std::vector<StoreCase> cases;
    // The generic parameters let each case pass plain lambdas, which turn into the std::function
    // fields on assignment.
    auto writeCase = [&](std::string name, auto write, auto stored, bool partial = false) {
        StoreCase c;
        c.name = std::move(name);
        c.write = write;
        c.stored = stored;
        c.partial = partial;
        cases.push_back(std::move(c));
    };
    // The default empty string fits reads that return a list, where failure gives no elements and
    // so no text.
    auto readCase = [&](std::string name, auto read, std::string empty = "",
                        bool reportsItself = false) {
        StoreCase c;
        c.name = std::move(name);
        c.read = read;
        c.empty = std::move(empty);
        c.reportsItself = reportsItself;
        cases.push_back(std::move(c));
    };
    using Save = std::function<bool(Database&)>;

    writeCase(
        "saveSurvey (new survey)",
        [](Database&) -> Save {
            // Held by a shared pointer because the returned call may run twice and saveSurvey()
            // can write to the record. The retry then gets the very object the failed save had, so
            // an id wrongly left in it would show up as a row that is not stored.
            auto s = std::make_shared<OrvoSurvey>();
            s->surveyor = "Fault Tester";
            s->question_setID = "2";
            return [s](Database& db) { return db.saveSurvey(*s); };
        },
        [](const CleanConnection& c) {
            // Comparing the count with 1 catches a lost row and also a row stored twice by the
            // failed save and its retry.
            return c.value("SELECT count(*) FROM surveys WHERE surveyor='Fault Tester' AND "
                           "subjectName=''") == "1";
        });
    writeCase(
        "saveSurvey (subject input, finishing)",
        [](Database&) -> Save {
            // The id makes this an update of a survey from the dataset. The whole record is filled
            // in, not just the fields that change.
            auto s = std::make_shared<OrvoSurvey>();
            s->_id = "2";
            s->surveyor = "Surveyor 2";
            s->subjectName = "Sam";
            s->subjectQDRID = "Q-9";
            s->started = s->completed = true;
            return [s](Database& db) { return db.saveSurvey(*s); };
        },
        [](const CleanConnection& c) {
            return c.value("SELECT subjectName||'/'||subjectQDRID||'/'||completed FROM surveys "
                           "WHERE _id=2") == "Sam/Q-9/1";
        });
    writeCase(
        "savePerson (new person)",
        [](Database&) -> Save {
            auto p = OrvoPerson::initWithSurveyID("2");
            p->first_name = "Grace";
            return [p](Database& db) { return db.savePerson(*p); };
        },
        [](const CleanConnection& c) {
            return c.value(
                       "SELECT count(*) FROM people WHERE first_name='Grace' AND surveyID='2'") ==
                   "1";
        });
    writeCase(
        "savePerson (field edit)",
        [](Database&) -> Save {
            auto p = OrvoPerson::initWithSurveyID("1");
            p->_id = "2";
            p->first_name = "Edited";
            p->last_name = "Person";
            p->setCustomHeadingResponses({});
            return [p](Database& db) { return db.savePerson(*p); };
        },
        [](const CleanConnection& c) {
            return c.value("SELECT first_name||last_name FROM people WHERE _id=2") ==
                   "EditedPerson";
        });
    writeCase(
        "savePerson (new person with responses)",
        [](Database&) -> Save {
            // This save touches two tables, yet the case isn't marked partial: after a reported
            // failure neither the person nor a response may remain.
            auto p = OrvoPerson::initWithSurveyID("3");
            p->first_name = "Hedy";
            p->setCustomHeadingResponses({{"1", response(1, "blue")}, {"2", response(2, "green")}});
            return [p](Database& db) { return db.savePerson(*p); };
        },
        [](const CleanConnection& c) {
            // The ordering sits in the inner query because group_concat() takes rows as they
            // arrive: heading 1 gives blue, heading 2 green.
            return c.value("SELECT count(*) FROM people WHERE first_name='Hedy'") == "1" &&
                   c.value("SELECT group_concat(response) FROM (SELECT response FROM "
                           "peopleResponseHeadings WHERE peopleID=(SELECT _id FROM people WHERE "
                           "first_name='Hedy') ORDER BY headingID)") == "blue,green";
        });
    writeCase(
        "savePerson (field edit with responses)",
        [](Database&) -> Save {
            // Responses 1 and 2 are the ones makeDataset() stored for this person. With their ids
            // given they must be changed in place; extra rows would lengthen the joined text and
            // fail the check.
            auto p = OrvoPerson::initWithSurveyID("1");
            p->_id = "1";
            p->first_name = "Edited";
            p->setCustomHeadingResponses(
                {{"1", response(1, "red", "1")}, {"2", response(2, "yellow", "2")}});
            return [p](Database& db) { return db.savePerson(*p); };
        },
        [](const CleanConnection& c) {
            return c.value("SELECT first_name FROM people WHERE _id=1") == "Edited" &&
                   c.value("SELECT group_concat(response) FROM (SELECT response FROM "
                           "peopleResponseHeadings WHERE peopleID=1 ORDER BY _id)") == "red,yellow";
        });
    writeCase(
        "saveQuestion (generated question)",
        [](Database&) -> Save {
            auto q = std::make_shared<OrvoQuestion>();
            q->prompt = "New question";
            q->surveyID = "2";
            q->promptID = "1";
            return [q](Database& db) { return db.saveQuestion(*q); };
        },
        [](const CleanConnection& c) {
            return c.value("SELECT count(*) FROM questions WHERE prompt='New question' AND "
                           "surveyID=2") == "1";
        });
    writeCase(
        "saveQuestion (answer)",
        [](Database&) -> Save {
            auto q = std::make_shared<OrvoQuestion>();
            q->_id = "1";
            q->prompt = "Prompt 0";
            q->surveyID = "1";
            q->answers = "1,2,3";
            q->answered = true;
            return [q](Database& db) { return db.saveQuestion(*q); };
        },
        [](const CleanConnection& c) {
            return c.value("SELECT answers||'/'||answered FROM questions WHERE _id=1") == "1,2,3/1";
        });
    writeCase(
        "finishing (every question, then the survey)",
        [](Database& store) -> Save {
            // Reads the questions while no fault is set, so what fails later is the saving and not
            // this preparation.
            OrvoSurvey three;
            three._id = "3";
            auto questions = store.getQuestionsForSurvey(three);
            auto s = std::make_shared<OrvoSurvey>();
            s->_id = "3";
            s->surveyor = "Surveyor 3";
            s->subjectName = "Subject 3";
            s->subjectQDRID = "QDR3";
            s->started = true;
            // Marks each question as answered with no answer. AnswerTypeNone is the value the
            // check below looks for as answerType=2.
            for (auto& q : questions) {
                q->answers = "";
                q->answerType = AnswerTypeNone;
                q->answered = true;
            }
            // Stops at the first failure and leaves the questions saved before it, which is why
            // this case is marked partial. The retry starts again from the first question; those
            // have ids already, so saving them twice still leaves four rows.
            return [s, questions](Database& db) {
                for (auto& q : questions)
                    if (!db.saveQuestion(*q))
                        return false;
                // The survey is marked completed last, so a fault among the questions can't leave
                // a finished survey with unanswered ones.
                s->completed = true;
                return db.saveSurvey(*s);
            };
        },
        [](const CleanConnection& c) {
            return c.value("SELECT count(*) FROM questions WHERE surveyID=3 AND answered=1 AND "
                           "answerType=2") == "4" &&
                   c.value("SELECT completed FROM surveys WHERE _id=3") == "1";
        },
        true);
    writeCase(
        "saveQuestions (node entry: generated and stored questions in one batch)",
        [](Database& store) -> Save {
            OrvoSurvey three;
            three._id = "3";
            auto questions = store.getQuestionsForSurvey(three);
            // Six new questions join the four stored ones, so one batch has to both insert and
            // update. Positions 10 to 15 keep them apart from the existing 0 to 3.
            for (int i = 0; i < 6; ++i) {
                auto q = std::make_shared<OrvoQuestion>();
                q->prompt = "Batch " + std::to_string(i);
                q->surveyID = "3";
                q->position = 10 + i;
                questions.push_back(q);
            }
            // A change to a stored question, so the check can tell that the update went through
            // along with the inserts.
            questions.front()->answers = "batch";
            // The lambda is mutable so that its captured list can be passed as a modifiable one. A
            // retry hands over the same question objects, including whatever the failed attempt
            // left in them; a batch that is rolled back must not leave ids there that make the
            // retry skip the inserts.
            return [questions](Database& db) mutable { return db.saveQuestions(questions); };
        },
        [](const CleanConnection& c) {
            // Every question once: none missing, none twice after a retry.
            return c.value("SELECT count(*) FROM questions WHERE surveyID=3") == "10" &&
                   c.value("SELECT count(DISTINCT prompt) FROM questions WHERE prompt LIKE "
                           "'Batch %'") == "6" &&
                   c.value("SELECT answers FROM questions WHERE surveyID=3 ORDER BY _id "
                           "LIMIT 1") == "batch";
        });
    writeCase(
        "setSetting (new key)",
        [](Database&) -> Save {
            return [](Database& db) { return db.setSetting("upload_pending", "yes"); };
        },
        [](const CleanConnection& c) {
            return c.value(
                       "SELECT setting_value FROM settings WHERE setting_key='upload_pending'") ==
                   "yes";
        });
    writeCase(
        "setSetting (existing key)",
        [](Database&) -> Save {
            return [](Database& db) { return db.setSetting("questions_version", "5"); };
        },
        [](const CleanConnection& c) {
            // Joins every row for the key, so a save that added a second row instead of updating
            // would give both values, 4 and 5, and fail the comparison.
            return c.value("SELECT group_concat(setting_value) FROM settings WHERE "
                           "setting_key='questions_version'") == "5";
        });
    writeCase(
        "saveQuestionSet (install)",
        [](Database&) -> Save {
            // Builds the record inside the call, unlike the cases that share one, so a retry
            // starts from a new record without an id.
            return [](Database& db) {
                OrvoQuestionSet s;
                s.surveyName = "Gamma";
                s.version = "1";
                s.surveyPW = hashedSetPassword();
                auto id = db.saveQuestionSet(s);
                // A missing id and an empty one both count as failure here.
                return id && !id->empty();
            };
        },
        [](const CleanConnection& c) {
            return c.value("SELECT count(*) FROM question_set WHERE surveyName='Gamma'") == "1";
        });
    writeCase(
        "saveQuestionSet (update)",
        [](Database&) -> Save {
            // Set 3 is Beta, stored with version 1, so reading back 7 proves the update reached
            // the existing row.
            return [](Database& db) {
                OrvoQuestionSet s;
                s._id = "3";
                s.surveyName = "Beta";
                s.version = "7";
                s.surveyPW = hashedSetPassword();
                return db.saveQuestionSet(s).has_value();
            };
        },
        [](const CleanConnection& c) {
            return c.value("SELECT version FROM question_set WHERE _id=3") == "7";
        });
    writeCase(
        "savePrompt (install)",
        [](Database&) -> Save {
            auto p = std::make_shared<OrvoPrompt>();
            p->prompt = "Installed prompt";
            p->position = 7;
            p->question_setID = "2";
            return [p](Database& db) { return db.savePrompt(*p); };
        },
        [](const CleanConnection& c) {
            return c.value("SELECT count(*) FROM prompts WHERE prompt='Installed prompt' AND "
                           "question_setID=2") == "1";
        });
    writeCase(
        "saveCustomHeading (install)",
        [](Database&) -> Save {
            return [](Database& db) {
                OrvoCustomHeading h;
                h.question_setID = "2";
                h.headingTitle = "Colour";
                h.responsePrompt = "Favourite colour?";
                h.position = 3;
                auto id = db.saveCustomHeading(h);
                return id && !id->empty();
            };
        },
        [](const CleanConnection& c) {
            return c.value("SELECT count(*) FROM custom_headings WHERE headingTitle='Colour'") ==
                   "1";
        });
    writeCase(
        "clearPrompts (legacy install)",
        [](Database&) -> Save { return [](Database& db) { return db.clearPrompts(); }; },
        [](const CleanConnection& c) {
            // The first query shows that the prompts without a set are gone, the second that the
            // three of set 2 were left alone.
            return c.value("SELECT count(*) FROM prompts WHERE question_setID IS NULL") == "0" &&
                   c.value("SELECT count(*) FROM prompts") == "3";
        });
    writeCase(
        "saveHeadingResponse",
        [](Database&) -> Save {
            return [](Database& db) {
                OrvoCustomHeadingResponse r;
                r.peopleID = 2;
                r.headingID = 1;
                r.response = "purple";
                auto id = db.saveHeadingResponse(r);
                return id && !id->empty();
            };
        },
        [](const CleanConnection& c) {
            return c.value("SELECT count(*) FROM peopleResponseHeadings WHERE response='purple' "
                           "AND peopleID=2") == "1";
        });

    // Captured by value in the reads below, so it needn't outlive this function. Survey 1 is used
    // because it is the one with 60 people and 63 questions.
    OrvoSurvey one;
    one._id = "1";
    one.question_setID = "2";
    readCase("getSurveys", [](Database& db) { return ids(db.getSurveys()); });
    readCase("getSurveysForQuestionSetName",
             [](Database& db) { return ids(db.getSurveysForQuestionSetName("Alpha")); });
    readCase("getPeopleForSurvey (several pages)", [one](Database& db) {
        std::string s;
        for (auto& p : db.getPeopleForSurvey(one))
            s += *p->_id + ":" + p->first_name.value_or("") + ",";
        return s;
    });
    readCase("getQuestionsForSurvey (several pages)", [one](Database& db) {
        std::string s;
        for (auto& q : db.getQuestionsForSurvey(one))
            s += *q->_id + ":" + q->prompt.value_or("") + ",";
        return s;
    });
    // The result has one entry in the dataset, the "two" that the first person gave for heading 2.
    readCase("getCustomResponsesForHeading", [](Database& db) {
        OrvoCustomHeading h;
        h._id = "2";
        std::string s;
        for (auto& [k, r] : db.getCustomResponsesForHeading(h))
            s += k + ":" + r->response.value_or("") + ",";
        return s;
    });
    readCase("getCustomResponsesForPeopleOfSurvey", [one](Database& db) {
        std::string s;
        for (auto& [person, map] : db.getCustomResponsesForPeopleOfSurvey(one))
            for (auto& [k, r] : map)
                s += person + "/" + k + ":" + r->response.value_or("") + ",";
        return s;
    });
    // The export opens its own store, so the failure count that runCase() watches on db doesn't
    // have to move. The refusal itself is the report, hence reportsItself.
    readCase(
        "checked export (mail, quillbay-admin export)",
        [one](Database& db) {
            ScopedControllerStore controller(db.path().parent_path(), faultOptions());
            auto file = DataController::checkedDataFileForSurvey(one, db.path().parent_path());
            return file ? *file : std::string("<refused>");
        },
        "<refused>", true);
    readCase(
        "loadQuestions (last step of node entry)",
        [one](Database& db) {
            ScopedControllerStore controller(db.path().parent_path(), faultOptions());
            DataController& dc = DataController::sharedDataController();
            // The controller gets its own copy of the survey, so nothing it does can alter the one
            // shared by the other cases.
            dc.setSurvey(std::make_shared<OrvoSurvey>(one));
            switch (dc.loadQuestions()) {
            case DataController::Loaded::Failed:
                return std::string("<failed>");
            // This text matches neither the full result nor "<failed>", so a failed read that
            // claims there are no questions is listed as a wrong result instead of passing as a
            // reported failure.
            case DataController::Loaded::None:
                return std::string("<none stored>");
            case DataController::Loaded::Some:
                break;
            }
            return questionTexts(*dc.questions());
        },
        "<failed>", true);
    readCase(
        "loadPeople (subject input)",
        [one](Database& db) {
            ScopedControllerStore controller(db.path().parent_path(), faultOptions());
            DataController& dc = DataController::sharedDataController();
            dc.setSurvey(std::make_shared<OrvoSurvey>(one));
            // People are listed only after a successful load; a list cut short by a fault but
            // reported as loaded would differ from the full text.
            if (!dc.loadPeople())
                return std::string("<failed>");
            std::string s;
            for (auto& p : *dc.people())
                s += *p->_id + ",";
            return s;
        },
        "<failed>", true);
    readCase("getCustomResponsesForPerson", [](Database& db) {
        OrvoPerson p;
        p._id = "1";
        std::string s;
        for (auto& [k, r] : db.getCustomResponsesForPerson(p))
            s += k + ":" + r->response.value_or("") + ",";
        return s;
    });
    readCase(
        "getSetting",
        [](Database& db) { return db.getSetting("questions_version").value_or("<none>"); },
        "<none>");
    // A failed read and a wrong password both give false. The store's failure count is what tells
    // them apart, and runCase() insists that it has moved.
    readCase(
        "checkPassword (legacy)",
        [](Database& db) { return std::string(db.checkPassword("legacy") ? "true" : "false"); },
        "false");
    readCase("getQuestionSets", [](Database& db) {
        std::string s;
        for (auto& q : db.getQuestionSets())
            s += *q->surveyName + ":" + *q->version + ",";
        return s;
    });
    readCase(
        "getLatestQuestionSetWithName",
        [](Database& db) {
            auto q = db.getLatestQuestionSetWithName("Alpha");
            return q ? *q->_id : std::string("<none>");
        },
        "<none>");
    readCase(
        "getQuestionSetWithID",
        [](Database& db) {
            auto q = db.getQuestionSetWithID("3");
            return q ? *q->surveyName : std::string("<none>");
        },
        "<none>");
    readCase(
        "getQuestionSetVersionForQuestionSetName",
        [](Database& db) {
            return db.getQuestionSetVersionForQuestionSetName("Alpha").value_or("<none>");
        },
        "0");
    readCase(
        "checkPassword (question set)",
        [](Database& db) {
            return std::string(db.checkPassword("secret", "Alpha") ? "true" : "false");
        },
        "false");
    readCase("getPrompts, getPromptsForQuestionSet", [](Database& db) {
        OrvoQuestionSet set;
        set._id = "2";
        std::string s;
        for (auto& p : db.getPrompts())
            s += *p->prompt + ",";
        // Both reads are made before either is judged. If one list came back and the other failed,
        // joining them would look like a partial result, so the pair is reduced to the empty text
        // that means failure.
        auto ofSet = db.getPromptsForQuestionSet(set);
        if (s.empty() || ofSet.empty())
            return std::string(); // one failed read fails the pair
        for (auto& p : ofSet)
            s += *p->prompt + ",";
        return s;
    });
    readCase("getCustomPromptsForSurvey", [one](Database& db) {
        std::string s;
        for (auto& h : db.getCustomPromptsForSurvey(one))
            s += *h->headingTitle + ",";
        return s;
    });
    readCase(
        "questionSetHasCustomHeadings",
        [](Database& db) {
            OrvoQuestionSet set;
            set._id = "2";
            return std::string(db.questionSetHasCustomHeadings(set) ? "true" : "false");
        },
        "false");
    return cases;
}

// ---- Running the operations under a fault ----

// One kind of injected fault: starts before the operation, ends before the retry.
struct Injection {
    // The tests fill these fields by position, so a new field belongs at the end.
    std::string label;
    FaultPlan plan;     // through the VFS, unless lockedByAnotherProcess
    bool sweep = false; // run again with plan.after = 0, 1, 2, ... until nothing is injected
    bool lockedByAnotherProcess = false;
};

// For writes, runs equals failures plus successes. A read that gives a wrong result, or fails
// without saying so, is in neither count and appears under problems.
struct CaseReport {
    int runs = 0;
    int failures = 0; // runs that reported failure
    int successes = 0;
    std::vector<std::string> problems;
};

// Runs one operation on a fresh copy of the dataset, with the fault moved one call further each
// time, and compares what it reported with what a clean connection finds. Then it ends the fault
// and repeats a failed operation on the same store. Both success and failure are acceptable
// outcomes; what counts as a problem is a report that doesn't match the data.
CaseReport runCase(const StoreCase& c, const Injection& injection) {
    CaseReport report;
    TempDir dir;
    const fs::path db = dir / "info.db";
    const Database::Options options = faultOptions();

    std::string full;
    // The reference result comes from a store with default options and no fault. If it equalled
    // the failure text, a failed read could not be told from a good one, so that is reported as a
    // problem with the dataset.
    if (c.read) {
        fs::copy_file(datasetFile(), db);
        Database clean(dir.path());
        full = c.read(clean);
        if (full == c.empty)
            report.problems.push_back("the dataset gives an empty result");
    }
    // A sweep normally ends by itself: for an operation that makes 7 matching calls, runs 0 to 6
    // each hit one of them, and run 7 injects nothing and is the last. The limit keeps an
    // operation that hits a fault every time from looping forever.
    for (int after = 0; after < 500; ++after) {
        // A journal left by the previous run belongs to the previous copy. SQLite would take it
        // for an interrupted transaction and play it back into the new file. Removing a journal
        // that isn't there is no error.
        fs::remove(dir / "info.db-journal");
        fs::copy_file(datasetFile(), db, fs::copy_options::overwrite_existing);
        // Taken before the store opens, so a change made by opening the file would also count
        // against a failed save.
        const std::string before = dump(db);
        // Opened while no fault is active, and so are the records made on the next line. The fault
        // therefore meets the operation itself and not its setup.
        Database store(dir.path(), options);
        auto save = c.write ? c.write(store) : nullptr;

        // A pointer, so that the lock can be given up before the retry while the store stays open.
        std::unique_ptr<ExclusiveLockHolder> lock;
        int injected = 0;
        if (injection.lockedByAnotherProcess) {
            lock = std::make_unique<ExclusiveLockHolder>(db);
            if (!lock->holding())
                report.problems.push_back("the other process took no lock");
            // A lock isn't counted by the VFS; the 1 stands for a fault that did take place.
            injected = 1;
        } else {
            FaultPlan plan = injection.plan;
            // Replaces the count given in the injection, so the 0 in the tests' plans is just a
            // placeholder. Without a sweep the loop body runs once, with 0.
            plan.after = after;
            FaultVfs::set(plan);
        }
        std::string result;
        const auto failuresBefore = store.failureCount();
        // A save reports its own success. A read is taken as successful when its text equals the
        // reference; the inner assignment keeps the text so that a mismatch can be sorted into
        // failure or wrong result below.
        const bool reported = save ? save(store) : (result = c.read(store)) == full;
        // Compared with the count from just before the call, so that failures in preparing the
        // records don't count. Only reads use it, since writes report through their return value.
        const bool counted = store.failureCount() != failuresBefore;
        if (!injection.lockedByAnotherProcess)
            injected = FaultVfs::injected();
        // Fault and lock both end here, ahead of the checks, so that neither can disturb the
        // read-back or the retry.
        FaultVfs::clear();
        lock.reset();
        ++report.runs;

        const std::string where = "run " + std::to_string(after) + ": ";
        if (c.read) {
            // The order of these branches matters: a full result is a success even if a fault was
            // injected and overcome, and an empty result is acceptable only when the failure was
            // also made known.
            if (reported)
                ++report.successes;
            else if (result == c.empty && (c.reportsItself || counted))
                ++report.failures;
            else if (result == c.empty)
                report.problems.push_back(where + "a failed read looks like no rows");
            else
                report.problems.push_back(where +
                                          "a partial or wrong result: " + result.substr(0, 80));
            // Uses the same store, not a new one, to show that its connection recovers by itself
            // from the fault.
            if (!reported && c.read(store) != full)
                report.problems.push_back(where + "the read after the fault cleared failed");
        } else {
            // Stays open during the retry without blocking it, because value() finalizes its
            // statement and SQLite then lets go of the read lock.
            const CleanConnection clean(db);
            const bool isStored = c.stored(clean);
            if (reported) {
                ++report.successes;
                if (!isStored)
                    report.problems.push_back(where + "success reported, not stored");
            } else {
                ++report.failures;
                // Even a change that would complete the save is a problem here: a caller told of a
                // failure may save again and store the record twice.
                if (!c.partial && dump(db) != before)
                    report.problems.push_back(where + "a failed save changed the database");
                // The retry must succeed and also be visible to a new connection; each has its own
                // message, so the table's reader can tell a refused save from a lost one.
                if (!save(store))
                    report.problems.push_back(where + "the save after the fault cleared failed");
                else if (!c.stored(CleanConnection(db)))
                    report.problems.push_back(where +
                                              "the save after the fault cleared stored nothing");
            }
        }
        // Nothing injected means the operation finished before the fault's turn came, so moving it
        // further would repeat the same run. Reads under a write fault usually end here on their
        // first run.
        if (injected == 0 || !injection.sweep)
            break;
    }
    return report;
}

// Problems are collected and checked once after the loop, so one failing case doesn't keep the
// rest from running and the table stays complete.
void runInjection(const Injection& injection) {
    std::printf(
        "| %s | operation | runs | reported failure | reported success | after clearing |\n",
        injection.label.c_str());
    std::vector<std::string> problems;
    for (const auto& c : storeCases()) {
        CaseReport r = runCase(c, injection);
        std::printf("| %s | %s | %d | %d | %d | %s |\n", injection.label.c_str(), c.name.c_str(),
                    r.runs, r.failures, r.successes, r.problems.empty() ? "ok" : "PROBLEM");
        for (auto& p : r.problems)
            problems.push_back(c.name + ": " + p);
    }
    std::fflush(stdout);
    std::string all;
    for (auto& p : problems)
        all += p + "\n";
    EXPECT_TRUE(problems.empty()) << all;
}

} // namespace

TEST(StorageFaults, WriteFailingAfterNCallsAndEveryLaterOne) {
    // In the plan, the last value says whether the fault goes on after its first hit; the true
    // outside it asks for the sweep.
    runInjection({"write error after N (persistent)", {Fault::WriteError, 0, true}, true});
}

TEST(StorageFaults, OneWriteFailingAfterNCalls) {
    // A fault that hits once lets the rollback after it work normally, while the lasting one above
    // also strikes the store's attempts to clean up.
    runInjection({"one write error after N", {Fault::WriteError, 0, false}, true});
}

TEST(StorageFaults, SyncFailingAfterNCalls) {
    runInjection({"fsync error after N", {Fault::SyncError, 0, true}, true});
}

TEST(StorageFaults, DiskFullAfterNGrowingWrites) {
    runInjection({"disk full after N", {Fault::DiskFull, 0, true}, true});
}

TEST(StorageFaults, ReadFailingAfterNCalls) {
    runInjection({"read error after N (persistent)", {Fault::ReadError, 0, true}, true});
}

TEST(StorageFaults, OneReadFailingAfterNCalls) {
    runInjection({"one read error after N", {Fault::ReadError, 0, false}, true});
}

TEST(StorageFaults, ReadOnlyDatabaseFile) {
    // No sweep, because the file is read-only from the first call on; one run per operation covers
    // it. Reads are expected to give the full result or to report failure, like everywhere else.
    runInjection({"read-only file", {Fault::ReadOnly, 0, true}, false});
}

TEST(StorageFaults, DatabaseLockedByAnotherProcessLongerThanTheBusyWait) {
    // The plan is empty and not used: runCase() takes the lock instead and holds it until the
    // operation has returned, which outlasts the 50 ms busy wait.
    runInjection({"locked by another process", {}, false, true});
}

TEST(StorageFaults, ALockShorterThanTheBusyWaitIsWaitedFor) {
    TempDir dir;
    // Uses the default options, not faultOptions(): with a busy wait of 50 ms the save would give
    // up before the 200 ms lock ends.
    Database store(dir.path());
    ExclusiveLockHolder lock(dir / "info.db", std::chrono::milliseconds(200));
    ASSERT_TRUE(lock.holding());
    OrvoSurvey s;
    s.surveyor = "Patient";
    EXPECT_TRUE(store.saveSurvey(s));
    // Exactly one row shows that waiting led to a single save and not to several attempts that
    // were each stored.
    EXPECT_EQ(CleanConnection(dir / "info.db").value("SELECT count(*) FROM surveys"), "1");
}

// The shared controller's store and the export's own store object both open info.db with the
// controller's store options, so a fault injected there reaches every store of the screens.
TEST(StorageFaults, TheControllersStoresOpenInfoDbThroughItsStoreOptions) {
    TempDir dir;
    DataController::setDataFolder(dir.path());
    Database::Options options;
    options.connection.vfs = FaultVfs::name();
    DataController::setStoreOptions(options);
    // A reference to the controller's shared store, fetched after the folder and options are set
    // so that it is opened with them.
    Database& store = DataController::sharedDataController().database();
    OrvoSurvey survey;
    survey.surveyor = "maria";
    survey.subjectQDRID = "S-1";
    ASSERT_TRUE(store.saveSurvey(survey));
    {
        ScopedFault fault({Fault::WriteError});
        survey.subjectName = "Sam";
        EXPECT_FALSE(store.saveSurvey(survey));
        // The save could also fail for another reason; a count above zero shows that this store's
        // writes really go through the fault VFS.
        EXPECT_GT(FaultVfs::injected(), 0);
    }
    {
        // The returned text is ignored on purpose. What matters is that the export's reads reach
        // the fault VFS, which the count shows.
        ScopedFault fault({Fault::ReadError});
        DataController::dataFileForSurvey(survey);
        EXPECT_GT(FaultVfs::injected(), 0);
    }
    // With position 0 as the limit, rfind() can match only at the start, so this tests that the
    // text begins with the survey's S-1 line and the column header. It also shows that the export
    // works again once the fault is gone.
    EXPECT_EQ(DataController::dataFileForSurvey(survey).rfind("S-1\n,First,", 0), 0u);
}

// A real damaged page of people (no injection): every reader of the survey reports the failed
// read, the checked export refuses the survey, and the people of an undamaged page still read.
TEST(StorageFaults, ADamagedPageIsAFailedReadNeverFewerPeople) {
    TempDir dir;
    fs::copy_file(fixture("damaged-page.db"), dir / "info.db");
    Database store(dir.path());
    // The ids are enough for these reads, so the other fields stay empty.
    OrvoSurvey one, two;
    one._id = "1";
    two._id = "2";
    const auto before = store.failureCount();
    // The list has to be empty, not short: handing over the people read before the damaged page
    // would look like a complete survey. The rise in the count below is what separates this from a
    // survey without people.
    EXPECT_TRUE(store.getPeopleForSurvey(one).empty());
    EXPECT_GT(store.failureCount(), before);
    EXPECT_EQ(DataController::checkedDataFileForSurvey(one, dir.path()), std::nullopt);

    // Counted anew, because the failures above have already raised the number and only the next
    // read is being judged.
    const auto failures = store.failureCount();
    EXPECT_EQ(store.getPeopleForSurvey(two).size(), 2u);
    EXPECT_EQ(store.failureCount(), failures);
}
