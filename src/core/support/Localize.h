#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillbay {

// Looks a user-visible text up in the application's string table, the English text being the
// key; the key itself when there is no translation. The application installs the translator.
std::string localized(std::string_view key);

// The context of localized()'s texts in the string table.
constexpr const char* kLocalizedContext = "Quillbay";
void setLocalizer(std::function<std::string(std::string_view)> localizer);

} // namespace quillbay

// Marks a text of the core where it stands (in a table, say) so that Qt's lupdate collects it
// into the string table under the context; the text itself is unchanged. The core's texts are
// marked QUILLBAY_TRANSLATE_NOOP("Quillbay", "...") and looked up with localized().
#define QUILLBAY_TRANSLATE_NOOP(context, text) text
