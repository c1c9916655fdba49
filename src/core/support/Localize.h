#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quillbay {

// Looks a user-visible text up in the application's string table, the English text being the
// key; the key itself when there is no translation. The application installs the translator.
std::string localized(std::string_view key);

// localized(key) with %1, %2, ... %9 replaced by the values in one pass, so that a value that
// itself holds "%2" stays as it is, and a translation may put the values in another order.
std::string localizedFormat(std::string_view key, std::initializer_list<std::string_view> values);

// The context of localized()'s texts in the string table.
constexpr const char* kLocalizedContext = "Quillbay";
void setLocalizer(std::function<std::string(std::string_view)> localizer);

} // namespace quillbay

// Marks a text of the core where it stands (in a table, say) so that Qt's lupdate collects it
// into the string table under the context; the text itself is unchanged. The core's texts are
// marked QUILLBAY_TRANSLATE_NOOP("Quillbay", "...") and looked up with localized().
#define QUILLBAY_TRANSLATE_NOOP(context, text) text
