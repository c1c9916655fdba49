/*
 * Maps the free-form type word of a custom heading to a ResponseType; absent, empty and unknown
 * words all end as ResponseTypeOther, so the result is always usable.
 */
#include "model/OrvoCustomHeading.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace quillbay {

ResponseType OrvoCustomHeading::getResponseTypeFromType(const OptionalText& type) {
    if (!type)
        return ResponseTypeOther;
    std::string word = *type;
    // std::tolower is undefined for negative values, so each byte passes as unsigned char.
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (word == "text")
        return ResponseTypeText;
    if (word == "date" || word == "time")
        return ResponseTypeDateTime;
    if (word == "race")
        return ResponseTypeRace;
    if (word == "gender" || word == "sex")
        return ResponseTypeGender;
    if (word == "relationship")
        return ResponseTypeRelationship;
    return ResponseTypeOther;
}

} // namespace quillbay
