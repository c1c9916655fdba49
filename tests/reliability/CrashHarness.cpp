// Crash harness. A child process saves what the screens save (a new survey, the subject,
// every field of every person, the generated questions, each answer, then finishing) and
// reports on a pipe each save before it starts and once it returned success. The parent kills
// it with SIGKILL at random points, reopens info.db and checks: integrity_check is "ok", the
// schema is whole, every save reported as done is there with the values reported, and nothing
// else is (only the one save in flight at the kill may or may not be there).
//
// A second phase kills the store while it migrates a copy of a populated database (one large
// slow script, or many small ones): the schema must be the old one or the new one, never a mix.
// A third kills it while it installs a question set of 20,000 prompts: the set must be there
// whole or not at all, and then be offered again ("installs: kills=<n> partial=0").
//
// crash_harness [--kills N] [--seed S] [--dir FOLDER] [--verbose]
// prints "kills=<n> lost=<n> corrupt=<n>" and exits 0 only when nothing was lost or corrupt.
#include "model/OrvoPerson.h"
#include "questionsets/QuestionSetInstaller.h"
#include "questionsets/UpdateCheck.h"
#include "store/Database.h"
#include "store/Migrations.h"
#include "store/Passwords.h"
#include "support/Log.h"
#include "support/Paths.h"
#include "support/Text.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <poll.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quillbay;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

bool verbose = false;

// ---- Rows as SQL literals, the way quote() prints them ----

using Row = std::vector<std::string>;

std::string lit(const std::string& text) {
    return "'" + text::replaceAll(text, "'", "''") + "'";
}
std::string lit(std::int64_t v) {
    return std::to_string(v);
}
const std::string kNull = "NULL";

// Text bound to an INTEGER column: SQLite stores a text that reads as an integer as that
// integer (the column's affinity), anything else as text.
std::string integerColumn(const std::string& text) {
    const bool digits =
        !text.empty() && text.size() < 19 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        (text == "0" || text[0] != '0');
    return digits ? text : lit(text);
}

struct Table {
    const char* name;
    std::vector<const char*> columns;
};

// The columns each check compares: everything the screens write.
const std::vector<Table>& tables() {
    static const std::vector<Table> t = {
        {"surveys",
         {"surveyor", "subjectName", "subjectQDRID", "completed", "started", "question_setID"}},
        {"people",
         {"first_name", "last_name", "age", "gender", "relationship_length", "relationship_type",
          "surveyID", "ethnicity", "tattoos", "nicknames", "position"}},
        {"questions",
         {"prompt", "promptID", "personID", "surveyID", "answers", "position", "answered",
          "answerType"}},
        {"peopleResponseHeadings", {"peopleID", "headingID", "response"}},
    };
    return t;
}

std::string hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out = "x";
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string unhex(const std::string& s) {
    std::string out;
    for (std::size_t i = 1; i + 1 < s.size(); i += 2)
        out += static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16));
    return out;
}

// One row that a save writes: an update of a known row, or an insert (id empty). A value
// "$<k>" stands for the identifier that the k-th row of the same save gets.
struct RowWrite {
    std::string table;
    std::string id;
    Row values;
};

// ---- The child: saves as the screens do ----

class Reporter {
public:
    explicit Reporter(int fd) : fd_(fd) {}
    void send(const std::string& text) {
        const char* p = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            ssize_t n = write(fd_, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(4);
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    void begin(const std::vector<RowWrite>& writes) {
        std::string s = "B " + std::to_string(writes.size()) + "\n";
        for (const auto& w : writes) {
            s += "R " + w.table + " " + (w.id.empty() ? "-" : w.id);
            for (const auto& v : w.values)
                s += " " + hex(v);
            s += "\n";
        }
        send(s);
    }
    void done(const std::vector<std::string>& ids) {
        std::string s = "K";
        for (const auto& id : ids)
            s += " " + id;
        send(s + "\n");
    }
    [[noreturn]] void fail(const std::string& what) {
        send("F " + what + "\n");
        _exit(3);
    }

private:
    int fd_;
};

std::string text0(const OptionalText& t) {
    return t.value_or("");
}

Row surveyRow(const OrvoSurvey& s) {
    return {lit(text0(s.surveyor)),
            lit(text0(s.subjectName)),
            lit(text0(s.subjectQDRID)),
            lit(s.completed ? 1 : 0),
            lit(s.started ? 1 : 0),
            s.question_setID ? lit(text::intValue(s.question_setID)) : kNull};
}

Row personRow(const OrvoPerson& p) {
    return {lit(text0(p.first_name)),
            lit(text0(p.last_name)),
            lit(text0(p.age)),
            lit(text0(p.gender)),
            lit(text0(p.relationship_length)),
            lit(text0(p.relationship_type)),
            integerColumn(text0(p.surveyID)),
            lit(text0(p.ethnicity)),
            lit(text0(p.tattoos)),
            lit(text0(p.nicknames)),
            lit(p.position)};
}

Row questionRow(const OrvoQuestion& q) {
    return {lit(text0(q.prompt)),
            lit(text::intValue(q.promptID)),
            lit(text::intValue(q.personID)),
            lit(text::intValue(q.surveyID)),
            lit(text0(q.answers)),
            lit(q.position),
            lit(q.answered ? 1 : 0),
            lit(q.answerType)};
}

class Child {
public:
    Child(const fs::path& dir, std::uint64_t seed, int fd) : rng_(seed), out_(fd), dir_(dir) {}

    [[noreturn]] void run() {
        Database db(dir_);
        out_.send("S\n");
        for (;;)
            survey(db);
    }

private:
    std::mt19937_64 rng_;
    Reporter out_;
    fs::path dir_;

    std::string word() {
        static const char* syllables[] = {"ka", "lo", "mi", "ra", "to", "ne", "su", "vi",
                                          "ze", "O'", "an", "el", "y ", "qu", "ix"};
        std::string s;
        int n = 1 + static_cast<int>(rng_() % 5);
        for (int i = 0; i < n; ++i)
            s += syllables[rng_() % std::size(syllables)];
        return s;
    }

    void saveSurvey(Database& db, OrvoSurvey& s) {
        OrvoSurvey predicted = s;
        if (!predicted._id) {
            if (!predicted.subjectName)
                predicted.subjectName = std::string();
            if (!predicted.subjectQDRID)
                predicted.subjectQDRID = std::string();
        }
        out_.begin({{"surveys", s._id.value_or(""), surveyRow(predicted)}});
        if (!db.saveSurvey(s))
            out_.fail("saveSurvey");
        out_.done({*s._id});
    }

    void savePerson(Database& db, OrvoPerson& p) {
        std::vector<RowWrite> writes{{"people", p._id.value_or(""), personRow(p)}};
        auto& responses = p.customHeadingResponses();
        for (auto& [key, r] : responses)
            writes.push_back({"peopleResponseHeadings",
                              r->_id.value_or(""),
                              {p._id ? lit(text::intValue(p._id)) : "$0", lit(r->headingID),
                               lit(text0(r->response))}});
        out_.begin(writes);
        if (!db.savePerson(p))
            out_.fail("savePerson");
        std::vector<std::string> ids{*p._id};
        for (auto& [key, r] : responses)
            ids.push_back(*r->_id);
        out_.done(ids);
    }

    void saveQuestion(Database& db, OrvoQuestion& q) {
        OrvoQuestion predicted = q;
        out_.begin({{"questions", q._id.value_or(""), questionRow(predicted)}});
        if (!db.saveQuestion(q))
            out_.fail("saveQuestion");
        out_.done({*q._id});
    }

    static bool isCustom(const OrvoSurvey& s) {
        return s.surveyor && s.surveyor->starts_with("custom");
    }

    // One survey from wherever the stored state stands: the surveyor reopening it after a
    // crash goes on from the last save.
    void survey(Database& db) {
        OrvoSurveyPtr s;
        for (auto& x : db.getSurveys())
            if (!x->completed)
                s = x;
        if (!s) {
            s = std::make_shared<OrvoSurvey>();
            const bool custom = rng_() % 2 == 0;
            s->surveyor = (custom ? "custom " : "standard ") + word();
            if (custom)
                s->question_setID = "1";
            saveSurvey(db, *s);
        }
        if (isCustom(*s))
            s->question_setID = "1";
        if (!s->started) {
            s->subjectName = word();
            s->subjectQDRID = word();
            s->started = true;
            saveSurvey(db, *s);
        }

        // People: each field saved when its editing ends.
        const std::size_t target = 2 + static_cast<std::size_t>(text::intValue(s->_id) % 4);
        PersonList people = db.getPeopleForSurvey(*s);
        auto stored = db.getCustomResponsesForPeopleOfSurvey(*s);
        for (auto& p : people)
            p->setCustomHeadingResponses(std::move(stored[p->_id.value_or("")]));
        for (std::size_t i = 0; i < target; ++i) {
            if (i == people.size()) {
                auto p = OrvoPerson::initWithSurveyID(s->_id);
                p->position = static_cast<std::int32_t>(i);
                p->setCustomHeadingResponses({});
                people.push_back(p);
            }
            OrvoPerson& p = *people[i];
            if (isCustom(*s)) {
                if (p.first_name->empty() || !p._id) {
                    p.first_name = word();
                    savePerson(db, p);
                }
                for (std::int32_t heading : {1, 2}) {
                    auto& map = p.customHeadingResponses();
                    auto& r = map[std::to_string(heading)];
                    if (r)
                        continue;
                    r = std::make_shared<OrvoCustomHeadingResponse>();
                    r->headingID = heading;
                    r->response = word();
                    savePerson(db, p);
                }
            } else {
                for (OptionalText* field : {&p.first_name, &p.last_name, &p.age, &p.nicknames}) {
                    if (!field->value_or("").empty() && p._id)
                        continue;
                    *field = word();
                    savePerson(db, p);
                }
            }
        }

        // Questions: one per prompt and one per person, stored when entry ends.
        QuestionList questions = db.getQuestionsForSurvey(*s);
        auto has = [&](const std::string& personID, const std::string& prompt) {
            return std::any_of(questions.begin(), questions.end(), [&](const OrvoQuestionPtr& q) {
                return q->personID == personID && q->prompt == prompt;
            });
        };
        std::int32_t position = static_cast<std::int32_t>(questions.size());
        for (int k = 0; k < 2; ++k) {
            const std::string prompt = "Prompt " + std::to_string(k);
            if (has("0", prompt))
                continue;
            auto q = std::make_shared<OrvoQuestion>();
            q->prompt = prompt;
            q->promptID = std::to_string(k + 1);
            q->surveyID = s->_id;
            q->position = position++;
            saveQuestion(db, *q);
            questions.push_back(q);
        }
        for (auto& p : people) {
            const std::string prompt = OrvoQuestion::personQuestionText(*p);
            if (has(*p->_id, prompt))
                continue;
            auto q = OrvoQuestion::initPersonQuestion(*p);
            q->surveyID = s->_id;
            q->position = position++;
            saveQuestion(db, *q);
            questions.push_back(q);
        }

        // Answering: each question stored when the subject moves on.
        for (auto& q : questions) {
            if (q->answered)
                continue;
            q->answerType = static_cast<std::int32_t>(rng_() % 4);
            q->answers = std::string();
            if (q->answerType == AnswerTypePeople)
                for (auto& p : people)
                    if (rng_() % 2)
                        q->addAnswersObject(*p);
            q->answered = true;
            saveQuestion(db, *q);
        }

        // Finishing: every question, then the survey as completed.
        for (auto& q : questions)
            saveQuestion(db, *q);
        s->completed = true;
        saveSurvey(db, *s);
    }
};

// ---- The parent: reading the database back ----

struct Sqlite {
    sqlite3* db = nullptr;
    explicit Sqlite(const fs::path& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~Sqlite() { sqlite3_close(db); }
    // Every row as text columns; none when the statement fails.
    std::optional<std::vector<Row>> rows(const std::string& sql) const {
        if (!db)
            return std::nullopt;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return std::nullopt;
        std::vector<Row> out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Row r;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                r.push_back(t ? t : "NULL");
            }
            out.push_back(std::move(r));
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            return std::nullopt;
        return out;
    }
    std::string joined(const std::string& sql) const {
        auto r = rows(sql);
        if (!r)
            return "<error: " + std::string(db ? sqlite3_errmsg(db) : "no database") + ">";
        std::string s;
        for (auto& row : *r) {
            for (auto& v : row)
                s += v + "|";
            s += "\n";
        }
        return s;
    }
};

std::string integrity(const Sqlite& db) {
    return db.joined("PRAGMA integrity_check");
}
std::string schema(const Sqlite& db) {
    return db.joined("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
}

// The schema version that the shipped scripts record, as the settings table holds it.
std::string versionOf(const Sqlite& db) {
    return db.joined("SELECT setting_value FROM settings WHERE setting_key='version'");
}

using Key = std::pair<std::string, std::string>; // table, _id
using Model = std::map<Key, Row>;

std::optional<Model> readRows(const Sqlite& db) {
    Model m;
    for (const auto& t : tables()) {
        std::string sql = "SELECT _id";
        for (auto* c : t.columns)
            sql += std::string(", quote(") + c + ")";
        sql += std::string(" FROM ") + t.name;
        auto rows = db.rows(sql);
        if (!rows)
            return std::nullopt;
        for (auto& r : *rows)
            m[{t.name, r[0]}] = Row(r.begin() + 1, r.end());
    }
    return m;
}

struct Counts {
    int kills = 0;
    int lost = 0;
    int corrupt = 0;
    int reported = 0; // saves reported as done
    int inFlight = 0; // kills with a save begun and not reported
    int inFlightStored = 0;
    int errors = 0; // the harness itself went wrong (a save reported failure, ...)
};

struct Pending {
    std::vector<RowWrite> writes;
};

// Parses the child's lines into the model (done saves) and the save in flight.
class Protocol {
public:
    Model& model;
    std::optional<Pending> pending;
    int done = 0;
    bool failed = false;
    std::string failure;

    explicit Protocol(Model& m) : model(m) {}

    void feed(const std::string& data) {
        buffer_ += data;
        std::size_t at;
        while ((at = buffer_.find('\n')) != std::string::npos) {
            line(buffer_.substr(0, at));
            buffer_.erase(0, at + 1);
        }
    }

private:
    std::string buffer_;
    int expectRows_ = 0;
    Pending building_;

    void line(const std::string& l) {
        std::istringstream in(l);
        std::string tag;
        in >> tag;
        if (tag == "B") {
            in >> expectRows_;
            building_ = {};
            pending.reset();
        } else if (tag == "R") {
            RowWrite w;
            std::string id, v;
            in >> w.table >> id;
            w.id = id == "-" ? "" : id;
            while (in >> v)
                w.values.push_back(unhex(v));
            building_.writes.push_back(std::move(w));
            if (static_cast<int>(building_.writes.size()) == expectRows_)
                pending = building_;
        } else if (tag == "K") {
            std::vector<std::string> ids;
            std::string id;
            while (in >> id)
                ids.push_back(id);
            if (!pending || ids.size() != pending->writes.size()) {
                failed = true;
                failure = "a report without its save";
                return;
            }
            for (std::size_t i = 0; i < ids.size(); ++i) {
                Row values = pending->writes[i].values;
                for (auto& v : values)
                    if (v.size() > 1 && v[0] == '$')
                        v = ids[std::stoul(v.substr(1))];
                model[{pending->writes[i].table, ids[i]}] = values;
            }
            pending.reset();
            ++done;
        } else if (tag == "F") {
            failed = true;
            failure = l;
        }
    }
};

std::string show(const Row& r) {
    std::string s;
    for (auto& v : r)
        s += v + ",";
    return s;
}

// Compares the database with the model and the save in flight; adopts into the model whatever
// of the save in flight was stored. Adds what is lost or unexplained to the counts.
void check(const fs::path& file, Model& model, const std::optional<Pending>& pending,
           const std::string& referenceSchema, Counts& counts) {
    if (!fs::exists(file)) {
        if (!model.empty())
            counts.lost += static_cast<int>(model.size());
        return;
    }
    Sqlite db(file);
    const std::string ok = integrity(db);
    if (ok != "ok|\n") {
        ++counts.corrupt;
        std::printf("corrupt: integrity_check gives %s\n", ok.substr(0, 200).c_str());
        return;
    }
    const std::string s = schema(db);
    if (s.empty()) { // killed while the first migration ran: nothing committed yet
        if (!model.empty()) {
            ++counts.corrupt;
            std::printf("corrupt: the schema is gone\n");
        }
        return;
    }
    if (s + versionOf(db) != referenceSchema) {
        ++counts.corrupt;
        std::printf("corrupt: the schema is not whole:\n%s\n", s.c_str());
        return;
    }
    auto actual = readRows(db);
    if (!actual) {
        ++counts.corrupt;
        std::printf("corrupt: the rows cannot be read\n");
        return;
    }
    // The save in flight, each of its rows stored or not.
    std::vector<RowWrite> flight = pending ? pending->writes : std::vector<RowWrite>{};
    std::vector<std::string> flightIds(flight.size());
    bool anyStored = false;
    for (std::size_t i = 0; i < flight.size(); ++i) {
        auto& w = flight[i];
        for (auto& v : w.values)
            if (v.size() > 1 && v[0] == '$')
                v = flightIds[std::stoul(v.substr(1))];
        if (!w.id.empty()) {
            auto it = actual->find({w.table, w.id});
            if (it != actual->end() && it->second == w.values) {
                flightIds[i] = w.id;
                if (model[{w.table, w.id}] != w.values)
                    anyStored = true;
                model[{w.table, w.id}] = w.values;
            }
            continue;
        }
        for (auto& [key, row] : *actual)
            if (key.first == w.table && !model.count(key) && row == w.values) {
                flightIds[i] = key.second;
                model[key] = row;
                anyStored = true;
                break;
            }
    }
    if (pending) {
        ++counts.inFlight;
        if (anyStored)
            ++counts.inFlightStored;
    }
    // A loss is counted once: the model then follows the file, so that later checks count
    // only later losses.
    for (auto m = model.begin(); m != model.end();) {
        const auto& [key, row] = *m;
        auto it = actual->find(key);
        if (it == actual->end()) {
            ++counts.lost;
            std::printf("lost: %s %s (%s) is missing\n", key.first.c_str(), key.second.c_str(),
                        show(row).c_str());
            m = model.erase(m);
            continue;
        }
        if (it->second != row) {
            ++counts.lost;
            std::printf("lost: %s %s holds %s, reported %s\n", key.first.c_str(),
                        key.second.c_str(), show(it->second).c_str(), show(row).c_str());
            m->second = it->second;
        }
        ++m;
    }
    for (const auto& [key, row] : *actual)
        if (!model.count(key)) {
            ++counts.corrupt;
            std::printf("corrupt: %s %s (%s) was never saved\n", key.first.c_str(),
                        key.second.c_str(), show(row).c_str());
            model[key] = row;
        }
}

// ---- Processes ----

struct Spawned {
    pid_t pid = -1;
    int fd = -1;
};

template <typename F> Spawned spawn(F body) {
    int p[2];
    if (pipe(p) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        close(p[0]);
        body(p[1]);
        _exit(0);
    }
    close(p[1]);
    return {pid, p[0]};
}

// Reads what is available within the timeout; false at the end of the stream.
bool readSome(int fd, std::string& into, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, timeoutMs);
    if (r <= 0)
        return true;
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
        return true;
    if (n <= 0)
        return false;
    into.append(buf, static_cast<std::size_t>(n));
    return true;
}

// Kills the child and waits for it; true when the kill ended it (it had not exited already).
bool killAndReap(Spawned& child, std::string& rest) {
    kill(child.pid, SIGKILL);
    int status = 0;
    waitpid(child.pid, &status, 0);
    while (readSome(child.fd, rest, 1000)) {
    }
    close(child.fd);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

void spinFor(std::chrono::microseconds d) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) {
    }
}

// ---- Phase 1: saves ----

Counts savesPhase(int kills, std::mt19937_64& rng, const std::string& referenceSchema,
                  const fs::path& base) {
    Counts counts;
    Model model;
    fs::path dir;
    double opMicros = 2000; // running mean of the time between two reports
    int attempts = 0;
    while (counts.kills < kills && attempts < kills * 3) {
        ++attempts;
        // A fresh folder every ten kills, so that creation and its migrations are killed too.
        if (counts.kills % 10 == 0 || dir.empty()) {
            if (!dir.empty())
                fs::remove_all(dir);
            std::string pattern = (base / "quillbay-crash-XXXXXX").string();
            dir = mkdtemp(pattern.data());
            model.clear();
        }
        const std::uint64_t seed = rng();
        Spawned child = spawn([&](int fd) { Child(dir, seed, fd).run(); });
        Protocol protocol(model);
        // Kill after this many reports (below 0: while the store starts), then within about
        // two saves. The next child goes on from the stored state, as a surveyor reopening
        // the survey would, so a survey is carried to its end across several kills.
        const int after = static_cast<int>(rng() % 24) - 3;
        const auto delay = std::chrono::microseconds(
            static_cast<long long>(std::uniform_real_distribution<double>(0, 2.5 * opMicros)(rng)));
        std::string data;
        bool started = false;
        auto last = Clock::now();
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!protocol.failed && Clock::now() < deadline) {
            if (!started && after < 0)
                break;
            if (started && protocol.done >= after)
                break;
            data.clear();
            if (!readSome(child.fd, data, 100))
                break;
            if (data.find("S\n") != std::string::npos)
                started = true;
            const int before = protocol.done;
            protocol.feed(data);
            if (protocol.done > before) {
                auto now = Clock::now();
                double us = std::chrono::duration<double, std::micro>(now - last).count() /
                            (protocol.done - before);
                opMicros = 0.95 * opMicros + 0.05 * std::clamp(us, 50.0, 50000.0);
                last = now;
            }
        }
        spinFor(after < 0 ? delay * 4 : delay);
        std::string rest;
        const bool killed = killAndReap(child, rest);
        protocol.feed(rest);
        if (protocol.failed) {
            ++counts.errors;
            std::printf("error: %s\n", protocol.failure.c_str());
            break;
        }
        if (!killed) {
            ++counts.errors;
            std::printf("error: the child ended before the kill\n");
            break;
        }
        ++counts.kills;
        counts.reported += protocol.done;
        check(dir / "info.db", model, protocol.pending, referenceSchema, counts);
        if (verbose)
            std::printf("kill %d: after %d reports, %lld us; model %zu rows\n", counts.kills,
                        protocol.done, static_cast<long long>(delay.count()), model.size());
    }
    if (!dir.empty())
        fs::remove_all(dir);
    return counts;
}

// ---- Phase 2: migrations ----

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The state that a migration changes: the schema, and every row (tables a migration fills
// with random bulk data by their count).
std::string state(const fs::path& file) {
    Sqlite db(file);
    std::string s = schema(db);
    auto names = db.rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    if (!names)
        return "<error>";
    for (auto& n : *names) {
        const std::string& t = n[0];
        if (t.starts_with("bulk") || t.starts_with("extra_"))
            s += t + ": " + db.joined("SELECT count(*) FROM " + t);
        else
            s += t + ":\n" + db.joined("SELECT * FROM " + t + " ORDER BY rowid");
    }
    return s;
}

struct MigrationCounts {
    int kills = 0;
    int oldState = 0;
    int newState = 0;
    int between = 0;
    int corrupt = 0;
    int errors = 0;
};

MigrationCounts migrationsPhase(int kills, std::mt19937_64& rng, const fs::path& work) {
    MigrationCounts counts;
    // A populated database at the shipped schema.
    const fs::path seedDir = work / "seed";
    fs::create_directories(seedDir);
    {
        Database store(seedDir);
        for (int i = 0; i < 3; ++i) {
            OrvoSurvey s;
            s.surveyor = "Seed " + std::to_string(i);
            store.saveSurvey(s);
            auto p = OrvoPerson::initWithSurveyID(s._id);
            p->first_name = "Person " + std::to_string(i);
            store.savePerson(*p);
            auto q = OrvoQuestion::initPersonQuestion(*p);
            q->surveyID = s._id;
            store.saveQuestion(*q);
        }
    }
    const fs::path seed = seedDir / "info.db";
    const std::string oldState = state(seed);

    // Two folders of scripts: the shipped ones, then one large slow script, or many small.
    std::vector<fs::path> variants = {work / "large", work / "many"};
    for (auto& v : variants) {
        fs::create_directories(v);
        for (auto& e : fs::directory_iterator(migrationsDir()))
            fs::copy_file(e.path(), v / e.path().filename());
    }
    // Test scripts follow the shipped ones.
    double shipped = 0;
    for (const auto& script : migrations::listScripts(migrationsDir()))
        shipped = std::max(shipped, script.version);
    const int first = static_cast<int>(shipped) + 1;
    const std::string large = std::to_string(first);
    writeText(variants[0] / (large + ".sql"),
              "CREATE TABLE bulk (_id INTEGER PRIMARY KEY, payload TEXT);\n"
              "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 10000)\n"
              "INSERT INTO bulk (payload) SELECT hex(randomblob(40)) FROM n;\n"
              "CREATE INDEX bulk_payload ON bulk (payload);\n"
              "ALTER TABLE people ADD COLUMN note TEXT;\n"
              "UPDATE people SET note = 'migrated';\n"
              "INSERT OR REPLACE INTO settings (setting_key, setting_value) VALUES ('version', '" +
                  large + "');\n");
    for (int v = first; v <= first + 27; ++v) {
        const std::string n = std::to_string(v);
        writeText(
            variants[1] / (n + ".sql"),
            "CREATE TABLE extra_" + n +
                " (_id INTEGER PRIMARY KEY, payload TEXT);\n"
                "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 300)\n"
                "INSERT INTO extra_" +
                n +
                " (payload) SELECT hex(randomblob(40)) FROM n;\n"
                "ALTER TABLE surveys ADD COLUMN extra_" +
                n +
                " TEXT;\n"
                "UPDATE surveys SET extra_" +
                n + " = '" + n +
                "';\n"
                "INSERT OR REPLACE INTO settings (setting_key, setting_value) VALUES ('version', "
                "'" +
                n + "');\n");
    }

    // A child that migrates a copy of the seed, reporting when it starts and when it is done.
    auto migrate = [&](const fs::path& d, const fs::path& scripts) {
        fs::remove_all(d);
        fs::create_directories(d);
        fs::copy_file(seed, d / "info.db");
        return spawn([&](int fd) {
            (void)!write(fd, "M\n", 2);
            { Database store(d, Database::Options{scripts, {}}); }
            (void)!write(fd, "D\n", 2);
            pause(); // stays until killed, so a kill just after the commit finds it
        });
    };
    auto waitFor = [](Spawned& child, const char* line, std::string& data) {
        while (data.find(line) == std::string::npos && readSome(child.fd, data, 1000)) {
        }
    };

    // Each variant's new state and how long the migration takes, from one run to the end.
    std::vector<std::string> newStates;
    std::vector<double> micros;
    for (auto& v : variants) {
        const fs::path d = work / ("reference-" + v.filename().string());
        Spawned child = migrate(d, v);
        std::string data;
        waitFor(child, "M\n", data);
        auto t0 = Clock::now();
        waitFor(child, "D\n", data);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        std::string rest;
        killAndReap(child, rest);
        newStates.push_back(state(d / "info.db"));
        if (newStates.back() == oldState) {
            std::printf("error: the %s migration changed nothing\n", v.filename().string().c_str());
            ++counts.errors;
            return counts;
        }
    }

    int attempts = 0;
    while (counts.kills < kills && attempts < kills * 3) {
        ++attempts;
        const std::size_t variant = rng() % variants.size();
        const fs::path d = work / "run";
        const fs::path scripts = variants[variant];
        Spawned child = migrate(d, scripts);
        std::string data;
        waitFor(child, "M\n", data);
        // Mostly anywhere in the migration, sometimes about its commit.
        const double t = micros[variant];
        const double at = rng() % 4 == 0
                              ? std::uniform_real_distribution<double>(0.85 * t, 1.3 * t)(rng)
                              : std::uniform_real_distribution<double>(0, t)(rng);
        spinFor(std::chrono::microseconds(static_cast<long long>(at)));
        std::string rest;
        if (!killAndReap(child, rest)) {
            ++counts.errors;
            std::printf("error: the migrating child ended by itself\n");
            break;
        }
        ++counts.kills;
        Sqlite db(d / "info.db");
        const std::string ok = integrity(db);
        if (ok != "ok|\n") {
            ++counts.corrupt;
            std::printf("corrupt: integrity_check gives %s\n", ok.substr(0, 200).c_str());
            continue;
        }
        const std::string now = state(d / "info.db");
        if (now == oldState)
            ++counts.oldState;
        else if (now == newStates[variant])
            ++counts.newState;
        else {
            ++counts.between;
            std::printf("between: the %s migration left\n%s\n", scripts.filename().string().c_str(),
                        now.substr(0, 2000).c_str());
        }
    }
    return counts;
}

// ---- Phase 3: question-set installs ----

struct InstallCounts {
    int kills = 0;
    int none = 0;
    int whole = 0;
    int partial = 0;
    int corrupt = 0;
    int errors = 0;
};

// A child installs a named set of many prompts and is killed anywhere in it: afterwards the set
// is there with all its prompts, or not at all (and is then offered again).
InstallCounts installsPhase(int kills, std::mt19937_64& rng, const fs::path& work) {
    InstallCounts counts;
    constexpr int kPrompts = 20000;
    std::vector<std::string> lines = {"Crash Wave,1", "crash-pw"};
    for (int i = 0; i < kPrompts; ++i)
        lines.push_back("Who do you talk to about matter " + std::to_string(i) + "?");
    const fs::path seedDir = work / "install-seed";
    fs::create_directories(seedDir);
    { Database seedStore(seedDir); }

    auto install = [&](const fs::path& d) {
        fs::remove_all(d);
        fs::create_directories(d);
        fs::copy_file(seedDir / "info.db", d / "info.db");
        return spawn([&](int fd) {
            Database store(d);
            (void)!write(fd, "M\n", 2);
            const auto result = QuestionSetInstaller(store).install(lines);
            (void)!write(fd, result.installed() ? "D\n" : "F\n", 2);
            pause();
        });
    };
    auto waitFor = [](Spawned& child, const char* line, std::string& data) {
        while (data.find(line) == std::string::npos && readSome(child.fd, data, 1000)) {
        }
    };
    // How long one install takes, from one run to the end.
    double micros = 0;
    {
        Spawned child = install(work / "install-reference");
        std::string data;
        waitFor(child, "M\n", data);
        const auto t0 = Clock::now();
        waitFor(child, "D\n", data);
        micros = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        std::string rest;
        killAndReap(child, rest);
        if (data.find("D\n") == std::string::npos) {
            std::printf("error: the reference install failed\n");
            ++counts.errors;
            return counts;
        }
    }

    int attempts = 0;
    while (counts.kills < kills && attempts < kills * 3) {
        ++attempts;
        const fs::path d = work / "install-run";
        Spawned child = install(d);
        std::string data;
        waitFor(child, "M\n", data);
        const double at = rng() % 4 == 0 ? std::uniform_real_distribution<double>(0.85 * micros,
                                                                                  1.3 * micros)(rng)
                                         : std::uniform_real_distribution<double>(0, micros)(rng);
        spinFor(std::chrono::microseconds(static_cast<long long>(at)));
        std::string rest;
        if (!killAndReap(child, rest)) {
            ++counts.errors;
            std::printf("error: the installing child ended by itself\n");
            break;
        }
        ++counts.kills;
        {
            Sqlite db(d / "info.db");
            if (integrity(db) != "ok|\n") {
                ++counts.corrupt;
                continue;
            }
            const std::string sets =
                db.joined("SELECT count(*) FROM question_set WHERE surveyName='Crash Wave'");
            const std::string prompts = db.joined("SELECT count(*) FROM prompts");
            if (sets == "0|\n" && prompts == "0|\n") {
                ++counts.none;
            } else if (sets == "1|\n" && prompts == std::to_string(kPrompts) + "|\n") {
                ++counts.whole;
                continue;
            } else {
                ++counts.partial;
                std::printf("partial: %s sets, %s prompts\n", sets.c_str(), prompts.c_str());
                continue;
            }
        }
        // Nothing stored: the same file is offered again.
        Database store(d);
        if (UpdateCheck::check(lines, store).kind != UpdateOffer::Kind::Named) {
            ++counts.errors;
            std::printf("error: an interrupted install is not offered again\n");
        }
    }
    return counts;
}

int usage() {
    std::fprintf(stderr,
                 "usage: crash_harness [--kills N] [--seed S] [--dir FOLDER] [--verbose]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int kills = 200;
    std::uint64_t seed = std::random_device{}();
    // A killed process leaves its writes in the page cache, so the kills need no real disk;
    // memory-backed files keep each save quick, so the kills land all over the code.
    fs::path base = fs::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0
                        ? fs::path("/dev/shm")
                        : fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--kills" && i + 1 < argc)
            kills = std::atoi(argv[++i]);
        else if (a == "--dir" && i + 1 < argc)
            base = argv[++i];
        else if (a == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--verbose")
            verbose = true;
        else
            return usage();
    }
    if (kills < 1)
        return usage();
    log().set_level(spdlog::level::critical); // the children's store logs are noise here
    std::printf("seed=%llu dir=%s\n", static_cast<unsigned long long>(seed), base.c_str());
    std::mt19937_64 rng(seed);

    std::string pattern = (base / "quillbay-crash-work-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path work = pattern;
    std::string referenceSchema;
    {
        fs::create_directories(work / "reference");
        { Database reference(work / "reference"); }
        const Sqlite reference(work / "reference" / "info.db");
        referenceSchema = schema(reference) + versionOf(reference);
    }

    const int migrationKills = kills / 4;
    const int installKills = std::max(1, kills / 5);
    const auto t0 = Clock::now();
    Counts saves = savesPhase(kills - migrationKills - installKills, rng, referenceSchema, base);
    const auto t1 = Clock::now();
    MigrationCounts migrations = migrationsPhase(migrationKills, rng, work);
    const auto t2 = Clock::now();
    // The installs hash their password at the least cost, so the kills land in the writes.
    passwords::setHashCost(passwords::HashCost::Minimal);
    InstallCounts installs = installsPhase(installKills, rng, work);
    const auto t3 = Clock::now();
    fs::remove_all(work);

    auto seconds = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
    std::printf("saves: kills=%d lost=%d corrupt=%d reported=%d in_flight=%d in_flight_stored=%d "
                "seconds=%.1f\n",
                saves.kills, saves.lost, saves.corrupt, saves.reported, saves.inFlight,
                saves.inFlightStored, seconds(t0, t1));
    std::printf("migrations: kills=%d old=%d new=%d between=%d corrupt=%d seconds=%.1f\n",
                migrations.kills, migrations.oldState, migrations.newState, migrations.between,
                migrations.corrupt, seconds(t1, t2));
    std::printf("installs: kills=%d partial=%d none=%d whole=%d corrupt=%d seconds=%.1f\n",
                installs.kills, installs.partial, installs.none, installs.whole, installs.corrupt,
                seconds(t2, t3));
    const int total = saves.kills + migrations.kills + installs.kills;
    const int corrupt = saves.corrupt + migrations.corrupt + migrations.between + installs.corrupt +
                        installs.partial;
    std::printf("kills=%d lost=%d corrupt=%d\n", total, saves.lost, corrupt);
    const bool ok = saves.lost == 0 && corrupt == 0 && saves.errors == 0 &&
                    migrations.errors == 0 && installs.errors == 0 && total == kills;
    return ok ? 0 : 1;
}
