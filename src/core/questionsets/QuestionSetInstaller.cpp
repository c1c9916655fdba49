/*
 * Takes the lines of a question-set file through parsing, the refusal test and the version lookup,
 * then hands the store one complete set of records. The form of the file picks the path: a legacy
 * list becomes prompts only, a named set becomes a set record with prompts and headings. Both
 * paths collect everything in memory first and make a single store call, and the result object
 * gathers status and counts along the way.
 */
#include "questionsets/QuestionSetInstaller.h"

#include "questionsets/UpdateCheck.h"
#include "store/Database.h"
#include "support/Log.h"

namespace quillbay {

QuestionSetInstallResult QuestionSetInstaller::install(const std::vector<std::string>& lines,
                                                       const Database::InstallProgress& progress) {
    QuestionSetInstallResult result;
    const auto file = QuestionSetFile::parse(lines);
    if (!file)
        return result; // TooFewLines
    // Filled in before the refusal test, so that a refused file is still described to the caller.
    result.form = file->form();
    result.setName = file->setName();
    result.versionText = file->versionText();
    result.version = file->version();
    result.refusal = file->refusal();
    if (!result.refusal.empty()) {
        log().warn("{}", result.refusal);
        result.status = QuestionSetInstallResult::Status::Refused;
        return result;
    }
    // Has to be read before the store is changed, or the lookup could find the version being
    // installed. The comparison is only reported: an equal or older version is installed all the
    // same.
    result.previousVersion = UpdateCheck::installedVersion(*file, store_);
    result.newer = result.previousVersion < result.version;
    if (file->isNamed())
        installNamed(*file, result, progress);
    else
        installLegacy(*file, result, progress);
    return result;
}

void QuestionSetInstaller::installLegacy(const QuestionSetFile& file,
                                         QuestionSetInstallResult& result,
                                         const Database::InstallProgress& progress) {
    std::vector<OrvoPrompt> prompts;
    prompts.reserve(file.entries().size());
    for (const auto& entry : file.entries()) {
        // Leaving out an empty line does not close the gap. Body lines "A", "" and "B" give
        // prompts at positions 0 and 2 and one refused prompt; a final line feed also adds one to
        // that count.
        if (entry.prompt.empty()) {
            ++result.promptsRefused; // the store keeps no prompt of empty text
            continue;
        }
        OrvoPrompt prompt;
        prompt.prompt = entry.prompt; // untrimmed
        prompt.position = entry.position;
        prompts.push_back(std::move(prompt));
    }
    if (!store_.installLegacyPromptList(file.versionText(), file.password(), prompts, progress)) {
        log().error("Error saving question set");
        // The counts describe a stored list, so the tally made while collecting is dropped when
        // nothing was stored.
        result.promptsRefused = 0;
        result.status = QuestionSetInstallResult::Status::SaveFailed;
        return;
    }
    result.promptsStored = static_cast<int>(prompts.size());
    result.status = QuestionSetInstallResult::Status::Installed;
}

// Sorts the entries into prompts and headings. The two lists share one numbering, so their order
// in the file can be rebuilt: "Q1", "#T:P:text" and "Q2" give prompts at 0 and 2 and a heading at
// 1.
void QuestionSetInstaller::installNamed(const QuestionSetFile& file,
                                        QuestionSetInstallResult& result,
                                        const Database::InstallProgress& progress) {
    OrvoQuestionSet set;
    set.surveyName = file.setName();
    // The version goes to the store as text, just as it stands after the comma, not as the parsed
    // integer.
    set.version = file.versionText();
    set.surveyPW = file.password();

    std::vector<OrvoPrompt> prompts;
    std::vector<OrvoCustomHeading> headings;
    prompts.reserve(file.entries().size());
    for (const auto& entry : file.entries()) {
        switch (entry.kind) {
        case QuestionSetEntry::Kind::EmptyLine:
            ++result.linesSkipped;
            break;
        case QuestionSetEntry::Kind::IncompleteHeading:
            // The message names the line but does not quote it.
            log().warn("Custom heading on line {} skipped: it needs a title, a prompt and a type "
                       "separated by colons",
                       entry.lineNumber);
            ++result.linesSkipped;
            break;
        case QuestionSetEntry::Kind::Heading: {
            OrvoCustomHeading heading;
            heading.headingTitle = entry.headingTitle;
            heading.responsePrompt = entry.responsePrompt;
            heading.responseType = entry.responseType;
            heading.position = entry.position;
            headings.push_back(std::move(heading));
            break;
        }
        case QuestionSetEntry::Kind::Prompt: {
            // A line holding only "\r" is not an EmptyLine; it arrives here as a prompt trimmed to
            // nothing and counts as refused, not as skipped.
            if (entry.prompt.empty()) {
                ++result.promptsRefused; // a blank line trims to empty: no prompt
                break;
            }
            OrvoPrompt prompt;
            prompt.prompt = entry.prompt; // trimmed
            prompt.position = entry.position;
            prompts.push_back(std::move(prompt));
            break;
        }
        }
    }
    const auto id = store_.installQuestionSet(set, prompts, headings, progress);
    // An empty identifier counts as a failure just like a missing one, so an installed named set
    // always has a usable ID.
    if (!id || id->empty()) {
        log().error("Error saving question set");
        result.promptsRefused = 0;
        result.linesSkipped = 0;
        result.status = QuestionSetInstallResult::Status::SaveFailed;
        return;
    }
    result.questionSetID = id;
    result.promptsStored = static_cast<int>(prompts.size());
    result.headingsStored = static_cast<int>(headings.size());
    result.status = QuestionSetInstallResult::Status::Installed;
}

} // namespace quillbay
