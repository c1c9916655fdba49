#pragma once

#include "export/NetworkData.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillbay::network {

// Writes surveys as files that network analysis tools read directly, into one folder:
// egos.csv, alters.csv, questions.csv, ego_alter_ties.csv, aaties.csv (UTF-8, RFC 4180
// quoting, a header line), one network-<egoID>.graphml per survey and codebook.md.
//
// Surveys are added one at a time, so a caller can show progress between them. The CSV files
// grow under temporary names and take their own names in finish(); a writer destroyed before
// finish() removes them. People who are not valid persons, and their ties, are left out.
class NetworkExportWriter {
public:
    struct Options {
        // false: no first, last or nick names of the people and no name of the subject (the
        // columns are left out; people keep their ids), for data shared outside the study.
        bool names = true;
        // When set, every file is written only as it encrypts it, named with ".gpg" after its
        // name: the CSV files then grow in memory, so no clear byte reaches the disk. It gives
        // the encrypted bytes, or none with the error set.
        std::function<std::optional<std::string>(const std::string& plain, std::string& error)>
            encrypt;
    };

    // headingSets: the heading titles of every question set whose surveys will be added, one
    // list per set. alters.csv has one column per heading title (the n-th heading of one title
    // in a set shares the column of the n-th of that title in every other set), in order of
    // first appearance, named by the title and made unique against every other column.
    NetworkExportWriter(std::filesystem::path folder, Options options,
                        const std::vector<std::vector<std::string>>& headingSets);
    ~NetworkExportWriter();
    NetworkExportWriter(const NetworkExportWriter&) = delete;
    NetworkExportWriter& operator=(const NetworkExportWriter&) = delete;

    // Makes the folder when missing and starts the files. False (with error()) when it cannot.
    bool open();
    // Writes one survey into every file. False when a file cannot be written, or the survey's
    // egoID is not a UUID or was added before; the files written so far stay consistent.
    bool add(const Survey& survey);
    // Writes the codebook and gives the CSV files their names.
    bool finish();

    const std::string& error() const { return error_; }
    const std::vector<std::string>& headingColumns() const { return headingColumns_; }
    std::size_t surveysWritten() const { return written_; }

    static std::string graphmlFileName(const std::string& egoID);
    // The name a file is written as: with ".gpg" after it when encrypting.
    std::string writtenName(const std::string& name) const;
    static constexpr const char* fileNames[] = {"egos.csv", "alters.csv", "questions.csv",
                                                "ego_alter_ties.csv", "aaties.csv"};

private:
    struct File {
        std::filesystem::path part;
        std::filesystem::path target;
        std::ofstream stream;
        std::string held; // the content, when encrypting
    };

    bool fail(std::string message);
    bool write(File& file, const std::string& bytes);
    struct Derived; // one survey's rows as the files hold them
    bool writeGraphml(const Survey& survey, const Derived& d);
    // Writes a whole file through a temporary name beside it (encrypted when encrypting).
    bool writeWhole(const std::string& name, const std::string& bytes);
    std::string codebook() const;
    void removeParts();

    std::filesystem::path folder_;
    Options options_;
    std::vector<std::string> headingColumns_;
    // (title, n-th of that title in its set) -> column
    std::map<std::pair<std::string, std::size_t>, std::size_t> columnOf_;
    std::vector<File> files_;
    std::set<std::string> egoIDs_;
    std::size_t written_ = 0;
    bool opened_ = false;
    bool finished_ = false;
    std::string error_;
};

} // namespace quillbay::network
