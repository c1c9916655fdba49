#pragma once

#include "support/PrivateFiles.h"

#include <filesystem>
#include <memory>

namespace quillbay {

// Takes the data folder for this process: its lock, held as long as the returned object lives
// (the application keeps it to the end). When another copy of Quillbay holds it, the surveyor
// is told so and none is given: two copies on one folder would each add people and answers the
// other never sees. A lock file that cannot be made is logged and does not stop the start.
std::unique_ptr<privatefiles::FolderLock> claimDataFolder(const std::filesystem::path& folder);

} // namespace quillbay
