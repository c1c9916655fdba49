// The log-in without a screen: the blank test, the password of the chosen set (its highest
// version) or of the legacy list, and what a valid login leaves in the controller and the
// defaults.
#include "services/LoginService.h"
#include "controller/ControllerFixture.h"

#include <map>
#include <vector>

using namespace quillbay;
using quillbay::test::ControllerTest;

namespace {

// The defaults as a map, with every write to disk noted.
class MapDefaults : public LoginDefaults {
public:
    // Each override appends to the one call list, so a test can check the order of writes as well
    // as the values left at the end.
    void setString(const std::string& key, const std::string& value) override {
        values[key] = value;
        calls.push_back("set " + key);
    }
    // Removing a key that is absent leaves the map as it was, but the call is still noted.
    void removeObjectForKey(const std::string& key) override {
        values.erase(key);
        calls.push_back("remove " + key);
    }
    // Values reach the map as soon as they are set; this only marks where in the sequence the
    // flush came.
    void synchronize() override { calls.push_back("synchronize"); }

    std::map<std::string, std::string> values;
    std::vector<std::string> calls;
};

class LoginServiceTest : public ControllerTest {
protected:
    // A failed ASSERT here leaves only this helper, not the test that called it. Two calls with
    // one name and different versions are how the tests set up a choice between versions.
    void installSet(const std::string& name, const std::string& version, const std::string& pw) {
        OrvoQuestionSet set;
        set.surveyName = name;
        set.version = version;
        set.surveyPW = pw;
        ASSERT_TRUE(store().saveQuestionSet(set));
    }
};

} // namespace

TEST_F(LoginServiceTest, RefusedLoginsChangeNothing) {
    installSet("Wave B", "1", "pw-one");
    installSet("Wave B", "2", "pw-two");
    struct Case {
        const char* name;
        const char* username;
        const char* password;
        std::optional<std::string> set;
        LoginService::Status status;
    };
    // "pw-two" opens version 2 of "Wave B", so each row spoils one part of a login that would
    // otherwise succeed. "pw-one" belongs to version 1 and must not count while version 2 is
    // installed. The last row names no set, and this test stores no "pw" setting to match against.
    const Case cases[] = {
        {"blank user name", " \t\n", "pw-two", "Wave B", LoginService::Status::BlankField},
        {"spaces-only password", "Ann", "   ", "Wave B", LoginService::Status::BlankField},
        {"older version's password", "Ann", "pw-one", "Wave B",
         LoginService::Status::InvalidPassword},
        {"trailing space", "Ann", "pw-two ", "Wave B", LoginService::Status::InvalidPassword},
        {"set not installed", "Ann", "pw-two", "Wave Z", LoginService::Status::InvalidPassword},
        {"no legacy list", "Ann", "pw-two", std::nullopt, LoginService::Status::InvalidPassword},
    };
    for (const Case& c : cases) {
        // Fresh defaults for each case tie a stray write to the row that made it. The controller
        // is shared by all rows, so a surveyor left by one would also fail those after it.
        MapDefaults defaults;
        const auto result =
            LoginService(store(), dc(), defaults).login(c.username, c.password, c.set);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.surveyor, nullptr) << c.name;
        // Even a lone synchronize would fail here, since it is noted as a call too.
        EXPECT_TRUE(defaults.calls.empty()) << c.name;
        EXPECT_EQ(dc().surveyor(), nullptr) << c.name;
        EXPECT_EQ(dc().questionSetToUse(), nullptr) << c.name;
    }
}

TEST_F(LoginServiceTest, ANamedSetLogsInAtItsHighestVersionAndWritesTheKeys) {
    installSet("Wave B", "1", "pw-one");
    installSet("Wave B", "2", "pw-two");
    installSet("Wave C", "1", "pw-c");
    MapDefaults defaults;
    const auto result =
        LoginService(store(), dc(), defaults).login("  Ann Lee ", "pw-two", "Wave B");

    ASSERT_TRUE(result.loggedIn());
    ASSERT_NE(dc().surveyor(), nullptr);
    EXPECT_EQ(dc().surveyor(), result.surveyor);
    EXPECT_EQ(dc().surveyor()->username, "  Ann Lee "); // as typed
    // The password serves for the check only and is not kept on the surveyor.
    EXPECT_FALSE(dc().surveyor()->password.has_value());
    ASSERT_NE(dc().questionSetToUse(), nullptr);
    EXPECT_EQ(dc().questionSetToUse()->version, "2");
    // Comparing ids shows that the controller holds the stored row, not merely a set with an equal
    // version.
    EXPECT_EQ(dc().questionSetToUse()->_id, store().getLatestQuestionSetWithName("Wave B")->_id);
    EXPECT_EQ(defaults.values, (std::map<std::string, std::string>{
                                   {"loggedInSurveyor", "  Ann Lee "}, {"surveyName", "Wave B"}}));
    // Each key is flushed by itself, so the surveyor's name is written out before the set name is
    // touched.
    EXPECT_EQ(defaults.calls, (std::vector<std::string>{"set loggedInSurveyor", "synchronize",
                                                        "set surveyName", "synchronize"}));
}

TEST_F(LoginServiceTest, TheLegacyListLogsInWithoutASetAndRemovesTheSetName) {
    // The password of the legacy list is read from the "pw" setting, not from a question set.
    ASSERT_TRUE(store().setSetting("pw", "legacy-pw"));
    dc().setQuestionSetToUse(std::make_shared<OrvoQuestionSet>()); // from an earlier login
    MapDefaults defaults;
    // Written straight into the map, so the call list stays empty until the login runs.
    defaults.values["surveyName"] = "Wave B";
    const auto result =
        LoginService(store(), dc(), defaults).login("Ann", "legacy-pw", std::nullopt);

    ASSERT_TRUE(result.loggedIn());
    EXPECT_EQ(result.questionSet, nullptr);
    EXPECT_EQ(dc().questionSetToUse(), nullptr);
    EXPECT_EQ(dc().surveyor()->username, "Ann");
    EXPECT_EQ(defaults.values, (std::map<std::string, std::string>{{"loggedInSurveyor", "Ann"}}));
    EXPECT_EQ(defaults.calls, (std::vector<std::string>{"set loggedInSurveyor", "synchronize",
                                                        "remove surveyName", "synchronize"}));
}
