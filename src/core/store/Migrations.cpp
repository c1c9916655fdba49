/*
 * Turns a folder of SQL scripts into an ordered list, taking each version from the file name alone
 * without opening the file.
 */
#include "store/Migrations.h"

#include "support/Text.h"

#include <algorithm>
#include <system_error>

namespace quillbay::migrations {

double versionOfScriptName(const std::string& name) {
    auto at = name.find(".sql");
    return text::leadingNumber(at == std::string::npos ? name : name.substr(0, at));
}

std::vector<Script> listScripts(const std::filesystem::path& folder) {
    std::vector<Script> scripts;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return scripts;
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        scripts.push_back({name, versionOfScriptName(name)});
    }
    // Comparing numbers puts 10.sql after 9.sql, which text order would not. The name settles
    // equal versions, because a directory is listed in no fixed order.
    std::sort(scripts.begin(), scripts.end(), [](const Script& a, const Script& b) {
        return a.version != b.version ? a.version < b.version : a.name < b.name;
    });
    return scripts;
}

} // namespace quillbay::migrations
