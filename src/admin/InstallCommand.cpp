// install: stores a question-set file the way the login's "YES" to an update offer does.
#include "AdminCommand.h"

#include "questionsets/QuestionSetFile.h"
#include "questionsets/QuestionSetInstaller.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>

namespace quillbay::admin {
namespace {

int runInstall(const Invocation& inv) {
    const std::filesystem::path file = inv.arguments.at(0);
    auto lines = QuestionSetFile::readFile(file);
    if (!lines)
        return inv.fail("cannot install '" + printable(file.string()) +
                        "': " + QuestionSetFile::describe(lines.error));

    // A file that must not be installed is refused before any file is made.
    if (const auto parsed = QuestionSetFile::parse(lines.lines)) {
        if (const std::string refusal = parsed->refusal(); !refusal.empty())
            return inv.fail("cannot install '" + printable(file.string()) + "': " + refusal +
                            " Nothing was stored.");
    }

    // Installing is how a new device gets its first question set, so the data folder and
    // info.db are made when missing (unlike list and export, which only read).
    const std::filesystem::path folder = dataDir(inv);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return inv.fail("cannot create the data folder '" + printable(folder.string()) +
                        "': " + ec.message());
    const std::filesystem::path dbFile = folder / "info.db";
    if (std::filesystem::is_directory(dbFile, ec))
        return inv.fail(printable(dbFile.string()) +
                        " is a folder, not a database file; nothing was stored");
    // SQLite writes its journal beside info.db: the folder must be writable, or every
    // operation of the store would fail on its own.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return inv.fail("cannot write in the data folder '" + printable(folder.string()) +
                        "': " + std::strerror(errno) + "; nothing was stored");
    std::unique_ptr<ExistingStore> opened;
    std::unique_ptr<Database> store;
    if (std::filesystem::exists(dbFile)) {
        opened = openExistingStore(inv, folder, StoreUse::Write);
        if (!opened)
            return ExitFailure;
        store = std::move(opened->database);
    } else {
        store = std::make_unique<Database>(folder);
    }

    QuestionSetInstaller installer(*store);
    const auto result = installer.install(lines.lines);
    // The file is stored whole or not at all: any failure means nothing of it was stored.
    switch (result.status) {
    case QuestionSetInstallResult::Status::Installed:
        break;
    case QuestionSetInstallResult::Status::Refused:
        return inv.fail(result.refusal + " Nothing was stored.");
    case QuestionSetInstallResult::Status::SaveFailed:
        return inv.fail("the question set could not be stored in " + store->path().string() +
                        "; nothing of it was stored");
    case QuestionSetInstallResult::Status::TooFewLines:
        return inv.fail("the file holds fewer than two lines");
    }

    if (result.form == QuestionSetForm::Named)
        inv.out << "Installed question set '" << printable(result.setName) << "' version "
                << printable(result.versionText) << "\n";
    else
        inv.out << "Installed the legacy prompt list, version " << printable(result.versionText)
                << "\n";
    inv.out << "Prompts: " << result.promptsStored << "\nHeadings: " << result.headingsStored
            << "\n";
    const int skipped = result.linesSkipped + result.promptsRefused;
    if (skipped)
        inv.out << "Lines skipped (empty, blank or incomplete headings): " << skipped << "\n";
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
