#pragma once

#include "model/OrvoCustomHeading.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbay {

// The two forms of a question-set file, told apart by a comma in line 1: the legacy prompt
// list ("<version>") and a named question set ("<name>,<version>").
enum class QuestionSetForm { Legacy, Named };

// One body line (line 3 and later) as the installation reads it.
struct QuestionSetEntry {
    enum class Kind {
        Prompt,            // a prompt to store; the store refuses one of empty text
        Heading,           // a custom heading (named form only)
        EmptyLine,         // skipped (named form only)
        IncompleteHeading, // "#" line with fewer than three parts: skipped (named form only)
    };
    Kind kind = Kind::Prompt;
    std::size_t lineNumber = 0; // 1 for the file's first line
    std::int32_t position = 0;  // lineNumber - 3, also for skipped lines
    std::string prompt; // Prompt: trimmed in the named form, the whole line in the legacy form
    std::string headingTitle;                      // Heading: trimmed
    std::string responsePrompt;                    // Heading: trimmed
    ResponseType responseType = ResponseTypeOther; // Heading: from the untrimmed type word
};

// Why a question-set file was not taken.
enum class QuestionSetFileError {
    None,
    Unreadable,  // the file could not be read
    NotAscii,    // a byte of 128 or more: counts as not downloaded
    TooFewLines, // fewer than two lines
};

// A file of lines, or why there is none.
struct QuestionSetLines {
    std::vector<std::string> lines;
    QuestionSetFileError error = QuestionSetFileError::None;
    explicit operator bool() const { return error == QuestionSetFileError::None; }
};

// A question-set file read from its lines. Lines are split at line feeds only, so a carriage
// return before a line feed stays at the end of its line; each field keeps or drops it as the
// format says (the password keeps it, named-form prompts and heading texts lose it by
// trimming, heading type words and legacy prompts keep it).
class QuestionSetFile {
public:
    // Splits at every line feed and nothing else; a final line feed gives a last empty line,
    // and an empty text gives one empty line.
    static std::vector<std::string> splitLines(std::string_view text);

    // The lines of a downloaded or read text: NotAscii when any byte is not 7-bit ASCII,
    // TooFewLines below two lines (the lines are kept in that case).
    static QuestionSetLines linesOfText(std::string_view text);

    // Reads a file from disk; Unreadable when it cannot be opened or read.
    static QuestionSetLines readFile(const std::filesystem::path& path);

    // A user-facing description of an error (English).
    static std::string describe(QuestionSetFileError error);

    // None with fewer than two lines.
    static std::optional<QuestionSetFile> parse(const std::vector<std::string>& lines);

    QuestionSetForm form() const { return form_; }
    bool isNamed() const { return form_ == QuestionSetForm::Named; }
    // Named form: line 1 before the first comma, untrimmed, possibly empty. Legacy: empty.
    const std::string& setName() const { return setName_; }
    // Named form: line 1 after the first comma, unchanged. Legacy: line 1 whole.
    const std::string& versionText() const { return versionText_; }
    // The version as an integer (intValue of versionText).
    std::int32_t version() const { return version_; }
    // Line 2, untrimmed. Never log or show it.
    const std::string& password() const { return password_; }
    const std::vector<QuestionSetEntry>& entries() const { return entries_; }

    // Why the file must not be installed, in one line for the user (English); empty when it
    // may be. A named set needs a plain decimal version (see isPlainVersion), and every file a
    // password line that is not blank: no one could ever log in with a blank one.
    std::string refusal() const;
    // Decimal digits only, between optional blanks and line ends, at most 2147483647: what the
    // store keeps as a number and the update check reads as the same number.
    static bool isPlainVersion(std::string_view versionText);

private:
    QuestionSetForm form_ = QuestionSetForm::Legacy;
    std::string setName_;
    std::string versionText_;
    std::int32_t version_ = 0;
    std::string password_;
    std::vector<QuestionSetEntry> entries_;
};

} // namespace quillbay
