#include "questionsets/QuestionSetInstaller.h"

#include "questionsets/UpdateCheck.h"
#include "store/Database.h"
#include "support/Log.h"

namespace quillbay {

QuestionSetInstallResult QuestionSetInstaller::install(const std::vector<std::string>& lines) {
    QuestionSetInstallResult result;
    const auto file = QuestionSetFile::parse(lines);
    if (!file)
        return result; // TooFewLines
    result.form = file->form();
    result.setName = file->setName();
    result.versionText = file->versionText();
    result.version = file->version();
    result.previousVersion = UpdateCheck::installedVersion(*file, store_);
    result.newer = result.previousVersion < result.version;
    if (file->isNamed())
        installNamed(*file, result);
    else
        installLegacy(*file, result);
    return result;
}

void QuestionSetInstaller::installLegacy(const QuestionSetFile& file,
                                         QuestionSetInstallResult& result) {
    store_.clearPrompts();
    for (const auto& entry : file.entries()) {
        OrvoPrompt prompt;
        prompt.prompt = entry.prompt; // untrimmed; an empty line is refused by the store
        prompt.position = entry.position;
        if (store_.savePrompt(prompt))
            ++result.promptsStored;
        else
            ++result.promptsRefused;
    }
    store_.setSetting("questions_version", file.versionText());
    store_.setSetting("pw", file.password());
    result.status = QuestionSetInstallResult::Status::Installed;
}

void QuestionSetInstaller::installNamed(const QuestionSetFile& file,
                                        QuestionSetInstallResult& result) {
    OrvoQuestionSet set;
    set.surveyName = file.setName();
    set.version = file.versionText();
    set.surveyPW = file.password();
    const auto id = store_.saveQuestionSet(set);
    if (!id || id->empty()) {
        log().error("Error saving question set");
        result.status = QuestionSetInstallResult::Status::SaveFailed;
        return;
    }
    result.questionSetID = id;

    for (const auto& entry : file.entries()) {
        switch (entry.kind) {
        case QuestionSetEntry::Kind::EmptyLine:
            ++result.linesSkipped;
            break;
        case QuestionSetEntry::Kind::IncompleteHeading:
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
            heading.question_setID = id;
            const auto headingID = store_.saveCustomHeading(heading);
            if (headingID && !headingID->empty())
                ++result.headingsStored;
            else
                ++result.headingsRefused;
            break;
        }
        case QuestionSetEntry::Kind::Prompt: {
            OrvoPrompt prompt;
            prompt.prompt = entry.prompt; // trimmed; a blank line trims to empty and is refused
            prompt.position = entry.position;
            prompt.question_setID = id;
            if (store_.savePrompt(prompt))
                ++result.promptsStored;
            else
                ++result.promptsRefused;
            break;
        }
        }
    }
    result.status = QuestionSetInstallResult::Status::Installed;
}

} // namespace quillbay
