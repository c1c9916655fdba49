/*
 * Holds the rules by which the entry table shows and edits a person. A column is either a standard
 * field type, looked up in one table of titles, placeholders and member pointers, or a custom
 * heading, whose response lives in the person's map. A tapped choice goes through insertChoice,
 * which combines it with the field's current text, and the setters write the finished text back to
 * the person. The last functions decide which columns a step has and where they stand.
 */
#include "nodes/NodeFields.h"

#include "support/Localize.h"
#include "support/Text.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>

namespace quillbay {
namespace {

// The texts are untranslated keys; they are translated at each lookup, not when the table is
// built.
struct FieldInfo {
    const char* title;
    const char* prompt;                 // nullptr: no placeholder
    OptionalText OrvoPerson::*property; // nullptr: no property
};

// Indexed by PersonDataInputCellFieldType.
const std::array<FieldInfo, 10>& fieldTable() {
    // The order must match the enumeration's numbers, since the type is used directly as index. A
    // new field type needs its row at the same place and a larger array size.
    static const std::array<FieldInfo, 10> table{{
        {QUILLBAY_TRANSLATE_NOOP("Quillbay", "#"), nullptr, nullptr},
        {QUILLBAY_TRANSLATE_NOOP("Quillbay", "First Name"),
         QUILLBAY_TRANSLATE_NOOP("Quillbay", "Enter First Name"), &OrvoPerson::first_name},
        {QUILLBAY_TRANSLATE_NOOP("Quillbay", "Last Name"),
         QUILLBAY_TRANSLATE_NOOP("Quillbay", "Enter Last Name"), &OrvoPerson::last_name},
        {QUILLBAY_TRANSLATE_NOOP("Quillbay", "Gender"),
         QUILLBAY_TRANSLATE_NOOP("Quillbay", "Enter Gender"), &OrvoPerson::gender},
        {QUILLBAY_TRANSLATE_NOOP("Quillbay", "Person's Age"),
         QUILLBAY_TRANSLATE_NOOP("Quillbay", "Enter Age"), &OrvoPerson::age},
        {QUILLBAY_TRANSLATE_NOOP("Quillbay", "Relationship Type"),
         QUILLBAY_TRANSLATE_NOOP("Quillbay", "Enter Relationship Type"),
         &OrvoPerson::relationship_type},
        {QUILLBAY_TRANSLATE_NOOP("Quillbay", "Relationship Length"),
         QUILLBAY_TRANSLATE_NOOP("Quillbay", "Enter Relationship Length"),
         &OrvoPerson::relationship_length},
        {QUILLBAY_TRANSLATE_NOOP("Quillbay", "Ethnicity"),
         QUILLBAY_TRANSLATE_NOOP("Quillbay", "Enter Ethnicity"), &OrvoPerson::ethnicity},
        {QUILLBAY_TRANSLATE_NOOP("Quillbay", "All Known Tattoos"),
         QUILLBAY_TRANSLATE_NOOP("Quillbay", "Enter Tattoos"), &OrvoPerson::tattoos},
        {QUILLBAY_TRANSLATE_NOOP("Quillbay", "Nicknames"),
         QUILLBAY_TRANSLATE_NOOP("Quillbay", "Enter Nicknames"), &OrvoPerson::nicknames},
    }};
    return table;
}

const FieldInfo* fieldInfo(int type) {
    // Column types are plain integers that may lie outside the enumeration, so both ends are
    // checked before the cast to an unsigned index.
    if (type < 0 || type >= static_cast<int>(fieldTable().size()))
        return nullptr;
    return &fieldTable()[static_cast<std::size_t>(type)];
}

bool isAsciiSpace(char c) {
    // Spelled out instead of std::isspace, whose answer depends on the locale and which is
    // undefined for negative char values.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The white space and line breaks before a number: ASCII, and the Unicode ones that trim
// removes (found by trimming the head of the text).
std::size_t leadingSpace(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (isAsciiSpace(text[i])) {
            ++i;
            continue;
        }
        if (static_cast<unsigned char>(text[i]) < 0x80)
            break;
        // A multi-byte character: white space exactly when trim removes it.
        std::size_t n = 1;
        // Continuation bytes have the form 10xxxxxx, so this gathers one whole character: U+3000,
        // stored as E3 80 80, gives n = 3. Handing trim a part of it would test broken UTF-8.
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
            ++n;
        if (!text::trim(text.substr(i, n)).empty())
            break;
        i += n;
    }
    return i;
}

} // namespace

// The pointer is borrowed from the column and is valid only while something still owns the
// heading. It is also null when the column holds an empty heading pointer.
const OrvoCustomHeading* headingOfColumn(const PromptType& column) {
    const auto* heading = std::get_if<OrvoCustomHeadingPtr>(&column);
    return heading ? heading->get() : nullptr;
}

// The choice lists are built once on first call and live until the program ends, so references to
// them stay valid. Their items are not translated; they enter the fields as they stand here.
const std::vector<std::string>& genderList() {
    static const std::vector<std::string> list{"Male", "Female", "Male to Female",
                                               "Female to Male"};
    return list;
}

const std::vector<std::string>& lengthUnits() {
    // Each unit must be a plural that becomes singular by losing its last character, because
    // quantityRule makes "Day" from "Days" that way.
    static const std::vector<std::string> list{"Days", "Weeks", "Months", "Years"};
    return list;
}

const std::vector<std::string>& relationshipList() {
    static const std::vector<std::string> list{"Parent",     "Sibling",     "Cousin",
                                               "Aunt/Uncle", "Grandparent", "Child"};
    return list;
}

const std::vector<std::string>& qualifierList() {
    static const std::vector<std::string> list{"Biological", "Step", "Adoptive",
                                               "Foster",     "God",  "Street"};
    return list;
}

const std::vector<std::string>& ethnicityList() {
    static const std::vector<std::string> list{
        "Black", "White", "Latino", "Asian", "Native American", "Pacific Islander", "Mixed"};
    return list;
}

OptionalText titleForType(int type) {
    const FieldInfo* info = fieldInfo(type);
    if (!info)
        return std::nullopt;
    return localized(info->title);
}

OptionalText customScreenTitleForType(int type) {
    switch (type) {
    case FieldTypeRowNumber:
    case FieldTypeFirstName:
    case FieldTypeLastName:
    case FieldTypeGender:
    case FieldTypeAge:
    case FieldTypeNicknames:
        // The listed types share their titles with the standard screen; a type left out here has
        // no title even though the table holds one.
        return titleForType(type);
    default:
        return std::nullopt;
    }
}

OptionalText promptForPersonDataInputCellFieldType(int type) {
    const FieldInfo* info = fieldInfo(type);
    if (!info || !info->prompt)
        return std::nullopt;
    return localized(info->prompt);
}

KeyboardType keyboardTypeForPersonDataInputCellFieldType(int type) {
    // Both number-pad fields are also the ones whose choices are units, so the user types the
    // number and taps the unit.
    return type == FieldTypeAge || type == FieldTypeRelationshipLength ? KeyboardType::NumberPad
                                                                       : KeyboardType::Default;
}

KeyboardType keyboardTypeForCustomHeadingType(int responseType) {
    return responseType == ResponseTypeDateTime ? KeyboardType::NumberPad : KeyboardType::Default;
}

SpellCheckingType textSpellCheckingTypeForType(int) {
    return SpellCheckingType::No;
}

Choices choicesForPersonDataInputCellFieldType(int type) {
    switch (type) {
    case FieldTypeGender:
        // The empty second list makes hasQualifiers() false.
        return {genderList(), {}};
    case FieldTypeAge:
    case FieldTypeRelationshipLength:
        return {lengthUnits(), {}};
    case FieldTypeRelationshipType:
        return {relationshipList(), qualifierList()};
    case FieldTypeEthnicity:
        return {ethnicityList(), {}};
    default:
        return {};
    }
}

// Custom headings borrow the lists of the matching standard fields. Text and other headings get no
// choices.
Choices choicesForCustomHeadingType(int responseType) {
    switch (responseType) {
    case ResponseTypeDateTime:
        return {lengthUnits(), {}};
    case ResponseTypeRace:
        return {ethnicityList(), {}};
    case ResponseTypeGender:
        return {genderList(), {}};
    case ResponseTypeRelationship:
        return {relationshipList(), qualifierList()};
    default:
        return {};
    }
}

// Has to agree with the choice lists: a field offering units needs Quantity, and one with
// qualifiers needs Append so that two taps can build "Step Sibling". Everything else replaces the
// text.
InsertionRule insertionRuleForPersonDataInputCellFieldType(int type) {
    switch (type) {
    case FieldTypeAge:
    case FieldTypeRelationshipLength:
        return InsertionRule::Quantity;
    case FieldTypeRelationshipType:
        return InsertionRule::Append;
    default:
        return InsertionRule::Replace;
    }
}

InsertionRule insertionRuleForCustomHeadingType(int responseType) {
    switch (responseType) {
    case ResponseTypeDateTime:
        return InsertionRule::Quantity;
    case ResponseTypeRelationship:
        return InsertionRule::Append;
    default:
        return InsertionRule::Replace;
    }
}

OptionalText valueForFieldOfType(int type, const OrvoPerson& person, long rowIndex) {
    // Comes before the table lookup because the row number has no property there. Rows are
    // numbered from 0 inside and from 1 on screen, so index 0 shows "1".
    if (type == FieldTypeRowNumber)
        return fmt::format("{}", rowIndex + 1);
    const FieldInfo* info = fieldInfo(type);
    if (!info || !info->property)
        return std::nullopt;
    return person.*(info->property);
}

OptionalText valueForCustomHeading(const OrvoCustomHeading& heading, OrvoPerson& person) {
    if (!heading._id)
        return std::nullopt;
    // This read creates the person's map when it was never set, which is why the person is not
    // const here.
    auto& responses = person.customHeadingResponses();
    auto it = responses.find(*heading._id);
    // A key may be present with a null pointer; it reads as no response.
    if (it == responses.end() || !it->second)
        return std::nullopt;
    return it->second->response;
}

void setValueForFieldOfType(int type, OrvoPerson& person, const std::string& text) {
    const FieldInfo* info = fieldInfo(type);
    if (!info || !info->property)
        return;
    // Cleared text is stored as an empty string, so the field becomes empty rather than absent.
    person.*(info->property) = text;
}

void setValueForCustomHeading(const OrvoCustomHeading& heading, OrvoPerson& person,
                              const std::string& text) {
    // A heading without an identifier cannot be keyed; the store's headings always have one.
    if (!heading._id)
        return;
    auto& responses = person.customHeadingResponses();
    // The subscript inserts a null pointer for a new key, which the next step fills. An existing
    // response object is changed in place, so others sharing it see the new text and it keeps its
    // _id.
    auto& response = responses[*heading._id];
    if (!response)
        response = std::make_shared<OrvoCustomHeadingResponse>();
    // Both numbers are set on every write, not just at creation, so a response made before the
    // person got its identifier picks it up at the next edit.
    response->peopleID = text::intValue(person._id);
    response->headingID = text::intValue(heading._id);
    response->response = text;
}

std::string replaceRule(const std::string&, const std::string& item) {
    return item;
}

// Keeps the current text as it is, so tapping the same item twice enters it twice.
std::string appendRule(const std::string& current, const std::string& item) {
    return current.empty() ? item : current + " " + item;
}

// First finds how far the number reaches, then converts just that stretch, so trailing text such
// as a unit is no obstacle: "3.50 Weeks" gives 3.5.
std::optional<double> scanDouble(std::string_view text) {
    std::size_t i = leadingSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The conversion starts after the sign because from_chars rejects a leading "+"; the sign is
    // applied at the end.
    const std::size_t mantissa = i;
    std::size_t digits = 0;
    bool integerNonZero = false;
    while (i < text.size() && isDigit(text[i])) {
        integerNonZero = integerNonZero || text[i] != '0';
        ++i, ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        std::size_t j = i + 1;
        std::size_t fraction = 0;
        while (j < text.size() && isDigit(text[j]))
            ++j, ++fraction;
        // A point counts when there is a digit on at least one side: "5." and ".5" are numbers, a
        // lone "." is not.
        if (digits + fraction > 0) {
            i = j;
            digits += fraction;
        }
    }
    if (digits == 0)
        return std::nullopt;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool minus = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            minus = text[j++] == '-';
        // The exponent is taken only when a digit follows. In "3 e" or "3em" the scan ends after
        // the 3 instead of failing.
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j]))
                ++j;
            i = j;
            negativeExponent = minus;
        }
    }
    double value = 0;
    // from_chars ignores the locale, so the point is the decimal mark on every device.
    const auto result = std::from_chars(text.data() + mantissa, text.data() + i, value);
    // from_chars leaves value unchanged when out of range, so the result is chosen here: "1e-400"
    // gives 0 and "1e400" infinity.
    if (result.ec == std::errc::result_out_of_range)
        // Beyond the range of a double: too small gives 0, too large infinity.
        value = negativeExponent || !integerNonZero ? 0.0 : HUGE_VAL;
    else if (result.ec != std::errc())
        return std::nullopt;
    return negative ? -value : value;
}

std::string quantityRule(const std::string& current, const std::string& unit) {
    // Only the number survives from the current text, so another tap swaps the unit: "3.00 Days"
    // with "Weeks" becomes "3.00 Weeks". An empty field with "Days" becomes "1.00 Day".
    const double number = scanDouble(current).value_or(1.0);
    std::string shown = unit;
    // The comparison is with +1 only, so -1 keeps the plural. The empty check protects the size()
    // - 1 below from wrapping around.
    if (std::fabs(number - 1.0) < 0.0001 && !shown.empty()) {
        // Drop the last character (a whole UTF-8 sequence).
        std::size_t end = shown.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80)
            --end;
        shown.erase(end);
    }
    // "%.2f %@", independent of the process locale.
    return fmt::format("{:.2f} {}", number, shown);
}

std::string insertChoice(InsertionRule rule, const std::string& current, const std::string& item) {
    // Without a default label the compiler can warn when a new rule is not handled here.
    switch (rule) {
    case InsertionRule::Append:
        return appendRule(current, item);
    case InsertionRule::Quantity:
        return quantityRule(current, item);
    case InsertionRule::Replace:
        break;
    }
    return replaceRule(current, item);
}

// The row number and both names lead each step, so the user can tell whose row it is. An unknown
// step gives no value, not an empty list.
std::optional<std::vector<int>> standardStepColumns(int step) {
    switch (step) {
    case 1:
        return std::vector<int>{FieldTypeRowNumber, FieldTypeFirstName, FieldTypeLastName,
                                FieldTypeNicknames, FieldTypeTattoos,   FieldTypeAge};
    case 2:
        return std::vector<int>{FieldTypeRowNumber, FieldTypeFirstName, FieldTypeLastName,
                                FieldTypeEthnicity, FieldTypeGender};
    case 3:
        return std::vector<int>{FieldTypeRowNumber, FieldTypeFirstName, FieldTypeLastName,
                                FieldTypeRelationshipLength, FieldTypeRelationshipType};
    default:
        return std::nullopt;
    }
}

PromptTypes customStepColumns(int step, const HeadingList& headings) {
    if (step == 1)
        return {FieldTypeRowNumber, FieldTypeFirstName, FieldTypeLastName,
                FieldTypeNicknames, FieldTypeAge,       FieldTypeGender};
    PromptTypes columns{FieldTypeRowNumber, FieldTypeFirstName, FieldTypeLastName};
    const long n = static_cast<long>(headings.size());
    // Step 2 shows the first pair, hence the 2. With five headings, step 3 has k = 1 and shows
    // headings 2 and 3; step 4 has k = 2 and shows heading 4 alone.
    const long k = step - 2;
    // Steps beyond the last (or before the first) have no headings to show.
    if (k < 0 || 2 * k >= n)
        return columns;
    columns.emplace_back(headings[static_cast<std::size_t>(2 * k)]);
    // Guards the second index: with n = 5 and k = 2 it would be 5, one past the end.
    const bool aloneOnLastStep = n % 2 == 1 && k >= n / 2;
    if (!aloneOnLastStep)
        columns.emplace_back(headings[static_cast<std::size_t>(2 * k + 1)]);
    return columns;
}

int numberOfCustomSteps(std::size_t headingCount) {
    const int n = static_cast<int>(headingCount);
    // Must agree with customStepColumns: 0 headings give 1 step, 4 give 3, and 5 give 4, the last
    // step holding the odd heading.
    return n % 2 == 1 ? n / 2 + 2 : n / 2 + 1;
}

HeaderRects headerRectsForColumnCount(std::size_t columns) {
    HeaderRects rects;
    if (columns == 0)
        return rects;
    rects.push_back({6, 6, 26, 22});
    // The row-number column is not part of the shared width. Five columns get 992 / 4 = 248 each,
    // starting at x 32, 280, 528 and 776 and ending at 1024.
    const double width = 992.0 / static_cast<double>(columns - 1);
    // Each title starts at the right edge of the one before, so the order of insertion fixes the
    // positions.
    for (std::size_t i = 1; i < columns; ++i)
        rects.push_back({rects.back().right(), 6, width, 22});
    return rects;
}

HeaderRect fieldFrameForColumn(const HeaderRects& rects, std::size_t column) {
    // A column without a title gets an all-zero frame.
    if (column >= rects.size())
        return {};
    const double x = rects[column].x;
    // The width comes from the neighbour's position, so fields stay aligned with the titles if
    // those are spaced differently. The y is 0 because the frame is relative to the row, while
    // titles use screen coordinates.
    const double width = column + 1 < rects.size() ? rects[column + 1].x - x : rects[column].width;
    return {x, 0, width, kFieldHeight};
}

// At the edge the same column comes back, so a caller can compare to see whether focus moves.
int moveLeftTarget(int column) {
    return column > 0 ? column - 1 : column;
}

int moveRightTarget(int column, int columnCount) {
    // With 5 columns, 3 goes to 4 and 4 stays at 4.
    return column < columnCount - 1 ? column + 1 : column;
}

} // namespace quillbay
