#pragma once

#include "model/OrvoQuestionSet.h"
#include "model/OrvoSurvey.h"
#include "store/Database.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// quillbay-admin: commands for the people who look after the devices and their data. Each
// command lives in a source file of its own and is listed in main.cpp's command table.
namespace quillbay::admin {

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;  // the command could not do its work
constexpr int ExitUsage = 2;    // the command line was wrong
constexpr int ExitSalvaged = 3; // done, from what could be read of a damaged info.db: partial

struct OptionInfo {
    const char* name;      // "--out"
    const char* valueName; // "DIR"; nullptr for a flag
    const char* help;
    bool repeatable = false; // may be given more than once (every value is kept)
};

// What the command line gave one command: its options (a flag maps to empty text) and its
// other arguments, in order.
struct Invocation {
    std::map<std::string, std::string> options; // the first value of each option given
    std::map<std::string, std::vector<std::string>> allValues; // every value, in order
    std::vector<std::string> arguments;
    std::ostream& out;
    std::ostream& err;

    bool has(const std::string& option) const { return options.count(option) != 0; }
    std::optional<std::string> value(const std::string& option) const;
    // Every value of a repeatable option, in the order given; empty when not given.
    std::vector<std::string> values(const std::string& option) const;
    // Prints "quillbay-admin: <message>" on err and gives the exit code.
    int fail(const std::string& message, int code = ExitFailure) const;
};

struct Command {
    const char* name;
    const char* synopsis; // the line after "usage: quillbay-admin "
    const char* summary;
    std::vector<OptionInfo> options;
    std::size_t minArguments = 0;
    std::size_t maxArguments = 0;
    int (*run)(const Invocation&) = nullptr;
};

// The commands, one source file each.
const Command& listCommand();    // ListCommand.cpp
const Command& exportCommand();  // ExportCommand.cpp
const Command& installCommand(); // InstallCommand.cpp
// export --network, run by the export command.
int runNetworkExport(const Invocation& invocation); // NetworkExportCommand.cpp

// Parses the command line against the table and runs the command; gives the exit code.
// Options may stand before or after the command and its arguments; "--" ends the options.
int runCommandLine(const std::vector<std::string>& args,
                   const std::vector<const Command*>& commands, std::ostream& out,
                   std::ostream& err);

// The interview application's own data folder (Qt's AppDataLocation for the organisation and
// application "Quillbay" on Linux): $XDG_DATA_HOME, or $HOME/.local/share, + /Quillbay/Quillbay.
std::filesystem::path defaultDataDir();

// The folder of info.db: --data-dir, or the application's own.
std::filesystem::path dataDir(const Invocation& invocation);

// What a command does with an existing info.db.
enum class StoreUse { Read, Write };

// A store on an existing info.db: the file itself or, when it is damaged, a copy of what could
// be salvaged of it in a temporary folder (removed with this object), so that reading a damaged
// file never writes to it.
struct ExistingStore {
    std::unique_ptr<Database> database;
    std::filesystem::path folder;        // the folder of the info.db read
    std::filesystem::path salvageFolder; // the temporary folder; empty when the file is read
    bool salvaged() const { return !salvageFolder.empty(); }

    ExistingStore() = default;
    ExistingStore(const ExistingStore&) = delete;
    ExistingStore& operator=(const ExistingStore&) = delete;
    ~ExistingStore();
};

// The store on an existing info.db of the folder; none (with the error printed) when the file
// is missing, is not a database or cannot be read now (locked, an I/O error). A damaged file is
// read through a salvaged copy (said on err), or refused for writing. Never creates or changes
// a file beyond what a healthy store's opening does.
std::unique_ptr<ExistingStore> openExistingStore(const Invocation& invocation,
                                                 const std::filesystem::path& folder,
                                                 StoreUse use = StoreUse::Read);

// Every stored survey in ascending identifier order, each carrying its question set's
// identifier (which getSurveys leaves absent), and the installed sets by identifier.
struct StoredSurveys {
    SurveyList surveys;
    std::map<std::string, OrvoQuestionSetPtr> questionSets;

    static StoredSurveys read(Database& store);
    OrvoSurveyPtr find(const std::string& id) const;
    // The question set a survey was made with; none for the legacy prompt list.
    OrvoQuestionSetPtr questionSetOf(const OrvoSurvey& survey) const;
};

// Text from the store made safe for one line of a terminal: control characters become spaces.
std::string printable(const std::string& text);

} // namespace quillbay::admin
