// The Qt-free halves of survey answering: moving between questions and reading the board's
// layout.
#include "answering/LayoutCoordinates.h"
#include "answering/SurveyNavigation.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quillbay;

namespace {

// Each question's position equals its index and none is marked answered, so a test can change just
// the property it is about.
QuestionList makeQuestions(int count) {
    QuestionList list;
    for (int i = 0; i < count; ++i) {
        auto q = std::make_shared<OrvoQuestion>();
        q->position = i;
        q->prompt = "Q" + std::to_string(i);
        list.push_back(q);
    }
    return list;
}

// The declaration and DOCTYPE come first, so reading the entries also needs the reader to get past
// both.
std::string wrapInPlist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<array>\n" +
           entries + "\n</array>\n</plist>\n";
}

} // namespace

// --- Moving between questions ---

TEST(SurveyNavigation, NextAndPreviousWrapAtBothEnds) {
    // With indexes 0 to 2, next of 2 is 0 and previous of 0 is 2.
    const QuestionList qs = makeQuestions(3);
    EXPECT_EQ(SurveyNavigation::nextQuestionByOrder(qs, *qs[0]), qs[1]);
    EXPECT_EQ(SurveyNavigation::nextQuestionByOrder(qs, *qs[2]), qs[0]);
    EXPECT_EQ(SurveyNavigation::previousQuestionByOrder(qs, *qs[2]), qs[1]);
    EXPECT_EQ(SurveyNavigation::previousQuestionByOrder(qs, *qs[0]), qs[2]);

    // A lone question is its own neighbour both ways, so the result is that question and not null.
    const QuestionList one = makeQuestions(1);
    EXPECT_EQ(SurveyNavigation::nextQuestionByOrder(one, *one[0]), one[0]);
    EXPECT_EQ(SurveyNavigation::previousQuestionByOrder(one, *one[0]), one[0]);

    // An empty list has no neighbour to give, so callers must be ready for null.
    OrvoQuestion stray;
    EXPECT_EQ(SurveyNavigation::nextQuestionByOrder({}, stray), nullptr);
    EXPECT_EQ(SurveyNavigation::previousQuestionByOrder({}, stray), nullptr);
}

TEST(SurveyNavigation, APositionThatIsNotTheIndexNeverLeavesTheList) {
    QuestionList qs = makeQuestions(3);
    // Positions 7 and -1 would index outside three entries. The moves must start from where the
    // question stands in the list: from index 1 to 2, and from index 2 round to 0.
    qs[1]->position = 7;  // beyond the list
    qs[2]->position = -1; // before it
    EXPECT_EQ(SurveyNavigation::indexOfQuestion(qs, *qs[1]), 1u);
    EXPECT_EQ(SurveyNavigation::nextQuestionByOrder(qs, *qs[1]), qs[2]);
    EXPECT_EQ(SurveyNavigation::previousQuestionByOrder(qs, *qs[2]), qs[1]);
    EXPECT_EQ(SurveyNavigation::nextQuestionByOrder(qs, *qs[2]), qs[0]);

    OrvoQuestion stray; // not in the list: next is the first, previous the last
    EXPECT_FALSE(SurveyNavigation::indexOfQuestion(qs, stray));
    EXPECT_EQ(SurveyNavigation::nextQuestionByOrder(qs, stray), qs[0]);
    EXPECT_EQ(SurveyNavigation::previousQuestionByOrder(qs, stray), qs[2]);
}

TEST(SurveyNavigation, QuestionOnAppearanceIsTheFirstUnanswered) {
    QuestionList qs = makeQuestions(4);
    // This leaves index 2 as the one gap. It wins even over a current question that comes later in
    // the list.
    qs[0]->answered = qs[1]->answered = qs[3]->answered = true;
    EXPECT_EQ(SurveyNavigation::questionOnAppearance(qs, nullptr), qs[2]);
    EXPECT_EQ(SurveyNavigation::questionOnAppearance(qs, qs[3]), qs[2]);

    qs[2]->answered = true; // all answered: the current one stays, else the first
    EXPECT_EQ(SurveyNavigation::questionOnAppearance(qs, qs[3]), qs[3]);
    EXPECT_EQ(SurveyNavigation::questionOnAppearance(qs, nullptr), qs[0]);
    // A current question that is not in the list cannot stay on view, so it counts like null.
    EXPECT_EQ(SurveyNavigation::questionOnAppearance(qs, std::make_shared<OrvoQuestion>()), qs[0]);

    EXPECT_EQ(SurveyNavigation::questionOnAppearance({}, qs[0]), nullptr);
}

// --- Point texts ---

struct PointCase {
    const char* text;
    // An absent value means the text was refused, which keeps a bad text apart from a real point
    // at the origin.
    std::optional<LayoutPoint> expected;
};

class PointText : public ::testing::TestWithParam<PointCase> {};

TEST_P(PointText, ReadsTheBraceFormOnly) {
    EXPECT_EQ(pointFromString(GetParam().text), GetParam().expected) << GetParam().text;
}

// Blanks and tabs, a sign, an exponent and a missing leading zero are accepted, so 2e1 reads as
// 20. Other brackets, a wrong count of numbers, hexadecimal, infinity, nan, trailing text and
// 1e999, which overflows a double, are refused.
INSTANTIATE_TEST_SUITE_P(
    Layout, PointText,
    ::testing::Values(PointCase{"{0.0,0.0}", LayoutPoint{0, 0}},
                      PointCase{"{12, 14}", LayoutPoint{12, 14}},
                      PointCase{" { -3.5 ,\t2e1 } ", LayoutPoint{-3.5, 20}},
                      PointCase{"{+1,.5}", LayoutPoint{1, 0.5}}, PointCase{"", std::nullopt},
                      PointCase{"{}", std::nullopt}, PointCase{"{1}", std::nullopt},
                      PointCase{"{1,2", std::nullopt}, PointCase{"1,2}", std::nullopt},
                      PointCase{"(1,2)", std::nullopt}, PointCase{"{1,2,3}", std::nullopt},
                      PointCase{"{1,,2}", std::nullopt}, PointCase{"{a,b}", std::nullopt},
                      PointCase{"{1 2,3}", std::nullopt}, PointCase{"{+-1,2}", std::nullopt},
                      PointCase{"{0x10,1}", std::nullopt}, PointCase{"{inf,1}", std::nullopt},
                      PointCase{"{1,nan}", std::nullopt}, PointCase{"{1e999,0}", std::nullopt},
                      PointCase{"{1,2}x", std::nullopt}));

// --- The layout property list ---

TEST(LayoutCoordinates, EveryEntryKeepsItsIndexAndMalformedOnesGiveTheOrigin) {
    // The XML comment is no entry, and the dictionary is one entry whose inner point is ignored.
    // Character data sections and character references are decoded before the point is parsed.
    const auto points =
        readLayoutCoordinates(wrapInPlist("<!-- first row -->\n"
                                          "<string>{12, 14}</string>\n"
                                          "<string>not a point</string>\n"
                                          "<string/>\n"
                                          "<integer>5</integer>\n"
                                          "<dict><key>x</key><string>{1,1}</string></dict>\n"
                                          "<string><![CDATA[{7,8}]]></string>\n"
                                          "<string>&#123;3,4&#x7D;</string>\n"
                                          "<string>{5,<b>6</b>}</string>\n"
                                          "<string>{9,10}</string>"));
    // Places are looked up by index, so a malformed entry has to keep its slot. Were indexes 1 to
    // 4 dropped, {7,8} would slide from index 5 to 1 and later tiles would land in the wrong
    // places.
    const std::vector<LayoutPoint> expected{{12, 14}, {}, {}, {}, {}, {7, 8}, {3, 4}, {}, {9, 10}};
    EXPECT_EQ(points, expected);

    EXPECT_EQ(layoutPointAt(points, 8), (LayoutPoint{9, 10}));
    EXPECT_EQ(layoutPointAt(points, 9), LayoutPoint{}); // beyond the list
}

TEST(LayoutCoordinates, TextThatIsNotAnArrayPropertyListGivesNoEntries) {
    const std::string valid = wrapInPlist("<string>{1,2}</string>");
    EXPECT_EQ(readLayoutCoordinates(valid).size(), 1u);
    // The plist element and the declaration are optional; a bare array is enough.
    EXPECT_EQ(readLayoutCoordinates("<array><string>{1,2}</string></array>").size(), 1u);
    // A byte order mark before an empty array gives no entries, the same result as refused text.
    EXPECT_EQ(readLayoutCoordinates("\xEF\xBB\xBF<plist><array/></plist>").size(), 0u);

    // Reading is all or nothing: the unclosed array holds a complete {1,2}, yet even that entry
    // must not come back.
    for (const std::string& bad :
         {std::string(), std::string("{1,2}"), std::string("<plist><dict></dict></plist>"),
          std::string("<plist><array><string>{1,2}</string>"), // never closed
          std::string("<plist><array><string>{1,2}"),          // cut in a string
          std::string("<plist><array>{1,2}</array></plist>"),  // text in the array
          std::string("<plist><array><!-- open </array></plist>"),
          std::string("<plist><array><dict><dict></dict></array>"),
          std::string("<plist><array><string attr=\"></string></array>"),
          std::string("<?xml version=\"1.0\"><plist/>"), valid.substr(0, valid.size() / 2)})
        EXPECT_TRUE(readLayoutCoordinates(bad).empty()) << bad;

    // A missing file ends in the same empty list as malformed text, so callers have one failure
    // case to handle.
    EXPECT_TRUE(readLayoutCoordinatesFile("/nonexistent/LayoutCoordinates.plist").empty());
    // The board's placement test copies this same fixture, so changing its two points affects both
    // tests.
    EXPECT_EQ(readLayoutCoordinatesFile(quillbay::test::fixture("answering/two-places.plist")),
              (std::vector<LayoutPoint>{{100, 50}, {300, 200}}));
}
