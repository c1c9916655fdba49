// Fuzzes the board's layout reader with any text as the property list. Besides the
// sanitizers' findings (the reader must be safe on any input), it stops on a broken invariant:
// every point finite, no more entries than the text has elements, and what was read reads back
// the same from a property list written from it, as a point text does from its own digits.
#include "answering/LayoutCoordinates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace quillbay;

namespace {

void require(bool condition, const char* what) {
    if (condition)
        return;
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
}

bool finitePoint(const LayoutPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The point in the reader's notation, with every digit needed to read the same double back.
std::string pointText(const LayoutPoint& p) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "{%.17g, %.17g}", p.x, p.y);
    return buf;
}

std::string plistOf(const std::vector<LayoutPoint>& points) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n";
    for (const auto& p : points)
        out += "\t<string>" + pointText(p) + "</string>\n";
    return out + "</array>\n</plist>\n";
}

// Equal entry by entry (0 and -0 compare equal, as the board places them alike).
bool same(const std::vector<LayoutPoint>& a, const std::vector<LayoutPoint>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto points = readLayoutCoordinates(text);
    require(std::all_of(points.begin(), points.end(), finitePoint), "finite entries");
    // Every entry is an element of the array, so it starts with its own '<'; the array and
    // its end tag take at least two more.
    const auto tags = static_cast<std::size_t>(std::count(text.begin(), text.end(), '<'));
    require(points.empty() || points.size() + 2 <= tags, "no more entries than elements");
    require(same(readLayoutCoordinates(text), points), "same reading twice");
    require(same(readLayoutCoordinates(plistOf(points)), points), "entries read back");

    if (const auto p = pointFromString(text)) {
        require(finitePoint(*p), "finite point");
        const auto again = pointFromString(pointText(*p));
        require(again && *again == *p, "point read back");
    }
    return 0;
}
