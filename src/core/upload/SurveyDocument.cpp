/*
 * Turns a survey document into one exact JSON text and back, and hashes such text. The writer puts
 * members out in a fixed order, so equal documents give equal bytes and equal hashes. The reader
 * passes over the bytes once with a single cursor, filling the document through handlers that are
 * called for each member or element, and throws at the first problem. The parse function checks
 * the size first and turns exceptions into an error text. A member added to the format must go
 * into the writer, the reader's tables and its presence checks together.
 */
#include "upload/SurveyDocument.h"

#include "support/Uuid.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <stdexcept>

namespace quillbay {

namespace {

using nlohmann::json;

// Written into each document and compared exactly on reading, so changing it makes the reader
// refuse documents written before.
constexpr const char* FormatName = "quillbay-survey/1";
// Counted in bytes of UTF-8 after escapes are resolved, not in characters.
constexpr std::size_t MaxText = 64 * 1024;
// Also the limit for the answers of one question.
constexpr std::size_t MaxPeople = 10'000;
constexpr std::size_t MaxQuestions = 200'000;
// Also the limit for the responses of one person.
constexpr std::size_t MaxHeadings = 1'000;

// Reading errors carry the path of the offending member.
struct Invalid : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where a value sits in the document, spelt out only for an error.
struct Where {
    // Not owned: the callers pass string literals, so making one of these for each element costs
    // no allocation.
    const char* name;
    // The largest value stands for "no index": {"people", 2} reads as people[2], while {"survey"}
    // reads as survey.
    std::size_t index = std::size_t(-1);
    std::string str() const {
        return index == std::size_t(-1) ? std::string(name)
                                        : std::string(name) + "[" + std::to_string(index) + "]";
    }
};

// Length of the well-formed UTF-8 sequence at p (the Unicode standard's table: no overlong
// forms, no surrogates, nothing above U+10FFFF); 0 when the bytes there are not one.
std::size_t utf8Sequence(const unsigned char* p, const unsigned char* end) {
    // Reads the first byte without a check, so p must be before end.
    const unsigned char c = p[0];
    // The bound is tested before the byte is read, so a sequence cut off by the end of the text
    // counts as malformed.
    const auto tail = [&](std::size_t i, unsigned char low, unsigned char high) {
        return p + i < end && p[i] >= low && p[i] <= high;
    };
    if (c < 0x80) {
        return 1;
    }
    // C0 and C1 are left out because they could begin only overlong forms of ASCII characters.
    if (c >= 0xc2 && c <= 0xdf) {
        return tail(1, 0x80, 0xbf) ? 2 : 0;
    }
    if (c >= 0xe0 && c <= 0xef) {
        // After E0 a second byte below A0 would be an overlong form, and after ED one above 9F
        // would be a surrogate.
        const unsigned char low = c == 0xe0 ? 0xa0 : 0x80;
        const unsigned char high = c == 0xed ? 0x9f : 0xbf;
        return tail(1, low, high) && tail(2, 0x80, 0xbf) ? 3 : 0;
    }
    if (c >= 0xf0 && c <= 0xf4) {
        // After F0 a second byte below 90 would be an overlong form, and after F4 one above 8F
        // would pass U+10FFFF.
        const unsigned char low = c == 0xf0 ? 0x90 : 0x80;
        const unsigned char high = c == 0xf4 ? 0x8f : 0xbf;
        return tail(1, low, high) && tail(2, 0x80, 0xbf) && tail(3, 0x80, 0xbf) ? 4 : 0;
    }
    return 0;
}

bool isUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const std::size_t n = utf8Sequence(p, end);
        if (n == 0) {
            return false;
        }
        p += n;
    }
    return true;
}

// Expects a code point up to U+10FFFF that is not a surrogate, which the reader of escapes
// ensures. U+20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// A strict reader of the document's JSON (RFC 8259 in UTF-8) that fills the document as it
// goes, without a tree between: every member of the document's shape is required once, with
// its type; members it does not know are checked as JSON and passed over.
class Reader {
public:
    // The bytes are not copied, so they must outlive the reader.
    explicit Reader(std::string_view bytes)
        : p_(bytes.data()), begin_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    // Reads the whole text from the cursor and can be used once per reader, since the cursor is
    // not set back. Members may come in any order, so their presence is checked after the object
    // has ended.
    SurveyDocument document() {
        // A byte order mark is passed over, as JSON readers commonly do.
        if (end_ - p_ >= 3 && std::string_view(p_, 3) == "\xef\xbb\xbf") {
            p_ += 3;
        }
        space();
        if (p_ == end_) {
            syntax("a JSON value");
        }
        if (*p_ != '{') {
            throw Invalid("the document is not a JSON object");
        }
        SurveyDocument d;
        std::string format;
        // One bit per required member, so a single number records which were seen, for both the
        // repeat check and the missing check.
        enum : unsigned { Format = 1, Survey = 2, Headings = 4, People = 8, Questions = 16 };
        unsigned seen = 0;
        const Where w{"document"};
        object(w, [&](std::string_view key) {
            if (key == "format") {
                once(seen, Format, w, key);
                text(format, w, key);
            } else if (key == "survey") {
                once(seen, Survey, w, key);
                survey(d);
            } else if (key == "headings") {
                once(seen, Headings, w, key);
                array(w, key, MaxHeadings, [&](std::size_t i) {
                    // The new element is filled in place. The reference is used just for this
                    // call, so a later growth of the vector does no harm.
                    heading(d.headings.emplace_back(), Where{"headings", i});
                });
            } else if (key == "people") {
                once(seen, People, w, key);
                array(w, key, MaxPeople, [&](std::size_t i) {
                    person(d.people.emplace_back(), Where{"people", i});
                });
            } else if (key == "questions") {
                once(seen, Questions, w, key);
                array(w, key, MaxQuestions, [&](std::size_t i) {
                    question(d.questions.emplace_back(), Where{"questions", i});
                });
            } else {
                skip(0);
            }
        });
        space();
        // Anything but white space after the closing brace is refused, so two documents in a row
        // do not pass as one.
        if (p_ != end_) {
            syntax("the end of the document");
        }
        // The format comes first among these checks. A malformed member has already been reported
        // by then, because it throws while it is being read.
        require(seen, Format, w, "format");
        if (format != FormatName) {
            throw Invalid(std::string("document.format is not \"") + FormatName + "\"");
        }
        require(seen, Survey, w, "survey");
        // Upper-case hex is refused too, so one survey cannot arrive under two spellings of its
        // UUID.
        if (!isCanonicalUuid(d.uuid)) {
            throw Invalid("survey.uuid is not a UUID");
        }
        require(seen, Headings, w, "headings");
        require(seen, People, w, "people");
        require(seen, Questions, w, "questions");
        return d;
    }

private:
    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // The position counts from the first byte given, so a byte order mark is included. Callers
    // leave the cursor at the offending byte to make the number useful.
    [[noreturn]] void syntax(const char* expected) const {
        throw Invalid("the document is not valid JSON in UTF-8: " + std::string(expected) +
                      " was expected at byte " + std::to_string(p_ - begin_));
    }

    // Called before the value is read, so a repeated member cannot overwrite the first one or
    // append to its list.
    static void once(unsigned& seen, unsigned bit, const Where& w, std::string_view key) {
        if (seen & bit) {
            throw Invalid(w.str() + "." + std::string(key) + " appears twice");
        }
        seen |= bit;
    }

    static void require(unsigned seen, unsigned bit, const Where& w, const char* key) {
        if (!(seen & bit)) {
            throw Invalid(w.str() + "." + key + " is missing");
        }
    }

    void space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) {
            ++p_;
        }
    }

    // Passes over white space before the character but not after it.
    void expect(char c, const char* what) {
        space();
        if (p_ == end_ || *p_ != c) {
            syntax(what);
        }
        ++p_;
    }

    // An object's members: the handler reads the value of each member it is given.
    template <typename F> void object(const Where& w, F&& member) {
        space();
        if (p_ == end_ || *p_ != '{') {
            throw Invalid(w.str() + " is not an object");
        }
        ++p_;
        space();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return;
        }
        // One buffer serves all members of this object, and the handler gets a view of it, so the
        // view is good only until the handler returns. A nested object has a buffer of its own.
        std::string key;
        for (;;) {
            // After a comma a name is required, so a trailing comma as in {"a":1,} is refused
            // here.
            space();
            if (p_ == end_ || *p_ != '"') {
                syntax("a member name");
            }
            string(key);
            expect(':', "':'");
            space();
            // The handler must read exactly one value and leave the cursor just after it. If it
            // read nothing, the value itself would be met where a comma or brace is due.
            member(std::string_view(key));
            space();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            expect('}', "',' or '}'");
            return;
        }
    }

    template <typename F>
    void array(const Where& w, std::string_view key, std::size_t limit, F&& element) {
        space();
        if (p_ == end_ || *p_ != '[') {
            throw Invalid(w.str() + "." + std::string(key) + " is not an array");
        }
        ++p_;
        space();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return;
        }
        for (std::size_t i = 0;; ++i) {
            // Tested before the element is read: with a limit of 1000, indexes 0 to 999 are
            // accepted and the next entry is refused before it takes any memory.
            if (i == limit) {
                throw Invalid(w.str() + "." + std::string(key) + " has too many entries");
            }
            space();
            // A trailing comma leads here with the cursor on the closing bracket, which the
            // handler refuses because it begins no value.
            element(i);
            space();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            expect(']', "',' or ']'");
            return;
        }
    }

    // A JSON string at p_ (its opening quote), unescaped into out.
    void string(std::string& out) {
        out.clear();
        // The opening quote is stepped over without a test, so callers must have seen it.
        ++p_;
        for (;;) {
            const char* run = p_;
            // Plain ASCII is gathered into a run and appended in one piece; quotes, escapes,
            // control characters and bytes beyond ASCII end the run.
            while (p_ != end_) {
                const auto c = static_cast<unsigned char>(*p_);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) {
                    break;
                }
                ++p_;
            }
            out.append(run, p_);
            if (p_ == end_) {
                syntax("the end of a string");
            }
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return;
            }
            if (c < 0x20) {
                syntax("a control character escaped in a string");
            }
            if (c >= 0x80) {
                // The sequence is checked against the real end of the input and copied whole, so
                // the result is well-formed UTF-8.
                const std::size_t n = utf8Sequence(reinterpret_cast<const unsigned char*>(p_),
                                                   reinterpret_cast<const unsigned char*>(end_));
                if (n == 0) {
                    syntax("UTF-8");
                }
                out.append(p_, n);
                p_ += n;
                continue;
            }
            ++p_; // the backslash
            if (p_ == end_) {
                syntax("an escape");
            }
            switch (*p_++) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t cp = hex4();
                // A low half on its own is no character and could not be written as UTF-8.
                if (cp >= 0xdc00 && cp <= 0xdfff) {
                    syntax("a high surrogate before a low one");
                }
                if (cp >= 0xd800 && cp <= 0xdbff) {
                    // The size is tested first, so neither byte is read beyond the end.
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
                        syntax("a low surrogate after a high one");
                    }
                    p_ += 2;
                    const std::uint32_t low = hex4();
                    if (low < 0xdc00 || low > 0xdfff) {
                        syntax("a low surrogate after a high one");
                    }
                    // The halves D83D and DE00 give 0x10000 + 0xF400 + 0x200, which is U+1F600.
                    cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                // The switch has already moved past the letter; stepping back makes the error
                // point at it.
                --p_;
                syntax("an escape");
            }
        }
    }

    // Starts just after the "u" and ends after the fourth digit. On a bad digit the cursor stays
    // on it for the error's position.
    std::uint32_t hex4() {
        if (end_ - p_ < 4) {
            syntax("four hex digits");
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_;
            v <<= 4;
            if (c >= '0' && c <= '9') {
                v |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                v |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                v |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                syntax("four hex digits");
            }
            ++p_;
        }
        return v;
    }

    void text(std::string& out, const Where& w, std::string_view key) {
        // Tested here so that a value of another type is reported by its member's name and not as
        // broken JSON.
        if (p_ == end_ || *p_ != '"') {
            throw Invalid(w.str() + "." + std::string(key) + " is not a string");
        }
        string(out);
        // Checked once the string is complete; until then its growth is bounded by the size limit
        // on the whole document.
        if (out.size() > MaxText) {
            throw Invalid(w.str() + "." + std::string(key) + " is too long");
        }
    }

    // A JSON number at p_; true with its value when it is an integer (no fraction or exponent).
    bool number(std::int64_t& value, bool& inRange) {
        const char* start = p_;
        if (p_ != end_ && *p_ == '-') {
            ++p_;
        }
        if (p_ == end_ || !digit(*p_)) {
            syntax("a digit");
        }
        // A leading zero stands alone: in 012 the number ends after the 0, and the caller then
        // fails on the 1, as JSON demands.
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ != end_ && digit(*p_)) {
                ++p_;
            }
        }
        // Marks the end of the integer part, before a fraction or exponent moves the cursor on.
        const char* integerEnd = p_;
        bool integral = true;
        if (p_ != end_ && *p_ == '.') {
            // The form decides, not the value: 3.0 and 1e2 do not count as integers.
            integral = false;
            ++p_;
            if (p_ == end_ || !digit(*p_)) {
                syntax("a digit");
            }
            while (p_ != end_ && digit(*p_)) {
                ++p_;
            }
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) {
                ++p_;
            }
            if (p_ == end_ || !digit(*p_)) {
                syntax("a digit");
            }
            while (p_ != end_ && digit(*p_)) {
                ++p_;
            }
        }
        if (integral) {
            // from_chars takes the minus sign as well. Digits beyond 64 bits give an error code,
            // which is reported as out of range in the same way as a value beyond 32 bits.
            const auto r = std::from_chars(start, integerEnd, value);
            inRange = r.ec == std::errc() && value >= INT32_MIN && value <= INT32_MAX;
        }
        return integral;
    }

    void integer(std::int32_t& out, const Where& w, std::string_view key) {
        // Sorts out strings, null and the like first, which number would report as a syntax error
        // without the member's name.
        if (p_ == end_ || (*p_ != '-' && !digit(*p_))) {
            throw Invalid(w.str() + "." + std::string(key) + " is not an integer");
        }
        std::int64_t value = 0;
        bool inRange = false;
        if (!number(value, inRange)) {
            throw Invalid(w.str() + "." + std::string(key) + " is not an integer");
        }
        if (!inRange) {
            throw Invalid(w.str() + "." + std::string(key) + " is out of range");
        }
        out = static_cast<std::int32_t>(value);
    }

    void literal(std::string_view word) {
        // The length is compared first so that the view cannot reach past the end. A longer word
        // such as "truex" passes here and fails in the caller at the x.
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::string_view(p_, word.size()) != word) {
            syntax("a JSON value");
        }
        p_ += word.size();
    }

    // Any JSON value at p_, checked and passed over; nesting is bounded so no input can
    // exhaust the stack.
    void skip(int depth) {
        // The depth starts at 0 for the value of an unknown member and grows by one with each
        // object or array inside it.
        if (depth > 256) {
            throw Invalid("the document is nested too deeply");
        }
        if (p_ == end_) {
            syntax("a JSON value");
        }
        switch (*p_) {
        case '"':
            // The text is checked and then ignored, so one shared buffer is enough for all skipped
            // strings.
            string(scratch_);
            return;
        case '{':
            // Names repeated inside a skipped object are not noticed, because nothing records
            // them.
            object(Where{"a member"}, [&](std::string_view) { skip(depth + 1); });
            return;
        case '[': {
            ++p_;
            space();
            if (p_ != end_ && *p_ == ']') {
                ++p_;
                return;
            }
            for (;;) {
                space();
                skip(depth + 1);
                space();
                if (p_ != end_ && *p_ == ',') {
                    ++p_;
                    continue;
                }
                expect(']', "',' or ']'");
                return;
            }
        }
        case 't':
            literal("true");
            return;
        case 'f':
            literal("false");
            return;
        case 'n':
            literal("null");
            return;
        default: {
            std::int64_t value = 0;
            bool inRange = false;
            // The result is not needed, since any well-formed number will do. A character that
            // begins no value ends up here as well and is reported as a missing digit.
            number(value, inRange);
        }
        }
    }

    void survey(SurveyDocument& d) {
        const Where w{"survey"};
        // Pairs with the names below by index. Both lists must keep the same order and length, or
        // a text would land in the wrong field without an error.
        std::string* const fields[] = {
            &d.uuid,        &d.surveyID,    &d.deviceID,           &d.surveyor, &d.subjectID,
            &d.subjectName, &d.questionSet, &d.questionSetVersion, &d.created,  &d.completed};
        static constexpr const char* names[] = {
            "uuid",        "surveyID",    "deviceID",           "surveyor", "subjectID",
            "subjectName", "questionSet", "questionSetVersion", "created",  "completed"};
        // There are no members other than texts here, so the handler claims none and unknown names
        // are skipped.
        textMembers(w, fields, names, std::size(names), [](std::string_view) { return false; });
    }

    // An object of text members (given by name, each required once) and, through the handler,
    // others; members neither knows are passed over.
    template <typename F>
    void textMembers(const Where& w, std::string* const* fields, const char* const* names,
                     std::size_t count, F&& other) {
        // One bit per name, so count may not exceed the bits of an unsigned; the longest list here
        // has ten.
        unsigned seen = 0;
        object(w, [&](std::string_view key) {
            for (std::size_t i = 0; i < count; ++i) {
                if (key == names[i]) {
                    once(seen, 1u << i, w, key);
                    text(*fields[i], w, key);
                    // Leaves the handler, not the method; object then goes on to the next member.
                    return;
                }
            }
            // The handler must read the value when it returns true and leave the cursor alone when
            // it returns false, because the value is then skipped here.
            if (!other(key)) {
                skip(0);
            }
        });
        for (std::size_t i = 0; i < count; ++i) {
            require(seen, 1u << i, w, names[i]);
        }
    }

    void heading(SurveyDocument::Heading& h, const Where& w) {
        std::string* const fields[] = {&h.id, &h.title, &h.prompt};
        static constexpr const char* names[] = {"id", "title", "prompt"};
        // Separate from the record that textMembers keeps, so the bits may start at 1 again.
        unsigned seen = 0;
        textMembers(w, fields, names, std::size(names), [&](std::string_view key) {
            if (key == "type") {
                once(seen, 1, w, key);
                integer(h.type, w, key);
            } else if (key == "position") {
                once(seen, 2, w, key);
                integer(h.position, w, key);
            } else {
                return false;
            }
            return true;
        });
        // textMembers checks just the names in its table, so the members read by the handler need
        // their own check.
        require(seen, 1, w, "type");
        require(seen, 2, w, "position");
    }

    void person(SurveyDocument::Person& p, const Where& w) {
        // Order and length must match the names below, as for the survey's fields.
        std::string* const fields[] = {
            &p.id,     &p.first_name, &p.last_name,         &p.nicknames,           &p.age,
            &p.gender, &p.ethnicity,  &p.relationship_type, &p.relationship_length, &p.tattoos};
        static constexpr const char* names[] = {
            "id",     "first_name", "last_name",         "nicknames",           "age",
            "gender", "ethnicity",  "relationship_type", "relationship_length", "tattoos"};
        unsigned seen = 0;
        textMembers(w, fields, names, std::size(names), [&](std::string_view key) {
            if (key == "position") {
                once(seen, 1, w, key);
                integer(p.position, w, key);
            } else if (key == "responses") {
                once(seen, 2, w, key);
                responses(p.responses, w);
            } else {
                return false;
            }
            return true;
        });
        require(seen, 1, w, "position");
        require(seen, 2, w, "responses");
    }

    // The member names are data here, the ids of headings, so there is no table of known names.
    // Whether a heading with that id exists is not checked.
    void responses(std::map<std::string, std::string>& out, const Where& w) {
        const std::string bad = ".responses is not an object of heading responses";
        if (p_ == end_ || *p_ != '{') {
            throw Invalid(w.str() + bad);
        }
        object(w, [&](std::string_view heading) {
            // Tested before the entry is added, so the map holds at most 1000 responses.
            if (out.size() == MaxHeadings) {
                throw Invalid(w.str() + bad);
            }
            // The entry is made before its value is read, and the text is unescaped straight into
            // it. A bad value leaves it unfinished, but the exception discards the whole document.
            auto [it, added] = out.try_emplace(std::string(heading));
            if (!added) {
                throw Invalid(w.str() + ".responses." + std::string(heading) + " appears twice");
            }
            if (p_ == end_ || *p_ != '"') {
                throw Invalid(w.str() + ".responses." + std::string(heading) + " is not a string");
            }
            string(it->second);
            // A text over the limit gets the same message as a value that is not a string.
            if (it->second.size() > MaxText) {
                throw Invalid(w.str() + ".responses." + std::string(heading) + " is not a string");
            }
        });
    }

    void question(SurveyDocument::Question& q, const Where& w) {
        std::string* const fields[] = {&q.id, &q.promptID, &q.aboutPersonID, &q.prompt};
        static constexpr const char* names[] = {"id", "promptID", "aboutPersonID", "prompt"};
        unsigned seen = 0;
        textMembers(w, fields, names, std::size(names), [&](std::string_view key) {
            if (key == "position") {
                once(seen, 1, w, key);
                integer(q.position, w, key);
            } else if (key == "answered") {
                once(seen, 2, w, key);
                // The first letter picks the word and literal then checks the rest, so "tru" is a
                // syntax error while 1 or null is reported as not a boolean.
                if (p_ != end_ && *p_ == 't') {
                    literal("true");
                    q.answered = true;
                } else if (p_ != end_ && *p_ == 'f') {
                    literal("false");
                    q.answered = false;
                } else {
                    throw Invalid(w.str() + ".answered is not a boolean");
                }
            } else if (key == "answerType") {
                once(seen, 4, w, key);
                integer(q.answerType, w, key);
                // The same range to which surveyDocumentFor clamps stored values, so a type added
                // there must be allowed here as well.
                if (q.answerType < 0 || q.answerType > 3) {
                    throw Invalid(w.str() + ".answerType is not 0, 1, 2 or 3");
                }
            } else if (key == "answers") {
                once(seen, 8, w, key);
                // The ids are checked as strings only; they are not compared with the people of
                // the document.
                array(w, key, MaxPeople, [&](std::size_t) {
                    std::string& a = q.answers.emplace_back();
                    if (p_ == end_ || *p_ != '"') {
                        throw Invalid(w.str() + ".answers holds something other than person ids");
                    }
                    string(a);
                    if (a.size() > MaxText) {
                        throw Invalid(w.str() + ".answers holds something other than person ids");
                    }
                });
            } else {
                return false;
            }
            return true;
        });
        require(seen, 1, w, "position");
        require(seen, 2, w, "answered");
        require(seen, 4, w, "answerType");
        require(seen, 8, w, "answers");
    }

    // Moves from begin_ to end_ and steps back only for the error position of a bad escape; begin_
    // itself serves just to compute that position.
    const char* p_;
    const char* begin_;
    const char* end_;
    std::string scratch_;
};

// The canonical writer: nlohmann::json's compact form of the document (members in byte order
// of their names, strings with only '"', '\\' and control characters escaped, as \b \f \n \r
// \t or \u00xx), written straight into one string.
class Writer {
public:
    // Holds a reference, so the string must outlive the writer.
    explicit Writer(std::string& out) : out_(out) {}

    void raw(std::string_view s) { out_.append(s); }

    void string(std::string_view s) {
        if (!isUtf8(s)) {
            // Text that is not UTF-8 (a store can hold any bytes) is written as nlohmann::json
            // writes it, its bad bytes replaced, so the bytes stay those of that writer.
            out_ += json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
            return;
        }
        out_ += '"';
        // Marks the start of text not yet copied. Stretches without escapes are appended in one
        // piece, and the rest follows after the loop.
        const char* run = s.data();
        const char* end = s.data() + s.size();
        for (const char* p = run; p != end; ++p) {
            // Unsigned, so bytes of 0x80 and above are not taken for control characters; UTF-8
            // text is copied as it stands.
            const auto c = static_cast<unsigned char>(*p);
            if (c >= 0x20 && c != '"' && c != '\\') {
                continue;
            }
            out_.append(run, p);
            run = p + 1;
            switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                out_.append(escape, sizeof escape);
            }
            }
        }
        out_.append(run, end);
        out_ += '"';
    }

    // "name": as a member's start, after a comma unless first.
    void key(std::string_view name, bool first = false) {
        if (!first) {
            out_ += ',';
        }
        out_ += '"';
        // Not escaped, so the name must be a plain literal. Heading ids, which can hold any text,
        // are written through string instead.
        out_.append(name);
        out_ += "\":";
    }

    void text(std::string_view name, std::string_view value, bool first = false) {
        key(name, first);
        string(value);
    }

    void integer(std::string_view name, std::int32_t value, bool first = false) {
        key(name, first);
        // A 32-bit integer needs at most 11 characters with its sign, so the conversion fits and
        // its error code needs no test.
        char buffer[16];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, r.ptr);
    }

private:
    std::string& out_;
};

} // namespace

std::string serializeSurveyDocument(const SurveyDocument& d) {
    std::string out;
    // A rough guess that saves repeated growth: 2 headings, 10 people and 100 questions reserve
    // 24432 bytes. A longer text still fits, as the string grows.
    out.reserve(512 + 160 * d.headings.size() + 360 * d.people.size() + 200 * d.questions.size());
    Writer w(out);
    // Members in byte order of their names, as nlohmann::json keeps them.
    w.raw("{");
    // The order of the calls below is part of the format. Moving one changes the bytes and so the
    // hash by which an upload is recognised as already done.
    w.text("format", FormatName, true);
    w.key("headings");
    w.raw("[");
    for (std::size_t i = 0; i < d.headings.size(); ++i) {
        const auto& h = d.headings[i];
        // The comma goes before each entry but the first, so none is left hanging and an empty
        // list gives [].
        w.raw(i ? ",{" : "{");
        w.text("id", h.id, true);
        w.integer("position", h.position);
        w.text("prompt", h.prompt);
        w.text("title", h.title);
        w.integer("type", h.type);
        w.raw("}");
    }
    w.raw("]");
    w.key("people");
    w.raw("[");
    for (std::size_t i = 0; i < d.people.size(); ++i) {
        const auto& p = d.people[i];
        w.raw(i ? ",{" : "{");
        w.text("age", p.age, true);
        w.text("ethnicity", p.ethnicity);
        w.text("first_name", p.first_name);
        w.text("gender", p.gender);
        w.text("id", p.id);
        w.text("last_name", p.last_name);
        w.text("nicknames", p.nicknames);
        w.integer("position", p.position);
        w.text("relationship_length", p.relationship_length);
        w.text("relationship_type", p.relationship_type);
        w.key("responses");
        w.raw("{");
        bool first = true;
        // The map keeps its keys in byte order, so the responses come out the same however they
        // were added.
        for (const auto& [heading, value] : p.responses) {
            if (!first) {
                w.raw(",");
            }
            first = false;
            w.string(heading);
            w.raw(":");
            w.string(value);
        }
        w.raw("}");
        w.text("tattoos", p.tattoos);
        w.raw("}");
    }
    w.raw("]");
    w.key("questions");
    w.raw("[");
    for (std::size_t i = 0; i < d.questions.size(); ++i) {
        const auto& q = d.questions[i];
        w.raw(i ? ",{" : "{");
        w.text("aboutPersonID", q.aboutPersonID, true);
        // Upper-case letters sort before lower-case ones in bytes, which puts answerType ahead of
        // answered and answers.
        w.integer("answerType", q.answerType);
        w.key("answered");
        w.raw(q.answered ? "true" : "false");
        w.key("answers");
        w.raw("[");
        for (std::size_t a = 0; a < q.answers.size(); ++a) {
            if (a) {
                w.raw(",");
            }
            w.string(q.answers[a]);
        }
        w.raw("]");
        w.text("id", q.id);
        w.integer("position", q.position);
        // A name that is the start of another sorts first, so prompt comes before promptID.
        w.text("prompt", q.prompt);
        w.text("promptID", q.promptID);
        w.raw("}");
    }
    w.raw("]");
    w.key("survey");
    w.raw("{");
    w.text("completed", d.completed, true);
    w.text("created", d.created);
    w.text("deviceID", d.deviceID);
    w.text("questionSet", d.questionSet);
    w.text("questionSetVersion", d.questionSetVersion);
    w.text("subjectID", d.subjectID);
    w.text("subjectName", d.subjectName);
    w.text("surveyID", d.surveyID);
    w.text("surveyor", d.surveyor);
    w.text("uuid", d.uuid);
    // Closes the survey and then the document around it.
    w.raw("}}");
    return out;
}

SurveyDocumentParse parseSurveyDocument(std::string_view bytes) {
    SurveyDocumentParse result;
    // Tested before any reading, which also bounds the memory a document can take. A text of
    // exactly the limit is still read.
    if (bytes.size() > MaxSurveyDocumentBytes) {
        result.error = "the document is larger than 8 MiB";
        return result;
    }
    try {
        // Assigned only when the reader returns, so a failure leaves no half-filled document in
        // the result.
        result.document = Reader(bytes).document();
    } catch (const Invalid& e) {
        result.error = e.what();
    } catch (const std::exception& e) {
        result.error = std::string("the document cannot be read: ") + e.what();
    }
    return result;
}

// The same UUID in upper and lower case would otherwise count as two surveys, since the texts are
// compared as they are.
bool isCanonicalUuid(std::string_view text) {
    return uuid::isValid(text) &&
           std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'F'; });
}

// Gives 64 lower-case hex digits, two per byte with the high half first, so a byte of 0x0a is
// written as "0a" and the length does not vary.
std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * sizeof digest);
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

} // namespace quillbay
