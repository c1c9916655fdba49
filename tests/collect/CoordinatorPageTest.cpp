// The coordinator's page of a collector with two devices and their surveys, opened in a real
// browser (headless Chromium): what the browser renders holds the studies, devices, counts and
// sets, and a label that is markup arrives as text. With QUILLBAY_SCREENSHOT_DIR set, the
// browser's screenshot is kept there as study-server.png.
#include "CollectFixture.h"

#include "support/Uuid.h"
#include "testsupport/TestSupport.h"
#include "upload/StudyUpload.h"
#include "upload/SurveyDocument.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

namespace quillbay::test {
namespace {

// The names are looked up through sh because command -v is a shell builtin. The first hit wins,
// cut at the newline after the path. If neither name is found the result is empty, which the test
// turns into a failure.
std::string chromium() {
    for (const char* name : {"chromium", "chromium-browser"}) {
        const auto r = runProcess({"sh", "-c", std::string("command -v ") + name});
        if (r.status == 0 && !r.out.empty())
            return r.out.substr(0, r.out.find('\n'));
    }
    return {};
}

// Chromium's options for a headless run with nothing of its own on the network.
std::vector<std::string> browser(const std::string& program, const TempDir& profile) {
    // The profile lies in the caller's directory, so no settings or cache of the user can change
    // the page. That directory has to outlast the browser's run.
    std::vector<std::string> argv = {program,
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--log-level=3",
                                     "--user-data-dir=" + profile.path().string(),
                                     "--window-size=1100,720"};
    if (geteuid() == 0)
        argv.push_back("--no-sandbox"); // Chromium refuses to start as root otherwise
    return argv;
}

// Each call makes a fresh uuid, so repeated calls give distinct surveys although surveyID is 1 in
// all of them. The people get the ids 1 to people.
SurveyDocument survey(const std::string& set, int people) {
    SurveyDocument d;
    d.uuid = uuid::make();
    d.surveyID = "1";
    d.questionSet = set;
    d.questionSetVersion = "1";
    for (int p = 0; p < people; ++p) {
        SurveyDocument::Person person;
        person.id = std::to_string(p + 1);
        d.people.push_back(person);
    }
    return d;
}

TEST(CoordinatorPage, ABrowserShowsTheStudyItsDevicesAndTheirSurveys) {
    const std::string program = chromium();
    ASSERT_FALSE(program.empty()) << "chromium is not installed (scripts/setup installs it)";
    PostgresCluster pg;
    for (const char* set : {"Sample Wave", "Sample Wave with Headings"})
        ASSERT_EQ(collect(pg.conninfo(), {"add-set", "--study", "Harbour 2027", set}).status, 0);
    CollectorProcess server(pg.conninfo());
    const std::vector<std::pair<std::string, int>> devices = {{"tablet-north <b>1</b>", 3},
                                                              {"tablet-south", 5}};
    for (const auto& [label, surveys] : devices) {
        // The code is the first line of the command's output; the cut keeps the newline out of the
        // enrolment.
        const auto code = collect(pg.conninfo(), {"enrol", "--study", "Harbour 2027"});
        StudyServerClient client(server.url());
        std::string token;
        ASSERT_TRUE(client.enrol(code.out.substr(0, code.out.find('\n')), label, token).ok());
        for (int i = 0; i < surveys; ++i) {
            // Even i takes the plain set, odd i the one with headings. Three surveys split 2 and
            // 1, five split 3 and 2, so the page must show 8 in all and 3 with headings.
            const auto d = survey(i % 2 ? "Sample Wave with Headings" : "Sample Wave", 4);
            ASSERT_TRUE(client.putSurvey(token, d.uuid, serializeSurveyDocument(d)).ok());
        }
    }
    // Revoking comes after the uploads: the page has to mark the device as revoked and still count
    // its 3 surveys in the 8.
    ASSERT_EQ(collect(pg.conninfo(), {"revoke", "1"}).status, 0);

    TempDir profile;
    auto dump = browser(program, profile);
    dump.insert(dump.end(), {"--dump-dom", server.url() + "/"});
    const auto dom = runProcess(dump);
    ASSERT_EQ(dom.status, 0) << dom.err;
    // The dump is the parsed page written back as HTML, so the escaped brackets show that the
    // label became text. Had it been read as markup, the dump would hold a real b element.
    for (const char* text : {"<h2>Harbour 2027</h2>", "8 surveys received",
                             "tablet-north &lt;b&gt;1&lt;/b&gt; (revoked)", "tablet-south",
                             "<td>Sample Wave with Headings</td><td class=\"n\">3</td>"})
        EXPECT_NE(dom.out.find(text), std::string::npos) << text << "\n" << dom.out;

    TempDir shots;
    const auto png = shots / "study-server.png";
    auto shot = browser(program, profile);
    shot.insert(shot.end(), {"--screenshot=" + png.string(), server.url() + "/"});
    const auto r = runProcess(shot);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(std::filesystem::exists(png)) << "the browser wrote no screenshot";
    // A PNG file starts with one non-text byte and then these three letters, hence the offset of
    // 1.
    EXPECT_EQ(readFile(png).substr(1, 3), "PNG");
    // The target directory must already exist, as copy_file creates none.
    if (const char* dir = std::getenv("QUILLBAY_SCREENSHOT_DIR"))
        std::filesystem::copy_file(png, std::filesystem::path(dir) / "study-server.png",
                                   std::filesystem::copy_options::overwrite_existing);
}

} // namespace
} // namespace quillbay::test
