#pragma once

#include <string>
#include <string_view>

namespace quillbay::uuid {

// A random (version 4) UUID in lower-case 8-4-4-4-12 form, from the system's random source.
std::string make();

// True for the 36-character 8-4-4-4-12 hex form (either case), any version.
bool isValid(std::string_view text);

} // namespace quillbay::uuid
