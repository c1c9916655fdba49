#include "questionsets/QuestionSetFile.h"

#include "support/Text.h"

#include <cstdio>
#include <memory>

namespace quillbay {

std::vector<std::string> QuestionSetFile::splitLines(std::string_view text) {
    return text::split(text, '\n');
}

QuestionSetLines QuestionSetFile::linesOfText(std::string_view text) {
    QuestionSetLines result;
    // Tested before the split, so a rejected text gives no lines at all.
    if (!text::isAscii(text)) {
        result.error = QuestionSetFileError::NotAscii;
        return result;
    }
    result.lines = splitLines(text);
    // A single line that ends in a line feed counts as two: "5\n" splits into "5" and "", passes
    // here, and its empty password line is left for refusal to catch.
    if (result.lines.size() < 2)
        result.error = QuestionSetFileError::TooFewLines;
    return result;
}

QuestionSetLines QuestionSetFile::readFile(const std::filesystem::path& path) {
    QuestionSetLines unreadable;
    unreadable.error = QuestionSetFileError::Unreadable;
    // Binary mode hands over the bytes unchanged, so carriage returns reach the parser. Once the
    // file is open, the deleter closes it on each way out.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file)
        return unreadable;
    std::string content;
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        content.append(buffer, n);
    // fread gives 0 both at the end and on an error; without this test a partly read file would be
    // parsed as a shorter question set.
    if (std::ferror(file.get()))
        return unreadable; // e.g. a folder
    return linesOfText(content);
}

std::string QuestionSetFile::describe(QuestionSetFileError error) {
    switch (error) {
    case QuestionSetFileError::None:
        return "";
    case QuestionSetFileError::Unreadable:
        return "The file cannot be read.";
    case QuestionSetFileError::NotAscii:
        return "The file is not a question set: it holds characters that are not 7-bit ASCII.";
    case QuestionSetFileError::TooFewLines:
        return "The file is not a question set: it needs a header line and a password line.";
    }
    return "";
}

bool QuestionSetFile::isPlainVersion(std::string_view versionText) {
    const std::string digits = text::trim(versionText);
    // At most ten digits keep stoll from overflowing and throwing. The limit itself is checked at
    // the end: "2147483648" has ten digits, passes here and fails there. Leading zeros count
    // towards the ten.
    if (digits.empty() || digits.size() > 10)
        return false;
    for (char c : digits)
        if (c < '0' || c > '9')
            return false;
    return std::stoll(digits) <= 2147483647LL;
}

std::string QuestionSetFile::refusal() const {
    // The name and the version come straight from the file, so control characters are escaped to
    // keep the message on one line.
    const std::string what = isNamed()
                                 ? "The question set \"" + text::escapeControls(setName_) + "\""
                                 : std::string("The legacy prompt list");
    // Only the named form is held to a plain version; a legacy file can be refused for its
    // password line alone.
    if (isNamed() && !isPlainVersion(versionText_))
        return what + " was not installed: its version \"" + text::escapeControls(versionText_) +
               "\" is not a plain decimal number.";
    if (text::trim(password_).empty())
        return what + " was not installed: its password line is empty.";
    return "";
}

namespace {

// A body line of the named form: skipped when empty, a custom heading when it starts with
// "#" (title:prompt:type, later parts ignored), otherwise a prompt trimmed at both ends.
QuestionSetEntry namedEntry(const std::string& line) {
    QuestionSetEntry e;
    if (line.empty()) {
        e.kind = QuestionSetEntry::Kind::EmptyLine;
        return e;
    }
    // Only a "#" in the first column makes a heading: " #A:B:text" becomes a prompt. The empty
    // test has to come first, since front needs a character.
    if (line.front() == '#') {
        auto parts = text::split(std::string_view(line).substr(1), ':');
        if (parts.size() < 3) {
            e.kind = QuestionSetEntry::Kind::IncompleteHeading;
            return e;
        }
        e.kind = QuestionSetEntry::Kind::Heading;
        e.headingTitle = text::trim(parts[0]);
        e.responsePrompt = text::trim(parts[1]);
        // The type word is matched untrimmed: "text\r" or " text" is not "text".
        e.responseType = OrvoCustomHeading::getResponseTypeFromType(parts[2]);
        return e;
    }
    e.kind = QuestionSetEntry::Kind::Prompt;
    e.prompt = text::trim(line);
    return e;
}

} // namespace

std::optional<QuestionSetFile> QuestionSetFile::parse(const std::vector<std::string>& lines) {
    if (lines.size() < 2)
        return std::nullopt;
    QuestionSetFile file;
    const std::string& header = lines[0];
    // The first comma decides: "A,B,3" gives the name "A" and the version text "B,3", which
    // refusal then turns down.
    const std::size_t comma = header.find(',');
    if (comma == std::string::npos) {
        file.form_ = QuestionSetForm::Legacy;
        file.versionText_ = header;
    } else {
        file.form_ = QuestionSetForm::Named;
        file.setName_ = header.substr(0, comma);
        file.versionText_ = header.substr(comma + 1);
    }
    file.version_ = text::intValue(file.versionText_);
    file.password_ = lines[1];

    // The size test at the top keeps this subtraction from wrapping around.
    file.entries_.reserve(lines.size() - 2);
    for (std::size_t i = 2; i < lines.size(); ++i) {
        QuestionSetEntry e;
        if (file.isNamed()) {
            e = namedEntry(lines[i]);
        } else {
            // The legacy prompt list keeps every line as it stands, "#" and empty lines included.
            e.kind = QuestionSetEntry::Kind::Prompt;
            e.prompt = lines[i];
        }
        // The first body line has i = 2, hence line number 3 and position 0.
        e.lineNumber = i + 1;
        e.position = static_cast<std::int32_t>(i - 2);
        file.entries_.push_back(std::move(e));
    }
    return file;
}

} // namespace quillbay
