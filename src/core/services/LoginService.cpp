/*
 * Checks a surveyor's password against the store and, on success, hands the surveyor and question
 * set to the controller and records both names in the defaults. All checks come before the first
 * write, so a failed login leaves the controller and the defaults as they were.
 */
#include "services/LoginService.h"

#include "controller/DataController.h"
#include "store/Database.h"
#include "support/Text.h"

namespace quillbay {

LoginService::LoginService(Database& store, DataController& controller, LoginDefaults& defaults)
    : store_(store), controller_(controller), defaults_(defaults) {}

LoginService::Result LoginService::login(const std::string& username, const std::string& password,
                                         const std::optional<std::string>& questionSetName) {
    Result result;
    // Trimming serves this test only; the password is checked and the user name kept with their
    // blanks.
    if (text::trim(username).empty() || text::trim(password).empty()) {
        result.status = Status::BlankField;
        return result;
    }

    bool valid = questionSetName ? store_.checkPassword(password, *questionSetName)
                                 : store_.checkPassword(password);
    OrvoQuestionSetPtr questionSet;
    // A matching password is not enough for a named set: the set itself must also load, or the
    // login counts as invalid.
    if (valid && questionSetName) {
        questionSet = store_.getLatestQuestionSetWithName(*questionSetName);
        valid = questionSet != nullptr;
    }
    if (!valid) {
        result.status = Status::InvalidPassword;
        return result;
    }

    auto surveyor = std::make_shared<OrvoSurveyor>();
    surveyor->username = username;
    defaults_.setString(kLoggedInSurveyorKey, username);
    defaults_.synchronize();
    controller_.setSurveyor(surveyor);

    // Null for the legacy prompt list. The name key is then removed, so that the set of an earlier
    // login does not linger in the defaults.
    controller_.setQuestionSetToUse(questionSet);
    if (questionSet)
        defaults_.setString(kSurveyNameKey, questionSet->surveyName.value_or(std::string()));
    else
        defaults_.removeObjectForKey(kSurveyNameKey);
    defaults_.synchronize();

    result.status = Status::LoggedIn;
    // Moved only now, because the steps above still use both pointers.
    result.surveyor = std::move(surveyor);
    result.questionSet = std::move(questionSet);
    return result;
}

} // namespace quillbay
