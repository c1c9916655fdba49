// Whole question-set files written in one transaction each.
#include "store/Database.h"

#include "store/Operation.h"
#include "store/Passwords.h"
#include "support/Log.h"
#include "support/Text.h"

namespace quillbay {
namespace {

// Stores a whole question set, or the prompts that belong to no set, in a single transaction, so a
// failure part way leaves the earlier rows as they were. The password is hashed before the
// transaction opens, and a hashing failure ends the call with nothing written. Inside it a
// "written" flag carries the first failure forward: later writes are skipped and endTransaction
// rolls back instead of committing. A row counter reports progress meanwhile, and its closing
// report follows the commit.
constexpr std::size_t kProgressEvery = 2000;

// Counts the written rows and reports them now and then.
class RowCounter {
public:
    // Reports once at zero, so a caller sees the total before any row is written. The callback is
    // kept by reference and must outlive the counter.
    RowCounter(std::size_t total, const Database::InstallProgress& progress)
        : total_(total), progress_(progress) {
        report();
    }
    void add() {
        // With 4500 rows the reports come at 0, 2000 and 4000, and finish adds 4500.
        if (++done_ % kProgressEvery == 0)
            report();
    }
    void finish() {
        // On an exact multiple, such as 4000, add has already reported the last row, so a second
        // report is left out.
        if (done_ % kProgressEvery != 0)
            report();
    }

private:
    void report() const {
        if (progress_)
            progress_(done_, total_);
    }
    std::size_t done_ = 0;
    std::size_t total_;
    const Database::InstallProgress& progress_;
};

// Ends the transaction: commits when everything was written, otherwise (or when the commit
// fails) rolls it back.
bool endTransaction(Connection& db, bool written) {
    if (written && db.commit())
        return true;
    db.rollback();
    return false;
}

// Stops at the first failure and leaves the transaction open; rolling back is the caller's part.
bool insertPrompts(Connection& db, const std::vector<OrvoPrompt>& prompts,
                   const std::optional<std::int32_t>& questionSetID, RowCounter& counter) {
    if (prompts.empty())
        return true;
    auto insert =
        db.prepareRepeated(questionSetID ? "INSERT INTO prompts(prompt,position,question_setID) "
                                           "VALUES (?,?,?)"
                                         : "INSERT INTO prompts(prompt,position) VALUES (?,?)");
    if (!insert)
        return false;
    BoundValues values;
    for (const auto& p : prompts) {
        if (!p.prompt || p.prompt->empty())
            return false; // the caller leaves out what the store refuses
        // assign drops the previous row's values, including its set ID, so the count keeps
        // matching the placeholders. The ID goes last, as in the column list.
        values.assign({p.prompt, p.position});
        if (questionSetID)
            values.emplace_back(*questionSetID);
        if (!insert->run(values))
            return false;
        counter.add();
    }
    return true;
}

} // namespace

std::optional<std::string> Database::installQuestionSet(
    const OrvoQuestionSet& questionSet, const std::vector<OrvoPrompt>& prompts,
    const std::vector<OrvoCustomHeading>& headings, const InstallProgress& progress) {
    OptionalText pw = questionSet.surveyPW;
    if (pw && !passwords::isHashed(*pw)) {
        // Normalised the same way as checkPassword does for a question set; otherwise the right
        // password would not match its hash.
        pw = passwords::hash(passwords::normaliseQuestionSet(*pw));
        if (pw->empty()) {
            log().error("The question set's password could not be hashed; nothing was stored");
            return std::nullopt;
        }
    }
    Operation op(*this);
    Connection& db = op.connection();
    if (!db.beginTransaction())
        return std::nullopt;
    // One row for the set itself: 40 prompts and 5 headings give a total of 46.
    RowCounter counter(1 + prompts.size() + headings.size(), progress);
    bool written =
        db.executeUpdate("INSERT INTO question_set (surveyName,version,surveyPW) VALUES (?,?,?)",
                         {questionSet.surveyName, questionSet.version, pw});
    // Read before the prompts go in, since each insert changes the last row ID.
    const std::int64_t id = written ? db.lastInsertRowId() : 0;
    counter.add();
    written = written && insertPrompts(db, prompts, static_cast<std::int32_t>(id), counter);
    if (written && !headings.empty()) {
        auto insert = db.prepareRepeated(
            "INSERT INTO custom_headings (question_setID,headingTitle,responsePrompt,responseType,"
            "position) VALUES (?,?,?,?,?)");
        written = insert != nullptr;
        for (std::size_t i = 0; written && i < headings.size(); ++i) {
            const auto& h = headings[i];
            written = insert->run({static_cast<std::int32_t>(id), h.headingTitle, h.responsePrompt,
                                   h.responseType, h.position});
            counter.add();
        }
    }
    if (!endTransaction(db, written))
        return std::nullopt;
    counter.finish();
    return std::to_string(id);
}

bool Database::installLegacyPromptList(const std::string& version, const std::string& password,
                                       const std::vector<OrvoPrompt>& prompts,
                                       const InstallProgress& progress) {
    std::string pw = text::trim(password);
    if (!passwords::isHashed(pw)) {
        pw = passwords::hash(pw);
        if (pw.empty()) {
            log().error("The password setting could not be hashed; nothing was stored");
            return false;
        }
    }
    Operation op(*this);
    Connection& db = op.connection();
    if (!db.beginTransaction())
        return false;
    RowCounter counter(prompts.size() + 2, progress);
    // The old list is deleted in the same transaction, so a failed insert brings it back. Prompts
    // that belong to a question set are not touched.
    bool written = db.executeUpdate("DELETE FROM prompts WHERE question_setID IS NULL") &&
                   insertPrompts(db, prompts, std::nullopt, counter);
    const char* setting =
        "INSERT OR REPLACE INTO settings (setting_key, setting_value) VALUES (?, ?)";
    written = written && db.executeUpdate(setting, {textValue(std::string("questions_version")),
                                                    textValue(text::trim(version))});
    written = written && db.executeUpdate(setting, {textValue(std::string("pw")), textValue(pw)});
    if (!endTransaction(db, written))
        return false;
    // The two settings rows are counted only once the commit has succeeded.
    counter.add();
    counter.add();
    counter.finish();
    return true;
}

} // namespace quillbay
