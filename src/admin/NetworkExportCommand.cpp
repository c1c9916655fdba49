// export --network: the network files of surveys from one or more devices' info.db files.
#include "AdminCommand.h"
#include "EncryptTo.h"

#include "export/NetworkExport.h"
#include "support/Uuid.h"

namespace quillbay::admin {
namespace {

// Refusing leading zeros leaves one spelling per number, which matters because ids are compared as
// text later: "7" passes, while "07", "0" and a ten-digit number do not.
bool isSurveyNumber(const std::string& id) {
    return !id.empty() && id.size() < 10 &&
           id.find_first_not_of("0123456789") == std::string::npos && id[0] != '0';
}

// Compares without regard to letter case, so an egoID typed in capitals still matches. A survey
// without an identity matches nothing, and the size check keeps the index within both texts. The
// casts are needed because tolower is undefined for negative char values.
bool sameIdentity(const OptionalText& a, const std::string& b) {
    if (!a || a->size() != b.size())
        return false;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (std::tolower(static_cast<unsigned char>((*a)[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

// Runs in stages: options, key, stores, choice of surveys, then the job that writes. runExport
// hands over before its own checks, so the options are checked again here, with egoIDs and several
// folders allowed.
int runNetworkExport(const Invocation& inv) {
    const auto surveyID = inv.value("--survey");
    const bool completed = inv.has("--completed");
    const auto setName = inv.value("--question-set");
    const auto outDir = inv.value("--out");
    // Equal means both were given or neither was; either way the choice of surveys is unclear.
    if (surveyID.has_value() == completed)
        return inv.fail("give either --survey ID or --completed", ExitUsage);
    if (!outDir || outDir->empty())
        return inv.fail("give the output folder with --out DIR", ExitUsage);
    std::vector<std::filesystem::path> folders;
    for (const auto& dir : inv.values("--data-dir")) {
        if (dir.empty())
            return inv.fail("--data-dir needs a folder", ExitUsage);
        folders.emplace_back(dir);
    }
    if (folders.empty())
        folders.push_back(defaultDataDir());
    // A survey number is a device's own; a survey's identity (its egoID) is found anywhere.
    const bool byIdentity = surveyID && uuid::isValid(*surveyID);
    if (surveyID && !byIdentity && !isSurveyNumber(*surveyID))
        return inv.fail("--survey needs a survey id as listed by the list command, or a "
                        "survey's egoID, not '" +
                            printable(*surveyID) + "'",
                        ExitUsage);
    // Two devices can each have a survey 12, so a number cannot choose between folders, whereas an
    // egoID can.
    if (surveyID && !byIdentity && folders.size() > 1)
        return inv.fail("a survey number belongs to one device: give one --data-dir with "
                        "--survey ID, or the survey's egoID",
                        ExitUsage);

    // The key is checked before anything is read or written.
    std::unique_ptr<EncryptionKey> encryption;
    if (const auto stop = openEncryptionKey(inv, encryption))
        return *stop;

    // Owns the databases that the items below point to, so it has to outlive the job. The pointers
    // stay valid while this vector grows, since each store is a separate heap object.
    std::vector<std::unique_ptr<ExistingStore>> stores;
    for (const auto& folder : folders) {
        auto opened = openExistingStore(inv, folder);
        if (!opened)
            return ExitFailure;
        stores.push_back(std::move(opened));
    }
    // One device having the set is enough; the others may lack it and simply add no surveys.
    if (setName) {
        bool installed = false;
        for (const auto& s : stores)
            installed = installed || s->database->getQuestionSetVersionForQuestionSetName(*setName);
        if (!installed)
            return inv.fail("no question set named '" + printable(*setName) + "' is installed");
    }

    std::vector<network::NetworkExportJob::Item> items;
    // Folders are searched in the order given and the first match wins, so a survey present in two
    // of them is exported once.
    if (surveyID) {
        for (const auto& s : stores) {
            auto stored = StoredSurveys::read(*s->database);
            for (const auto& survey : stored.surveys) {
                // A survey without an _id compares unequal to the requested number and is passed
                // over.
                if (byIdentity ? !sameIdentity(survey->uuid, *surveyID) : survey->_id != *surveyID)
                    continue;
                if (setName) {
                    auto set = stored.questionSetOf(*survey);
                    if (!set || set->surveyName != *setName)
                        continue;
                }
                items.push_back({s->database.get(), survey});
                break;
            }
            // The break above leaves only the loop over one store's surveys; this one ends the
            // search through the remaining stores.
            if (!items.empty())
                break;
        }
        if (items.empty())
            return inv.fail("no survey " + printable(*surveyID) +
                            (setName ? " in question set '" + printable(*setName) + "'" : ""));
    } else {
        for (const auto& s : stores)
            for (const auto& survey : network::completedSurveys(*s->database, setName))
                items.push_back({s->database.get(), survey});
        // Unlike a missing --survey, this counts as success, and it returns before the job is
        // given the output folder.
        if (items.empty()) {
            inv.out << "No completed surveys to export.\n";
            return ExitOk;
        }
    }

    network::NetworkExportWriter::Options options;
    options.names = !inv.has("--no-names");
    // The lambda holds a plain pointer to the key. This works because encryption is declared
    // before the job and is therefore destroyed after it.
    if (encryption)
        options.encrypt = [key = encryption->get()](const std::string& plain, std::string& error) {
            auto encrypted = key->encrypt(plain);
            error = encrypted.error;
            return encrypted.data;
        };
    // Used here only for the names in the printed messages.
    const std::string suffix = encryption ? ".gpg" : "";
    const std::filesystem::path out(*outDir);
    network::NetworkExportJob job(out, options, std::move(items));
    if (!job.open())
        return inv.fail(job.error());
    while (!job.atEnd()) {
        // A step can succeed without writing a survey, so the count decides whether a file is
        // reported: going from 3 to 4 prints a line, staying at 3 prints none.
        const std::size_t before = job.written();
        if (!job.step())
            return inv.fail(job.error() + "; the CSV files and the codebook were not written");
        if (job.written() != before)
            inv.out
                << "Wrote "
                << (out / network::NetworkExportWriter::graphmlFileName(job.lastEgoID())).string()
                << suffix << "\n";
    }
    // Skipped items are reported on err but leave the exit code alone. They are printed before
    // finish, so they appear even when it fails.
    for (const auto& note : job.skipped())
        inv.err << "quillbay-admin: " << printable(note) << "\n";
    if (!job.finish())
        return inv.fail(job.error());
    inv.out << "Wrote";
    for (const char* name : network::NetworkExportWriter::fileNames)
        inv.out << " " << name << suffix << ",";
    inv.out << " codebook.md" << suffix << " in " << out.string() << " (" << job.written()
            << (job.written() == 1 ? " survey" : " surveys") << ")\n";
    return ExitOk;
}

} // namespace quillbay::admin
