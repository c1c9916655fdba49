#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace quillbay {

// A point in the board's coordinates (points; y grows downwards).
struct LayoutPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const LayoutPoint&, const LayoutPoint&) = default;
};

// Reads a point text "{x,y}": two decimal numbers (optional sign, fraction and exponent) in
// braces, separated by a comma, white space allowed around each part. Nothing for any other
// text, and for numbers that are not finite.
std::optional<LayoutPoint> pointFromString(std::string_view text);

// Reads the board's layout from an XML property list whose root is an array: one point per
// array entry, in order. An entry that is not a <string> holding a point text gives (0, 0), so
// later entries keep their index. Text that is not such a property list gives no entries.
// Safe on any input (no recursion, no exceptions).
std::vector<LayoutPoint> readLayoutCoordinates(std::string_view plistText);

// readLayoutCoordinates over a file's contents; no entries when the file cannot be read.
std::vector<LayoutPoint> readLayoutCoordinatesFile(const std::filesystem::path& path);

// The place of the tile at index i: entry i, or (0, 0) beyond the last entry.
LayoutPoint layoutPointAt(const std::vector<LayoutPoint>& points, std::size_t i);

} // namespace quillbay
