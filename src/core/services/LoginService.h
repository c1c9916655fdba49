#pragma once

#include "model/OrvoQuestionSet.h"
#include "model/OrvoSurveyor.h"

#include <optional>
#include <string>

namespace quillbay {

class Database;
class DataController;

// Where a login writes its keys: the application's user defaults (a settings file), or a
// plain map in tests.
class LoginDefaults {
public:
    virtual ~LoginDefaults() = default;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void removeObjectForKey(const std::string& key) = 0;
    // Writes the defaults to disk.
    virtual void synchronize() = 0;
};

// The log-in of a surveyor with a question set's password. The store it is handed checks the
// password; a valid login makes the surveyor and the question set in use the controller's,
// and writes "loggedInSurveyor" and "surveyName" to the defaults. The typed password is
// neither kept nor logged.
class LoginService {
public:
    static constexpr const char* kLoggedInSurveyorKey = "loggedInSurveyor";
    static constexpr const char* kSurveyNameKey = "surveyName";

    enum class Status {
        LoggedIn,
        BlankField,      // the user name or the password is blank once trimmed
        InvalidPassword, // the password does not open the chosen set (or the set is gone)
    };

    struct Result {
        Status status = Status::InvalidPassword;
        OrvoSurveyorPtr surveyor;       // on success
        OrvoQuestionSetPtr questionSet; // on success with a named set
        bool loggedIn() const { return status == Status::LoggedIn; }
    };

    LoginService(Database& store, DataController& controller, LoginDefaults& defaults);

    // Logs in with the password of the named set at its highest installed version, or, without
    // a name, of the legacy prompt list (the "pw" setting). The user name is kept as typed.
    Result login(const std::string& username, const std::string& password,
                 const std::optional<std::string>& questionSetName);

private:
    Database& store_;
    DataController& controller_;
    LoginDefaults& defaults_;
};

} // namespace quillbay
