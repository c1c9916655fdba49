// quillbay-admin run as a process on small databases.
#include "controller/DataController.h"
#include "crypto/StudyKey.h"
#include "store/Connection.h"
#include "testsupport/ExampleSurvey.h"
#include "testsupport/GnupgTestHome.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillbay;
using quillbay::test::readFile;
using quillbay::test::TempDir;

namespace {

// Makes one shell word of a text. Everything within single quotes is literal to sh, so a quote in
// the text has to close the word, add an escaped quote and open it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What one run of the tool left: its exit status, or -1 when the command did not end by exiting,
// and its two output streams kept apart so that a test can say which one a message went to.
struct Outcome {
    int code;
    std::string out, err;
};

class AdminToolTest : public ::testing::Test {
protected:
    // Runs the tool with the arguments; `environment` is put before it (VAR=value ...).
    Outcome run(const std::vector<std::string>& args, const std::string& environment = "") {
        // env takes VAR=value as well as options such as -u VAR, so a test can set a variable or
        // take it away for this run alone. `environment` goes in unquoted for that reason, and
        // callers quote the values themselves; the tool's path and its arguments are quoted here.
        std::string command = "env " + environment + " " + quoted(QUILLBAY_ADMIN);
        for (const auto& a : args)
            command += " " + quoted(a);
        // Both files lie in `scratch`, outside the data and output folders, so that checks for an
        // empty or unchanged folder don't find them. Each run overwrites them, which is why the
        // outcome takes their text and not their paths.
        command +=
            " >" + quoted((scratch / "out").string()) + " 2>" + quoted((scratch / "err").string());
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(scratch / "out"),
                readFile(scratch / "err")};
    }

    // Sets a stored survey's creation time directly in the table, so that the order by time is
    // fixed and doesn't depend on how quickly the surveys were saved. The survey must have been
    // stored already, as its `_id` picks the row. A failed ASSERT leaves only this helper, not the
    // test that called it.
    void setCreated(const OrvoSurvey& survey, std::int64_t seconds) {
        Connection c(data.path() / "info.db");
        ASSERT_TRUE(c.open());
        ASSERT_TRUE(c.executeUpdate("UPDATE surveys SET created_at=? WHERE _id=?",
                                    {seconds, std::stoi(*survey._id)}));
    }

    // The file as DataController builds it from the same data folder. Comparing with it ties the
    // tool's export to the library's own output, without repeating the CSV format here.
    std::string expectedFile(const OrvoSurvey& survey) {
        return DataController::dataFileForSurvey(survey, data.path());
    }

    // Members are initialised in the order of their declaration, so `data` has to stay above `db`,
    // which takes its path. `db` names the data folder, not the info.db inside it.
    TempDir data, out, scratch;
    std::string db = data.path().string();
};

// Surveys of two sets and of the legacy prompt list, completed or not, created at different
// times, so both the selection and the order of the files show.
class ManySurveysTest : public AdminToolTest {
protected:
    // The surveys get the ids 1 to 5 in the order they are saved, while their times run
    // differently: newest first they are d (400), b (300), c (200), a (100) and legacy (50),
    // counted from 1700000000. As b is not completed, an export of all completed surveys gives d,
    // c, a, legacy. An export ordered by id would therefore be noticed.
    void SetUp() override {
        Database store(data.path());
        a = test::storeExampleSurvey(store, "S-A");
        b = test::storeExampleSurvey(store, "S-B", false);
        c = test::storeExampleSurvey(store, "S-C");
        OrvoQuestionSet other;
        other.surveyName = "Other";
        other.version = "3";
        // The word "secret" in this password is what the listing test searches the output for.
        other.surveyPW = "other-secret";
        d = std::make_shared<OrvoSurvey>();
        d->surveyor = "maria";
        d->subjectQDRID = "S-D";
        d->completed = true;
        // The id that saving the set returns is the link between the survey and its set, so the
        // set has to be saved first.
        d->question_setID = store.saveQuestionSet(other);
        ASSERT_TRUE(store.saveSurvey(*d));
        // With no question set id the survey counts as one of the legacy prompt list, and with no
        // subject identifier it is listed as "(none)".
        legacy = std::make_shared<OrvoSurvey>();
        legacy->surveyor = "maria";
        legacy->completed = true;
        ASSERT_TRUE(store.saveSurvey(*legacy));
        // The times are set last because the update needs the ids that saving gave out.
        setCreated(*a, 1700000100);
        setCreated(*b, 1700000300);
        setCreated(*c, 1700000200);
        setCreated(*d, 1700000400);
        setCreated(*legacy, 1700000050);
    }

    OrvoSurveyPtr a, b, c, d, legacy;
};

} // namespace

TEST_F(AdminToolTest, ExportsOneSurveyAsTheWorkedExample) {
    {
        // The inner block destroys the store before the tool opens the same folder from another
        // process.
        Database store(data.path());
        test::storeExampleSurvey(store);
    }
    const std::string golden = readFile(test::fixture("survey_export_example.csv"));
    // Options before or after the command, with "=" or a separate value.
    const std::vector<std::vector<std::string>> forms = {
        {"export", "--data-dir", db, "--survey", "1", "--out", out.path().string()},
        {"--out=" + out.path().string(), "export", "--survey=1", "--data-dir=" + db},
        {"--data-dir", db, "--survey", "1", "--out", (out.path() / "new" / "dir").string(),
         "export"},
    };
    // The three forms must give the same bytes. The first two write to the same folder, so the
    // second also replaces the first one's file; the third names a folder two levels deep that
    // doesn't exist yet, which the tool has to create.
    for (const auto& args : forms) {
        SCOPED_TRACE(args.front());
        const auto r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Only the third form begins with "--data-dir", so its first argument is enough to tell
        // which folder to look in.
        const auto folder = args.front() == "--data-dir" ? out.path() / "new" / "dir" : out.path();
        EXPECT_EQ(readFile(folder / "survey.csv"), golden);
        EXPECT_EQ(r.out, "Wrote " + (folder / "survey.csv").string() + " (survey 1, S-04)\n");
    }
}

TEST_F(ManySurveysTest, ExportsTheCompletedSurveysOfASetNewestFirst) {
    const auto r = run({"export", "--completed", "--question-set", "Example", "--data-dir", db,
                        "--out", out.path().string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readFile(out.path() / "1.csv"), expectedFile(*c));
    EXPECT_EQ(readFile(out.path() / "2.csv"), expectedFile(*a));
    EXPECT_FALSE(std::filesystem::exists(out.path() / "3.csv"));
    // Checks the start of the text itself, since a comparison with expectedFile alone would pass
    // if both sides lost the headings: the subject's identifier is on the first line, and the
    // heading line after it begins with an empty cell.
    EXPECT_NE(readFile(out.path() / "1.csv").find("S-C\n,First,Last,Nicknames,Age,Gender,School,"),
              std::string::npos);
}

// Files are numbered by their place in the order, not by survey id: 1.csv holds survey 4, the
// newest, and 4.csv holds survey 5, the oldest. Survey b would come second by time but is passed
// over without leaving a gap in the numbers.
TEST_F(ManySurveysTest, ExportsEveryCompletedSurveyWithItsHeadingsWhenNoSetIsNamed) {
    const auto r = run({"export", "--data-dir", db, "--completed", "--out", out.path().string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const OrvoSurveyPtr order[] = {d, c, a, legacy};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(readFile(out.path() / (std::to_string(i + 1) + ".csv")), expectedFile(*order[i]))
            << i;
    EXPECT_FALSE(std::filesystem::exists(out.path() / "5.csv"));
    // Only the first line is compared; it belongs to the newest survey and gives its id and
    // subject next to the path.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "Wrote " + (out.path() / "1.csv").string() + " (survey " + *d->_id + ", S-D)");
}

TEST_F(ManySurveysTest, ExportsOnlyFilesEncryptedToTheStudyKey) {
    test::GnupgTestHome study;
    const std::string fpr = study.makeKey("Study Team <study@example.org>");
    StudyKeyInfo info;
    // StudyKeyInfo is used here just to put the fingerprint into the display form that the tool
    // prints.
    info.fingerprint = fpr;
    const auto keyFile = scratch / "study.asc";
    test::writeFile(keyFile, study.exportPublic(fpr));
    const auto r = run({"export", "--data-dir", db, "--completed", "--encrypt-to", keyFile.string(),
                        "--out", out.path().string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // The key's user ID and fingerprint come before any "Wrote" line, so the user can see whom the
    // files are for.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "Encrypting to Study Team <study@example.org> (" + info.displayFingerprint() + ")");
    const OrvoSurveyPtr order[] = {d, c, a, legacy};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::string encrypted = readFile(out.path() / (std::to_string(i + 1) + ".csv.gpg"));
        // No run of the clear file long enough not to turn up in random bytes by chance.
        const std::string clear = expectedFile(*order[i]);
        // A guard for the search below: a shorter file would give a shorter piece, more likely to
        // occur by chance, and an empty piece would be found in any text.
        ASSERT_GE(clear.size(), 12u);
        EXPECT_EQ(encrypted.find(clear.substr(0, 12)), std::string::npos);
        // OpenPGP encryption uses a fresh random session key, so two encryptions of one text
        // differ. The contents can only be compared after decrypting with the test's own key.
        const auto decrypted = study.decrypt(encrypted);
        ASSERT_EQ(decrypted.status, 0) << decrypted.err;
        EXPECT_EQ(decrypted.out, expectedFile(*order[i]));
    }
    // Nothing else was written, in the output folder or beside it.
    std::size_t files = 0;
    // The walk goes into subfolders too, and a folder would fail the extension check just as a
    // clear .csv would. Together with the count of four this rules out clear copies and leftovers.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out.path())) {
        EXPECT_EQ(entry.path().extension(), ".gpg") << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 4u);

    // One survey, too.
    const auto one = run({"export", "--data-dir", db, "--survey", *a->_id, "--encrypt-to",
                          keyFile.string(), "--out", (out.path() / "one").string()});
    // A single survey keeps the fixed name survey.csv, with .gpg added, and the clear file must
    // not stand beside it.
    ASSERT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(study.decrypt(readFile(out.path() / "one" / "survey.csv.gpg")).out, expectedFile(*a));
    EXPECT_FALSE(std::filesystem::exists(out.path() / "one" / "survey.csv"));
}

// Each key file here is unusable for another reason: one key can only sign, one has expired, one
// file holds no key and one doesn't exist. In each case the command has to stop before it creates
// the output folder.
TEST_F(ManySurveysTest, AKeyThatCannotEncryptWritesNothing) {
    test::GnupgTestHome study;
    const std::string signOnly = study.makeKey("Sign Only <sign@example.org>", "ed25519", "sign");
    // Giving the key a creation time long past and a life of one day makes it expired at once,
    // with no waiting in the test.
    const std::string expired = study.makeKey("Expired <expired@example.org>", "future-default",
                                              "default", "1d", "20200101T000000");
    test::writeFile(scratch / "sign.asc", study.exportPublic(signOnly));
    test::writeFile(scratch / "expired.asc", study.exportPublic(expired));
    // A readable file of the wrong kind. missing.asc, in contrast, is named below but not written.
    test::writeFile(scratch / "survey.csv", expectedFile(*a));
    const std::pair<std::string, std::string> cases[] = {
        {"sign.asc", "cannot encrypt: it has no usable encryption subkey."},
        {"expired.asc", "has expired and cannot be used."},
        {"survey.csv", "The file holds no OpenPGP public key."},
        {"missing.asc", "cannot be read"},
    };
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(file);
        // A folder of its own for each case, so that one case can't leave behind the folder that
        // the next one expects to be absent.
        const auto target = out.path() / file;
        const auto r = run({"export", "--data-dir", db, "--completed", "--encrypt-to",
                            (scratch / file).string(), "--out", target.string()});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("quillbay-admin: cannot encrypt to " + (scratch / file).string()),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // Even an empty folder would show that the tool had begun on the output before it had
        // judged the key.
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST_F(ManySurveysTest, ListsSetsAndSurveysWithoutPasswords) {
    // The surveys come in the order of their ids here, unlike in the export, and the one that is
    // not completed is included. Times are given in UTC whatever the machine's zone: 1700000100 is
    // 22:15:00, and 1700000300 is 200 seconds later, at 22:18:20.
    const auto r = run({"list", "--data-dir", db});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Question sets:\n"
                     "name\tlatest version\n"
                     "Example\t1\n"
                     "Other\t3\n"
                     "\nSurveys:\n"
                     "id\tsubject identifier\tcompleted\tcreated\tquestion set\n"
                     "1\tS-A\tyes\t2023-11-14 22:15:00 UTC\tExample (version 1)\n"
                     "2\tS-B\tno\t2023-11-14 22:18:20 UTC\tExample (version 1)\n"
                     "3\tS-C\tyes\t2023-11-14 22:16:40 UTC\tExample (version 1)\n"
                     "4\tS-D\tyes\t2023-11-14 22:20:00 UTC\tOther (version 3)\n"
                     "5\t(none)\tyes\t2023-11-14 22:14:10 UTC\t(legacy prompt list)\n");
    // Neither a password in clear nor a stored hash may be shown; "$argon2" is how an encoded
    // Argon2 hash begins.
    EXPECT_EQ(r.out.find("secret"), std::string::npos);
    EXPECT_EQ(r.out.find("$argon2"), std::string::npos);
}

TEST_F(AdminToolTest, FindsTheApplicationsOwnDataFolder) {
    TempDir home;
    // The first round names the data home outright. The second unsets that variable and sets only
    // HOME, so the tool has to fall back to .local/share below it. The unsetting matters because
    // the machine running the tests may have the variable set.
    for (const auto& [environment, folder] :
         {std::pair{"XDG_DATA_HOME=" + quoted(home.path().string()), home.path()},
          {"-u XDG_DATA_HOME HOME=" + quoted(home.path().string()),
           home.path() / ".local" / "share"}}) {
        SCOPED_TRACE(environment);
        const auto app = folder / "Quillbay" / "Quillbay";
        // With no data folder yet, listing has to fail, and must not make an empty database that a
        // later run would take for a real one.
        EXPECT_EQ(run({"list"}, environment).code, 1); // nothing there yet
        EXPECT_FALSE(std::filesystem::exists(app / "info.db"));
        std::filesystem::create_directories(app);
        {
            Database store(app);
            test::storeExampleSurvey(store);
        }
        // The same command as before, now with a survey in place, so the store's folder is the
        // only thing that can have changed the result.
        const auto r = run({"list"}, environment);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("\tS-04\tyes\t"), std::string::npos) << r.out;
    }
    // Without a home, Qt takes the root folder for it.
    const auto r = run({"list"}, "-u XDG_DATA_HOME -u HOME");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no database at /.local/share/Quillbay/Quillbay/info.db"),
              std::string::npos)
        << r.err;
}

struct ErrorCase {
    std::vector<std::string> args; // @DB, @OUT, @FILE stand for the folders of the test
    // 2 stands for a command line that is wrong in itself, such as an unknown option; 1 stands for
    // a well-formed command that can't be carried out, such as an export of survey 99.
    int code;
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. It makes a failing case show its command line.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    for (const auto& a : c.args)
        *os << a << " ";
}

class AdminErrorTest : public AdminToolTest, public ::testing::WithParamInterface<ErrorCase> {};

// The cases are built before any fixture exists, so they can't hold the paths of temporary
// folders. They carry placeholders instead, and these are replaced here for each case.
TEST_P(AdminErrorTest, FailsWithAClearMessage) {
    {
        Database store(data.path());
        test::storeExampleSurvey(store);
    }
    const auto file = out.path() / "plain-file";
    // A plain file where a folder would be needed: @FILE becomes plain-file/sub, which can't be
    // created even by root.
    test::writeFile(file, "x");
    std::vector<std::string> args;
    // `a` is a copy, so replacing a placeholder leaves the shared parameter as it was.
    for (auto a : GetParam().args) {
        if (a == "@DB")
            a = db;
        if (a == "@OUT")
            a = (out.path() / "csv").string();
        if (a == "@FILE")
            a = (file / "sub").string();
        args.push_back(a);
    }
    const auto r = run(args);
    EXPECT_EQ(r.code, GetParam().code);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out.path() / "csv" / "survey.csv"));
}

// The store holds just survey 1, so a case that names survey 1 fails for its other mistake alone,
// and 99 is an id that doesn't exist. The expected texts are parts of the message, enough to tell
// one refusal from another.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdminErrorTest,
    ::testing::Values(
        ErrorCase{{}, 2, "usage: quillbay-admin <command>"},
        ErrorCase{{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        ErrorCase{{"list", "--bogus"}, 2, "unknown option --bogus"},
        ErrorCase{
            {"list", "--data-dir", "@DB", "--out", "@OUT"}, 2, "unknown option --out for list"},
        ErrorCase{{"list", "--data-dir", "@DB", "extra"}, 2, "usage: quillbay-admin list"},
        ErrorCase{{"list", "--data-dir"}, 2, "--data-dir needs a value DIR"},
        ErrorCase{
            {"export", "--data-dir", "@DB", "--survey", "99", "--out", "@OUT"}, 1, "no survey 99"},
        ErrorCase{{"export", "--data-dir", "@DB", "--survey", "1", "--question-set", "Nope",
                   "--out", "@OUT"},
                  1,
                  "no question set named 'Nope'"},
        ErrorCase{{"export", "--data-dir", "@DB", "--survey", "x1", "--out", "@OUT"},
                  2,
                  "--survey needs a survey id"},
        ErrorCase{{"export", "--data-dir", "@DB", "--survey", "1", "--completed", "--out", "@OUT"},
                  2,
                  "either --survey ID or --completed"},
        ErrorCase{{"export", "--data-dir", "@DB", "--survey", "1"}, 2, "--out DIR"},
        ErrorCase{{"export", "--data-dir", "@DB", "--completed=yes", "--out", "@OUT"},
                  2,
                  "--completed takes no value"},
        ErrorCase{
            {"export", "--data-dir", "@DB", "--survey", "1", "--out", "@FILE"}, 1, "cannot use"}));

// Covers three things that could be mistaken for a database to open: a folder with no info.db, a
// folder that doesn't exist, and an info.db with the wrong content.
TEST_F(AdminToolTest, NeverMakesOrChangesAFileThatIsNoDatabase) {
    TempDir empty;
    auto r = run({"list", "--data-dir", empty.path().string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no database at " + (empty.path() / "info.db").string()),
              std::string::npos);
    r = run({"export", "--data-dir", (empty.path() / "missing").string(), "--completed", "--out",
             out.path().string()});
    EXPECT_EQ(r.code, 1);
    // `empty` is the parent of the folder named in the second run, so this one check covers both a
    // new info.db and a newly made "missing" folder.
    EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));

    // A file of no bytes is refused just like one of plain text; it must not be filled with a
    // fresh schema.
    for (const std::string content : {"", "not a database at all, just text"}) {
        test::writeFile(empty.path() / "info.db", content);
        r = run({"list", "--data-dir", empty.path().string()});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("is not a Quillbay database"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(empty.path() / "info.db"), content);
    }
}

// Help that was asked for is a success and goes to standard output, whereas a command line with a
// mistake gets its usage text on standard error with status 2.
TEST_F(AdminToolTest, HelpNamesEveryCommandAndOption) {
    auto r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("list [--data-dir DIR]"), std::string::npos);
    EXPECT_NE(r.out.find("export [--network [--no-names]] [--data-dir DIR]... (--survey ID | "
                         "--completed)"),
              std::string::npos);
    // Help has to work without the options that an export otherwise requires.
    r = run({"export", "--help"});
    EXPECT_EQ(r.code, 0);
    for (const char* option :
         {"--data-dir DIR", "--survey ID", "--completed", "--question-set NAME",
          "--encrypt-to KEYFILE", "--out DIR", "--help", "--network", "--no-names"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// The store does hold completed surveys, but none of the set named here, so it is the filter that
// leaves nothing. That is reported as success, and the output folder isn't even created.
TEST_F(ManySurveysTest, NoCompletedSurveysWritesNothing) {
    {
        Database store(data.path());
        OrvoQuestionSet empty;
        empty.surveyName = "Empty";
        empty.version = "1";
        empty.surveyPW = "pw";
        store.saveQuestionSet(empty);
    }
    const auto target = out.path() / "none";
    const auto r = run({"export", "--completed", "--question-set", "Empty", "--data-dir", db,
                        "--out", target.string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "No completed surveys to export.\n");
    EXPECT_FALSE(std::filesystem::exists(target));
}

// The two bundled sample sets, with the passwords the README gives.
TEST_F(AdminToolTest, InstalledSampleSetsAreListedAndTheirPasswordsLogIn) {
    // The sample files are read from the source tree, so what is tested is the files as they are
    // bundled.
    const std::filesystem::path samples =
        std::filesystem::path(QUILLBAY_SOURCE) / "resources/questionsets";
    const std::vector<std::tuple<std::string, std::string, std::string>> sets = {
        {"sample-wave.txt", "Sample Wave", "harbour-lantern-42"},
        {"sample-wave-headings.txt", "Sample Wave with Headings", "maple-compass-17"}};
    for (const auto& [file, name, password] : sets) {
        // The first install finds an empty data folder and has to create the database; the second
        // adds to it.
        const auto r = run({"install", (samples / file).string(), "--data-dir", db});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("Installed question set '" + name + "' version 1"), std::string::npos)
            << r.out;
        // Neither stream may repeat the set's password, whatever else the command reports.
        EXPECT_EQ(r.out.find(password), std::string::npos);
        EXPECT_EQ(r.err.find(password), std::string::npos);
    }
    const auto list = run({"list", "--data-dir", db});
    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_NE(list.out.find("Sample Wave\t1\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("Sample Wave with Headings\t1\n"), std::string::npos) << list.out;

    // The store is opened only after the tool's runs, to check what another process really left in
    // the file.
    Database store(data.path());
    for (const auto& [file, name, password] : sets) {
        EXPECT_TRUE(store.checkPassword(password, name)) << name;
        // One added letter must be refused, which shows that the password is compared whole and
        // not just by its beginning.
        EXPECT_FALSE(store.checkPassword(password + "x", name)) << name;
    }
    OrvoQuestionSet headings;
    // Only the id is filled in, so the answer about headings has to come from the stored set and
    // not from the object passed.
    headings._id = store.getLatestQuestionSetWithName("Sample Wave with Headings")->_id;
    EXPECT_TRUE(store.questionSetHasCustomHeadings(headings));

    // Installing the same version again is done, and said to be no newer.
    const auto again = run({"install", (samples / "sample-wave.txt").string(), "--data-dir", db});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.out.find("not newer"), std::string::npos) << again.out;
}

// The three files fail differently: the first has no password line, the second contains the bytes
// C3 A9, which are é in UTF-8, and the third doesn't exist.
TEST_F(AdminToolTest, InstallRefusesFilesItCannotTakeAndStoresNothing) {
    quillbay::test::writeFile(scratch / "one-line.txt", "Wave,1");
    quillbay::test::writeFile(scratch / "accent.txt", "Wave,1\npw\nCaf\xC3\xA9 friends?\n");
    for (const auto& file : {(scratch / "one-line.txt").string(), (scratch / "accent.txt").string(),
                             (scratch / "missing.txt").string()}) {
        const auto r = run({"install", file, "--data-dir", db});
        EXPECT_NE(r.code, 0) << file;
        EXPECT_NE(r.err.find("cannot install"), std::string::npos) << r.err;
    }
    // The data folder began empty, so a refused file must not even cause the database to be
    // created.
    EXPECT_FALSE(std::filesystem::exists(data.path() / "info.db"));
    EXPECT_NE(run({"install", "--data-dir", db}).code, 0); // no file named
}

namespace {

// A damaged info.db: list and export read what can be salvaged, through a copy in a temporary
// folder; install writes nothing; the file is never changed and no copy is left behind.
struct DamagedCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    const char* fixture;
    std::vector<std::string> people; // the rows of survey 2's CSV that must be there
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << c.fixture;
}

class DamagedDatabaseTest : public AdminToolTest,
                            public ::testing::WithParamInterface<DamagedCase> {
protected:
    // A test works on a copy, and the bytes are kept so that each later step can be compared with
    // the state before the first run.
    void SetUp() override {
        std::filesystem::copy_file(test::fixture(GetParam().fixture), data.path() / "info.db");
        original = readFile(data.path() / "info.db");
    }

    // The tool's temporary files go to a folder of the test's own.
    Outcome runWithTemp(const std::vector<std::string>& args) {
        // Sending temporary files to a folder that holds nothing else makes a forgotten copy
        // visible; in the system's own folder it would be lost among other files.
        return run(args, "TMPDIR=" + quoted(temp.path().string()));
    }

    // Checks for traces after a run: the bytes of info.db, the names beside it and the temporary
    // folder. A journal file next to the database would fail the second check even with the
    // database itself unchanged.
    void expectUntouched() {
        EXPECT_EQ(readFile(data.path() / "info.db"), original);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(data.path()))
            names.push_back(e.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"info.db"});
        EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
    }

    TempDir temp;
    std::string original;
};

} // namespace

TEST_P(DamagedDatabaseTest, ListAndExportReadTheSalvagedSurveysAndInstallWritesNothing) {
    // Stops at the open bracket, since the reason that follows may differ between the fixtures.
    const std::string damaged = (data.path() / "info.db").string() + " is damaged (";
    auto r = runWithTemp({"list", "--data-dir", db});
    // Listing a damaged database still exits with 0 and gives its warning on standard error,
    // unlike the export below.
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find(damaged), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("The file itself is not changed."), std::string::npos) << r.err;
    // The line break before the id and the tab after it tie the match to a whole row: id 1 isn't
    // found inside 11, for example.
    for (const char* line : {"\n1\tQDR1\tyes\t", "\n2\tQDR2\tno\t", "\n3\tQDR3\tno\t"})
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    expectUntouched();

    // A salvaged export is never a plain success: status 3, and what was read of each table.
    r = runWithTemp({"export", "--data-dir", db, "--survey", "2", "--out", out.path().string()});
    ASSERT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find(damaged), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("rows read of each table:"), std::string::npos) << r.err;
    // The space and the semicolon enclose the count, so 30 or 13 surveys would not match.
    EXPECT_NE(r.err.find(" surveys 3;"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("may be incomplete"), std::string::npos) << r.err;
    const std::string csv = readFile(out.path() / "survey.csv");
    // rfind with position 0 looks only at the very start, so the result 0 means "begins with".
    // Survey 2 isn't completed, yet it can be exported when named by its id.
    EXPECT_EQ(csv.rfind("QDR2\n,First,Last,Nicknames,Age,Gender,\n", 0), 0u) << csv;
    for (const auto& row : GetParam().people)
        EXPECT_NE(csv.find("\n" + row + "\n"), std::string::npos) << csv;
    r = runWithTemp(
        {"export", "--data-dir", db, "--completed", "--out", (out.path() / "all").string()});
    // Only survey 1 is completed, so it has to be the first file of this export.
    ASSERT_EQ(r.code, 3) << r.err;
    EXPECT_EQ(readFile(out.path() / "all" / "1.csv").rfind("QDR1\n", 0), 0u);
    expectUntouched();

    // The set file is well formed, so the refusal can only come from the state of the database.
    quillbay::test::writeFile(scratch / "set.txt", "Wave,1\npw\nWho?\n");
    r = runWithTemp({"install", (scratch / "set.txt").string(), "--data-dir", db});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(damaged), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing is written to it"), std::string::npos) << r.err;
    expectUntouched();
}

// The first fixture has to give back two named people of survey 2. The second lists no rows, so
// for it only the heading lines and the counts are checked.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DamagedDatabaseTest,
    ::testing::Values(DamagedCase{"Page", "damaged-page.db", {"1,Ada,L,,,,", "2,Bo,K,,,,"}},
                      DamagedCase{"Truncated", "damaged-truncated.db", {}}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

// The counterpart to the damaged databases: here there is nothing to salvage, so the status is 1
// and not 3, and no output is written.
TEST_F(AdminToolTest, AFileThatIsNoDatabaseAtAllIsRefusedUnchanged) {
    std::filesystem::copy_file(test::fixture("damaged-garbage.db"), data.path() / "info.db");
    const std::string original = readFile(data.path() / "info.db");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", "--data-dir", db},
          {"export", "--data-dir", db, "--completed", "--out", out.path().string()}}) {
        const auto r = run(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("is not a Quillbay database"), std::string::npos) << r.err;
    }
    EXPECT_EQ(readFile(data.path() / "info.db"), original);
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

// A set the tool must not take is refused in one line, and nothing is made or stored.
TEST_F(AdminToolTest, InstallRefusesAnUnsoundVersionOrAnEmptyPassword) {
    // A set file has "name,version" on its first line, the password on the second and the
    // questions after that. A first line without a comma, as in the last case, is the version of
    // the legacy prompt list. A password line holding only a carriage return counts as empty. The
    // control characters in the third name have to come out as visible escapes, so that printing
    // the message can't affect the terminal.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Wave,1e400\npw\nWho?\n", "its version \"1e400\" is not a plain decimal number."},
        {"Wave,1.2.0\npw\nWho?\n", "its version \"1.2.0\" is not a plain decimal number."},
        {"Evil\r\x1b[31m,NaN\npw\n", "\"Evil\\r\\x1b[31m\" was not installed: its version \"NaN\""},
        {"Wave,3\n\nWho?\n", "its password line is empty."},
        {"3\n\r\nWho?\n", "The legacy prompt list was not installed: its password line is empty."}};
    for (const auto& [content, message] : files) {
        quillbay::test::writeFile(scratch / "set.txt", content);
        const auto r = run({"install", (scratch / "set.txt").string(), "--data-dir", db});
        EXPECT_EQ(r.code, 1) << content;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Nothing was stored."), std::string::npos) << r.err;
        // Exactly one line break: the whole refusal is one line, even when the name in it contains
        // control characters.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Checked after each file, so a database made by one case can't be hidden by the next.
        EXPECT_FALSE(std::filesystem::exists(data.path() / "info.db"));
    }
}

// Storage problems are said in one line each.
TEST_F(AdminToolTest, StorageProblemsAreSaidInOneLine) {
    const std::string set =
        (std::filesystem::path(QUILLBAY_SOURCE) / "resources/questionsets/sample-wave.txt")
            .string();
    // info.db that is a folder.
    std::filesystem::create_directory(data.path() / "info.db");
    // Both a writing and a reading command meet the folder, and they have to describe it in the
    // same words.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"install", set, "--data-dir", db}, {"list", "--data-dir", db}}) {
        const auto r = run(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find((data.path() / "info.db").string() + " is "), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("a folder, not a database file"), std::string::npos) << r.err;
    }

    // A new data folder inside a folder the user may not write to (root may write anywhere, so
    // as root the tool runs as nobody).
    TempDir locked;
    // Others may read and enter the folder but not write in it, so the user nobody can reach
    // "data" without being able to create anything there.
    std::filesystem::permissions(locked.path(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec);
    std::filesystem::create_directory(locked.path() / "data");
    // This counts when the tests run as an ordinary user, who owns the folder and could otherwise
    // write to it.
    std::filesystem::permissions(locked.path() / "data", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    // Root passes the permission checks, so the tool has to give up that identity. Clearing the
    // supplementary groups keeps one of root's groups from granting access after all.
    const std::string asUser = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 "
                                                  "--clear-groups "
                                                : "";
    const std::string command = asUser + ::quoted(QUILLBAY_ADMIN) + " install " + ::quoted(set) +
                                " --data-dir " + ::quoted((locked.path() / "data").string()) +
                                " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    // The pipe is read to its end before it is closed; otherwise the tool could still be writing
    // when the reading end goes away.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    // Both streams were joined, so equality also shows that nothing else was printed on either.
    EXPECT_EQ(output, "quillbay-admin: cannot write in the data folder '" +
                          (locked.path() / "data").string() +
                          "': Permission denied; nothing was stored\n");
    EXPECT_TRUE(std::filesystem::is_empty(locked.path() / "data"));
}

// A disk that fills up during the install (a file-size limit stands in for it): the tool fails,
// and the set is not stored in part.
TEST_F(AdminToolTest, ADiskThatFillsUpStoresNothingOfTheSetAndFails) {
    { Database store(data.path()); }
    // Each question takes 39 letters and spaces, one to five digits and two closing characters.
    // 20000 of them make about 909 kB, far more than the 40 blocks of growth that the limit below
    // allows.
    std::string content = "Big Wave,1\nbig-secret\n";
    for (int i = 0; i < 20000; ++i)
        content += "Who do you talk to about matter number " + std::to_string(i) + "?\n";
    quillbay::test::writeFile(scratch / "big.txt", content);
    // Measured on the database just created, so the limit leaves room for what exists and some
    // more. A file of 40960 bytes, for example, would give 40 + 40 = 80 blocks, and the install
    // then fails partway and not at its first write.
    const auto size = std::filesystem::file_size(data.path() / "info.db");
    // The limit is in blocks of 1024 bytes for sh's ulimit -f; a write past it fails (EFBIG)
    // once the signal is ignored.
    const std::string command = "trap '' XFSZ; ulimit -f " + std::to_string(size / 1024 + 40) +
                                "; exec " + ::quoted(QUILLBAY_ADMIN) + " install " +
                                ::quoted((scratch / "big.txt").string()) + " --data-dir " +
                                ::quoted(db) + " >" + ::quoted((scratch / "out").string()) + " 2>" +
                                ::quoted((scratch / "err").string());
    // The command already contains quoted words, so it is quoted once more to reach the inner sh
    // as a single argument. Its exec puts the tool in that shell's place, and the status is the
    // tool's own.
    const int status = std::system(("sh -c " + ::quoted(command)).c_str());
    const std::string err = readFile(scratch / "err");
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_NE(err.find("nothing of it was stored"), std::string::npos) << err;
    // A few lines at most: the failure must not be reported once for each of the 20000 questions.
    EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 4) << err;

    Database store(data.path());
    EXPECT_TRUE(store.getQuestionSets().empty());
    Connection raw(data.path() / "info.db");
    ASSERT_TRUE(raw.open());
    // Counts the table's rows directly, as questions left behind without their set would not show
    // in the list of sets.
    EXPECT_EQ(raw.stringForQuery("SELECT count(*) FROM prompts"), "0");
}

// A file that cannot be written whole (a file-size limit stands in for a full disk) is never
// left under its name, nor in part beside it; a name already taken is replaced whole.
TEST_F(ManySurveysTest, AFileThatCannotBeWrittenWholeIsNeverLeftBehind) {
    // Takes the name of the second file in advance, to see both that a failed export leaves it
    // alone and that a successful one replaces it.
    test::writeFile(out.path() / "2.csv", "an earlier file");
    // The messages come through a pipe, which the limit does not concern.
    const std::string command = "trap '' XFSZ; ulimit -f 0; exec " + ::quoted(QUILLBAY_ADMIN) +
                                " export --completed --data-dir " + ::quoted(db) + " --out " +
                                ::quoted(out.path().string()) + " 2>&1 >/dev/null";
    // Inside the command, standard error is pointed at the pipe before standard output is sent to
    // /dev/null. In the reverse order both would be discarded and there would be no message to
    // read.
    FILE* pipe = ::popen(("sh -c " + ::quoted(command)).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string err;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        err.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    // With a limit of 0 not one byte can be written to a file, so the first file already fails.
    // The exact match shows that the export stops there and doesn't go on to report the other
    // three.
    EXPECT_EQ(err, "quillbay-admin: cannot write " + (out.path() / "1.csv").string() +
                       ": File too large\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out.path()))
        names.push_back(entry.path().filename().string());
    // Neither 1.csv nor a partial file under another name may remain; the earlier 2.csv is the
    // only entry.
    EXPECT_EQ(names, std::vector<std::string>{"2.csv"});
    EXPECT_EQ(readFile(out.path() / "2.csv"), "an earlier file");

    const auto r = run({"export", "--data-dir", db, "--completed", "--out", out.path().string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // Without the limit the same export succeeds, and the second newest completed survey, c, takes
    // the place of the earlier text.
    EXPECT_EQ(readFile(out.path() / "2.csv"), expectedFile(*c));
}

// A file of a newer schema, or an info.db that is a link or a folder: refused by every command
// with the reason, and nothing is read, written or followed.
TEST_F(AdminToolTest, ANewerSchemaALinkOrAFolderIsRefusedWithTheReason) {
    const auto file = data.path() / "info.db";
    struct Case {
        std::string name;
        std::function<void()> place;
        std::string reason;
    };
    // Lies outside the data folder, so that following a link would leave a trace in a place that
    // can be checked.
    TempDir elsewhere;
    const std::vector<Case> cases = {
        {"newer schema",
         [&] { std::filesystem::copy_file(test::fixture("newer-schema.db"), file); },
         "This database was written by a newer version of Quillbay"},
        {"link to a sound file",
         [&] {
             std::filesystem::copy_file(test::fixture("dropped-table.db"), elsewhere / "x.db");
             std::filesystem::create_symlink(elsewhere / "x.db", file);
         },
         "is not used: it is a symbolic link"},
        {"dangling link", [&] { std::filesystem::create_symlink(elsewhere / "none.db", file); },
         "is not used: it is a symbolic link"},
        {"folder", [&] { std::filesystem::create_directory(file); }, "is not used: it is a folder"},
    };
    for (const auto& c : cases) {
        // Clears what the previous case placed, be it a file, a link or a folder. For a link this
        // removes the link itself and not its target.
        std::filesystem::remove_all(file);
        std::filesystem::remove(elsewhere / "x.db");
        c.place();
        // is_regular_file follows links, so for the link to an existing file this holds the
        // target's bytes. A dangling link or a folder gives an empty text, and the comparison
        // below is then skipped.
        const std::string before =
            std::filesystem::is_regular_file(file) ? readFile(file) : std::string();
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"list", "--data-dir", db},
              {"export", "--data-dir", db, "--completed", "--out", out.path().string()}}) {
            const auto r = run(args);
            EXPECT_EQ(r.code, 1) << c.name << ": " << r.err;
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.name << ": " << r.err;
        }
        if (!before.empty()) {
            EXPECT_EQ(readFile(file), before) << c.name;
        }
        // Creating a file through the dangling link would make its target appear here.
        EXPECT_FALSE(std::filesystem::exists(elsewhere / "none.db")) << c.name;
        EXPECT_TRUE(std::filesystem::is_empty(out.path())) << c.name;
    }
}

// A dropped table is damage: the export reads what there is, says so, and exits with 3.
TEST_F(AdminToolTest, ADroppedTableGivesASalvagedExportWithStatusThree) {
    std::filesystem::copy_file(test::fixture("dropped-table.db"), data.path() / "info.db");
    const std::string original = readFile(data.path() / "info.db");
    const auto r = run({"export", "--data-dir", db, "--completed", "--out", out.path().string()});
    // The status is 3 although the output was written: a script can tell a salvaged export from a
    // complete one without reading the messages.
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("the table question_set is missing"), std::string::npos) << r.err;
    // The tables that survive are still counted, so the user can see how much was read despite the
    // gap.
    EXPECT_NE(r.err.find(" people 2;"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" surveys 2;"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(out.path() / "1.csv").rfind("QDR2\n", 0), 0u);
    // The absent table must not be created anew in the user's file, as the reading works without
    // changing it.
    EXPECT_EQ(readFile(data.path() / "info.db"), original);
}
