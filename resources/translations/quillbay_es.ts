<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES" sourcelanguage="en_US">
<context>
    <name>DatabaseStartCheck</name>
    <message>
        <source>Damaged Database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The survey database %1 is damaged and cannot be opened (%2).

Quillbay can keep it unchanged under a new name beside it, so that its surveys can still be recovered, and start with a new, empty database. Otherwise Quillbay quits and leaves the file as it is.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start with a New Database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Database Not Moved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The damaged database %1 could not be moved aside, so Quillbay cannot start. Nothing was changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Damaged Database Kept</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The damaged database was kept as %1. Quillbay now starts with a new, empty database.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Database Unavailable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The survey database %1 cannot be opened now (%2). Another copy of Quillbay may be using it. Nothing was changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoginViewController</name>
    <message>
        <source>Quillbay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Question set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Register</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainMenuViewController</name>
    <message>
        <source>New Survey</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mail All Surveys</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>The question-set address must be an https, http or file address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The account-service address must be an https address (http only to this computer).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The mail server must be an address such as smtps://mail.example.org or smtp://mail.example.org:587, without a user name or password in it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sender must be one e-mail address, such as surveyor@example.org.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These default recipients are not e-mail addresses: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Quillbay</name>
    <message>
        <source>No Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Who does %@ know?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>#</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>First Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter First Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter Last Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gender</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter Gender</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Person&apos;s Age</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter Age</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Relationship Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter Relationship Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Relationship Length</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter Relationship Length</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ethnicity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter Ethnicity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Known Tattoos</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter Tattoos</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nicknames</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter Nicknames</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RegisterViewController</name>
    <message>
        <source>User name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Register</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SubjectInputViewController</name>
    <message>
        <source>Subject Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subject ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Identifier</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SurveyControlsViewController</name>
    <message>
        <source>Previous</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillbay::BarButtonItem</name>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillbay::LoginViewController</name>
    <message>
        <source>Quillbay Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logging in...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Both password and username must not be blank. Please try again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Successfully logged in.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillbay::MailComposer</name>
    <message>
        <source>%1 (via %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No mail account is set up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid Recipients</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the e-mail address of at least one recipient.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These are not valid e-mail addresses: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password Required</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the password of the mail account %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sending...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to Save Draft</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The draft could not be written: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillbay::MailComposerViewController</name>
    <message>
        <source>New Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Draft</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>name@example.org, ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subject:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password of the mail account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attachments</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillbay::MainMenuViewController</name>
    <message>
        <source>Log Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main Menu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Welcome, %1!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading Surveys...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Creating Survey...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to Create Survey</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The new survey could not be stored. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Okay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quillbay survey CSV data for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The attached file contains survey data for %1, taken on %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>survey.csv</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quillbay survey CSV data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attached are all completed surveys for %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to Send Mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please make sure an email account has been set up to send CSV data.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preparing Mail...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to Read Surveys</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The survey data could not be read from this device&apos;s database, so no mail was prepared. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message Sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your message has been sent.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t Send Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillbay::NavigationController</name>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillbay::NodeEntryViewController</name>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save: %1 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(row %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error Saving Responses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generating Survey...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillbay::PersonDataCustomInputViewController</name>
    <message>
        <source>Enter Social Nodes (%1/%2)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillbay::PersonDataInputViewController</name>
    <message>
        <source>Enter Social Nodes (1/3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter Social Nodes (2/3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter Social Nodes (3/3)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillbay::RegisterViewController</name>
    <message>
        <source>Register with Quillbay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registering...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Register Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All fields must not be blank. Please try again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password Match Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The passwords you supplied do not match, please try again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There was an error registering your account with Orvola. Please try again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registration successful. Please log in.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillbay::SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quillbay %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No log file is written; the log goes to standard error.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log file: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Question-set address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account-service address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mail account for the survey CSV files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mail server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>none: the server takes mail without a login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sender</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default recipients</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password is asked when a mail is sent, and kept in the system keyring where one is available; it is never written to the settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A mail account needs both its server and its sender.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillbay::SubjectInputViewController</name>
    <message>
        <source>New Survey</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid Data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a value for both the subject name and identifier.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Okay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading Survey...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillbay::SurveyTableViewCell</name>
    <message>
        <source>(none)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>QDR ID:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mail this survey</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillbay::SurveyViewController</name>
    <message>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not Available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finish Survey?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you ready to mark the survey as completed and log out?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saving Results...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not Saved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The survey could not be saved. Your answers are kept on this screen; please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your survey is complete. Thank you for your time!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
