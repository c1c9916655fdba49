#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbay::text {

// Removes white space and line-break characters (ASCII and the Unicode space and line
// separators, in UTF-8) from both ends.
std::string trim(std::string_view s);

// Reads an integer the way the platform's intValue does: leading spaces and tabs skipped, an
// optional sign, decimal digits up to the first other character; 0 without digits; values
// beyond the 32-bit range clamp to the nearest bound.
std::int32_t intValue(std::string_view s);
std::int32_t intValue(const std::optional<std::string>& s);
inline std::int32_t intValue(const std::string& s) {
    return intValue(std::string_view(s));
}
inline std::int32_t intValue(const char* s) {
    return intValue(std::string_view(s));
}

// The decimal number (with an optional fraction) at the start of the text; 0 when none.
double leadingNumber(std::string_view s);

// Splits at every occurrence of the separator; an empty text gives one empty piece.
std::vector<std::string> split(std::string_view s, char separator);
std::string join(const std::vector<std::string>& pieces, std::string_view separator);

std::string replaceAll(std::string s, std::string_view from, std::string_view to);
std::string removeAll(std::string s, char c);

// Fills the first "%@" of a format with the value.
std::string fillFormat(std::string_view format, std::string_view value);

// Every byte below 128.
bool isAscii(std::string_view s);

// The text with every control character written as an escape, so that it cannot break a line
// or steer a terminal: "\r", "\n", "\t", otherwise "\xHH" (C0 controls, DEL, and the C1
// controls U+0080 to U+009F). Everything else stays as it is.
std::string escapeControls(std::string_view s);

} // namespace quillbay::text
