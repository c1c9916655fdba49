/*
 * Gives the benchmarks their shared tools: a scratch folder, a steady clock, nearest-rank
 * quantiles, a RATIO line on stdout, and two direct sqlite3 paths to measure the store against. A
 * benchmark times both paths in seconds, collects the samples in vectors and divides their
 * quantiles. bareUpdatePerson opens and closes a connection on each call, while BareExport holds
 * one connection with prepared statements for its whole life, so one object can serve many
 * surveys. Its completedSurveys() yields the values that csv() takes, and beginRead() and
 * endRead() can bracket both.
 */
#pragma once

#include "model/OrvoPerson.h"
#include "model/OrvoQuestion.h"
#include "support/Text.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillbay::bench {

// A fresh folder on the disk the store uses (not a RAM disk), removed at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillbay-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and pattern holds the
        // real folder name afterwards.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // The error_code overload keeps the destructor from throwing if the folder can't be removed.
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would make two destructors remove the same folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The q-quantile (0..1) of the samples, nearest rank.
inline double quantile(std::vector<double> samples, double q) {
    // Without this, size() - 1 would wrap around on an empty vector.
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // Adding 0.5 before the cut rounds to the nearest index. Seven samples at q = 0.5 give 3.5, so
    // index 3, the fourth smallest; 1000 samples at q = 0.99 give 989.51, so index 989.
    auto rank = static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(rank, samples.size() - 1)];
}

inline void printRatio(const char* name, double value) {
    std::printf("RATIO %s=%.3f\n", name, value);
    // Flushed at once, so the line is not held back in the buffer when stdout is a pipe.
    std::fflush(stdout);
}

// The floor of a person save: open, the store's own UPDATE statement, close, with the sqlite3
// C API and the store's busy wait.
inline bool bareUpdatePerson(const std::string& path, const OrvoPerson& p) {
    // The placeholders are numbered by position: ten text columns, then position, then _id. The
    // binding order below must follow any change here.
    static constexpr const char* kUpdate =
        "UPDATE people SET first_name=?, last_name=?,age=?,gender=?,relationship_length=?,"
        "relationship_type=?,surveyID=?,ethnicity=?,tattoos=?,nicknames=?,position=? WHERE _id=?";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        return false;
    // Waits up to five seconds for another connection's lock instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, kUpdate, -1, &st, nullptr) == SQLITE_OK;
    if (ok) {
        // SQLite counts parameters from 1: the texts take 1 to 10, position 11 and _id 12. The ten
        // fields and _id are dereferenced unchecked, so each must hold a value, and _id must be a
        // number.
        int i = 1;
        for (const auto* f :
             {&p.first_name, &p.last_name, &p.age, &p.gender, &p.relationship_length,
              &p.relationship_type, &p.surveyID, &p.ethnicity, &p.tattoos, &p.nicknames})
            sqlite3_bind_text(st, i++, (*f)->c_str(), static_cast<int>((*f)->size()),
                              SQLITE_TRANSIENT);
        sqlite3_bind_int(st, i++, p.position);
        sqlite3_bind_int(st, i++, std::stoi(*p._id));
        // SQLITE_DONE also comes back when the WHERE matches no row, so true means the statement
        // ran, not that a row changed.
        ok = sqlite3_step(st) == SQLITE_DONE;
    }
    // Finalizing null does nothing, so this also serves a failed prepare. It must come before the
    // close, which refuses while a statement is still alive.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

// A bare export, the floor of every export benchmark: one sqlite3 connection with the store's
// busy wait, each statement prepared once, and the survey CSV built from the rows it reads: the
// same bytes as the system's export, none of its layers.
class BareExport {
public:
    explicit BareExport(const std::string& path) {
        // Without the CREATE flag a missing file is an error, not a new empty database.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        sqlite3_busy_timeout(db_, 5000);
        questions_ = prepare("select prompt,answers,position,answerType from questions WHERE "
                             "surveyID = ? ORDER BY _id");
        people_ = prepare("select _id,first_name,last_name,nicknames,age,gender from people "
                          "WHERE surveyID = ? ORDER BY _id");
        headings_ = prepare("select _id,headingTitle from custom_headings where question_setID=? "
                            "ORDER BY _id");
        // The subquery fetches the responses of all the survey's people in one pass, so csv()
        // needs no query per person.
        responses_ = prepare("select peopleID,headingID,response from peopleResponseHeadings "
                             "where peopleID IN (select _id from people WHERE surveyID = ?) "
                             "ORDER BY _id");
        completed_ = prepare("select _id,subjectQDRID,question_setID from surveys WHERE "
                             "completed ORDER BY created_at DESC, _id");
    }
    ~BareExport() {
        for (sqlite3_stmt* st : {questions_, people_, headings_, responses_, completed_})
            sqlite3_finalize(st);
        sqlite3_close(db_);
    }
    BareExport(const BareExport&) = delete;
    BareExport& operator=(const BareExport&) = delete;

    // Everything read from here to endRead() in one read transaction: one shared lock for all
    // the statements instead of one each.
    void beginRead() { exec("BEGIN DEFERRED TRANSACTION"); }
    // Needs a beginRead() before it: COMMIT outside a transaction is an error, and exec() throws.
    void endRead() { exec("COMMIT TRANSACTION"); }

    struct Listed {
        int id = 0;
        std::string qdrid;
        int setID = 0;
    };
    // The completed surveys, newest first.
    std::vector<Listed> completedSurveys() {
        std::vector<Listed> out;
        while (sqlite3_step(completed_) == SQLITE_ROW)
            out.push_back({sqlite3_column_int(completed_, 0), textAt(completed_, 1),
                           sqlite3_column_int(completed_, 2)});
        // The reset ends the statement's read and lets the next call start from the first row.
        sqlite3_reset(completed_);
        return out;
    }

    // Reads everything into memory first, then writes a heading line, three summary rows and one
    // row per person.
    std::string csv(int surveyID, const std::string& qdrid, int setID) {
        struct Q {
            std::string prompt, answers;
            int position, type;
        };
        struct P {
            std::string id, fields[5];
        };
        std::vector<Q> questions;
        std::vector<P> people;
        std::vector<std::pair<std::string, std::string>> headings; // id, title
        // Person id, then heading id, to the response text. Rows come in _id order, so the latest
        // of two responses to the same heading wins.
        std::unordered_map<std::string, std::map<int, std::string>> responses;
        query(questions_, surveyID, [&](sqlite3_stmt* st) {
            questions.push_back({textAt(st, 0), textAt(st, 1), sqlite3_column_int(st, 2),
                                 sqlite3_column_int(st, 3)});
        });
        query(people_, surveyID, [&](sqlite3_stmt* st) {
            people.push_back(
                {textAt(st, 0),
                 {textAt(st, 1), textAt(st, 2), textAt(st, 3), textAt(st, 4), textAt(st, 5)}});
        });
        query(headings_, setID,
              [&](sqlite3_stmt* st) { headings.emplace_back(textAt(st, 0), textAt(st, 1)); });
        if (!headings.empty())
            query(responses_, surveyID, [&](sqlite3_stmt* st) {
                responses[textAt(st, 0)][sqlite3_column_int(st, 1)] = textAt(st, 2);
            });

        // The rows arrive in _id order, and the stable sort keeps that order among questions with
        // equal positions.
        std::stable_sort(questions.begin(), questions.end(),
                         [](const Q& a, const Q& b) { return a.position < b.position; });
        const std::size_t NP = people.size(), NQ = questions.size();
        std::unordered_map<std::string, std::size_t> index;
        for (std::size_t i = 0; i < NP; ++i)
            index.emplace(people[i].id, i);
        // A flat table with one row per person and one column per question: with 60 questions,
        // person 2 and question 5 meet at 2 * 60 + 5 = 125. Ids in answers that match no person of
        // the survey are skipped, and a repeated id just sets the same cell again.
        std::vector<char> chosen(NP * NQ, 0);
        for (std::size_t q = 0; q < NQ; ++q)
            for (const auto& piece : text::split(questions[q].answers, ','))
                if (auto it = index.find(piece); it != index.end())
                    chosen[it->second * NQ + q] = 1;
        // The cells are not quoted, so a comma or line break inside one would shift the columns.
        // "Nick, the 3" becomes "Nick the 3," with its closing separator.
        auto clean = [](std::string& out, const std::string& s) {
            for (char c : s)
                if (c != ',')
                    out.push_back(c == '\r' || c == '\n' ? ' ' : c);
            out.push_back(',');
        };
        std::string out = qdrid + "\n,First,Last,Nicknames,Age,Gender,";
        for (const auto& h : headings)
            clean(out, text::trim(text::removeAll(h.second, ',')));
        for (const auto& q : questions)
            clean(out, text::trim(text::removeAll(q.prompt, ',')));
        out += "\n";
        // Each question gets a 1 in the row that matches its answer type; one answered by choosing
        // people gets 0 in all three.
        for (int type : {AnswerTypeAll, AnswerTypeNone, AnswerTypeNotAvailable}) {
            out += type == AnswerTypeAll ? "All" : type == AnswerTypeNone ? "None" : "NA";
            // Six commas close the label cell and leave the five person fields empty, so the flags
            // line up under the prompts once the headings are skipped too.
            out += ",,,,,,";
            out.append(headings.size(), ',');
            for (const auto& q : questions)
                out += q.type == type ? "1," : "0,";
            out += "\n";
        }
        for (std::size_t i = 0; i < NP; ++i) {
            out += std::to_string(i + 1) + ",";
            for (const auto& f : people[i].fields)
                clean(out, f);
            // operator[] adds an empty entry for a person or heading without a response, so the
            // cell is still written, empty, and the columns hold.
            auto& mine = responses[people[i].id];
            for (const auto& h : headings)
                clean(out, mine[std::stoi(h.first)]);
            for (std::size_t q = 0; q < NQ; ++q) {
                const int type = questions[q].type;
                // An answer for the whole question decides the cell for everyone; only otherwise
                // does the chosen table count.
                out += type == AnswerTypeAll            ? "1,"
                       : type == AnswerTypeNone         ? "0,"
                       : type == AnswerTypeNotAvailable ? "-99,"
                       : chosen[i * NQ + q]             ? "1,"
                                                        : "0,";
            }
            out += "\n";
        }
        return out;
    }

private:
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        return st;
    }
    // Binds the value to parameter 1 and calls row on each result. Column text is valid only until
    // the next step, so row must copy what it keeps. The reset makes the statement ready for
    // another value.
    template <typename Row> static void query(sqlite3_stmt* st, int value, Row&& row) {
        sqlite3_bind_int(st, 1, value);
        while (sqlite3_step(st) == SQLITE_ROW)
            row(st);
        sqlite3_reset(st);
    }
    static std::string textAt(sqlite3_stmt* st, int i) {
        // A NULL column gives a null pointer, turned into an empty string here. The text is
        // fetched before its byte count, so the count belongs to the UTF-8 form.
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st, i)))
                 : std::string();
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* questions_ = nullptr;
    sqlite3_stmt* people_ = nullptr;
    sqlite3_stmt* headings_ = nullptr;
    sqlite3_stmt* responses_ = nullptr;
    sqlite3_stmt* completed_ = nullptr;
};

} // namespace quillbay::bench
