#pragma once

#include "export/NetworkData.h"
#include "export/NetworkExportWriter.h"
#include "model/OrvoCustomHeading.h"
#include "model/OrvoQuestionSet.h"
#include "model/OrvoSurvey.h"
#include "store/Database.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillbay::network {

// Reads the surveys of one info.db as the network export's values. Question sets, their
// headings and the device id are read once per store.
class StoreSource {
public:
    explicit StoreSource(Database& store) : store_(store) {}

    Database& store() const { return store_; }
    // The titles of the survey's question set's headings, in the store's order.
    std::vector<std::string> headingTitles(const OrvoSurvey& survey);
    // The survey with its people, questions and responses; none when the store could not be
    // read (the survey would otherwise look complete without some of its rows).
    std::optional<Survey> read(const OrvoSurvey& survey);

private:
    const HeadingList& headings(const OrvoSurvey& survey);
    OrvoQuestionSetPtr questionSet(const OrvoSurvey& survey);

    Database& store_;
    std::optional<std::string> deviceID_;
    std::map<std::string, HeadingList> headings_;            // by question_setID
    std::map<std::string, OrvoQuestionSetPtr> questionSets_; // by question_setID
};

// Every completed survey of the store (of every version of the named set, when one is
// given), in the order of creation, each with its question set's identifier.
SurveyList completedSurveys(Database& store, const OptionalText& questionSetName);

// The network files of surveys from one or more stores, one survey per step, so that a
// screen can show progress between steps and a tool can report each file. A survey whose
// egoID was met before (the same file given twice, or a copy of it) is skipped and noted.
class NetworkExportJob {
public:
    struct Item {
        Database* store;
        OrvoSurveyPtr survey;
    };

    NetworkExportJob(std::filesystem::path folder, NetworkExportWriter::Options options,
                     std::vector<Item> items);

    // Reads the heading sets of every survey's question set and starts the files.
    bool open();
    // Exports the next survey; false when it failed (see error()) or nothing is left.
    bool step();
    bool atEnd() const { return next_ >= items_.size(); }
    // Writes the codebook and gives the files their names.
    bool finish();

    std::size_t total() const { return items_.size(); }
    std::size_t done() const { return next_; }
    std::size_t written() const { return writer_ ? writer_->surveysWritten() : 0; }
    const std::vector<std::string>& skipped() const { return skipped_; }
    const std::string& error() const { return error_; }
    // The last survey exported: its egoID (empty before the first).
    const std::string& lastEgoID() const { return lastEgoID_; }

private:
    StoreSource& source(Database* store);

    std::filesystem::path folder_;
    NetworkExportWriter::Options options_;
    std::vector<Item> items_;
    std::map<Database*, std::unique_ptr<StoreSource>> sources_;
    std::unique_ptr<NetworkExportWriter> writer_;
    std::map<std::string, std::string> seen_; // egoID -> the survey that gave it
    std::vector<std::string> skipped_;
    std::size_t next_ = 0;
    std::string error_;
    std::string lastEgoID_;
};

} // namespace quillbay::network
