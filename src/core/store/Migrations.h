#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillbay::migrations {

// A script's version: the decimal number at the start of its name before the first ".sql"
// (3.sql gives 3, 1.5.sql 1.5, 12_people.sql 12, notes.txt 0).
double versionOfScriptName(const std::string& name);

struct Script {
    std::string name;
    double version = 0;
};

// The folder's entries with their versions, sorted by version (then name) so that a later
// script can build on an earlier one. A folder that cannot be listed gives none.
std::vector<Script> listScripts(const std::filesystem::path& folder);

} // namespace quillbay::migrations
