/*
 * Text helpers that work on bytes and look at UTF-8 sequences just where white space and C1
 * controls need it. Trimming peels one recognised character at a time from each end. The number
 * readers stop at the first character that does not fit and give what they have so far, so bad
 * input yields 0 or a partial value, not an error. The remaining functions return new strings and
 * leave the caller's text as it was.
 */
#include "support/Text.h"

#include <array>
#include <cctype>
#include <limits>

namespace quillbay::text {
namespace {

bool isAsciiSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// UTF-8 encodings of the Unicode white-space and line-break characters beyond ASCII.
constexpr std::array<std::string_view, 19> kUnicodeSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

// Gives the length in bytes of the space found, or 0 for none, so trim can use the result both as
// its loop condition and as the amount to remove.
std::size_t spaceAtStart(std::string_view s) {
    if (s.empty())
        return 0;
    if (isAsciiSpace(static_cast<unsigned char>(s.front())))
        return 1;
    for (auto u : kUnicodeSpaces)
        if (s.substr(0, u.size()) == u)
            return u.size();
    return 0;
}

// The mirror of spaceAtStart. The size test must come before the subtraction, which would wrap
// round for a text shorter than the character and make substr throw.
std::size_t spaceAtEnd(std::string_view s) {
    if (s.empty())
        return 0;
    if (isAsciiSpace(static_cast<unsigned char>(s.back())))
        return 1;
    for (auto u : kUnicodeSpaces)
        if (s.size() >= u.size() && s.substr(s.size() - u.size()) == u)
            return u.size();
    return 0;
}

} // namespace

// A text of nothing but spaces is used up by the first loop, and the second then sees an empty
// view and stops.
std::string trim(std::string_view s) {
    while (std::size_t n = spaceAtStart(s))
        s.remove_prefix(n);
    while (std::size_t n = spaceAtEnd(s))
        s.remove_suffix(n);
    return std::string(s);
}

std::int32_t intValue(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    // One more than the largest 32-bit value, so that the magnitude of the smallest one,
    // 2147483648, still fits before the sign is applied.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // The value is at most 2147483648 here, so ten times it plus a digit stays far inside 64
        // bits however many digits follow.
        value = value * 10 + (s[i] - '0');
        if (value > limit)
            value = limit; // saturate; the bound is applied below
    }
    if (negative)
        value = -value;
    // Without a sign 2147483648 becomes 2147483647, while with a minus it is kept exactly.
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int32_t intValue(const std::optional<std::string>& s) {
    return s ? intValue(*s) : 0;
}

// Exponents are not read: "1e3" gives 1. The result is built digit by digit in floating point, so
// a fraction may carry a small rounding error.
double leadingNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isAsciiSpace(static_cast<unsigned char>(s[i])))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    double value = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
        value = value * 10 + (s[i] - '0');
    if (i < s.size() && s[i] == '.') {
        double scale = 0.1;
        for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
            // For "-2.75" the value goes from 2 to 2.7 to 2.75, and the sign is applied at the
            // end.
            value += (s[i] - '0') * scale;
            scale /= 10;
        }
    }
    return negative ? -value : value;
}

// Gives one piece more than there are separators, empty ones included: "a,,b," split at commas
// gives "a", "", "b" and "".
std::vector<std::string> split(std::string_view s, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t at = s.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.emplace_back(s.substr(start));
            return pieces;
        }
        pieces.emplace_back(s.substr(start, at - start));
        start = at + 1;
    }
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i)
            out += separator;
        out += pieces[i];
    }
    return out;
}

// An empty search text is found at every position, so without the early return the loop would not
// end.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
    if (from.empty())
        return s;
    std::size_t at = 0;
    while ((at = s.find(from, at)) != std::string::npos) {
        s.replace(at, from.size(), to);
        // Stepping over the inserted text keeps it from being searched again: replacing "a" with
        // "aa" would otherwise go on for ever.
        at += to.size();
    }
    return s;
}

std::string removeAll(std::string s, char c) {
    std::erase(s, c);
    return s;
}

// A format without the marker is returned unchanged and the value is dropped.
std::string fillFormat(std::string_view format, std::string_view value) {
    std::string out(format);
    std::size_t at = out.find("%@");
    if (at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

std::string escapeControls(std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    auto hex = [&out](unsigned char c) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            // The parameter is unsigned, so the shift in the helper gives an index from 0 to 15; a
            // byte of 0x1b is written as \x1b.
            hex(c);
        } else if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
            // The second byte equals the code point in this range, so U+0085, stored as C2 85, is
            // written as \x85. Advancing the index consumes both bytes.
            hex(static_cast<unsigned char>(s[++i])); // a C1 control in UTF-8
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace quillbay::text
