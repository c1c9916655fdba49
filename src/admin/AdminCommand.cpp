/*
 * Turns a command line into one run of a command and opens the store that the command works on.
 * runCommandLine gathers options and arguments into an Invocation and passes it to the chosen
 * command's run function. From there a command can get its folder from dataDir, open it through
 * openExistingStore and load the surveys with StoredSurveys. Error messages go to the Invocation's
 * err stream, while exit codes travel back as return values. An ExistingStore owns both its
 * database and any temporary copy, so it has to outlive every use of them.
 */
#include "AdminCommand.h"

#include "controller/DataController.h"

#include "store/DatabaseHealth.h"
#include "support/Version.h"

#include <cstdlib>
#include <fstream>
#include <stdlib.h>

namespace quillbay::admin {
namespace {

constexpr const char* kProgram = "quillbay-admin";

const OptionInfo* findOption(const std::vector<OptionInfo>& options, const std::string& name) {
    for (const auto& o : options)
        if (name == o.name)
            return &o;
    return nullptr;
}

void printUsage(std::ostream& os, const std::vector<const Command*>& commands) {
    os << "usage: " << kProgram << " <command> [options]\n\nCommands:\n";
    for (const auto* c : commands)
        os << "  " << c->synopsis << "\n      " << c->summary << "\n";
    os << "\nRun \"" << kProgram << " <command> --help\" for the options of a command, \""
       << kProgram << " --version\" for its version.\n";
}

void printCommandHelp(std::ostream& os, const Command& c) {
    os << "usage: " << kProgram << " " << c.synopsis << "\n\n" << c.summary << "\n\nOptions:\n";
    for (const auto& o : c.options) {
        std::string left = o.name;
        if (o.valueName)
            left += std::string(" ") + o.valueName;
        // Pads the left part to 22 characters: "--out DIR" has 9 and gets 13 spaces. A part of 22
        // or more gets one space. The fixed --help line below has to be kept in the same column by
        // hand.
        os << "  " << left << std::string(left.size() < 22 ? 22 - left.size() : 1, ' ') << o.help
           << "\n";
    }
    os << "  --help                Shows this help.\n";
}

} // namespace

// A flag that was given yields empty text, not an absent value, so callers test the optional and
// not the text.
std::optional<std::string> Invocation::value(const std::string& option) const {
    auto it = options.find(option);
    if (it == options.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::string> Invocation::values(const std::string& option) const {
    auto it = allValues.find(option);
    return it == allValues.end() ? std::vector<std::string>{} : it->second;
}

int Invocation::fail(const std::string& message, int code) const {
    err << kProgram << ": " << message << "\n";
    return code;
}

int runCommandLine(const std::vector<std::string>& args,
                   const std::vector<const Command*>& commands, std::ostream& out,
                   std::ostream& err) {
    Invocation inv{{}, {}, {}, out, err};
    // Options are known before the command is: an option has one meaning in every command.
    std::vector<OptionInfo> known;
    // The scan must know whether an option takes a value before it has met the command: in
    // "--data-dir X NAME", X must not be taken for the command. If commands share an option name,
    // the first one's entry decides here.
    for (const auto* c : commands)
        for (const auto& o : c->options)
            if (!findOption(known, o.name))
                known.push_back(o);

    std::optional<std::string> commandName;
    std::vector<std::string> given; // option names in the order given
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is an argument, and so is everything after "--", even with a leading dash.
        const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (!isOption) {
            if (!commandName)
                commandName = arg;
            else
                inv.arguments.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const auto eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        if (name == "--help" || name == "-h") {
            help = true;
            continue;
        }
        if (name == "--version") {
            version = true;
            continue;
        }
        const OptionInfo* option = findOption(known, name);
        if (!option)
            return inv.fail("unknown option " + name + " (see --help)", ExitUsage);
        std::string value;
        if (option->valueName) {
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                // The next word is taken whatever it looks like: "--out --help" gives --out the
                // value "--help". Advancing i keeps that word from being read again.
                value = args[++i];
            } else {
                return inv.fail(name + " needs a value " + option->valueName, ExitUsage);
            }
        } else if (eq != std::string::npos) {
            return inv.fail(name + " takes no value", ExitUsage);
        }
        // A repeat leaves the first value in options and adds to allValues. Whether it is allowed
        // is decided after the loop, because that depends on the command's own entry.
        if (!inv.has(name)) {
            inv.options[name] = value;
            given.push_back(name);
        }
        inv.allValues[name].push_back(value);
    }

    // Comes before the command lookup, so --version works beside an unknown command and wins over
    // --help. An unknown option has already failed in the loop.
    if (version) {
        out << kProgram << " " << kVersion << "\n";
        return ExitOk;
    }
    const Command* command = nullptr;
    if (commandName) {
        for (const auto* c : commands)
            if (*commandName == c->name)
                command = c;
        if (!command)
            return inv.fail("unknown command '" + *commandName + "' (see --help)", ExitUsage);
    }
    if (help) {
        if (command)
            printCommandHelp(out, *command);
        else
            printUsage(out, commands);
        return ExitOk;
    }
    if (!command) {
        printUsage(err, commands);
        return ExitUsage;
    }
    // The scan accepted the options of every command, so they are checked again against this one's
    // list. Walking given reports the first misplaced option as typed, where the map would go by
    // name order.
    for (const auto& name : given) {
        const OptionInfo* option = findOption(command->options, name);
        if (!option)
            return inv.fail("unknown option " + name + " for " + command->name + " (see " +
                                kProgram + " " + command->name + " --help)",
                            ExitUsage);
        if (!option->repeatable && inv.allValues[name].size() > 1)
            return inv.fail(name + " is given more than once", ExitUsage);
    }
    if (inv.arguments.size() < command->minArguments ||
        inv.arguments.size() > command->maxArguments) {
        err << "usage: " << kProgram << " " << command->synopsis << "\n";
        return ExitUsage;
    }
    return command->run(inv);
}

std::filesystem::path defaultDataDir() {
    // As Qt 6 computes it on Linux (the core links no Qt): a non-empty $XDG_DATA_HOME as it
    // stands, else $HOME/.local/share, with "/" for an unset home.
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : "/") / ".local" / "share";
    }
    return base / "Quillbay" / "Quillbay";
}

std::filesystem::path dataDir(const Invocation& invocation) {
    if (auto dir = invocation.value("--data-dir"))
        return *dir;
    return defaultDataDir();
}

ExistingStore::~ExistingStore() {
    // Members are destroyed only after this body, so without the reset the folder would be deleted
    // under an open database. The error_code overload keeps a failed removal from throwing out of
    // the destructor, which would end the program.
    database.reset();
    if (!salvageFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(salvageFolder, ec);
    }
}

std::unique_ptr<ExistingStore>
openExistingStore(const Invocation& inv, const std::filesystem::path& folder, StoreUse use) {
    const auto file = folder / "info.db";
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing and is refused below.
    const auto status = std::filesystem::symlink_status(file, ec);
    if (!std::filesystem::exists(status)) {
        inv.fail("no database at " + file.string() + " (give the data folder with --data-dir)");
        return nullptr;
    }
    // Never through a link, nor a folder or device: the same refusal as the application's.
    if (!std::filesystem::is_regular_file(status)) {
        const DatabaseFileCheck check = checkDatabaseFile(file);
        inv.fail(file.string() + " is not used: it is " + printable(check.detail) +
                 ", not a database file");
        return nullptr;
    }
    // SQLite would take an empty or foreign file for a new database and write its tables into
    // it; only a file that already is an SQLite database is opened.
    char header[16] = {};
    std::ifstream in(file, std::ios::binary);
    // A file shorter than 16 bytes fails the read. Both strings are given their length because the
    // header ends in a zero byte, at which the literal would otherwise stop after 15 characters.
    if (!in.read(header, sizeof header) ||
        std::string(header, sizeof header) != std::string("SQLite format 3\0", 16)) {
        inv.fail(file.string() + " is not a Quillbay database");
        return nullptr;
    }
    // Closed before the store is opened: on POSIX, closing any descriptor of a file drops the
    // locks the process holds on it, SQLite's included.
    in.close();

    auto opened = std::make_unique<ExistingStore>();
    const DatabaseFileCheck check = checkDatabaseFile(file);
    switch (check.state) {
    case DatabaseFileState::Missing: // emptied meanwhile
    case DatabaseFileState::Unavailable:
        inv.fail(file.string() + " cannot be read now (" + printable(check.detail) + ")");
        return nullptr;
    case DatabaseFileState::Newer:
        inv.fail(file.string() + ": " + printable(check.detail) +
                 "; this quillbay-admin cannot read it, and leaves it as it is");
        return nullptr;
    case DatabaseFileState::NotAFile:
        inv.fail(file.string() + " is not used: it is " + printable(check.detail) +
                 ", not a database file");
        return nullptr;
    case DatabaseFileState::Healthy:
        opened->folder = folder;
        opened->database = std::make_unique<Database>(folder);
        return opened;
    case DatabaseFileState::Damaged:
        break;
    }
    // A salvaged copy is deleted with its ExistingStore, so anything written to it would be lost.
    if (use == StoreUse::Write) {
        inv.fail(file.string() + " is damaged (" + printable(check.detail) +
                 "); nothing is written to it. The interview application offers to move it "
                 "aside at its next start; list and export can still read it.");
        return nullptr;
    }
    // mkdtemp writes the real name over the X's in pattern. ec is tested first because a failed
    // temp_directory_path gives an empty path, and the pattern would then name a folder in the
    // current directory.
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / "quillbay-admin-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) {
        inv.fail(file.string() + " is damaged (" + printable(check.detail) +
                 ") and no temporary folder could be made to salvage it");
        return nullptr;
    }
    // Set before the salvage, so that the early return below also removes the folder, through the
    // destructor of opened.
    opened->salvageFolder = pattern;
    const SalvageReport report = salvageDatabase(file, opened->salvageFolder);
    if (!report.ok) {
        inv.fail(file.string() + " is damaged (" + printable(check.detail) +
                 ") and nothing of it could be read: " + printable(report.error));
        return nullptr;
    }
    inv.err << "quillbay-admin: " << file.string() << " is damaged (" << printable(check.detail)
            << "); reading what could be salvaged of it (" << report.rowsCopied << " rows, "
            << report.unreadable
            << " damaged stretches skipped). The file itself is not changed.\n";
    inv.err << "quillbay-admin: rows read of each table:";
    for (const auto& t : report.tables)
        inv.err << " " << printable(t.name) << " " << t.rows
                << (t.unreadable ? " (" + std::to_string(t.unreadable) + " damaged stretches)" : "")
                << ";";
    inv.err << "\n";
    opened->folder = opened->salvageFolder;
    opened->database = std::make_unique<Database>(opened->folder);
    return opened;
}

StoredSurveys StoredSurveys::read(Database& store) {
    StoredSurveys result;
    // getSurveys leaves question_setID absent; the surveys of each installed set name carry it.
    result.surveys = DataController::withStoredQuestionSets(store, store.getSurveys());
    // A set is fetched at the first survey that names it. An identifier without a stored set gets
    // no entry, so it is looked up again for the next such survey, and questionSetOf gives null
    // for it.
    for (const auto& s : result.surveys) {
        if (!s->question_setID || result.questionSets.count(*s->question_setID))
            continue;
        if (auto set = store.getQuestionSetWithID(s->question_setID))
            result.questionSets[*s->question_setID] = set;
    }
    return result;
}

OrvoSurveyPtr StoredSurveys::find(const std::string& id) const {
    for (const auto& s : surveys)
        if (s->_id == id)
            return s;
    return nullptr;
}

OrvoQuestionSetPtr StoredSurveys::questionSetOf(const OrvoSurvey& survey) const {
    if (!survey.question_setID)
        return nullptr;
    auto it = questionSets.find(*survey.question_setID);
    return it == questionSets.end() ? nullptr : it->second;
}

std::string printable(const std::string& text) {
    std::string out = text;
    // Where char is signed, bytes from 0x80 up, as in UTF-8 letters, are negative and would pass
    // the < 0x20 test without the cast. Replacement is one for one: "a\nb" becomes "a b".
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return out;
}

} // namespace quillbay::admin
