#pragma once

#include "model/OptionalText.h"
#include "model/OrvoCustomHeadingResponse.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillbay {

// One social node named by the subject.
class OrvoPerson {
public:
    OptionalText first_name;
    OptionalText last_name;
    OptionalText age;
    OptionalText gender;
    OptionalText relationship_length;
    OptionalText relationship_type;
    OptionalText surveyID;
    OptionalText ethnicity;
    OptionalText tattoos;
    OptionalText nicknames;
    std::int32_t position = 0;
    OptionalText _id;

    // A person of the survey, its nine text fields empty (not absent).
    static std::shared_ptr<OrvoPerson> initWithSurveyID(const OptionalText& surveyID);

    // The display name: "First L", else the last name, the first name, the nicknames, or
    // the localized "No Name".
    std::string fullName() const;

    // True when one of the nine text fields holds a character.
    bool isValidPerson() const;

    // The person's responses keyed by heading identifier, as whoever read the person from the
    // store set them (the data controller's loadPeople, the export); a record never reads the
    // store itself. Empty until set; every read gives the same map, which callers change in
    // place.
    ResponseMap& customHeadingResponses();
    void setCustomHeadingResponses(ResponseMap responses);
    // Whether the map was set (or has been used since).
    bool hasLoadedCustomHeadingResponses() const { return customHeadingResponses_.has_value(); }

private:
    std::optional<ResponseMap> customHeadingResponses_;
};

using OrvoPersonPtr = std::shared_ptr<OrvoPerson>;
using PersonList = std::vector<OrvoPersonPtr>;

} // namespace quillbay
