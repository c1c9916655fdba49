/*
 * Writes surveys as a set of shared CSV files, one GraphML file per survey and a Markdown
 * codebook. The constructor fixes the heading columns, open() writes the CSV headers to hidden
 * part files, add() checks a survey, derives its people, columns and ties, and writes its GraphML
 * file and then its rows, and finish() gives the files their final names. With an encrypt option
 * the rows are gathered in memory instead, and each file is encrypted whole before it is written.
 * Failures return false with the reason in error_.
 */
#include "export/NetworkExportWriter.h"

#include "support/Uuid.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unordered_set>

namespace quillbay::network {
namespace {

// ---- Text ----

// Appends the text with every byte sequence that is not UTF-8 replaced by U+FFFD, so every
// file reads as UTF-8. Valid text is copied whole.
template <class Emit> void forEachCodePoint(std::string_view s, Emit emit) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        std::uint32_t cp = 0;
        // The lead byte gives the length and the first payload bits. Bytes 0x80 to 0xC1 and 0xF5
        // to 0xFF match no branch and keep length 0: the lower ones are continuation bytes or
        // would start an overlong form, the upper ones would lie beyond U+10FFFF.
        if (c < 0x80) {
            length = 1;
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07;
        }
        // Testing the length first keeps the loop from reading past the end when the text stops in
        // the middle of a sequence.
        bool valid = length != 0 && i + length <= s.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            // Each continuation byte adds six bits. For E2 82 AC the lead byte leaves 0x2, the
            // second makes it 0x82 and the third 0x20AC, the euro sign.
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
        if (valid && ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                      (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            valid = false;
        // Only one byte is passed over, so that valid text right behind a broken sequence is kept:
        // C3 41 gives U+FFFD and then "A", and E2 82 41 gives U+FFFD twice and then "A".
        if (!valid) {
            emit(0xFFFD, std::string_view("\xEF\xBF\xBD"));
            ++i;
            continue;
        }
        // The original bytes go along with the code point, so callers can copy them without
        // encoding again.
        emit(cp, s.substr(i, length));
        i += length;
    }
}

// Looks for the U+FFFD that marks a replacement. Text that really contains U+FFFD is reported as
// not valid too, which costs appendField no more than the slower copy, since that copy returns the
// same bytes.
bool isValidUtf8(std::string_view s) {
    bool valid = true;
    forEachCodePoint(s, [&](std::uint32_t cp, std::string_view) {
        if (cp == 0xFFFD)
            valid = false;
    });
    return valid;
}

// One CSV field by RFC 4180: quoted when it holds a comma, a quote or a line break, with
// quotes doubled; the text itself is kept whole.
void appendField(std::string& out, std::string_view v) {
    const bool quote = v.find_first_of(",\"\r\n") != std::string_view::npos;
    // Plain ASCII is recognised by a simple pass over the bytes; the decoder runs only for text
    // with other bytes.
    const bool clean = std::all_of(v.begin(), v.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; }) ||
                       isValidUtf8(v);
    if (quote)
        out.push_back('"');
    // Going byte by byte is enough, because in UTF-8 the byte 0x22 is a quote and does not occur
    // inside a longer sequence.
    auto copy = [&](std::string_view piece) {
        for (char c : piece) {
            if (c == '"')
                out.push_back('"');
            out.push_back(c);
        }
    };
    if (clean)
        copy(v);
    else
        forEachCodePoint(v, [&](std::uint32_t, std::string_view bytes) { copy(bytes); });
    if (quote)
        out.push_back('"');
}

// A record: the fields separated by commas, ended by CR LF.
class Record {
public:
    explicit Record(std::string& out) : out_(out) {}
    // The comma goes before each field but the first, so an empty field keeps its place: "a", ""
    // and "b" give a,,b.
    Record& operator<<(std::string_view v) {
        if (!first_)
            out_.push_back(',');
        first_ = false;
        appendField(out_, v);
        return *this;
    }
    Record& operator<<(const std::string& v) { return *this << std::string_view(v); }
    // Needed for literals: a const char* converts equally well to a string_view and to a string,
    // so without this overload the call would be ambiguous.
    Record& operator<<(const char* v) { return *this << std::string_view(v); }
    // An absent value and an empty text both give an empty field.
    Record& operator<<(const std::optional<std::string>& v) {
        return *this << (v ? std::string_view(*v) : std::string_view());
    }
    // The temporary string lives until the end of the statement, by which time its characters have
    // been appended.
    Record& operator<<(std::int64_t v) { return *this << std::string_view(std::to_string(v)); }
    // The line break is added when the object is destroyed. A record therefore needs a block of
    // its own or must be a temporary, and the string it fills is incomplete until then.
    ~Record() { out_ += "\r\n"; }

private:
    std::string& out_;
    bool first_ = true;
};

// Text for XML content and attribute values: markup escaped, a carriage return kept as a
// character reference, and characters XML cannot hold (other control characters, text that
// is not UTF-8) given as U+FFFD.
void appendXml(std::string& out, std::string_view s) {
    forEachCodePoint(s, [&](std::uint32_t cp, std::string_view bytes) {
        switch (cp) {
        case '&':
            out += "&amp;";
            return;
        case '<':
            out += "&lt;";
            return;
        case '>':
            out += "&gt;";
            return;
        case '"':
            out += "&quot;";
            return;
        // An XML parser turns a literal carriage return into a line feed on reading; the reference
        // survives.
        case '\r':
            out += "&#13;";
            return;
        case '\t':
        case '\n':
            out.append(bytes);
            return;
        default:
            break;
        }
        if (cp < 0x20 || cp == 0xFFFE || cp == 0xFFFF)
            out += "\xEF\xBF\xBD";
        else
            out.append(bytes);
    });
}

std::string xml(std::string_view s) {
    std::string out;
    appendXml(out, s);
    return out;
}

// ISO 8601 in UTC, to the second: 2024-03-05T14:07:09Z.
std::string isoTime(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // gmtime_r fails when the year does not fit its field; the time is then given as an empty
    // text.
    if (!gmtime_r(&t, &tm))
        return {};
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(buffer, n);
}

// Changes ASCII letters only, so the result does not depend on the locale and the bytes of longer
// UTF-8 sequences stay intact. "É" and "é" therefore remain different.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Text of nothing but blanks gives an empty string, for which the constructor uses the column name
// "heading".
std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

// These codes are explained in codebook(), so the two have to change together.
const char* answerCode(Answer a) {
    switch (a) {
    case Answer::People:
        return "people";
    case Answer::All:
        return "all";
    case Answer::None:
        return "none";
    case Answer::NotAvailable:
        return "not_available";
    case Answer::Unanswered:
        break;
    }
    return "unanswered";
}

// The standard columns of alters.csv after egoID and alterID, with whether they hold a name.
struct AlterColumn {
    const char* name;
    bool isName;
    // A pointer to the member of Alter, which lets one table drive the header, the rows, the
    // GraphML keys and the validity test.
    std::string Alter::*field;
};
// The order here is the column order of alters.csv and of the GraphML keys. isValid() goes through
// the same table, so a column added here also widens who counts as a valid person.
const AlterColumn kAlterColumns[] = {
    {"firstName", true, &Alter::firstName},
    {"lastName", true, &Alter::lastName},
    {"nicknames", true, &Alter::nicknames},
    {"age", false, &Alter::age},
    {"gender", false, &Alter::gender},
    {"ethnicity", false, &Alter::ethnicity},
    {"relationshipType", false, &Alter::relationshipType},
    {"relationshipLength", false, &Alter::relationshipLength},
    {"tattoos", false, &Alter::tattoos},
};

} // namespace

bool Alter::isValid() const {
    // Names count even when the export leaves them out, so the people written are the same with
    // either setting. A field holding a single space is enough.
    for (const auto& c : kAlterColumns)
        if (!(this->*c.field).empty())
            return true;
    return false;
}

// ---- Writer ----

struct NetworkExportWriter::Derived {
    // These pointers, like Row::question, lead into the survey given to add() and are good only
    // during that call.
    std::vector<const Alter*> alters;         // the valid ones, in order
    // Each value is an index into headingColumns_.
    std::vector<std::size_t> columnOfHeading; // per heading of the survey
    struct Row {
        const Question* question;
        std::vector<std::string> targets; // the alters chosen, as the ties give them
    };
    std::vector<Row> questions; // those kept, by position
};

NetworkExportWriter::NetworkExportWriter(std::filesystem::path folder, Options options,
                                         const std::vector<std::vector<std::string>>& headingSets)
    : folder_(std::move(folder)), options_(options) {
    // Holds the names in use, in lower case, so that columns differ by more than case: a heading
    // "Age" meets the standard "age" and becomes "Age_2". The name columns are reserved even when
    // they are not written, so heading columns are called the same with either setting.
    std::unordered_set<std::string> taken = {"egoid", "alterid", "position"};
    for (const auto& c : kAlterColumns)
        taken.insert(lower(c.name));
    for (const auto& set : headingSets) {
        // Counting starts again for each set. A title found in two sets therefore shares one
        // column, while a second "Notes" within one set has occurrence 1 and gets its own column,
        // "Notes_2".
        std::map<std::string, std::size_t> seen; // occurrences of each title in this set
        for (const auto& raw : set) {
            const std::string title = trimmed(raw);
            const std::size_t nth = seen[title]++;
            if (columnOf_.count({title, nth}))
                continue;
            const std::string base = title.empty() ? std::string("heading") : title;
            std::string name = base;
            // Counts up until the name is free: with "Notes" and "Notes_2" taken, the next one is
            // "Notes_3".
            for (int n = 2; taken.count(lower(name)); ++n)
                name = base + "_" + std::to_string(n);
            taken.insert(lower(name));
            // Keyed by title and occurrence rather than by column name, because add() knows only
            // the titles and has to find the same column from them.
            columnOf_[{title, nth}] = headingColumns_.size();
            headingColumns_.push_back(name);
        }
    }
}

// After a failed or abandoned export the unfinished CSV parts are removed. GraphML files already
// written keep their final names and stay.
NetworkExportWriter::~NetworkExportWriter() {
    if (!finished_)
        removeParts();
}

void NetworkExportWriter::removeParts() {
    for (auto& f : files_) {
        // Closed before removal, since some systems do not delete an open file. Removal errors are
        // ignored: a part may not exist, and the destructor has no way to report them.
        if (f.stream.is_open())
            f.stream.close();
        std::error_code ec;
        std::filesystem::remove(f.part, ec);
    }
}

std::string NetworkExportWriter::graphmlFileName(const std::string& egoID) {
    return "network-" + egoID + ".graphml";
}

// Returns false so that a caller can record the reason and leave in one statement.
bool NetworkExportWriter::fail(std::string message) {
    error_ = std::move(message);
    return false;
}

std::string NetworkExportWriter::writtenName(const std::string& name) const {
    return options_.encrypt ? name + ".gpg" : name;
}

// Writes a hidden part file first and renames it when complete, so the final name does not appear
// on half a file. The part lies in the same folder because a rename does not work across file
// systems. An older file of that name is replaced.
bool NetworkExportWriter::writeWhole(const std::string& name, const std::string& plain) {
    const auto target = folder_ / writtenName(name);
    // Points at either the clear text or the encrypted copy, which is declared outside the if
    // block so that it is still alive when the bytes are written.
    const std::string* bytes = &plain;
    std::optional<std::string> encrypted;
    if (options_.encrypt) {
        std::string error;
        encrypted = options_.encrypt(plain, error);
        if (!encrypted)
            return fail("cannot encrypt " + target.string() + ": " + error);
        bytes = &*encrypted;
    }
    const auto part = folder_ / ("." + writtenName(name) + ".part");
    {
        std::ofstream f(part, std::ios::binary | std::ios::trunc);
        if (f)
            f.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
        // Closing flushes the buffer, so a full disk may show only at this point; the stream is
        // tested again afterwards.
        if (f)
            f.close();
        if (!f) {
            // Saved at once, because removing the part can change errno.
            const int error = errno;
            std::error_code ignored;
            std::filesystem::remove(part, ignored);
            return fail("cannot write " + target.string() + ": " + std::strerror(error));
        }
    }
    std::error_code ec;
    std::filesystem::rename(part, target, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        return fail("cannot write " + target.string() + ": " + ec.message());
    }
    return true;
}

// With encryption the bytes are collected until finish(), because a file is encrypted as a whole;
// memory use then grows with the number of surveys. Otherwise they go straight to the open part
// file.
bool NetworkExportWriter::write(File& file, const std::string& bytes) {
    if (options_.encrypt) {
        file.held += bytes;
        return true;
    }
    file.stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.stream)
        return fail("cannot write " + file.target.string() + ": " + std::strerror(errno));
    return true;
}

bool NetworkExportWriter::open() {
    std::error_code ec;
    // A folder that exists already is no error here. The test that follows also catches a path
    // that turns out to be something other than a folder.
    std::filesystem::create_directories(folder_, ec);
    if (ec || !std::filesystem::is_directory(folder_, ec))
        return fail("cannot use " + folder_.string() + " as the output folder" +
                    (ec ? ": " + ec.message() : std::string(": not a folder")));
    // Files are addressed by index here and in add(): 0 surveys, 1 people, 2 questions, 3 the
    // subject's ties, 4 ties between people. The order of fileNames has to match.
    files_ = std::vector<File>(std::size(fileNames));
    for (std::size_t i = 0; i < files_.size(); ++i) {
        File& f = files_[i];
        f.target = folder_ / fileNames[i];
        f.part = folder_ / ("." + std::string(fileNames[i]) + ".part");
        // No part file is opened for encrypted output, which keeps the collected rows off the disk
        // until they are encrypted.
        if (options_.encrypt)
            continue;
        f.stream.open(f.part, std::ios::binary | std::ios::trunc);
        if (!f.stream)
            return fail("cannot write " + f.target.string() + ": " + std::strerror(errno));
    }
    std::string header;
    {
        // The block around the record matters: leaving it adds the line break, which must be there
        // before the header is written.
        Record r(header);
        r << "egoID"
          << "surveyID"
          << "deviceID"
          << "surveyor"
          << "subjectID";
        // add() applies the same test to the value. The two must agree, or the fields would no
        // longer stand under their headers.
        if (options_.names)
            r << "subjectName";
        r << "questionSet"
          << "questionSetVersion"
          << "created"
          << "completed"
          << "alters";
    }
    if (!write(files_[0], header))
        return false;
    header.clear();
    {
        Record r(header);
        r << "egoID"
          << "alterID"
          << "position";
        for (const auto& c : kAlterColumns)
            if (options_.names || !c.isName)
                r << c.name;
        for (const auto& h : headingColumns_)
            r << h;
    }
    if (!write(files_[1], header))
        return false;
    header.clear();
    Record(header) << "egoID"
                   << "questionID"
                   << "position"
                   << "kind"
                   << "aboutAlterID"
                   << "prompt"
                   << "answer";
    if (!write(files_[2], header))
        return false;
    header.clear();
    Record(header) << "egoID"
                   << "questionID"
                   << "alterID";
    if (!write(files_[3], header))
        return false;
    header.clear();
    Record(header) << "egoID"
                   << "Source"
                   << "Target"
                   << "questionID";
    if (!write(files_[4], header))
        return false;
    // Set last, so that add() and finish() refuse to work after an open() that failed halfway.
    opened_ = true;
    return true;
}

bool NetworkExportWriter::add(const Survey& s) {
    if (!opened_ || finished_)
        return fail("the export files are not open");
    // The identity becomes part of a file name and of every row, so it is checked before anything
    // is written.
    if (!uuid::isValid(s.egoID))
        return fail("survey " + s.surveyID + " has no valid identity (egoID '" + s.egoID + "')");
    // A UUID means the same in upper and lower case, hence the comparison in lower case.
    if (egoIDs_.count(lower(s.egoID)))
        return fail("survey " + s.surveyID + " (egoID " + s.egoID + ") was exported already");

    Derived d;
    std::unordered_set<std::string> valid;
    // Inserting the id also drops a second person with the same id, so node ids stay unique within
    // the graph.
    for (const auto& a : s.alters)
        if (a.isValid() && valid.insert(a.id).second)
            d.alters.push_back(&a);
    // Rebuilds the key the constructor used, with nth counting the equal titles further ahead. For
    // the headings A, B, A the last one gets occurrence 1 and so finds the second "A" column.
    for (std::size_t h = 0, n = s.headings.size(); h < n; ++h) {
        const std::string title = trimmed(s.headings[h]);
        std::size_t nth = 0;
        for (std::size_t k = 0; k < h; ++k)
            nth += trimmed(s.headings[k]) == title;
        // The header of alters.csv is already written, so no column can be added now and the
        // survey is refused.
        auto it = columnOf_.find({title, nth});
        if (it == columnOf_.end())
            return fail("survey " + s.surveyID + " has a heading '" + title +
                        "' that its question set was not listed with");
        d.columnOfHeading.push_back(it->second);
    }

    // Pointers are sorted so that the caller's survey stays untouched. The stable sort keeps
    // questions of equal position in the order given.
    std::vector<const Question*> ordered;
    for (const auto& q : s.questions)
        ordered.push_back(&q);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Question* a, const Question* b) {
        return a->position < b->position;
    });
    for (const Question* q : ordered) {
        // A question about someone left out goes with them.
        if (q->aboutAlterID && !valid.count(*q->aboutAlterID))
            continue;
        Derived::Row row{q, {}};
        // The person asked about, who is left out of the targets of their own question.
        const std::string* self = q->aboutAlterID ? &*q->aboutAlterID : nullptr;
        // "All" is spelled out as one target per person kept: with people 1, 2 and 3, a question
        // about 2 gives 1 and 3. The answers not handled here or below leave the targets empty.
        if (q->answer == Answer::All) {
            for (const Alter* a : d.alters)
                if (!self || a->id != *self)
                    row.targets.push_back(a->id);
        } else if (q->answer == Answer::People) {
            // A choice counts once, and only for a person who was kept. With people 1 to 3 and a
            // question about 1, the choices 3, 1, 3, 9 come down to 3.
            std::unordered_set<std::string> once;
            for (const auto& id : q->chosen)
                if (valid.count(id) && (!self || id != *self) && once.insert(id).second)
                    row.targets.push_back(id);
        }
        // Kept even without targets, because questions.csv also records questions that gave no
        // tie.
        d.questions.push_back(std::move(row));
    }

    // Written before the rows: when it fails, the CSV files have received nothing of this survey.
    if (!writeGraphml(s, d))
        return false;

    // All rows of the survey are put together before the first of them is written.
    std::string egos, alters, questions, egoTies, aaTies;
    {
        Record r(egos);
        r << s.egoID << s.surveyID << s.deviceID << s.surveyor << s.subjectID;
        if (options_.names)
            r << s.subjectName;
        r << s.questionSet << s.questionSetVersion << isoTime(s.created)
          << (s.completed ? isoTime(*s.completed) : std::string())
          << static_cast<std::int64_t>(d.alters.size());
    }
    // One slot per heading column of the whole export. Columns that this survey's set lacks stay
    // null and give an empty field.
    std::vector<const std::optional<std::string>*> cells(headingColumns_.size());
    for (const Alter* a : d.alters) {
        // Reset for each person, so that someone with fewer entries does not take over a value of
        // the person before.
        std::fill(cells.begin(), cells.end(), nullptr);
        for (std::size_t h = 0; h < d.columnOfHeading.size() && h < a->headings.size(); ++h)
            cells[d.columnOfHeading[h]] = &a->headings[h];
        Record r(alters);
        r << s.egoID << a->id << static_cast<std::int64_t>(a->position);
        for (const auto& c : kAlterColumns)
            if (options_.names || !c.isName)
                r << a->*c.field;
        for (const auto* cell : cells)
            r << (cell ? *cell : std::optional<std::string>());
    }
    for (const auto& row : d.questions) {
        const Question& q = *row.question;
        // The prompt of a "Who does X know?" question carries X's name.
        const bool hidePrompt = !options_.names && q.aboutAlterID;
        // The unnamed record is destroyed at the end of the statement, which completes the line.
        Record(questions) << s.egoID << q.id << static_cast<std::int64_t>(q.position)
                          << (q.aboutAlterID ? "alter" : "prompt") << q.aboutAlterID.value_or("")
                          << (hidePrompt ? std::string_view() : std::string_view(q.prompt))
                          << answerCode(q.answer);
        for (const auto& target : row.targets) {
            // A question about a person gives ties from that person, a prompt's question the
            // subject's own ties.
            if (q.aboutAlterID)
                Record(aaTies) << s.egoID << *q.aboutAlterID << target << q.id;
            else
                Record(egoTies) << s.egoID << q.id << target;
        }
    }
    if (!write(files_[0], egos) || !write(files_[1], alters) || !write(files_[2], questions) ||
        !write(files_[3], egoTies) || !write(files_[4], aaTies))
        return false;
    // Noted only after every write has succeeded, so a survey that failed is not counted.
    egoIDs_.insert(lower(s.egoID));
    ++written_;
    return true;
}

bool NetworkExportWriter::writeGraphml(const Survey& s, const Derived& d) {
    std::string out;
    // A rough size that saves reallocations; the text may grow beyond it.
    out.reserve(4096 + d.alters.size() * 512);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns "
           "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">\n";

    // The survey's own values, as attributes of the graph.
    std::vector<std::pair<const char*, std::string>> graphData = {
        {"egoID", s.egoID},
        {"surveyID", s.surveyID},
        {"deviceID", s.deviceID},
        {"surveyor", s.surveyor},
        {"subjectID", s.subjectID},
        {"subjectName", s.subjectName},
        {"questionSet", s.questionSet},
        {"questionSetVersion", s.questionSetVersion},
        {"created", isoTime(s.created)},
        {"completed", s.completed ? isoTime(*s.completed) : std::string()}};
    // Index 5 is subjectName, so this depends on the order of the list above. Removing it before
    // the keys are numbered keeps the g numbers without a gap.
    if (!options_.names)
        graphData.erase(graphData.begin() + 5);
    // A key is declared even for an empty value; only the data element further down is left out.
    for (std::size_t i = 0; i < graphData.size(); ++i)
        out += "  <key id=\"g" + std::to_string(i) + "\" for=\"graph\" attr.name=\"" +
               graphData[i].first + "\" attr.type=\"string\"/>\n";

    // The people's attributes: the standard fields, then the survey's headings.
    std::vector<std::string> nodeKeys; // attr.name of n<i>
    // The size of nodeKeys is the next free key number: position is n0, the standard columns
    // follow from n1, then the headings.
    out += "  <key id=\"n0\" for=\"node\" attr.name=\"position\" attr.type=\"int\"/>\n";
    nodeKeys.emplace_back("position");
    std::vector<const AlterColumn*> columns;
    for (const auto& c : kAlterColumns)
        if (options_.names || !c.isName)
            columns.push_back(&c);
    for (const auto* c : columns) {
        out += "  <key id=\"n" + std::to_string(nodeKeys.size()) + "\" for=\"node\" attr.name=\"" +
               c->name + "\" attr.type=\"string\"/>\n";
        nodeKeys.emplace_back(c->name);
    }
    // With names there are nine standard columns, so the headings start at n10; without names
    // there are six and they start at n7.
    const std::size_t firstHeadingKey = nodeKeys.size();
    // Uses the export's column names instead of the bare titles, so a repeated title still gets
    // distinct attributes and they match alters.csv.
    for (std::size_t column : d.columnOfHeading) {
        out += "  <key id=\"n" + std::to_string(nodeKeys.size()) + "\" for=\"node\" attr.name=\"" +
               xml(headingColumns_[column]) + "\" attr.type=\"string\"/>\n";
        nodeKeys.push_back(headingColumns_[column]);
    }
    // One true/false attribute per prompt's question: whether the person was chosen. A
    // question answered Not Available or never answered has none.
    std::vector<const Derived::Row*> prompts;
    for (const auto& row : d.questions)
        if (!row.question->aboutAlterID)
            prompts.push_back(&row);
    // The number after p is the index in prompts, which is used again when the nodes are written.
    for (std::size_t p = 0; p < prompts.size(); ++p) {
        const Question& q = *prompts[p]->question;
        out += "  <key id=\"p" + std::to_string(p) + "\" for=\"node\" attr.name=\"prompt_" +
               xml(q.id) + "\" attr.type=\"boolean\"><desc>" + xml(q.prompt) + "</desc></key>\n";
    }
    out += "  <key id=\"e0\" for=\"edge\" attr.name=\"questionID\" attr.type=\"string\"/>\n";

    // Directed, because an answer that X knows Y does not say that Y knows X.
    out += "  <graph id=\"" + xml(s.egoID) + "\" edgedefault=\"directed\">\n";
    for (std::size_t i = 0; i < graphData.size(); ++i)
        if (!graphData[i].second.empty())
            out += "    <data key=\"g" + std::to_string(i) + "\">" + xml(graphData[i].second) +
                   "</data>\n";

    for (const Alter* a : d.alters) {
        out += "    <node id=\"" + xml(a->id) + "\">\n";
        out += "      <data key=\"n0\">" + std::to_string(a->position) + "</data>\n";
        // Column c has the key c + 1, because n0 is the position.
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::string& v = a->*(columns[c]->field);
            if (!v.empty())
                out += "      <data key=\"n" + std::to_string(c + 1) + "\">" + xml(v) + "</data>\n";
        }
        // Here h counts the survey's own headings, not the export's columns, since only those were
        // declared as keys above. The second bound covers a person with fewer entries than
        // headings.
        for (std::size_t h = 0; h < d.columnOfHeading.size() && h < a->headings.size(); ++h)
            if (a->headings[h] && !a->headings[h]->empty())
                out += "      <data key=\"n" + std::to_string(firstHeadingKey + h) + "\">" +
                       xml(*a->headings[h]) + "</data>\n";
        for (std::size_t p = 0; p < prompts.size(); ++p) {
            // An answer "none" has no targets and so gives false for each person. That is a real
            // answer, unlike the two passed over here.
            const Answer answer = prompts[p]->question->answer;
            if (answer == Answer::NotAvailable || answer == Answer::Unanswered)
                continue;
            const auto& t = prompts[p]->targets;
            const bool chosen = std::find(t.begin(), t.end(), a->id) != t.end();
            out += "      <data key=\"p" + std::to_string(p) + "\">" + (chosen ? "true" : "false") +
                   "</data>\n";
        }
        out += "    </node>\n";
    }
    // One edge per ordered pair of people, from the first question that gives it.
    std::set<std::pair<std::string, std::string>> edges;
    // The rows are in order of position, so the earliest question wins. If questions 12 and 15 are
    // both about person 2 and both choose 3, the edge from 2 to 3 carries 12, while aaties.csv has
    // a record for each.
    for (const auto& row : d.questions) {
        if (!row.question->aboutAlterID)
            continue;
        const std::string& source = *row.question->aboutAlterID;
        for (const auto& target : row.targets)
            if (edges.emplace(source, target).second)
                out += "    <edge source=\"" + xml(source) + "\" target=\"" + xml(target) +
                       "\"><data key=\"e0\">" + xml(row.question->id) + "</data></edge>\n";
    }
    out += "  </graph>\n</graphml>\n";

    return writeWhole(graphmlFileName(s.egoID), out);
}

bool NetworkExportWriter::finish() {
    if (!opened_ || finished_)
        return fail("the export files are not open");
    if (options_.encrypt) {
        // Each file is encrypted whole; the codebook goes last, as it does in clear.
        for (std::size_t i = 0; i < files_.size(); ++i)
            if (!writeWhole(fileNames[i], files_[i].held))
                return false;
        if (!writeWhole("codebook.md", codebook()))
            return false;
        finished_ = true;
        return true;
    }
    // Every stream is closed and tested before the first rename, so an error that shows only on
    // closing keeps all CSV files from getting their final names.
    for (auto& f : files_) {
        f.stream.close();
        if (!f.stream)
            return fail("cannot write " + f.target.string() + ": " + std::strerror(errno));
    }
    const std::string book = codebook();
    const auto bookTarget = folder_ / "codebook.md";
    const auto bookPart = folder_ / ".codebook.md.part";
    {
        std::ofstream f(bookPart, std::ios::binary | std::ios::trunc);
        if (f)
            f.write(book.data(), static_cast<std::streamsize>(book.size()));
        if (f)
            f.close();
        if (!f) {
            std::error_code ignored;
            std::filesystem::remove(bookPart, ignored);
            return fail("cannot write " + bookTarget.string() + ": " + std::strerror(errno));
        }
    }
    std::error_code ec;
    // A failure here is carried into the loop through ec; the CSV parts are then left alone and
    // the message is given after the loop.
    std::filesystem::rename(bookPart, bookTarget, ec);
    for (auto& f : files_) {
        if (ec)
            break;
        std::filesystem::rename(f.part, f.target, ec);
        if (ec)
            return fail("cannot write " + f.target.string() + ": " + ec.message());
    }
    if (ec)
        return fail("cannot write " + bookTarget.string() + ": " + ec.message());
    // Set only once every file is in place; until then the destructor still removes the remaining
    // parts.
    finished_ = true;
    return true;
}

// Depends on the names option and the heading columns, so it describes the files of this very
// export. It states in words the rules that the code above carries out, such as quoting, who is
// left out and how ties arise, so a change to those needs a change here.
std::string NetworkExportWriter::codebook() const {
    std::string b;
    b += "# Codebook of the network files\n\n"
         "These files hold egocentric network surveys: each survey (an *ego*, the subject "
         "interviewed) with the people the subject named (its *alters*), the questions asked "
         "and the ties the answers give. Every CSV file is UTF-8 text with a header line and one "
         "record per line; fields holding a comma, a double quote or a line break are quoted "
         "as RFC 4180 says (a quote inside doubled), and text is otherwise kept as it was "
         "typed. An empty field is an empty text (pandas reads it as a missing value unless "
         "`keep_default_na=False` is given).\n\n"
         "Identifiers: `egoID` is the survey's UUID, unique across devices, so files of several "
         "devices can be put together. `alterID` and `questionID` are unique within their "
         "survey only: identify a person or a question by `egoID` together with its id.\n\n";
    b += options_.names ? "Names are included.\n\n"
                        : "Names are left out: the files hold no first, last or nick names of "
                          "the people and no name of the subject (those columns are absent), "
                          "and the prompt of a \"Who does X know?\" question is empty because "
                          "it names X. People keep their ids. Custom headings are kept as "
                          "they were answered.\n\n";
    // The rule is that of Alter::isValid(), and the number nine is the size of kAlterColumns.
    b += "People who are not valid persons (all nine text fields empty, such as the empty row "
         "that the Return key leaves after the last person) are left out of every file, with "
         "their ties and the questions about them. Everything else is kept.\n\n";

    b += "## egos.csv\n\nOne record per survey.\n\n"
         "| Column | Meaning |\n|---|---|\n"
         "| `egoID` | the survey's UUID |\n"
         "| `surveyID` | the survey's number on its device |\n"
         "| `deviceID` | the UUID of the device (its database) the survey was taken on |\n"
         "| `surveyor` | the user name of the surveyor |\n"
         "| `subjectID` | the subject's identifier as entered |\n";
    // Follows the condition under which open() writes the column.
    if (options_.names)
        b += "| `subjectName` | the subject's name as entered |\n";
    b += "| `questionSet` | the name of the question set; empty for the legacy prompt list |\n"
         "| `questionSetVersion` | its version |\n"
         "| `created` | when the survey was created: ISO 8601, UTC (`2024-03-05T14:07:09Z`) |\n"
         "| `completed` | when it was completed, in the same form; empty when it is not "
         "completed, or was completed before the device recorded the time |\n"
         "| `alters` | the number of people in alters.csv for this survey |\n\n";

    b += "## alters.csv\n\nOne record per person named.\n\n"
         "| Column | Meaning |\n|---|---|\n"
         "| `egoID` | the survey |\n"
         "| `alterID` | the person's id within the survey |\n"
         "| `position` | the person's place in the order of entry |\n";
    if (options_.names)
        b += "| `firstName`, `lastName`, `nicknames` | the person's names as entered |\n";
    b += "| `age`, `gender`, `ethnicity` | as entered |\n"
         "| `relationshipType`, `relationshipLength` | the kind of relationship with the "
         "subject and how long it has lasted |\n"
         "| `tattoos` | as entered |\n";
    if (headingColumns_.empty()) {
        b += "\nThe question sets of these surveys have no custom headings.\n\n";
    } else {
        b += "\nThen one column per custom heading of the question sets, named by the heading's "
             "title; a title that repeats another column's name (compared without regard to "
             "case) gets `_2`, `_3`, ... added. A survey whose set lacks a heading leaves its "
             "column empty.\n\n| Column | Heading title |\n|---|---|\n";
        // Turns columnOf_ around to list the titles by column. Each column was entered there once,
        // so every slot is filled; the title is empty where the column had to be called "heading".
        std::vector<std::string> titles(headingColumns_.size());
        for (const auto& [key, column] : columnOf_)
            titles[column] = key.first;
        // A "|" would end a table cell, a line break the row.
        auto cell = [](std::string t) {
            std::string out;
            for (char c : t) {
                if (c == '|')
                    out += "\\|";
                else if (c == '\n' || c == '\r')
                    out += ' ';
                else
                    out += c;
            }
            return out;
        };
        // Name and title differ where a suffix was added: `Notes_2` stands beside Notes.
        for (std::size_t i = 0; i < headingColumns_.size(); ++i)
            b += "| `" + cell(headingColumns_[i]) + "` | " + cell(titles[i]) + " |\n";
        b += "\n";
    }

    // The kinds must match the words add() writes, and the answers those of answerCode().
    b += "## questions.csv\n\nOne record per question of a survey, in the order asked.\n\n"
         "| Column | Meaning |\n|---|---|\n"
         "| `egoID` | the survey |\n"
         "| `questionID` | the question's id within the survey |\n"
         "| `position` | its place in the survey |\n"
         "| `kind` | `prompt`: a question of the question set, asked about the subject; "
         "`alter`: a \"Who does X know?\" question asked about one person |\n"
         "| `aboutAlterID` | for `alter`, the `alterID` of X; empty for `prompt` |\n"
         "| `prompt` | the question as it was shown |\n"
         "| `answer` | how it was answered: `people` (the people chosen, see the ties), `all` "
         "(everybody), `none` (nobody), `not_available` (the subject could or would not "
         "answer), `unanswered` (never answered, or the answer was taken back) |\n\n";

    b += "## ego_alter_ties.csv\n\nOne record per person chosen in a `prompt` question: the "
         "subject's tie to that person.\n\n"
         "| Column | Meaning |\n|---|---|\n"
         "| `egoID` | the survey |\n"
         "| `questionID` | the question |\n"
         "| `alterID` | the person chosen |\n\n"
         "An answer `all` gives one record per person of the survey; `none`, `not_available` "
         "and `unanswered` give none (questions.csv tells them apart).\n\n";

    // These rules mirror the target lists built in add(): the person asked about is left out and a
    // repeated choice counts once per question.
    b += "## aaties.csv\n\nOne record per tie between two people, from the \"Who does X "
         "know?\" questions.\n\n"
         "| Column | Meaning |\n|---|---|\n"
         "| `egoID` | the survey |\n"
         "| `Source` | X, the person the question asked about |\n"
         "| `Target` | a person X knows, as the subject answered |\n"
         "| `questionID` | the question that gave the tie |\n\n"
         "An answer `all` gives a tie from X to every other person, never to X; a person "
         "chosen twice, or X chosen for X, gives no further tie. `none`, `not_available` and "
         "`unanswered` give no tie. A person renamed during the interview may have been asked "
         "about twice (once under each name); each question keeps its own ties.\n\n";

    // Describes what writeGraphml() produces, including the one difference from aaties.csv: a pair
    // given by several questions has a single edge.
    b += "## network-<egoID>.graphml\n\nOne GraphML file per survey (readable with networkx "
         "`read_graphml`, igraph, Gephi): a directed graph whose nodes are the people of "
         "alters.csv (node id: `alterID`) with their columns as attributes (an empty value is "
         "left out), and whose edges are the ties of aaties.csv, one edge per ordered pair of "
         "people (attribute `questionID`: the first question that gave it). The graph's own "
         "attributes are the survey's columns of egos.csv. Each `prompt` question adds a "
         "true/false node attribute `prompt_<questionID>` (the question's text is the key's "
         "description): whether the person was chosen; it is absent for a question answered "
         "`not_available` or `unanswered`.\n";
    return b;
}

} // namespace quillbay::network
