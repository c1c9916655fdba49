/*
 * Makes a person for a survey, derives the name shown for it and tells whether anything was
 * entered. The text fields may be absent or empty, and both count as blank in the name and in the
 * validity check. The response map is separate: it comes into being on first use or when set, and
 * plays no part in validity.
 */
#include "model/OrvoPerson.h"

#include "support/Localize.h"

#include <algorithm>

namespace quillbay {
namespace {

bool filled(const OptionalText& t) {
    return t && !t->empty();
}

} // namespace

std::shared_ptr<OrvoPerson> OrvoPerson::initWithSurveyID(const OptionalText& surveyID) {
    auto p = std::make_shared<OrvoPerson>();
    p->surveyID = surveyID;
    for (auto* field : {&p->first_name, &p->last_name, &p->age, &p->gender, &p->relationship_length,
                        &p->relationship_type, &p->ethnicity, &p->tattoos, &p->nicknames})
        *field = std::string();
    return p;
}

std::string OrvoPerson::fullName() const {
    const std::string first = first_name.value_or("");
    const std::string last = last_name.value_or("");
    // Only the first byte of a longer last name: the names typed here are ASCII, and a
    // multi-byte first character is kept whole so the text stays valid UTF-8.
    std::string initial = last;
    // Lead bytes from 0xC0 up start a multi-byte character: an "É" (0xC3 0x89) gives n = 2. The
    // min keeps a cut-off sequence within the string.
    if (last.size() > 1) {
        std::size_t n = 1;
        unsigned char c = static_cast<unsigned char>(last[0]);
        if (c >= 0xC0) {
            n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            n = std::min(n, last.size());
        }
        initial = last.substr(0, n);
    }
    if (!first.empty() && !initial.empty())
        return first + " " + initial;
    // From here on at most one of the two names has text, and it is shown in full.
    if (!last.empty())
        return last;
    if (!first.empty())
        return first;
    if (filled(nicknames))
        return *nicknames;
    return localized(QUILLBAY_TRANSLATE_NOOP("Quillbay", "No Name"));
}

bool OrvoPerson::isValidPerson() const {
    for (const auto* field : {&first_name, &last_name, &age, &gender, &relationship_length,
                              &relationship_type, &ethnicity, &tattoos, &nicknames})
        if (filled(*field))
            return true;
    return false;
}

ResponseMap& OrvoPerson::customHeadingResponses() {
    // Even a plain read creates the map, after which hasLoadedCustomHeadingResponses() is true.
    if (!customHeadingResponses_)
        customHeadingResponses_.emplace();
    return *customHeadingResponses_;
}

void OrvoPerson::setCustomHeadingResponses(ResponseMap responses) {
    customHeadingResponses_ = std::move(responses);
}

} // namespace quillbay
