#pragma once

#include "questionsets/QuestionSetFile.h"
#include "store/Database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillbay {

// What an installation stored. Never carries the password.
struct QuestionSetInstallResult {
    enum class Status {
        Installed,
        TooFewLines, // nothing stored
        Refused,     // the file must not be installed (see refusal): nothing stored
        SaveFailed,  // the store failed: "Error saving question set", nothing stored
    };
    Status status = Status::TooFewLines;
    QuestionSetForm form = QuestionSetForm::Legacy;
    std::string setName;                      // named form; empty for the legacy prompt list
    std::string versionText;                  // as stored (named) or as read from line 1 (legacy)
    std::int32_t version = 0;                 // the file's version as an integer
    std::int32_t previousVersion = 0;         // installed before this installation; 0 for none
    bool newer = false;                       // version > previousVersion
    std::optional<std::string> questionSetID; // named form, when installed
    int promptsStored = 0;
    int promptsRefused = 0; // prompts the store refused (empty text, or a failed insert)
    int headingsStored = 0;
    int headingsRefused = 0; // headings the store did not insert
    int linesSkipped = 0;    // empty lines and incomplete headings of the named form
    std::string refusal;     // Refused: why, in one line for the user

    bool installed() const { return status == Status::Installed; }
};

// Stores a question-set file the way answering "YES" to the update offer does, from the
// downloaded lines. The legacy form replaces the legacy prompt list and its two settings
// ("questions_version" and "pw"); the named form adds a new question set with its prompts and
// custom headings at their positions. A file is stored whole in one transaction or not at all,
// so an installation that fails or is interrupted leaves the earlier state (and the file is
// offered again). A file that must not be installed (QuestionSetFile::refusal) is refused.
// Runs on any thread, with a store object that no other thread uses meanwhile.
class QuestionSetInstaller {
public:
    explicit QuestionSetInstaller(Database& store) : store_(store) {}

    // progress(done, total) now and then, on the calling thread.
    QuestionSetInstallResult install(const std::vector<std::string>& lines,
                                     const Database::InstallProgress& progress = {});

private:
    void installLegacy(const QuestionSetFile& file, QuestionSetInstallResult& result,
                       const Database::InstallProgress& progress);
    void installNamed(const QuestionSetFile& file, QuestionSetInstallResult& result,
                      const Database::InstallProgress& progress);

    Database& store_;
};

} // namespace quillbay
