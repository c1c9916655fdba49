#pragma once

#include "controller/DataController.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace quillbay::test {

// The shared controller on info.db in a fresh folder: setting the folder moves the controller
// there, so the tests of one process are independent of each other.
class ControllerTest : public ::testing::Test {
protected:
    ControllerTest() { DataController::setDataFolder(dir.path()); }

    DataController& dc() { return DataController::sharedDataController(); }
    Database& store() { return dc().database(); }

    // A stored survey, optionally of a question set.
    OrvoSurveyPtr storedSurvey(const std::string& qdrid = "S-1", const OptionalText& setID = {}) {
        auto s = std::make_shared<OrvoSurvey>();
        s->surveyor = "maria";
        s->subjectQDRID = qdrid;
        s->question_setID = setID;
        EXPECT_TRUE(store().saveSurvey(*s));
        return s;
    }

    OrvoPersonPtr person(const OrvoSurvey& survey, const std::string& first,
                         const std::string& last, bool save = true) {
        auto p = OrvoPerson::initWithSurveyID(survey._id);
        p->first_name = first;
        p->last_name = last;
        if (save) {
            EXPECT_TRUE(store().savePerson(*p));
        }
        return p;
    }

    std::string storedQuestionSet(const std::string& name,
                                  std::initializer_list<std::pair<std::string, int>> prompts) {
        OrvoQuestionSet set;
        set.surveyName = name;
        set.version = "1";
        set.surveyPW = "pw";
        auto id = store().saveQuestionSet(set);
        EXPECT_TRUE(id && !id->empty());
        for (const auto& [text, position] : prompts) {
            OrvoPrompt p;
            p.prompt = text;
            p.position = position;
            p.question_setID = *id;
            EXPECT_TRUE(store().savePrompt(p));
        }
        return id.value_or("");
    }

    TempDir dir;
};

} // namespace quillbay::test
