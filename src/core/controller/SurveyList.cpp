/*
 * Orders surveys newest first, either as full records or as bare identifiers, and restores
 * question set identifiers that a listing left out. The identifier list is sorted from small
 * stamps, so a caller can fetch records in portions through surveysWithIDs. Both orderings have to
 * agree, which is why times are compared as decimal texts in each. All functions work on the store
 * passed in and keep no state.
 */
#include "controller/DataController.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace quillbay {

SurveyList DataController::surveyListForQuestionSetName(Database& store, const OptionalText& name) {
    SurveyList list = name ? store.getSurveysForQuestionSetName(*name) : store.getSurveys();
    // A survey without a creation time counts as an empty text and goes last. Stable sorting keeps
    // the store's order among equal times.
    std::stable_sort(list.begin(), list.end(), [](const OrvoSurveyPtr& a, const OrvoSurveyPtr& b) {
        return a->created_at.value_or("") > b->created_at.value_or("");
    });
    return list;
}

std::vector<std::int64_t> DataController::surveyIDsForQuestionSetName(Database& store,
                                                                      const OptionalText& name) {
    auto stamps = store.getSurveyStamps(name);
    if (!stamps)
        return {};
    // The creation times compared as the records' decimal texts, as surveyListForQuestionSetName
    // compares them, equal times in _id order. Texts of non-negative numbers of as many digits
    // compare as the numbers do (the usual case: every time has ten digits).
    const auto digits = [](std::int64_t v) {
        // Zero has one digit. A negative value skips the loop and yields -1, which rules out the
        // numeric path below.
        int n = 1;
        for (; v >= 10; v /= 10)
            ++n;
        return v < 0 ? -1 : n;
    };
    // The first stamp sets the digit count the others must match. An empty list takes the numeric
    // path and returns no identifiers.
    const int first = stamps->empty() ? 1 : digits(stamps->front().createdAt);
    const bool numeric = first > 0 && std::all_of(stamps->begin(), stamps->end(), [&](auto& s) {
                             return digits(s.createdAt) == first;
                         });
    std::vector<std::int64_t> ids;
    ids.reserve(stamps->size());
    if (numeric) {
        std::sort(stamps->begin(), stamps->end(), [](const auto& a, const auto& b) {
            return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.id < b.id;
        });
        for (const auto& stamp : *stamps)
            ids.push_back(stamp.id);
        return ids;
    }
    struct Key {
        // The longest 64-bit value takes 20 characters with its sign, so the conversion below
        // always fits and its error code needs no check.
        std::array<char, 24> text{};
        std::uint8_t length = 0;
        std::int64_t id = 0;
        std::string_view view() const { return {text.data(), length}; }
    };
    std::vector<Key> keys(stamps->size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto [end, ec] = std::to_chars(
            keys[i].text.data(), keys[i].text.data() + keys[i].text.size(), (*stamps)[i].createdAt);
        keys[i].length = std::uint8_t(end - keys[i].text.data());
        keys[i].id = (*stamps)[i].id;
    }
    // Text order differs from number order when lengths differ: 999 comes before 1000 here,
    // because "9" is greater than "1". The identifier breaks ties, so the result does not depend
    // on the sort being stable.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.view() != b.view() ? a.view() > b.view() : a.id < b.id;
    });
    for (const Key& key : keys)
        ids.push_back(key.id);
    return ids;
}

SurveyList DataController::surveysWithIDs(Database& store, const std::vector<std::int64_t>& ids,
                                          const OptionalText& name) {
    SurveyList surveys = store.getSurveysWithIDs(ids);
    if (!name)
        for (auto& s : surveys)
            s->question_setID.reset();
    return surveys;
}

SurveyList DataController::withStoredQuestionSets(Database& store, const SurveyList& surveys) {
    const bool anyWithout = std::any_of(surveys.begin(), surveys.end(), [](const OrvoSurveyPtr& s) {
        return s && s->_id && !s->question_setID;
    });
    // With nothing to fill in, the store is not queried and the same records go back.
    if (!anyWithout)
        return surveys;
    // Every installed set name lists its surveys with their question_setID.
    std::map<std::string, std::string> setOfSurvey;
    // Versions of a set can share a name; collecting the names in a set queries each one once.
    std::set<std::string> names;
    for (const auto& set : store.getQuestionSets())
        if (set->surveyName)
            names.insert(*set->surveyName);
    // The first entry for a survey wins, since emplace does not overwrite.
    for (const auto& name : names)
        for (const auto& s : store.getSurveysForQuestionSetName(name))
            if (s->_id && s->question_setID)
                setOfSurvey.emplace(*s->_id, *s->question_setID);
    SurveyList out;
    out.reserve(surveys.size());
    for (const auto& s : surveys) {
        // Null entries, unsaved surveys and those that already have a set take the end iterator
        // and pass through unchanged.
        auto it = s && s->_id && !s->question_setID ? setOfSurvey.find(*s->_id) : setOfSurvey.end();
        if (it == setOfSurvey.end()) {
            out.push_back(s);
            continue;
        }
        // The caller's record may be in use elsewhere, so only the copy gets the identifier.
        auto copy = std::make_shared<OrvoSurvey>(*s);
        copy->question_setID = it->second;
        out.push_back(std::move(copy));
    }
    return out;
}

} // namespace quillbay
