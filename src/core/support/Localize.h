#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillbay {

// Looks a user-visible text up in the application's string table, the English text being the
// key; the key itself when there is no translation. The application installs the translator.
std::string localized(std::string_view key);
void setLocalizer(std::function<std::string(std::string_view)> localizer);

} // namespace quillbay
