// The upload document's canonical text and its strict reader. The canonical bytes are those
// nlohmann::json writes for the document (sorted members, compact): devices hash them to tell
// changed content and the server stores them, so the writer must never drift from them.
#include "upload/SurveyDocument.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>

namespace quillbay {
namespace {

using nlohmann::json;

// The canonical form as nlohmann::json builds it.
std::string referenceText(const SurveyDocument& d) {
    // json keeps object members in a sorted map, so the order in which they are set here does not
    // matter. A member added to the document's writer has to be added here too, or the comparison
    // fails.
    json root;
    root["format"] = "quillbay-survey/1";
    root["survey"] = {{"uuid", d.uuid},
                      {"surveyID", d.surveyID},
                      {"deviceID", d.deviceID},
                      {"surveyor", d.surveyor},
                      {"subjectID", d.subjectID},
                      {"subjectName", d.subjectName},
                      {"questionSet", d.questionSet},
                      {"questionSetVersion", d.questionSetVersion},
                      {"created", d.created},
                      {"completed", d.completed}};
    // Set explicitly, because a list with no elements would otherwise be missing from the text
    // instead of being written as [].
    root["headings"] = json::array();
    for (const auto& h : d.headings) {
        root["headings"].push_back({{"id", h.id},
                                    {"title", h.title},
                                    {"prompt", h.prompt},
                                    {"type", h.type},
                                    {"position", h.position}});
    }
    root["people"] = json::array();
    for (const auto& p : d.people) {
        // An explicit object, so that a person without responses gets {} and not null.
        json responses = json::object();
        for (const auto& [heading, value] : p.responses) {
            responses[heading] = value;
        }
        root["people"].push_back({{"id", p.id},
                                  {"position", p.position},
                                  {"first_name", p.first_name},
                                  {"last_name", p.last_name},
                                  {"nicknames", p.nicknames},
                                  {"age", p.age},
                                  {"gender", p.gender},
                                  {"ethnicity", p.ethnicity},
                                  {"relationship_type", p.relationship_type},
                                  {"relationship_length", p.relationship_length},
                                  {"tattoos", p.tattoos},
                                  {"responses", responses}});
    }
    root["questions"] = json::array();
    for (const auto& q : d.questions) {
        root["questions"].push_back({{"id", q.id},
                                     {"position", q.position},
                                     {"promptID", q.promptID},
                                     {"aboutPersonID", q.aboutPersonID},
                                     {"prompt", q.prompt},
                                     {"answered", q.answered},
                                     {"answerType", q.answerType},
                                     {"answers", q.answers}});
    }
    return root.dump(-1, ' ', false, json::error_handler_t::replace);
}

SurveyDocument sample() {
    SurveyDocument d;
    d.uuid = "0d9c5a52-8e1f-4b43-9a57-1f3c1b2e9a10";
    d.surveyID = "12";
    d.deviceID = "device-a";
    // Holds a quote, a backslash, a two-byte letter and a character beyond U+FFFF, which takes
    // four bytes in UTF-8 and a surrogate pair when escaped.
    d.surveyor = "Zoë \"Z\" O'Neil \\ 𝄞";
    d.subjectID = "Q-1\t2\n3\r\b\f";
    static constexpr char controls[] = "nul\0 \x01 \x1f \x7f end";
    // The length is passed because a plain C string would end at the embedded NUL. sizeof counts
    // 15 with the terminator, so 14 characters are kept. The space after \x7f matters too: without
    // it the e of end would be read as another hex digit.
    d.subjectName = std::string(controls, sizeof controls - 1);
    d.questionSet = "Wave";
    d.questionSetVersion = "2";
    d.created = "2026-12-01T10:00:00Z";
    d.completed = "";
    // The two integers are the limits of the 32-bit range, which the reader must still accept. The
    // slash and U+2028 have to stay unescaped in the canonical text.
    d.headings.push_back({"1", "Hair </script>", "Colour?\u2028", INT32_MIN, INT32_MAX});
    d.headings.push_back({"2", "", "", 0, -7});
    SurveyDocument::Person p;
    p.id = "7";
    p.position = 3;
    p.first_name = "Bo";
    p.tattoos = "yes";
    // Keys sort as bytes, not as numbers or words: 10 comes before 2, B before a, and é last.
    p.responses = {{"2", "red"}, {"10", "b"}, {"B", "x"}, {"a", ""}, {"é", "ü"}};
    d.people.push_back(p);
    d.people.push_back(SurveyDocument::Person{});
    SurveyDocument::Question q;
    q.id = "11";
    q.promptID = "1";
    q.prompt = "Who do you talk to?";
    q.answered = true;
    q.answerType = 3;
    q.answers = {"7", "8"};
    d.questions.push_back(q);
    // The same object is changed and added again, so both questions have the id 11. The second
    // covers an unanswered question about a person, with an empty answers list.
    q.answered = false;
    q.answers.clear();
    q.aboutPersonID = "7";
    d.questions.push_back(q);
    return d;
}

TEST(SurveyDocumentTest, CanonicalTextIsTheBytesNlohmannJsonWrites) {
    SurveyDocument empty;
    empty.uuid = "0d9c5a52-8e1f-4b43-9a57-1f3c1b2e9a10";
    EXPECT_EQ(serializeSurveyDocument(empty), referenceText(empty));
    EXPECT_EQ(serializeSurveyDocument(sample()), referenceText(sample()));

    // A store can hold bytes that are not UTF-8: each kind is replaced as nlohmann::json
    // replaces it.
    for (const std::string bad :
         {"\xff", "a\xe2\x82", "\xe2\x82z", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
          "ok \xf0\x9f\x98", "\x80\x80 tail", "\xc3\xa9\xc3"}) {
        SCOPED_TRACE(bad);
        SurveyDocument d = sample();
        d.people[0].first_name = bad;
        // As a key, the malformed text also tests the order, which goes by the raw bytes before
        // replacement. The key starting with \x80 sorts before é, whose first byte is \xc3,
        // although its replacement U+FFFD would sort after it.
        d.people[0].responses[bad] = bad;
        d.questions[0].answers.push_back(bad);
        EXPECT_EQ(serializeSurveyDocument(d), referenceText(d));
    }
}

TEST(SurveyDocumentTest, ReadsAnyWellFormedSpellingOfADocument) {
    const SurveyDocument d = sample();
    const std::string canonical = serializeSurveyDocument(d);
    json tree = json::parse(canonical);
    // Members the format does not know must be skipped whatever they hold. They are lost on
    // reading, so writing the result again gives the canonical text without them.
    tree["survey"]["extra"] = {{"nested", {1, 2.5, -3e2, nullptr, true, "x"}}};
    tree["people"][0]["unknown"] = json::array();
    std::string pretty = tree.dump(2, ' ', true); // \u escapes, surrogate pairs, white space
    // A UTF-8 byte order mark in front must be accepted as well.
    pretty = "\xef\xbb\xbf" + pretty;
    const std::string slash = R"("Hair </script>")";
    // JSON allows an escaped slash but dump never writes one, so it is put in by hand.
    pretty.replace(pretty.find(slash), slash.size(), R"("Hair <\/script>")");
    for (const std::string& text : {canonical, pretty}) {
        const auto parsed = parseSurveyDocument(text);
        ASSERT_TRUE(parsed.document) << parsed.error;
        EXPECT_EQ(*parsed.document, d);
        EXPECT_EQ(serializeSurveyDocument(*parsed.document), canonical);
    }
}

TEST(SurveyDocumentTest, RefusesWhatIsNotADocumentWithItsReason) {
    const std::string good = serializeSurveyDocument(sample());
    // Changes the first match in a copy of the good text. Members are sorted, so headings come
    // before people; their positions are 2147483647 and -7, so the first "position":3 is that of
    // people[0]. The check on at catches an edit that no longer fits the sample.
    const auto edit = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // Each reason is a fragment the error must contain. Some edits also break the syntax further
    // on, such as headings opened with a brace or 100,000 unclosed brackets, and there the reader
    // must name the earlier problem. The position 2147483648 is one above the 32-bit limit. The
    // edit of people moves the old array to an unknown member x, so the JSON stays valid and only
    // the type is wrong.
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {"", "not valid JSON"},
        {"[1,2,3]", "not a JSON object"},
        {good.substr(0, good.size() / 2), "not valid JSON"},
        {good + "x", "not valid JSON"},
        {edit("\"Bo\"", "\"B\xff\""), "not valid JSON"},
        {edit("\"Bo\"", "\"B\xed\xa0\x80\""), "not valid JSON"},
        {edit("\"Bo\"", "\"B\\ud800\""), "not valid JSON"},
        {edit("\"Bo\"", "\"B\\udc00\\ud800\""), "not valid JSON"},
        {edit("\"Bo\"", "\"B\\x\""), "not valid JSON"},
        {edit("\"Bo\"", "\"B\no\""), "not valid JSON"},
        {edit("\"position\":3", "\"position\":03"), "not valid JSON"},
        {edit("\"position\":3", "\"position\":3.0"), "people[0].position is not an integer"},
        {edit("\"position\":3", "\"position\":\"3\""), "people[0].position is not an integer"},
        {edit("\"position\":3", "\"position\":2147483648"), "people[0].position is out of range"},
        {edit("\"position\":3", "\"position\":18446744073709551615"), "out of range"},
        {edit("\"position\":3,", ""), "people[0].position is missing"},
        {edit("\"position\":3", "\"position\":3,\"position\":4"),
         "people[0].position appears twice"},
        {edit("\"10\":\"b\"", "\"10\":\"b\",\"10\":\"c\""), "people[0].responses.10 appears twice"},
        {edit("\"10\":\"b\"", "\"10\":1"), "people[0].responses.10 is not a string"},
        {edit("\"answerType\":3", "\"answerType\":4"), "questions[0].answerType is not 0, 1"},
        {edit("\"answered\":true", "\"answered\":1"), "questions[0].answered is not a boolean"},
        {edit("[\"7\",\"8\"]", "[\"7\",8]"), "questions[0].answers holds something other"},
        {edit("\"headings\":[", "\"headings\":{"), "document.headings is not an array"},
        {edit("\"people\":[", "\"people\":7,\"x\":["), "document.people is not an array"},
        {edit("quillbay-survey/1", "other/1"), "document.format is not"},
        {edit("0d9c5a52-8e1f-4b43", "0D9C5A52-8E1F-4B43"), "survey.uuid is not a UUID"},
        {edit("\"survey\":{", "\"survey\":{\"x\":" + std::string(100'000, '[')), "nested too"},
        {edit("\"tattoos\":\"yes\"", "\"tattoos\":\"" + std::string(65 * 1024, 'a') + "\""),
         "people[0].tattoos is too long"},
    };
    for (const auto& c : cases) {
        // The trace is cut because some cases are over 100,000 characters long.
        SCOPED_TRACE(c.text.substr(0, 200));
        const auto parsed = parseSurveyDocument(c.text);
        EXPECT_FALSE(parsed.document);
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
    }
}

} // namespace
} // namespace quillbay
