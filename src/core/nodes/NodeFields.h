#pragma once

// The vocabulary of the node entry table: the standard person fields and the custom-heading
// response types as the entry row treats them (titles, prompts, keyboards, choice lists and
// insertion rules), the columns of every entry step, and where the columns stand. Plain data
// and small rules, without Qt.

#include "model/OrvoCustomHeading.h"
#include "model/OrvoPerson.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillbay {

enum PersonDataInputCellFieldType : int {
    FieldTypeRowNumber = 0,
    FieldTypeFirstName = 1,
    FieldTypeLastName = 2,
    FieldTypeGender = 3,
    FieldTypeAge = 4,
    FieldTypeRelationshipType = 5,
    FieldTypeRelationshipLength = 6,
    FieldTypeEthnicity = 7,
    FieldTypeTattoos = 8,
    FieldTypeNicknames = 9,
};

// One column of an entry step: a standard field type (an integer, which may lie outside the
// enumeration) or a custom heading of the question set. The column's index in its list is the
// tag of its fields.
using PromptType = std::variant<int, OrvoCustomHeadingPtr>;
using PromptTypes = std::vector<PromptType>;

// The heading of a heading column; nullptr for a standard column.
const OrvoCustomHeading* headingOfColumn(const PromptType& column);

enum class KeyboardType { Default, NumberPad };
enum class SpellCheckingType { No };
enum class InsertionRule { Replace, Append, Quantity };

// The quick choices of a field: the items of its main bar row and, for relationship fields,
// the qualifiers of the second row above it.
struct Choices {
    std::vector<std::string> items;
    std::vector<std::string> qualifiers;
    bool hasQualifiers() const { return !qualifiers.empty(); }
};

// The choice lists, in the order in which their buttons stand on the bar.
const std::vector<std::string>& genderList();
const std::vector<std::string>& lengthUnits();
const std::vector<std::string>& relationshipList();
const std::vector<std::string>& qualifierList();
const std::vector<std::string>& ethnicityList();

// Translated column title of a standard field type; none for a value without one.
OptionalText titleForType(int type);
// The custom-heading screen's titles: only for the types it shows (0, 1, 2, 3, 4 and 9).
OptionalText customScreenTitleForType(int type);
// Translated placeholder of an empty field; none for the row number and unknown values.
OptionalText promptForPersonDataInputCellFieldType(int type);
KeyboardType keyboardTypeForPersonDataInputCellFieldType(int type);
KeyboardType keyboardTypeForCustomHeadingType(int responseType);
// Spell checking (and with it capitalisation and correction) is off for every node field.
SpellCheckingType textSpellCheckingTypeForType(int type);
Choices choicesForPersonDataInputCellFieldType(int type);
Choices choicesForCustomHeadingType(int responseType);
// The rule by which a tapped choice item enters the field.
InsertionRule insertionRuleForPersonDataInputCellFieldType(int type);
InsertionRule insertionRuleForCustomHeadingType(int responseType);

// The text a field shows: the row number ("%ld" of rowIndex + 1) for FieldTypeRowNumber, the
// person's property for the other standard types, none for unknown values.
OptionalText valueForFieldOfType(int type, const OrvoPerson& person, long rowIndex);
// The response held for the heading in the person's responses, or none.
OptionalText valueForCustomHeading(const OrvoCustomHeading& heading, OrvoPerson& person);
// Write-back at the end of editing: the standard property of the type (nothing for the row
// number and unknown values), or the heading's response in the person's map, made when
// missing, with peopleID from the person's identifier and headingID from the heading's.
void setValueForFieldOfType(int type, OrvoPerson& person, const std::string& text);
void setValueForCustomHeading(const OrvoCustomHeading& heading, OrvoPerson& person,
                              const std::string& text);

// Insertion rules. Replace: the item. Append: the item, after the current text and a space
// when there is one. Quantity: the number read from the start of the text (1 when none) with
// two decimals, a space and the unit, singular when the number is within 0.0001 of 1.
std::string replaceRule(const std::string& current, const std::string& item);
std::string appendRule(const std::string& current, const std::string& item);
std::string quantityRule(const std::string& current, const std::string& unit);
std::string insertChoice(InsertionRule rule, const std::string& current, const std::string& item);
// A decimal number at the start of the text: leading white space and line breaks skipped, an
// optional sign, digits, an optional point with digits, an optional exponent. None when the
// text does not start with a number.
std::optional<double> scanDouble(std::string_view text);

// Columns of the steps. The standard screen knows steps 1 to 3 (none for others).
std::optional<std::vector<int>> standardStepColumns(int step);
// The custom-heading screen: the fixed standard columns on step 1; on step s the names and
// the headings H(2k), H(2k + 1) with k = s - 2, an odd last heading alone.
PromptTypes customStepColumns(int step, const HeadingList& headings);
// One step for the standard fields and one per pair of headings, an odd last one counting as
// a pair.
int numberOfCustomSteps(std::size_t headingCount);

// Where the column titles stand, in screen coordinates: the row-number column at x 6, 26
// wide; the others share 992 points, touching; all at y 6, 22 high.
struct HeaderRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double right() const { return x + width; }
    bool operator==(const HeaderRect&) const = default;
};
using HeaderRects = std::vector<HeaderRect>;
HeaderRects headerRectsForColumnCount(std::size_t columns);
// The frame of a row's field of that column: from its title to the next title (the last
// column as wide as its title), at the top of the row, 28 high.
HeaderRect fieldFrameForColumn(const HeaderRects& rects, std::size_t column);
constexpr double kFieldHeight = 28;

// Focus movement between a row's columns: one step, no wrap-around.
int moveLeftTarget(int column);
int moveRightTarget(int column, int columnCount);

} // namespace quillbay
