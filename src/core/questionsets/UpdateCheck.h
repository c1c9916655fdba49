#pragma once

#include "support/Localize.h"

#include "questionsets/QuestionSetFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillbay {

class Database;

// What the update check offers to install.
struct UpdateOffer {
    // Refused: the file must not be installed; the check says why instead of offering it.
    enum class Kind { None, Legacy, Named, Refused };
    Kind kind = Kind::None;
    std::string name;         // Named: the set name (may be empty)
    std::int32_t version = 0; // Legacy and Named: the file's version
    std::string refusal;      // Refused: why, in one line for the user

    explicit operator bool() const { return kind != Kind::None; }
    friend bool operator==(const UpdateOffer&, const UpdateOffer&) = default;
};

// Compares the version a downloaded file announces with the installed one. The offer is made
// only when the file's version is strictly higher; the alert texts follow from the offer.
class UpdateCheck {
public:
    // The decision for the downloaded lines. Logs "current <n>" (legacy form), or
    // "Questions: <name> (v<n>)" and "Currently installed version: <n>" (named form). Fewer
    // than two lines offer nothing and log nothing.
    static UpdateOffer check(const std::vector<std::string>& lines, Database& store);

    // The installed version the file is compared with: the "questions_version" setting for the
    // legacy form, the highest installed version of the set's name for the named form; 0 when
    // none is installed. Logs nothing.
    static std::int32_t installedVersion(const QuestionSetFile& file, Database& store);

    // A refused file is said (Refused, logged) when it would have been offered, or when its
    // version cannot be compared at all.
    // The alert of an offer: title "New Question Set", buttons "NO" (index 0, the cancel
    // button) and "YES" (index 1). Empty texts for no offer.
    static std::string alertTitle(const UpdateOffer& offer);
    static std::string alertMessage(const UpdateOffer& offer);
    // The one button of a refusal's alert.
    static std::string refusalButtonTitle();
    // Looked up in the string table by the screen that shows them.
    static constexpr const char* kNoButtonTitle = QUILLBAY_TRANSLATE_NOOP("Quillbay", "NO");
    static constexpr const char* kYesButtonTitle = QUILLBAY_TRANSLATE_NOOP("Quillbay", "YES");
    static constexpr int kNoButtonIndex = 0;
    static constexpr int kYesButtonIndex = 1;
};

} // namespace quillbay
