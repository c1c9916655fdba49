/*
 * Turns the text of an XML property list into a vector of points, one per entry of its root array.
 * readLayoutCoordinatesFile loads the bytes, readLayoutCoordinates runs a PlistReader over them,
 * and pointFromString with number decodes each string entry. The reader keeps one position, pos_,
 * in a text it does not own, and its methods move that position on as they recognise constructs. A
 * malformed entry costs only its own point, while broken markup before the array's end makes the
 * whole read fail and gives an empty vector.
 */
#include "answering/LayoutCoordinates.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace quillbay {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Returns a view into the same characters, so the result lives no longer than the text behind s.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// A decimal number filling the whole text: optional sign, digits with an optional fraction,
// optional exponent. Letters other than the exponent's (inf, nan, hex) are refused.
std::optional<double> number(std::string_view s) {
    s = trimmed(s);
    bool negative = false;
    // The sign is taken off by hand because std::from_chars accepts a leading minus but no plus.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // A second sign is refused here; otherwise from_chars would accept the rest of "+-5" and give
    // -5.
    if (s.empty() || s.front() == '+' || s.front() == '-')
        return std::nullopt;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return std::nullopt;
    double value = 0;
    // The end check refuses trailing characters: "1.2.3" stops after "1.2" and gives nothing. A
    // value out of range, such as "1e999", comes back as an error.
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

// A small reader of the XML property-list subset the layout uses. Every step moves forward
// or fails; nesting is counted, never recursed into.
class PlistReader {
public:
    // Keeps only a view, so the text must outlive the reader. A UTF-8 byte order mark is stepped
    // over, since skipMisc would take it for stray text.
    explicit PlistReader(std::string_view text) : s_(text) {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF")
            pos_ = 3;
    }

    // Accepts an array either directly at the root or as the first element inside plist. Nothing
    // means broken markup or another root; an empty vector means an array without entries.
    std::optional<std::vector<LayoutPoint>> read() {
        if (!skipMisc())
            return std::nullopt;
        Tag tag;
        if (!startTag(tag))
            return std::nullopt;
        if (tag.name == "plist") {
            if (tag.selfClosing || !skipMisc() || !startTag(tag))
                return std::nullopt;
        }
        if (tag.name != "array")
            return std::nullopt;
        std::vector<LayoutPoint> points;
        if (tag.selfClosing)
            return points;
        for (;;) {
            // skipMisc also succeeds at the end of the text, so atEnd is asked separately: an
            // array cut off before its end tag is a failure.
            if (!skipMisc() || atEnd())
                return std::nullopt;
            // The name in the end tag is not compared. Nested elements are consumed whole below,
            // so an end tag seen here belongs to the array.
            if (startsWith("</"))
                return points; // the array's end; what follows is not read
            if (!startTag(tag))
                return std::nullopt;
            if (tag.name == "string" && !tag.selfClosing) {
                std::string text;
                bool plain = true;
                if (!stringContent(text, plain))
                    return std::nullopt;
                // A point is pushed even for unusable text, which keeps indexes aligned: "{1,2}",
                // "oops", "{3,4}" give (1,2), (0,0), (3,4).
                points.push_back(plain ? pointFromString(text).value_or(LayoutPoint{})
                                       : LayoutPoint{});
            } else {
                // Depth 1 stands for the entry's own start tag, already read. A self-closing
                // entry, an empty string element included, has nothing left to skip.
                if (!tag.selfClosing && !skipElement(1))
                    return std::nullopt;
                points.push_back(LayoutPoint{});
            }
        }
    }

private:
    // The name is a view into the reader's text, not a copy.
    struct Tag {
        std::string_view name;
        bool selfClosing = false;
    };

    bool atEnd() const { return pos_ >= s_.size(); }
    bool startsWith(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }

    // The search starts at pos_ itself. When the terminator is not found, pos_ stays where it was.
    bool skipPast(std::string_view terminator) {
        const std::size_t at = s_.find(terminator, pos_);
        if (at == std::string_view::npos)
            return false;
        pos_ = at + terminator.size();
        return true;
    }

    // A declaration such as <!DOCTYPE ...>, with an optional [internal subset] and quotes.
    bool skipDeclaration() {
        int brackets = 0;
        char quote = 0;
        // Starts behind "<!". A '>' ends the declaration only outside quotes and brackets, so in
        // <!DOCTYPE a [<!ENTITY b "c>d">]> just the last one counts.
        for (pos_ += 2; pos_ < s_.size(); ++pos_) {
            const char c = s_[pos_];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                if (brackets > 0)
                    --brackets;
            } else if (c == '>' && brackets == 0) {
                ++pos_;
                return true;
            }
        }
        return false;
    }

    // White space, comments, processing instructions and declarations between elements.
    // Fails on other text and on an unterminated construct.
    bool skipMisc() {
        // On success pos_ is at the end of the text or on the '<' of a start or end tag; callers
        // tell these apart.
        for (;;) {
            while (!atEnd() && isSpace(s_[pos_]))
                ++pos_;
            if (atEnd())
                return true;
            if (s_[pos_] != '<')
                return false;
            if (startsWith("<?")) {
                if (!skipPast("?>"))
                    return false;
            } else if (startsWith("<!--")) {
                if (!skipPast("-->"))
                    return false;
            } else if (startsWith("<![CDATA[")) {
                // CDATA is character data, which is not allowed between elements. This test and
                // the comment test must precede the one for "<!", which would match both as
                // declarations.
                return false;
            } else if (startsWith("<!")) {
                if (!skipDeclaration())
                    return false;
            } else {
                return true;
            }
        }
    }

    // A start tag at pos_ ("<name attributes>" or "<name/>"); pos_ ends after its '>'.
    bool startTag(Tag& tag) {
        // At the end of the text startsWith("<") is false, so callers need no atEnd check first.
        // After a failure pos_ may be inside the tag; callers then give up the whole read.
        if (!startsWith("<") || startsWith("</") || startsWith("<!") || startsWith("<?"))
            return false;
        const std::size_t nameStart = ++pos_;
        while (!atEnd() && !isSpace(s_[pos_]) && s_[pos_] != '/' && s_[pos_] != '>')
            ++pos_;
        tag.name = s_.substr(nameStart, pos_ - nameStart);
        if (tag.name.empty())
            return false;
        char quote = 0;
        // Quoted attribute values may contain '>' or '<' without ending or breaking the tag.
        for (; pos_ < s_.size(); ++pos_) {
            const char c = s_[pos_];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '<') {
                return false;
            } else if (c == '>') {
                // The slash must stand directly before '>'. Looking back one character is within
                // range because the '<' was already passed.
                tag.selfClosing = s_[pos_ - 1] == '/';
                ++pos_;
                return true;
            }
        }
        return false;
    }

    // Skips to the end of an element whose start tag (at the given depth) was read.
    bool skipElement(int depth) {
        // Jumps from one '<' to the next, ignoring text. Comments, CDATA and processing
        // instructions are passed whole, since tags written inside them must not change the depth.
        // End tags are counted without comparing names.
        while (depth > 0) {
            const std::size_t lt = s_.find('<', pos_);
            if (lt == std::string_view::npos)
                return false;
            pos_ = lt;
            if (startsWith("<!--")) {
                if (!skipPast("-->"))
                    return false;
            } else if (startsWith("<![CDATA[")) {
                if (!skipPast("]]>"))
                    return false;
            } else if (startsWith("<?")) {
                if (!skipPast("?>"))
                    return false;
            } else if (startsWith("</")) {
                if (!skipPast(">"))
                    return false;
                --depth;
            } else {
                Tag tag;
                if (!startTag(tag))
                    return false;
                if (!tag.selfClosing)
                    ++depth;
            }
        }
        return true;
    }

    // Writes one to four bytes, with the high bits first and six bits in each following byte. For
    // example, 0x20AC is below 0x10000 and becomes E2 82 AC. The caller has already excluded zero,
    // surrogates and values above 0x10FFFF.
    static void appendUtf8(std::string& out, unsigned long cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // An entity reference at pos_ ('&'); unknown ones are kept as they stand.
    void entity(std::string& out) {
        // The window holds 12 characters from the '&' on, enough for "&#x10FFFF;" with its 10. It
        // also keeps a text full of lone ampersands from being searched to its end for each one.
        const std::size_t semi = s_.substr(0, pos_ + 12).find(';', pos_); // names are short
        if (semi == std::string_view::npos) {
            out += s_[pos_++];
            return;
        }
        const std::string_view name = s_.substr(pos_ + 1, semi - pos_ - 1);
        static constexpr std::pair<std::string_view, char> named[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [n, c] : named)
            if (name == n) {
                // The decoded character goes straight to out and is not read again, so "&amp;lt;"
                // yields the text "&lt;" and not "<".
                out += c;
                pos_ = semi + 1;
                return;
            }
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            unsigned long cp = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            // The digits must fill the whole name: "&#65;" gives 'A', while "&#65x;" is kept as
            // text.
            if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size() &&
                cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                appendUtf8(out, cp);
                pos_ = semi + 1;
                return;
            }
        }
        // Only the '&' is copied. stringContent then copies the rest of the unknown reference as
        // ordinary characters, and pos_ has moved on.
        out += s_[pos_++];
    }

    // The text of a <string> element up to its end tag. plain turns false when the element
    // holds other elements (then it is skipped whole).
    bool stringContent(std::string& out, bool& plain) {
        while (!atEnd()) {
            const char c = s_[pos_];
            if (c == '&') {
                entity(out);
            } else if (c != '<') {
                out += c;
                ++pos_;
            } else if (startsWith("<![CDATA[")) {
                // The opening marker has 9 characters. After skipPast, pos_ is 3 beyond the
                // content: for <![CDATA[{1,2}]]> it advances by 17, and 17 - 3 - 9 leaves the 5
                // characters of {1,2}. References inside are not decoded.
                const std::size_t start = pos_ + 9;
                if (!skipPast("]]>"))
                    return false;
                out.append(s_.substr(start, pos_ - 3 - start));
            } else if (startsWith("<!--")) {
                if (!skipPast("-->"))
                    return false;
            } else if (startsWith("<?")) {
                if (!skipPast("?>"))
                    return false;
            } else if (startsWith("</")) {
                return skipPast(">");
            } else {
                plain = false;
                Tag tag;
                if (!startTag(tag))
                    return false;
                // The string element itself is still open, hence at least 1; a nested element with
                // content adds its own level. In <string>a<b>c</b></string> the depth goes from 2
                // to 1 at </b> and to 0 at </string>.
                return skipElement(tag.selfClosing ? 1 : 2);
            }
        }
        // The text ended before the element's end tag.
        return false;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

} // namespace

std::optional<LayoutPoint> pointFromString(std::string_view text) {
    text = trimmed(text);
    // The size test comes first because front() and back() need a non-empty view.
    if (text.size() < 2 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    const std::string_view inner = text.substr(1, text.size() - 2);
    // Splits at the first comma. With "{1,2,3}" the second part is "2,3", which number refuses, so
    // a third value is not silently dropped.
    const std::size_t comma = inner.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    const auto x = number(inner.substr(0, comma));
    const auto y = number(inner.substr(comma + 1));
    if (!x || !y)
        return std::nullopt;
    return LayoutPoint{*x, *y};
}

std::vector<LayoutPoint> readLayoutCoordinates(std::string_view plistText) {
    // A failure late in the text also discards the points read before it, so a truncated list
    // gives no entries and not a partial layout.
    return PlistReader(plistText).read().value_or(std::vector<LayoutPoint>{});
}

std::vector<LayoutPoint> readLayoutCoordinatesFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return {};
    // The temporary string lives until the call returns, and the points hold plain numbers, so no
    // view into it is left behind.
    return readLayoutCoordinates(content.str());
}

// Works on the empty vector of a failed read too: each index then gives (0, 0).
LayoutPoint layoutPointAt(const std::vector<LayoutPoint>& points, std::size_t i) {
    return i < points.size() ? points[i] : LayoutPoint{};
}

} // namespace quillbay
