#pragma once

#include "store/Database.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbay::test {

// Stores the export's worked example: subject S-04 of the set "Example" with the custom
// heading School; "Who do you trust?" (position 0, Ann chosen) and "Who does Ann B know?"
// (position 1, None), stored in reverse order; Ann Berg (An, 17, F, North High) and Carl Dunn
// (19, M, East). In a fresh store Ann and Carl get the identifiers 7 and 8, as in the example.
inline OrvoSurveyPtr storeExampleSurvey(Database& store, const std::string& qdrid = "S-04",
                                        bool completed = true) {
    auto set = store.getLatestQuestionSetWithName("Example");
    if (!set) {
        OrvoQuestionSet s;
        s.surveyName = "Example";
        s.version = "1";
        s.surveyPW = "secret";
        auto id = store.saveQuestionSet(s);
        OrvoCustomHeading school;
        school.question_setID = id;
        school.headingTitle = "School";
        school.responsePrompt = "Which school?";
        EXPECT_TRUE(store.saveCustomHeading(school));
        set = store.getLatestQuestionSetWithName("Example");
    }
    auto survey = std::make_shared<OrvoSurvey>();
    survey->surveyor = "maria";
    survey->subjectName = "Sam";
    survey->subjectQDRID = qdrid;
    survey->completed = completed;
    survey->started = true;
    survey->question_setID = set->_id;
    EXPECT_TRUE(store.saveSurvey(*survey));
    const std::string schoolID = store.getCustomPromptsForSurvey(*survey).at(0)->_id.value();

    // People of no survey take the identifiers before 7 in a fresh store.
    for (int i = 0; i < 6 && store.getPeopleForSurvey(OrvoSurvey{}).size() < 6; ++i) {
        auto filler = OrvoPerson::initWithSurveyID(std::string("0"));
        filler->setCustomHeadingResponses({});
        EXPECT_TRUE(store.savePerson(*filler));
    }
    auto addPerson = [&](const char* first, const char* last, const char* nick, const char* age,
                         const char* gender, const char* school) {
        auto p = OrvoPerson::initWithSurveyID(survey->_id);
        p->first_name = first;
        p->last_name = last;
        p->nicknames = nick;
        p->age = age;
        p->gender = gender;
        auto r = std::make_shared<OrvoCustomHeadingResponse>();
        r->headingID = std::stoi(schoolID);
        r->response = school;
        p->setCustomHeadingResponses({{schoolID, r}});
        EXPECT_TRUE(store.savePerson(*p));
        return p;
    };
    auto ann = addPerson("Ann", "Berg", "An", "17", "F", "North High");
    addPerson("Carl", "Dunn", "", "19", "M", "East");

    OrvoQuestion knows;
    knows.prompt = "Who does Ann B know?";
    knows.surveyID = survey->_id;
    knows.personID = ann->_id;
    knows.position = 1;
    knows.answered = true;
    knows.answerType = AnswerTypeNone;
    EXPECT_TRUE(store.saveQuestion(knows));
    OrvoQuestion trust;
    trust.prompt = "Who do you trust?";
    trust.surveyID = survey->_id;
    trust.position = 0;
    trust.addAnswersObject(*ann);
    trust.answered = true;
    EXPECT_TRUE(store.saveQuestion(trust));
    return survey;
}

} // namespace quillbay::test
