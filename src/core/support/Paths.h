#pragma once

#include <filesystem>

namespace quillbay {

// The folder of the running executable.
std::filesystem::path executableDir();

// The application's resource folder: share/quillbay beside the executable's bin/ folder (the
// layout of both the build tree and an installation), unless a caller set another one.
std::filesystem::path resourceDir();
void setResourceDir(const std::filesystem::path& dir);

// The migrations folder inside the resources.
std::filesystem::path migrationsDir();

} // namespace quillbay
