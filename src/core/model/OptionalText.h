#pragma once

#include <optional>
#include <string>

namespace quillbay {

// A text field of a record: absent, or a string that may be empty. The two differ.
using OptionalText = std::optional<std::string>;

} // namespace quillbay
