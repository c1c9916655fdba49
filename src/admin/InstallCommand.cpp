// install: stores a question-set file the way the login's "YES" to an update offer does.
#include "AdminCommand.h"

#include "questionsets/QuestionSetFile.h"
#include "questionsets/QuestionSetInstaller.h"

#include <system_error>

namespace quillbay::admin {
namespace {

int runInstall(const Invocation& inv) {
    const std::filesystem::path file = inv.arguments.at(0);
    auto lines = QuestionSetFile::readFile(file);
    if (!lines)
        return inv.fail("cannot install '" + printable(file.string()) +
                        "': " + QuestionSetFile::describe(lines.error));

    // Installing is how a new device gets its first question set, so the data folder and
    // info.db are made when missing (unlike list and export, which only read).
    const std::filesystem::path folder = dataDir(inv);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return inv.fail("cannot create the data folder '" + printable(folder.string()) + "'");
    std::unique_ptr<ExistingStore> opened;
    std::unique_ptr<Database> store;
    if (std::filesystem::exists(folder / "info.db")) {
        opened = openExistingStore(inv, folder, StoreUse::Write);
        if (!opened)
            return ExitFailure;
        store = std::move(opened->database);
    } else {
        store = std::make_unique<Database>(folder);
    }

    QuestionSetInstaller installer(*store);
    const auto result = installer.install(lines.lines);
    if (!result.installed())
        return inv.fail(result.status == QuestionSetInstallResult::Status::SaveFailed
                            ? "the question set could not be stored in info.db"
                            : "the file holds fewer than two lines");

    if (result.form == QuestionSetForm::Named)
        inv.out << "Installed question set '" << printable(result.setName) << "' version "
                << printable(result.versionText) << "\n";
    else
        inv.out << "Installed the legacy prompt list, version " << printable(result.versionText)
                << "\n";
    inv.out << "Prompts: " << result.promptsStored;
    if (result.promptsRefused)
        inv.out << " (" << result.promptsRefused << " refused)";
    inv.out << "\nHeadings: " << result.headingsStored;
    if (result.headingsRefused)
        inv.out << " (" << result.headingsRefused << " refused)";
    inv.out << "\n";
    if (result.linesSkipped)
        inv.out << "Lines skipped: " << result.linesSkipped << "\n";
    if (!result.newer)
        inv.out << "Note: version " << result.version << " is not newer than the installed version "
                << result.previousVersion << "; installed as asked.\n";
    return ExitOk;
}

} // namespace

const Command& installCommand() {
    static const Command command{
        "install",
        "install FILE [--data-dir DIR]",
        "Installs a question-set file into info.db, as accepting the login's update offer does, "
        "even when its version is not newer. The password is stored only as a hash and never "
        "printed.",
        {{"--data-dir", "DIR", "The folder of info.db (default: the application's own)."}},
        1,
        1,
        &runInstall};
    return command;
}

} // namespace quillbay::admin
