// export: survey CSV files exactly as the mail of the interview application attaches them.
#include "AdminCommand.h"
#include "EncryptTo.h"

#include "controller/DataController.h"
#include "export/SurveyExporter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace quillbay::admin {
namespace {

bool isSurveyNumber(const std::string& id) {
    return !id.empty() && id.size() < 10 &&
           id.find_first_not_of("0123456789") == std::string::npos && id[0] != '0';
}

// Writes through a temporary file beside the target, so a failed write leaves no partial file.
bool writeThroughTemporary(const Invocation& inv, const std::filesystem::path& path,
                           const std::string& bytes) {
    std::string partName = ".";
    partName += path.filename().string();
    partName += ".part";
    const auto temporary = path.parent_path() / partName;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (out)
            out.close();
        if (!out) {
            const int error = errno;
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            inv.fail("cannot write " + path.string() + ": " + std::strerror(error));
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        inv.fail("cannot write " + path.string() + ": " + ec.message());
        return false;
    }
    return true;
}

// The output folder, opened once for all its files. Each file is written into an unnamed file
// of the folder (O_TMPFILE) that gets its name only once all of it is written, so a name never
// shows part of a file, whatever stops the export; one step less than a temporary name renamed
// over the target. A name already taken, or a file system without unnamed files, is written
// through a temporary name as before.
class OutputFolder {
public:
    explicit OutputFolder(const std::filesystem::path& folder)
        : folder_(folder), fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~OutputFolder() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    bool write(const Invocation& inv, const std::string& name, const std::string& bytes) {
        return writeUnnamed(name, bytes) || writeThroughTemporary(inv, folder_ / name, bytes);
    }

private:
    // True when the file was written and named; false leaves nothing behind.
    bool writeUnnamed(const std::string& name, const std::string& bytes) {
#ifdef O_TMPFILE
        if (fd_ < 0)
            return false;
        const int fd = ::openat(fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        bool ok = true;
        for (std::size_t done = 0; ok && done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EINTR)
                ok = false;
        }
        // Never replaces a file of that name (EEXIST): that one goes through a rename.
        const std::string unnamed = "/proc/self/fd/" + std::to_string(fd);
        const bool linked =
            ok && ::linkat(AT_FDCWD, unnamed.c_str(), fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        const bool closed = ::close(fd) == 0;
        // A file whose last bytes may not have reached it loses its name again.
        if (linked && !closed)
            ::unlinkat(fd_, name.c_str(), 0);
        return linked && closed;
#else
        (void)name;
        (void)bytes;
        return false;
#endif
    }

    std::filesystem::path folder_;
    int fd_ = -1;
};

int runExport(const Invocation& inv) {
    if (inv.has("--network"))
        return runNetworkExport(inv);
    if (inv.has("--no-names"))
        return inv.fail("--no-names is an option of --network", ExitUsage);
    if (inv.values("--data-dir").size() > 1)
        return inv.fail("--data-dir is given more than once (several folders are merged only "
                        "with --network)",
                        ExitUsage);
    const auto surveyID = inv.value("--survey");
    const bool completed = inv.has("--completed");
    const auto setName = inv.value("--question-set");
    const auto outDir = inv.value("--out");
    if (surveyID.has_value() == completed)
        return inv.fail("give either --survey ID or --completed", ExitUsage);
    if (!outDir || outDir->empty())
        return inv.fail("give the output folder with --out DIR", ExitUsage);
    if (surveyID && !isSurveyNumber(*surveyID))
        return inv.fail("--survey needs a survey id as listed by the list command, not '" +
                            printable(*surveyID) + "'",
                        ExitUsage);

    // The key is checked before anything is read or written.
    std::unique_ptr<EncryptionKey> encryption;
    if (const auto stop = openEncryptionKey(inv, encryption))
        return *stop;

    auto opened = openExistingStore(inv, dataDir(inv));
    if (!opened)
        return ExitFailure;
    // A damaged file is read through its salvaged copy. The lists are read through this one
    // store object, the surveys' rows through its SurveyReads below.
    std::unique_ptr<Database>& store = opened->database;
    const Database::KeepOpen held(*store); // info.db opened once for the lists
    // A list that could not be read is never taken for one without the surveys.
    const auto failuresBefore = store->failureCount();
    const auto readFailed = [&] {
        return store->failureCount() != failuresBefore
                   ? inv.fail("cannot read the surveys of info.db; nothing was written")
                   : ExitOk;
    };
    if (setName && !store->getQuestionSetVersionForQuestionSetName(*setName))
        return inv.fail("no question set named '" + printable(*setName) + "' is installed");

    auto stored = StoredSurveys::read(*store);
    if (readFailed() != ExitOk)
        return ExitFailure;
    // (file name, survey) in the order they are written.
    std::vector<std::pair<std::string, OrvoSurveyPtr>> files;
    if (surveyID) {
        auto survey = stored.find(*surveyID);
        if (survey && setName) {
            auto set = stored.questionSetOf(*survey);
            if (!set || set->surveyName != *setName)
                survey = nullptr;
        }
        if (!survey)
            return inv.fail("no survey " + *surveyID +
                            (setName ? " in question set '" + printable(*setName) + "'" : ""));
        files.emplace_back("survey.csv", survey);
    } else {
        // The main menu's list and the numbering of its mail of all completed surveys.
        std::size_t n = 0;
        for (const auto& listed : DataController::surveyListForQuestionSetName(*store, setName)) {
            if (!listed->completed)
                continue;
            // The stored survey carries its question set, so its headings are exported too.
            auto survey = listed->_id ? stored.find(*listed->_id) : nullptr;
            files.emplace_back(std::to_string(++n) + ".csv", survey ? survey : listed);
        }
        if (readFailed() != ExitOk)
            return ExitFailure;
        if (files.empty()) {
            inv.out << "No completed surveys to export.\n";
            return ExitOk;
        }
    }
    const std::filesystem::path out(*outDir);
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec || !std::filesystem::is_directory(out, ec))
        return inv.fail("cannot use " + out.string() + " as the output folder" +
                        (ec ? ": " + ec.message() : std::string(": not a folder")));
    // Every survey through statements prepared once, over a connection of the reads' own.
    SurveyReads reads(*store);
    SurveyExporter exporter(reads);
    OutputFolder folder(out);
    for (const auto& [name, survey] : files) {
        std::string fileName = name;
        auto file = exporter.checkedDataFileForSurvey(*survey);
        if (!file)
            return inv.fail("cannot read survey " + survey->_id.value_or("?") +
                            " from info.db; nothing more was written");
        if (encryption) {
            // Encrypted in memory: only the encrypted file reaches the disk.
            auto encrypted = encryption->get()->encrypt(*file);
            if (!encrypted.data)
                return inv.fail("cannot encrypt survey " + survey->_id.value_or("?") + ": " +
                                encrypted.error + "; nothing more was written");
            file = std::move(encrypted.data);
            fileName += ".gpg";
        }
        if (!folder.write(inv, fileName, *file))
            return ExitFailure;
        const auto path = out / fileName;
        const std::string qdrid = survey->subjectQDRID.value_or("");
        inv.out << "Wrote " << path.string() << " (survey " << survey->_id.value_or("?") << ", "
                << (qdrid.empty() ? "(none)" : printable(qdrid)) << ")\n";
    }
    if (opened->salvaged()) {
        // Files from a damaged info.db may lack rows (people renumbered): never a plain success.
        inv.err << "quillbay-admin: the files were written from what could be salvaged of a "
                   "damaged info.db and may be incomplete (see the rows read above)\n";
        return ExitSalvaged;
    }
    return ExitOk;
}

} // namespace

const Command& exportCommand() {
    static const Command command{
        "export",
        "export [--network [--no-names]] [--data-dir DIR]... (--survey ID | --completed) "
        "[--question-set NAME] [--encrypt-to KEYFILE] --out DIR",
        "Writes survey CSV files as the interview application mails them: one survey as "
        "survey.csv, or every completed survey as 1.csv, 2.csv, ... in the main menu's order "
        "(newest first). With --network, writes the network files for analysis instead "
        "(egos.csv, alters.csv, questions.csv, ego_alter_ties.csv, aaties.csv, one "
        "network-<egoID>.graphml per survey and codebook.md), merging several devices.",
        {{"--data-dir", "DIR",
          "The folder of info.db (default: the application's own); with --network it may be "
          "given several times, merging the devices' surveys.",
          true},
         {"--network", nullptr, "Write the network files for analysis tools."},
         {"--no-names", nullptr,
          "With --network: leave out the names of the people and of the subject."},
         {"--survey", "ID",
          "The survey to export, by its id (see list); with --network also by its egoID."},
         {"--completed", nullptr, "Export every completed survey."},
         {"--question-set", "NAME", "Only the surveys of this question set (all its versions)."},
         {"--encrypt-to", "KEYFILE",
          "Write only files encrypted to this OpenPGP public key (survey.csv.gpg, 1.csv.gpg, "
          "...; with --network egos.csv.gpg, ...), for the study to decrypt with gpg."},
         {"--out", "DIR", "The folder to write into; made when missing."}},
        0,
        0,
        &runExport};
    return command;
}

} // namespace quillbay::admin
