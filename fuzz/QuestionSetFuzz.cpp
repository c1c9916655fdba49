// Fuzzes a question-set file from the downloaded bytes to the store: the ASCII check and the
// split, the update decision and its alert, the installation into a fresh database, and a
// read-back of what was stored. Besides the sanitizers' findings, it stops on any broken
// invariant of the installation.
#include "FuzzStore.h"
#include "questionsets/QuestionSetInstaller.h"
#include "questionsets/UpdateCheck.h"
#include "store/Database.h"
#include "store/Passwords.h"
#include "support/Log.h"
#include "support/Text.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace quillbay;
using fuzz::require;

namespace {

// The store under test, in memory (FuzzStore.h), emptied before each input.
struct Scratch {
    std::filesystem::path dir = "/quillbay-fuzz-" + std::to_string(getpid());
    Connection keeper{dir / "info.db", fuzz::memoryDatabase()};
    std::unique_ptr<Database> store;

    Scratch() {
        fuzz::configureSqlite();
        require(keeper.open(), "memory database");
        Database::Options options;
        options.connection = fuzz::memoryDatabase();
        store = std::make_unique<Database>(dir, options);
        require(keeper.tableExists("question_set"), "migrated store");
    }

    // Empties what the last installation wrote, so every input starts from the same state
    // (row identifiers start again at 1 in an empty table).
    Database& reset() {
        if (dirty)
            require(keeper.executeBatch("DELETE FROM question_set; DELETE FROM prompts;"
                                        "DELETE FROM custom_headings;"
                                        "DELETE FROM settings WHERE setting_key <> 'version';"),
                    "reset store");
        dirty = true;
        return *store;
    }
    bool dirty = false;
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

void checkNamed(Database& store, const QuestionSetFile& file, const QuestionSetInstallResult& r) {
    if (r.status == QuestionSetInstallResult::Status::SaveFailed)
        return;
    if (r.status == QuestionSetInstallResult::Status::Refused) {
        require(!file.refusal().empty() && store.getQuestionSets().empty(), "refused: nothing");
        return;
    }
    require(r.questionSetID && !r.questionSetID->empty(), "named set identifier");
    const int entries = static_cast<int>(file.entries().size());
    require(r.promptsStored + r.promptsRefused + r.headingsStored + r.headingsRefused +
                    r.linesSkipped ==
                entries,
            "every body line accounted for");

    OrvoQuestionSet set;
    set._id = r.questionSetID;
    const auto prompts = store.getPromptsForQuestionSet(set);
    require(static_cast<int>(prompts.size()) == r.promptsStored, "stored prompts");
    for (const auto& p : prompts) {
        require(p->prompt && !p->prompt->empty() && *p->prompt == text::trim(*p->prompt),
                "prompt trimmed");
        require(p->position >= 0 && p->position < entries, "prompt position");
    }
    OrvoSurvey survey;
    survey.question_setID = r.questionSetID;
    const auto headings = store.getCustomPromptsForSurvey(survey);
    require(static_cast<int>(headings.size()) == r.headingsStored, "stored headings");
    for (const auto& h : headings) {
        require(h->responseType >= ResponseTypeText && h->responseType <= ResponseTypeOther,
                "response type");
        require(h->position >= 0 && h->position < entries, "heading position");
    }

    // The password of the file logs in, typed without its line ends; a value that already looks
    // like a stored hash is kept as it is, so it is not a password one can type.
    const std::string typed = passwords::normaliseQuestionSet(file.password());
    if (!passwords::isHashed(file.password()))
        require(store.checkPassword(typed, file.setName()), "set password accepted");
}

void checkLegacy(Database& store, const QuestionSetFile& file, const QuestionSetInstallResult& r) {
    if (r.status == QuestionSetInstallResult::Status::Refused) {
        require(!file.refusal().empty() && !store.getSetting("pw"), "refused: nothing");
        return;
    }
    require(r.status == QuestionSetInstallResult::Status::Installed, "legacy installed");
    require(r.promptsStored + r.promptsRefused == static_cast<int>(file.entries().size()),
            "every legacy line accounted for");
    require(static_cast<int>(store.getPrompts().size()) == r.promptsStored,
            "stored legacy prompts");
    const std::string typed = text::trim(file.password());
    if (!passwords::isHashed(typed))
        require(store.checkPassword(typed), "legacy password accepted");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log().set_level(spdlog::level::off);
    passwords::setHashCost(passwords::HashCost::Minimal);
    scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto lines = QuestionSetFile::linesOfText(bytes);
    if (lines.error == QuestionSetFileError::NotAscii)
        return 0; // not downloaded

    Database& store = scratch().reset();

    const UpdateOffer offer = UpdateCheck::check(lines.lines, store);
    require(UpdateCheck::alertMessage(offer).empty() == !offer, "alert for every offer");

    const auto result = QuestionSetInstaller(store).install(lines.lines);
    const auto file = QuestionSetFile::parse(lines.lines);
    if (!file) {
        require(result.status == QuestionSetInstallResult::Status::TooFewLines,
                "short file refused");
        require(store.getQuestionSets().empty() && store.getPrompts().empty(), "nothing stored");
        scratch().dirty = false;
        return 0;
    }
    if (result.status == QuestionSetInstallResult::Status::Refused)
        require(offer.kind == UpdateOffer::Kind::Refused || offer.kind == UpdateOffer::Kind::None,
                "a refused file is never offered");
    else
        require(result.newer == (offer.kind != UpdateOffer::Kind::None), "newer as offered");
    if (file->isNamed())
        checkNamed(store, *file, result);
    else
        checkLegacy(store, *file, result);
    return 0;
}
